#include "layout/ModLayouts.h"

#include <cerrno>
#include <cstdlib>
#include <map>

#include "files/Files.h"
#include "platform/core/FileSystem.h"

namespace {

// Real files are a few kilobytes; the caps keep a stray huge file from being read.
constexpr std::size_t kMaxLayoutFileSize = std::size_t{1} << 20;
constexpr std::size_t kMaxLiblistSize = std::size_t{64} << 10;

const char* const kLayoutNames[] = {"BackgroundLayout.txt", "BackgroundLoadingLayout.txt"};

bool Exists(const std::string& path) {
  struct stat status;
  return StatFile(path, &status) == 0;
}

// The value of key's line in liblist.gam text ("key value" or "key "value""),
// or empty.
std::string LiblistValue(const std::string& text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    const std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string::npos || !SameTextAscii(line.substr(0, blank), key)) continue;
    std::string value = Trim(line.substr(blank));
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.find('"', 1) - 1);
    return value;
  }
  return {};
}

TModLayout ReadLayout(const std::string& modDir, const std::string& fileName) {
  TModLayout file;
  file.FileName = fileName;
  const std::string path = modDir + "/" + fileName;
  struct stat status;
  if (StatFile(path, &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    file.Layout = ClassicBackgroundLayout();
    file.Layout.FileName = path;
    return file;
  }
  std::string error;
  const std::optional<std::string> text = ReadSmallFile(path, kMaxLayoutFileSize, error);
  if (!text) throw EBackgroundLayoutError(path + ": " + error);
  file.Present = true;
  file.Layout = ParseBackgroundLayout(*text, path);
  return file;
}

// Two entries naming one file must make the same picture of it.
bool SamePicture(const TModTile& a, const TModTile& b) {
  const TBackgroundLayout &la = a.File->Layout, &lb = b.File->Layout;
  return a.Tile->X == b.Tile->X && a.Tile->Y == b.Tile->Y && a.Tile->Width == b.Tile->Width &&
         a.Tile->Height == b.Tile->Height && la.Width == lb.Width && la.Height == lb.Height &&
         la.Fit() == lb.Fit();
}

}  // namespace

bool TModLayouts::Classic() const {
  for (const TModLayout& file : Files)
    if (file.Present && !file.Layout.Classic()) return false;
  return true;
}

std::vector<TModTile> TModLayouts::Tiles() const {
  std::vector<TModTile> tiles;
  std::map<std::string, std::size_t> seen;
  for (const TModLayout& file : Files)
    for (const TLayoutTile& tile : file.Layout.Tiles)
      if (seen.try_emplace(tile.Path, tiles.size()).second) tiles.push_back({&file, &tile});
  return tiles;
}

bool WantsHDBackgrounds(const std::string& modDir) {
  std::string error;
  const std::optional<std::string> text =
      ReadSmallFile(modDir + "/liblist.gam", kMaxLiblistSize, error);
  return text && std::strtol(LiblistValue(*text, "hd_background").c_str(), nullptr, 10) != 0;
}

TModLayouts ReadModLayouts(const std::string& modDir) {
  TModLayouts layouts;
  layouts.ModDir = modDir;
  layouts.HD = WantsHDBackgrounds(modDir);
  for (std::size_t i = 0; i < layouts.Files.size(); ++i) {
    const std::string classic = std::string("resource/") + kLayoutNames[i];
    const std::string hd = std::string("resource/HD_") + kLayoutNames[i];
    layouts.Files[i] = ReadLayout(modDir, layouts.HD && Exists(modDir + "/" + hd) ? hd : classic);
  }
  std::map<std::string, TModTile> first;
  for (const TModLayout& file : layouts.Files)
    for (const TLayoutTile& tile : file.Layout.Tiles) {
      const TModTile here{&file, &tile};
      const auto [earlier, added] = first.try_emplace(tile.Path, here);
      if (!added && !SamePicture(earlier->second, here))
        throw EBackgroundLayoutError(
            Format("%s: line %d: the tile \"%s\" is placed differently by %s, line %d",
                   file.Layout.FileName.c_str(), tile.Line, tile.Path.c_str(),
                   earlier->second.File->Layout.FileName.c_str(), earlier->second.Tile->Line));
    }
  return layouts;
}
