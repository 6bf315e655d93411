// Background layouts: the text files that tell a GoldSrc game which tile
// files make its menu or loading background and where each lies in the
// layout's W x H picture. The syntax: "resolution W H", then one entry per
// tile: its path relative to the mod folder, "scaled" or "fit", x and y.
// They are read as the game reads them: words split at white space and at
// the characters { } ( ) ' and ",", quoted text running to the next quote
// (or the end of the file), "//" starting a comment where a word could
// start, numbers read as far as they are whole numbers. What the game reads
// differently from what the author likely meant is kept as a warning.
//
// The game draws each tile at the size of its own picture. A tile whose file
// is there keeps that size; a new tile reaches the next tile to its right in
// its own row (same y), else the right edge, and the next tile below in its
// own column (same x), else the bottom edge.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

// A layout that cannot be read or is not right; the message names the file
// and, for what its text holds, the line.
class EBackgroundLayoutError : public Exception {
 public:
  using Exception::Exception;
};

// How a tile meets the screen: stretched with the whole layout to the
// screen (scaled), or with the layout scaled to the screen's height,
// centred, what overflows the width cut off (fit).
enum TTileFit { tfScaled, tfFit };

// The largest resolution side, and how far outside the picture a tile may lie.
inline constexpr int kMaxLayoutSide = 16384;
// The largest tile side the game's TGA loader reads (8192 in the open engine;
// it refuses a larger tile and shows no background).
inline constexpr int kMaxTileFileSide = 8192;
// The most bytes one generation writes in tiles: a layout that asks for more
// is refused before anything is drawn.
inline constexpr int64_t kMaxGenerationBytes = int64_t{1} << 30;

struct TLayoutTile {
  // Relative to the mod folder, "/" between its names, no "." or "..":
  // "resource/background/800_1_a_loading.tga".
  std::string Path;
  TTileFit Fit = tfScaled;
  int X = 0, Y = 0;           // the top-left corner; y counts down from the top; may be negative
  int Width = 0, Height = 0;  // the size the tile is drawn at
  int Line = 0;               // the line of the layout file that names it
  bool SizeOfFile = false;    // the size is that of the tile's existing file
};

struct TBackgroundLayout {
  std::string FileName;  // as its reader was given it, for messages
  int Width = 0, Height = 0;
  std::vector<TLayoutTile> Tiles;     // in the file's order
  std::vector<std::string> Warnings;  // "<file>: line N: ...", in the file's order

  // The picture keeps the layout's proportions on every screen: all its tiles are fit.
  bool Fit() const;
  // The classic layout: 800 x 600, the twelve tiles of kTilePieces in
  // resource/background at their places (in any order, scaled or fit).
  bool Classic() const;
};

// The classic layout's resolution and its twelve tiles, in the order they are written.
inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 600;

struct TTilePiece {
  const char* Name;         // begins with "/": appended to the folder text as it stands
  int X, Y, Width, Height;  // place in the picture; Y counts down from the top
  const char* FileName() const { return Name + 1; }
};

extern const std::array<TTilePiece, 12> kTilePieces;

// Reads a layout's text, sizing its tiles from their neighbours. Raises
// EBackgroundLayoutError "<fileName>: line N: ..." for a text that does not
// begin with "resolution W H", a size of 0 or above kMaxLayoutSide, a tile
// path that is absolute, climbs out with "..", names no .tga file or holds
// control characters, and a tile more than kMaxLayoutSide outside the
// picture. Everything else the game reads is read, with a warning where it
// is odd: an attribute other than scaled or fit (read as scaled), a number
// that is not plainly one, a quote left open, text after the last complete
// entry (ignored), a tile named twice (its first place counts).
TBackgroundLayout ParseBackgroundLayout(std::string_view text, const std::string& fileName);

// The size of the picture a tile's existing file holds, or none for a new tile.
struct TTileSize {
  int Width, Height;
};
using TExistingTileSize = std::function<std::optional<TTileSize>(const TLayoutTile&)>;

// Sizes the layout's tiles: from their existing files where existing tells
// one, from their neighbours otherwise. A tile whose file is smaller than
// its neighbours' gap and leaves pixels uncovered grows to the gap.
void SizeTiles(TBackgroundLayout& layout, const TExistingTileSize& existing);

// Raises EBackgroundLayoutError, naming the layout line, for a tile the
// game's loader cannot read (a side over kMaxTileFileSide) and for the tile
// with which the layouts' tiles (each counted once) would take more than
// kMaxGenerationBytes; nothing has been written then.
void CheckTileFileSizes(const std::vector<const TBackgroundLayout*>& layouts);

// The pixels of the W x H picture that no tile covers: how many, and the
// smallest rectangle holding them (empty when all are covered).
struct TUncovered {
  int64_t Pixels = 0;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // right and bottom exclusive
};
TUncovered UncoveredPixels(const TBackgroundLayout& layout);

// The classic layout, every tile scaled, as the game's own files hold it.
TBackgroundLayout ClassicBackgroundLayout();

// The text of a layout file: "resolution", then a line per tile, tab-separated.
std::string BackgroundLayoutText(const TBackgroundLayout& layout);

// A text of the game's key-value files (liblist.gam) read word by word as the
// game reads it: the value after the last occurrence of key, or none.
std::optional<std::string> LastValueOf(std::string_view text, std::string_view key);
