// The tile set: the twelve tiles' names and places in the 800 x 600 picture
// that the game shows, and reading a folder's tiles back, to check them one
// by one or to put the picture together again.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "formats/TGA.h"

inline constexpr int kFrameWidth = 800;
inline constexpr int kFrameHeight = 600;

struct TTilePiece {
  const char* Name;         // begins with "/": appended to the folder text as it stands
  int X, Y, Width, Height;  // place in the picture; Y counts down from the top
  const char* FileName() const { return Name + 1; }
};

// The twelve pieces in the order they are written.
extern const std::array<TTilePiece, 12> kTilePieces;

// What one tile file in a folder holds, as far as the game is concerned.
struct TTileCheck {
  const TTilePiece* Piece = nullptr;
  bool Missing = false;
  std::string Unreadable;  // why it cannot be read; empty when it was read
  // Read from the file when it could be read:
  int Width = 0, Height = 0, Depth = 0;
  bool RunLength = false;
  std::unique_ptr<TTGAImage> Image;

  bool WrongSize() const {
    return Readable() && (Width != Piece->Width || Height != Piece->Height);
  }
  bool Readable() const { return !Missing && Unreadable.empty(); }
  // Right for the game: a readable 24-bit tile of its place's size,
  // uncompressed or run-length encoded.
  bool Ok() const { return Readable() && !WrongSize() && Depth == 24; }
  // "ok, 256x256, 24-bit", or everything that is wrong, "; " between.
  std::string Describe() const;
};

// Reads the tile of piece from the folder named by dir. Never raises for what
// the file holds: a missing, unreadable or cut-off file is reported.
TTileCheck CheckTile(const std::string& dir, const TTilePiece& piece);
// The twelve tiles in the order of kTilePieces.
std::vector<TTileCheck> CheckTileSet(const std::string& dir);

// The 800 x 600 picture the tiles of dir make, as a pf24bit bitmap. A
// missing, unreadable or wrongly sized tile raises EInvalidGraphic naming its
// path and the fault; a 32-bit tile gives its colour bytes.
void AssembleTileSet(const std::string& dir, TBitmap& picture);
// The picture of dir's tiles written to pngPath as a PNG file, whole: on any
// failure nothing is written.
void SaveAssembledTileSet(const std::string& dir, const std::string& pngPath);
