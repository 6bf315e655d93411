/*
 * Reads tile files back as the game does, and either reports on them or joins them into one
 * picture. CheckTileFile does the reading for both: it turns one file into a record of its size,
 * depth and decoded image, or of the reason there is none. The checking functions collect such
 * records tile by tile, while PlaceTile turns a bad record into an EInvalidGraphic and otherwise
 * copies the image into place. Saving encodes the whole picture in memory before ReplaceFile
 * touches the target.
 */
#include "background/TileSet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "background/Generation.h"
#include "files/Files.h"
#include "formats/PNGImage.h"
#include "platform/core/FileSystem.h"
#include "platform/core/GdiStandIns.h"
#include "safesave/SafeSave.h"

// Once Ok() has failed on a readable tile, at least one fault below applies, so the text is not
// empty. A 32-bit 128x256 tile in a 256x256 place gives the size fault, "; ", then the depth
// fault.
std::string TTileCheck::Describe() const {
  if (Missing) return "missing";
  if (!Unreadable.empty()) return "unreadable: " + Unreadable;
  if (Ok())
    return Format("ok, %dx%d, 24-bit%s", Width, Height, RunLength ? ", run-length encoded" : "");
  std::vector<std::string> faults;
  if (WrongSize())
    faults.push_back(Format("wrong size for its place: %dx%d, not %dx%d", Width, Height, PlaceWidth,
                            PlaceHeight));
  if (Depth != 24)
    faults.push_back(Format("not 24-bit but %d-bit%s", Depth,
                            Depth == 32 ? " (32-bit tiles let the desktop show through)" : ""));
  if (TopDown) faults.push_back("stored top-down: the game shows it upside down");
  std::string text;
  for (const std::string& fault : faults) text += (text.empty() ? "" : "; ") + fault;
  return text;
}

