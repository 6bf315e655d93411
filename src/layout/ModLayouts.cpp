/*
 * Finds a mod's two layouts, fills in a missing one, sizes the tiles and gathers warnings about
 * what the game will show. ReadModLayouts is the main path: liblist.gam gives the HD switch and
 * the search folders, FindIn picks each file, ParseBackgroundLayout reads it, and SizeTiles calls
 * back into TGASize for pictures already there. One TNameFinder serves that whole read, so its
 * answers reflect the disk as first listed. ClassicTileSet fills the same structure without
 * reading the disk, and TileFolder then makes Find look in that one folder.
 */
#include "layout/ModLayouts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "files/Beneath.h"
#include "files/Files.h"
#include "formats/TGA.h"
#include "layout/GameFolders.h"
#include "platform/core/FileSystem.h"

namespace {

// Real files are a few kilobytes; the caps keep a stray huge file from being read.
constexpr std::size_t kMaxLayoutFileSize = std::size_t{1} << 20;
constexpr std::size_t kMaxLiblistSize = std::size_t{64} << 10;

const char* const kLayoutNames[] = {"BackgroundLayout.txt", "BackgroundLoadingLayout.txt"};

// The text of the file at path; none when it is missing. Raises for a file
// that cannot be read or is not a regular file.
std::optional<std::string> ReadGameFile(const std::string& path, std::size_t limit) {
  std::string error;
  std::optional<std::string> text = ReadSmallFile(path, limit, error);
  // No text raises here, so callers dereference the result without a check.
  if (!text) throw EBackgroundLayoutError(path + ": " + error);
  return text;
}

std::string LiblistOf(const std::string& modDir, TNameFinder& finder) {
  const std::optional<std::string> name = finder.Find(modDir, "liblist.gam");
  // A mod without liblist.gam reads as an empty text, while one whose file is found but cannot be
  // read raises.
  if (!name) return {};
  return *ReadGameFile(modDir + "/" + *name, kMaxLiblistSize);
}

bool HDValue(const std::string& liblist) {
  const std::optional<std::string> value = LastValueOf(liblist, "hd_background");
  // atoi reads a leading number only: "1" and "2x" ask for HD, "0" and "yes" do not.
  return value && std::atoi(value->c_str()) != 0;
}

// Where the game finds a file: the first of folders that holds it.
struct TFound {
  std::string Folder, Name;
};

std::optional<TFound> FindIn(const std::vector<std::string>& folders, const std::string& relative,
                             TNameFinder& finder) {
  for (const std::string& folder : folders) {
    const std::optional<std::string> name = finder.Find(folder, relative);
    // Only ENOENT moves on to the next folder. Any other stat failure, such as a denied
    // permission, still counts as found, so a later folder's file is not taken in its place.
    struct stat status;
    // A link leading nowhere is no file to the game.
    if (name && !(StatFile(folder + "/" + *name, &status) != 0 && errno == ENOENT))
      return TFound{folder, *name};
  }
  return std::nullopt;
}

// The size of the picture the file at path holds, when it reads as a TGA.
std::optional<TTileSize> TGASize(const std::string& path) {
  try {
    std::string why;
    const int handle = OpenRegularFile(path, why);
    if (handle < 0) return std::nullopt;
    TFileStream file(path, handle);
    // A size the game's loader refuses is no tile's size; a small file
    // claiming one is not decoded into a buffer of that size either.
    uint8_t header[kTGAHeaderSize];
    if (file.Read(header, sizeof header) != sizeof header) return std::nullopt;
    // Width and height are stored low byte first: the bytes 32 and 3 give 32 + 3 * 256 = 800.
    const int width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
    if (width > kMaxTileFileSide || height > kMaxTileFileSide) return std::nullopt;
    file.Seek(0, soBeginning);
    TTGAImage image;
    image.LoadFromStream(file);
    // The picture is decoded in full, not judged by its header, so a truncated file counts as
    // having no size.
    if (image.CutShort() || image.Width() <= 0 || image.Height() <= 0) return std::nullopt;
    return TTileSize{image.Width(), image.Height()};
  } catch (const Exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool TModLayouts::Classic() const {
  for (const TModLayout& file : Files)
    if (file.Present && !file.Layout.Classic()) return false;
  return true;
}

std::vector<TModTile> TModLayouts::Tiles() const {
  std::vector<TModTile> tiles;
  // Lower-cased paths are the keys, so spellings differing only in case count as one tile.
  std::map<std::string, std::size_t> seen;
  for (const TModLayout& file : Files)
    for (const TLayoutTile& tile : file.Layout.Tiles)
      if (seen.try_emplace(LowerCaseAscii(tile.Path), tiles.size()).second)
        tiles.push_back({&file, &tile});
  return tiles;
}

std::optional<std::string> TModLayouts::Find(const std::string& path) const {
  // No case folding here: the name must match as the file system matches it, and any stat failure
  // counts as not found.
  if (TileFolder) {
    const std::string full = ModDir + "/" + path;
    struct stat status;
    if (StatFile(full, &status) != 0) return std::nullopt;
    return full;
  }
  // A fresh finder lists the folders anew on each call, so files written since the layouts were
  // read are found.
  TNameFinder finder;
  const std::optional<TFound> found = FindIn(Searched, path, finder);
  if (!found) return std::nullopt;
  return found->Folder + "/" + found->Name;
}

bool WantsHDBackgrounds(const std::string& modDir) {
  TNameFinder finder;
  try {
    return HDValue(LiblistOf(modDir, finder));
  } catch (const EBackgroundLayoutError&) {
    // An unreadable liblist.gam counts as not asking for HD here; ReadModLayouts raises for the
    // same file.
    return false;
  }
}

TModLayouts ReadModLayouts(const std::string& modDir) {
  TNameFinder finder;
  TModLayouts layouts;
  layouts.ModDir = modDir;
  const std::string liblist = LiblistOf(modDir, finder);
  layouts.HD = HDValue(liblist);
  const TSearchFolders folders = SearchFoldersOf(modDir, liblist, finder);
  // folders.Before stays out of Searched: it only feeds the shadowing warnings at the end.
  std::vector<std::string>& searched = layouts.Searched;
  searched.push_back(modDir);
  searched.insert(searched.end(), folders.After.begin(), folders.After.end());

  // Each file: its HD name where the game asks for it and it exists, else
  // its classic name; a missing one takes the name of its partner's kind.
  std::array<std::optional<TFound>, 2> found;
  std::array<std::string, 2> names;
  bool hdFound = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (layouts.HD)
      found[i] = FindIn(searched, std::string("resource/HD_") + kLayoutNames[i], finder);
    // Noted before the classic name is tried, because afterwards found[i] no longer tells which
    // kind it holds.
    hdFound = hdFound || found[i].has_value();
    if (!found[i]) found[i] = FindIn(searched, std::string("resource/") + kLayoutNames[i], finder);
  }
  // With HD_BackgroundLayout.txt found and no loading layout of either kind, the missing one is
  // named HD_BackgroundLoadingLayout.txt. When both are missing, hdFound is false and the classic
  // names are used.
  const bool hdNames = hdFound && (!found[0] || !found[1]);
  for (std::size_t i = 0; i < found.size(); ++i)
    names[i] = std::string("resource/") + (hdNames ? "HD_" : "") + kLayoutNames[i];
  for (std::size_t i = 0; i < found.size(); ++i) {
    TModLayout& file = layouts.Files[i];
    if (!found[i]) continue;
    file.FileName = found[i]->Name;
    file.Folder = found[i]->Folder;
    file.Present = true;
    const std::string path = file.Folder + "/" + file.FileName;
    file.Text = *ReadGameFile(path, kMaxLayoutFileSize);
    file.Layout = ParseBackgroundLayout(file.Text, path);
  }
  // A missing file of the pair is written as a copy of the other; both
  // missing, as the classic layout.
  for (std::size_t i = 0; i < found.size(); ++i) {
    TModLayout& file = layouts.Files[i];
    if (file.Present) continue;
    // Present is not set in this loop, so when both are missing the second does not mistake the
    // first for a file that was read.
    const TModLayout& partner = layouts.Files[1 - i];
    file.FileName = finder.Spelling(modDir, names[i]);
    file.Folder = modDir;
    file.Layout = partner.Present ? partner.Layout : ClassicBackgroundLayout();
    file.Layout.FileName = modDir + "/" + file.FileName;
    // The partner's warnings name its own file and are reported with it; kept here they would
    // appear twice.
    file.Layout.Warnings.clear();
    file.Text = partner.Present ? partner.Text : BackgroundLayoutText(file.Layout);
  }

  // Holds the first placement of each tile over both layouts. The file pointers stay valid because
  // Files is a fixed array; the tile is a copy taken after sizing.
  std::map<std::string, std::pair<const TModLayout*, TLayoutTile>> placed;  // lower-cased path
  for (TModLayout& file : layouts.Files) {
    TBackgroundLayout& layout = file.Layout;
    layouts.Warnings.insert(layouts.Warnings.end(), layout.Warnings.begin(), layout.Warnings.end());
    // Respelled before sizing, so that the lookup, the checks and the messages below all use the
    // path that will be written.
    for (TLayoutTile& tile : layout.Tiles) tile.Path = finder.Spelling(modDir, tile.Path);
    SizeTiles(layout, [&](const TLayoutTile& tile) -> std::optional<TTileSize> {
      const std::optional<TFound> existing = FindIn(searched, tile.Path, finder);
      return existing ? TGASize(existing->Folder + "/" + existing->Name) : std::nullopt;
    });
    for (TLayoutTile& tile : layout.Tiles) {
      // try_emplace leaves an earlier entry alone. The same x and y in an 800 x 600 and a 1024 x
      // 768 layout is a different place, hence resolution and fit are compared too.
      const auto [earlier, added] = placed.try_emplace(LowerCaseAscii(tile.Path), &file, tile);
      const TLayoutTile& first = earlier->second.second;
      const TBackgroundLayout& firstLayout = earlier->second.first->Layout;
      if (added || (first.X == tile.X && first.Y == tile.Y && first.Width == tile.Width &&
                    first.Height == tile.Height && firstLayout.Width == layout.Width &&
                    firstLayout.Height == layout.Height && firstLayout.Fit() == layout.Fit()))
        continue;
      layouts.Warnings.push_back(
          Format("%s: line %d: the tile \"%s\" is placed differently by %s, line %d: it is "
                 "written for the first place",
                 layout.FileName.c_str(), tile.Line, tile.Path.c_str(),
                 firstLayout.FileName.c_str(), first.Line));
    }
  }
  // Every file written must stay inside the mod folder.
  for (const TModLayout& file : layouts.Files)
    if (!file.Present)
      if (const std::string why = WhyNotBeneath(modDir, file.FileName); !why.empty())
        throw EBackgroundLayoutError(Format("%s/%s: the layout file %s", modDir.c_str(),
                                            file.FileName.c_str(), why.c_str()));
  for (const TModTile& tile : layouts.Tiles())
    if (const std::string why = WhyNotBeneath(modDir, tile.Tile->Path); !why.empty())
      throw EBackgroundLayoutError(Format("%s: line %d: the tile path \"%s\" is refused: it %s",
                                          tile.File->Layout.FileName.c_str(), tile.Tile->Line,
                                          tile.Tile->Path.c_str(), why.c_str()));
  for (const TModTile& tile : layouts.Tiles())
    for (const std::string& before : folders.Before)
      if (const std::optional<std::string> shadow = finder.Find(before, tile.Tile->Path))
        layouts.Warnings.push_back(
            Format("%s: the game shows %s/%s instead where it searches that folder",
                   tile.Tile->Path.c_str(), before.c_str(), shadow->c_str()));
  return layouts;
}

TModLayouts ClassicTileSet(const std::string& dir) {
  TModLayouts layouts;
  layouts.ModDir = dir;
  layouts.TileFolder = true;
  layouts.Searched = {dir};
  TModLayout file;
  file.Folder = dir;
  file.Present = true;
  file.Layout.FileName = dir;
  file.Layout.Width = kFrameWidth;
  file.Layout.Height = kFrameHeight;
  // There is no layout text, so the pieces are numbered 1 to 12 in place of line numbers.
  int line = 0;
  for (const TTilePiece& piece : kTilePieces)
    file.Layout.Tiles.push_back(
        {piece.FileName(), tfScaled, piece.X, piece.Y, piece.Width, piece.Height, ++line, false});
  // Both entries hold the same paths, so Tiles() gives each piece once, from the first.
  layouts.Files = {file, file};
  return layouts;
}

bool IsModFolder(const std::string& folder) {
  TNameFinder finder;
  return finder.Find(folder, "liblist.gam") || finder.Find(folder, "gameinfo.txt");
}

std::string CheckedModFolder(const std::string& dir) {
  const std::string folder = ExcludeTrailingSlashes(dir);
  if (!DirectoryExists(folder)) throw Exception(folder + ": not an existing directory");
  if (IsModFolder(folder)) return folder;
  std::string meant = folder;
  // From "mods/cs/resource/background" the first step tries "mods/cs/resource" and the second
  // "mods/cs", which is named if it holds liblist.gam or gameinfo.txt. The climb stops where no
  // separator is left or only the leading one.
  for (int up = 0; up < 3; ++up) {
    const std::size_t slash = meant.find_last_of(kPathDelimiters);
    if (slash == std::string::npos || slash == 0) break;
    meant.resize(slash);
    if (IsModFolder(meant))
      throw Exception(folder + ": not a mod folder (it has no liblist.gam); the mod folder is " +
                      meant);
  }
  throw Exception(folder + ": not a mod folder (it has no liblist.gam or gameinfo.txt)");
}

std::vector<std::string> HoleWarnings(const TModLayouts& layouts) {
  std::vector<std::string> warnings;
  const char* const pictures[] = {"menu's", "loading screen's"};
  for (std::size_t i = 0; i < layouts.Files.size(); ++i) {
    const TModLayout& file = layouts.Files[i];
    // The loading screen that repeats the menu's layout has the same holes.
    if (!file.Present || (i == 1 && file.Text == layouts.Files[0].Text)) continue;
    const TUncovered holes = UncoveredPixels(file.Layout);
    if (holes.Pixels == 0) continue;
    // The cast makes the product a long long, as %lld requires.
    warnings.push_back(
        Format("%s: %lld of %lld pixels of the %s picture are covered by no tile, "
               "within %d,%d-%d,%d",
               SystemPath(file.Layout.FileName).c_str(), static_cast<long long>(holes.Pixels),
               static_cast<long long>(file.Layout.Width) * file.Layout.Height, pictures[i],
               holes.Left, holes.Top, holes.Right, holes.Bottom));
  }
  return warnings;
}
