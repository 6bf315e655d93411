// Reading tiles back as the game reads them: a folder's classic twelve or
// the tiles a mod's layouts name, to check them one by one or to put the
// picture together again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/TGA.h"
#include "layout/ModLayouts.h"

// What one tile file holds, as far as the game is concerned.
struct TTileCheck {
  const TTilePiece* Piece = nullptr;    // the classic piece, when a folder's twelve are checked
  std::string Name;                     // the tile's name in reports: its file name or layout path
  std::string FoundIn;  // the folder the game finds it in, when not the mod folder
  int PlaceWidth = 0, PlaceHeight = 0;  // the size of its place
  bool Missing = false;
  std::string Unreadable;  // why it cannot be read; empty when it was read
  // Read from the file when it could be read:
  int Width = 0, Height = 0, Depth = 0;
  bool RunLength = false;
  // Stored from the top down: the game reads every tile bottom-up, whatever
  // its origin bit says, and shows such a tile upside down.
  bool TopDown = false;
  std::unique_ptr<TTGAImage> Image;

  bool WrongSize() const { return Readable() && (Width != PlaceWidth || Height != PlaceHeight); }
  bool Readable() const { return !Missing && Unreadable.empty(); }
  // Right for the game: a readable 24-bit tile of its place's size, stored
  // bottom-up, uncompressed or run-length encoded.
  bool Ok() const { return Readable() && !WrongSize() && Depth == 24 && !TopDown; }
  // "ok, 256x256, 24-bit", or everything that is wrong, "; " between.
  std::string Describe() const;
};

// Reads the tile file at path for a place of width x height. Never raises for
// what the file holds: a missing, unreadable or cut-off file is reported.
TTileCheck CheckTileFile(const std::string& path, int width, int height);
// The twelve tiles of the folder named by dir (ClassicTileSet), in the order
// of kTilePieces.
std::vector<TTileCheck> CheckTileSet(const std::string& dir);
// Each tile file that the mod's present layouts name, once, in their order,
// read where the game finds it.
std::vector<TTileCheck> CheckModTiles(const TModLayouts& layouts);
// The pixels of layout's picture that the game leaves uncovered when it
// draws each tile it finds at the size of its file.
TUncovered UncoveredOnScreen(const TModLayouts& layouts, const TBackgroundLayout& layout);

// The 800 x 600 picture the tiles of dir make (AssembleLayout of
// ClassicTileSet), as a pf24bit bitmap.
void AssembleTileSet(const std::string& dir, TBitmap& picture);
// The layout's W x H picture that its tiles make where the game finds them,
// each drawn at the size of its file; what no tile covers is black. A
// missing or unreadable tile, and in a folder of the classic twelve a tile
// not of its place's size, raises EInvalidGraphic naming its path and the
// fault. A 32-bit tile gives its colour bytes, a tile stored top-down shows
// upside down, as in the game.
void AssembleLayout(const TModLayouts& layouts, const TBackgroundLayout& layout, TBitmap& picture);
// The picture of dir's tiles written to pngPath as a PNG file, whole: on any
// failure nothing is written.
void SaveAssembledTileSet(const std::string& dir, const std::string& pngPath);
// The picture as a screen of screenWidth x screenHeight shows it (see
// RenderScreen; 0 x 0: the picture itself), written to pngPath as a PNG whole.
void SaveShownPicture(TBitmap& picture, bool fit, int screenWidth, int screenHeight,
                      const std::string& pngPath);