TTileCheck CheckTileFile(const std::string& path, int width, int height) {
  TTileCheck check;
  check.Name = path;
  check.PlaceWidth = width;
  check.PlaceHeight = height;
  struct stat status;
  if (StatFile(path, &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      check.Missing = true;
    else
      check.Unreadable = SysErrorMessage(errno);
    return check;
  }
  try {
    // A FIFO or a device in a tile's place is refused at once, never waited on.
    std::string why;
    const int handle = OpenRegularFile(path, why);
    if (handle < 0) {
      check.Unreadable = why;
      return check;
    }
    TFileStream file(path, handle);
    // The game's loader refuses a larger tile, and then shows no background at
    // all; such a file is not decoded either.
    uint8_t header[kTGAHeaderSize];
    // The sides are little-endian 16-bit fields in bytes 12 to 15: the byte values 0, 1 give 256.
    // A file shorter than the header skips this test and is left to the loader.
    if (file.Read(header, sizeof header) == sizeof header) {
      const int width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
      if (width > kMaxTileFileSide || height > kMaxTileFileSide) {
        check.Unreadable = Format("%dx%d, larger than the game reads (%dx%d at most)", width,
                                  height, kMaxTileFileSide, kMaxTileFileSide);
        return check;
      }
    }
    // The header test moved the stream, and the loader must start at the first byte.
    file.Seek(0, soBeginning);
    auto image = std::make_unique<TTGAImage>();
    image->LoadFromStream(file);
    if (image->CutShort()) {
      check.Unreadable = "the file ends inside its pixel data";
      return check;
    }
    check.RunLength = image->RunLength();
    check.TopDown = image->StoredTopDown();
    check.Width = image->Width();
    check.Height = image->Height();
    check.Depth = image->PixelFormat() == pf32bit ? 32 : 24;
    // Handed over last, so a check that is not Readable() has a null Image.
    check.Image = std::move(image);
  } catch (const Exception& error) {
    check.Unreadable = error.Message();
  }
  return check;
}

std::vector<TTileCheck> CheckTileSet(const std::string& dir) {
  std::vector<TTileCheck> checks = CheckModTiles(ClassicTileSet(dir));
  // Pairs by index, so the checks must come one per piece and in the table's order.
  for (std::size_t i = 0; i < checks.size(); ++i) checks[i].Piece = &kTilePieces[i];
  return checks;
}

std::vector<TTileCheck> CheckModTiles(const TModLayouts& layouts) {
  std::vector<TTileCheck> checks;
  for (const TModTile& tile : layouts.Tiles()) {
    if (!tile.File->Present) continue;
    // A tile found nowhere still gets a path under the mod folder, so that it has a line in the
    // report.
    const std::optional<std::string> found = layouts.Find(tile.Tile->Path);
    checks.push_back(CheckTileFile(found ? *found : layouts.ModDir + "/" + tile.Tile->Path,
                                   tile.Tile->Width, tile.Tile->Height));
    checks.back().Name = tile.Tile->Path;
    // The folder is what remains without the tile's path and the slash before it:
    // "/g/valve/resource/a.tga" has 23 characters, the path "resource/a.tga" 14, and the first 8
    // are "/g/valve".
    if (found && found->compare(0, layouts.ModDir.size() + 1, layouts.ModDir + "/") != 0)
      checks.back().FoundIn = found->substr(0, found->size() - tile.Tile->Path.size() - 1);
  }
  return checks;
}

TUncovered UncoveredOnScreen(const TModLayouts& layouts, const TBackgroundLayout& layout) {
  TBackgroundLayout drawn = layout;
  // The tiles kept take their files' sizes in place of the layout's, as UncoveredPixels is to
  // count what is really drawn.
  std::erase_if(drawn.Tiles, [&](TLayoutTile& tile) {
    const std::optional<std::string> found = layouts.Find(tile.Path);
    if (!found) return true;
    const TTileCheck check = CheckTileFile(*found, tile.Width, tile.Height);
    tile.Width = check.Width;
    tile.Height = check.Height;
    return !check.Readable();
  });
  return UncoveredPixels(drawn);
}

namespace {

// Puts the tile at path into picture at x, y as the game draws it: at its
// own size, rows bottom-up as stored (a top-down tile comes out upside
// down), what falls outside the picture cut off. With a place's size, a tile
// of another size is refused.
void PlaceTile(TBitmap& picture, const std::string& path, const TLayoutTile& tile, bool placeSize) {
  const TTileCheck check = CheckTileFile(path, tile.Width, tile.Height);
  if (!check.Readable() || (placeSize && check.WrongSize()))
    throw EInvalidGraphic(path + ": " + check.Describe());
  const HDC source = check.Image->Canvas().Handle();
  const int x = tile.X, y = tile.Y, width = check.Width, height = check.Height;
  // The tile's columns that fall inside the picture: 256 wide at x 700 in an 800-wide picture
  // gives 0 to 100, and at x -10 the first is 10.
  const int left = std::max(0, -x), right = std::min(width, picture.Width() - x);
  if (left >= right) return;
  for (int row = 0; row < height; ++row) {
    // Added in 64 bits, so a y near the limit of int cannot overflow.
    const int64_t at = int64_t{y} + row;
    if (at < 0 || at >= picture.Height()) continue;
    // A top-down tile is taken from its last row upwards, which turns it over.
    BitBlt(picture.Canvas().Handle(), x + left, static_cast<int>(at), right - left, 1, source, left,
           check.TopDown ? height - 1 - row : row, SRCCOPY);
  }
}

}  // namespace

void AssembleTileSet(const std::string& dir, TBitmap& picture) {
  const TModLayouts tiles = ClassicTileSet(dir);
  AssembleLayout(tiles, tiles.Menu().Layout, picture);
}

void AssembleLayout(const TModLayouts& layouts, const TBackgroundLayout& layout, TBitmap& picture) {
  // Built apart from the caller's picture, which stays as it was when PlaceTile raises.
  TBitmap assembled;
  assembled.NewImage(layout.Width, layout.Height, pf24bit, false);
  for (const TLayoutTile& tile : layout.Tiles) {
    const std::optional<std::string> found = layouts.Find(tile.Path);
    // A folder's twelve must each fill their place; the game draws a mod's
    // tiles at their files' sizes.
    PlaceTile(assembled, found ? *found : layouts.ModDir + "/" + tile.Path, tile,
              layouts.TileFolder);
  }
  picture.Assign(&assembled);
}

void SaveAssembledTileSet(const std::string& dir, const std::string& pngPath) {
  TBitmap picture;
  AssembleTileSet(dir, picture);
  SaveShownPicture(picture, false, 0, 0, pngPath);
}

void SaveShownPicture(TBitmap& picture, bool fit, int screenWidth, int screenHeight,
                      const std::string& pngPath) {
  TBitmap screen;
  if (screenWidth > 0 && screenHeight > 0)
    RenderScreen(picture, fit, screenWidth, screenHeight, screen);
  const std::vector<uint8_t> png =
      EncodePNG(screenWidth > 0 && screenHeight > 0 ? screen : picture);
  ReplaceFile(pngPath, png.data(), png.size());
}
