// Background layouts: the text files that tell a GoldSrc game which tile
// files make its menu or loading background and where each lies in the
// layout's W x H picture. The syntax: "resolution W H", then one entry per
// tile: its path relative to the mod folder, "scaled" or "fit", x and y.
// Tokens are separated by white space, may be quoted, and "//" starts a
// comment to the end of the line. Tile sizes come from the grid the entries
// make: the sorted distinct x positions, each tile as wide as the gap to the
// next one or to W (heights likewise from y and H).
#pragma once

#include <array>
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

inline constexpr int kMaxTileSide = 8192;
inline constexpr int kMaxLayoutSide = 16384;

struct TLayoutTile {
  // Relative to the mod folder, "/" between its names, no "." or "..":
  // "resource/background/800_1_a_loading.tga".
  std::string Path;
  TTileFit Fit = tfScaled;
  int X = 0, Y = 0;           // the top-left corner; y counts down from the top
  int Width = 0, Height = 0;  // from the layout's grid
  int Line = 0;               // the line of the layout file that names it
};

struct TBackgroundLayout {
  std::string FileName;  // as its reader was given it, for messages
  int Width = 0, Height = 0;
  std::vector<TLayoutTile> Tiles;  // in the file's order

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

// Reads a layout's text. Raises EBackgroundLayoutError "<fileName>: line N:
// ..." for a text without "resolution", an entry cut short, a token that
// should be a number and is not, a size of 0 or above kMaxLayoutSide, an
// unknown attribute, a quote left open, a tile path that is absolute,
// climbs out with "..", names no .tga file or holds control characters, and
// for a tile outside W x H, at the place of another, or larger than
// kMaxTileSide on a side.
TBackgroundLayout ParseBackgroundLayout(std::string_view text, const std::string& fileName);

// The classic layout, every tile scaled, as the game's own files hold it.
TBackgroundLayout ClassicBackgroundLayout();

// The text of a layout file: "resolution", then a line per tile, tab-separated.
std::string BackgroundLayoutText(const TBackgroundLayout& layout);
