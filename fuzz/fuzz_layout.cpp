// libFuzzer target: the reader of a game's background layouts. Text that is
// not a right layout must end in EBackgroundLayoutError; a layout read must
// keep every tile inside the mod folder and near its picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "layout/BackgroundLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const TBackgroundLayout layout = ParseBackgroundLayout(text, "fuzz.txt");
    for (const TLayoutTile& tile : layout.Tiles) {
      const std::string& path = tile.Path;
      if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
          path == ".." || path.rfind("../", 0) == 0 || path.find("/../") != std::string::npos ||
          path.find('\0') != std::string::npos)
        __builtin_trap();
      if (tile.Width <= 0 || tile.Height <= 0 || tile.Width > 2 * kMaxLayoutSide ||
          tile.Height > 2 * kMaxLayoutSide || tile.X < -kMaxLayoutSide ||
          tile.X > kMaxLayoutSide || tile.Y < -kMaxLayoutSide || tile.Y > kMaxLayoutSide)
        __builtin_trap();
    }
    // Sized from their neighbours, the tiles leave no pixel uncovered that
    // lies right of and below a tile at the picture's corner.
    const bool corner = std::any_of(layout.Tiles.begin(), layout.Tiles.end(),
                                    [](const TLayoutTile& t) { return t.X <= 0 && t.Y <= 0; });
    if (corner && UncoveredPixels(layout).Pixels != 0) __builtin_trap();
  } catch (const EBackgroundLayoutError&) {
  }
  return 0;
}
