#include "background/TileSet.h"

#include <cerrno>

#include "background/Generation.h"
#include "platform/core/FileSystem.h"
#include "platform/core/PNGImage.h"
#include "safesave/SafeSave.h"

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
  if (S_ISDIR(status.st_mode)) {
    check.Unreadable = SysErrorMessage(EISDIR);
    return check;
  }
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    auto image = std::make_unique<TTGAImage>();
    image->LoadFromStream(file);
    if (image->CutShort()) {
      check.Unreadable = "the file ends inside its pixel data";
      return check;
    }
    check.RunLength = image->RunLength();
    check.TopDown = image->TopDown();
    check.Width = image->Width();
    check.Height = image->Height();
    check.Depth = image->PixelFormat() == pf32bit ? 32 : 24;
    check.Image = std::move(image);
  } catch (const Exception& error) {
    check.Unreadable = error.Message();
  }
  return check;
}

TTileCheck CheckTile(const std::string& dir, const TTilePiece& piece) {
  TTileCheck check = CheckTileFile(dir + piece.Name, piece.Width, piece.Height);
  check.Piece = &piece;
  check.Name = piece.FileName();
  return check;
}

std::vector<TTileCheck> CheckTileSet(const std::string& dir) {
  std::vector<TTileCheck> checks;
  for (const TTilePiece& piece : kTilePieces) checks.push_back(CheckTile(dir, piece));
  return checks;
}

std::vector<TTileCheck> CheckModTiles(const TModLayouts& layouts) {
  std::vector<TTileCheck> checks;
  for (const TModTile& tile : layouts.Tiles()) {
    if (!tile.File->Present) continue;
    checks.push_back(
        CheckTileFile(layouts.ModDir + "/" + tile.Tile->Path, tile.Tile->Width, tile.Tile->Height));
    checks.back().Name = tile.Tile->Path;
  }
  return checks;
}

namespace {

// Puts the tile at path into picture at x, y as the game shows it: rows
// bottom-up as stored, so a top-down tile comes out upside down.
void PlaceTile(TBitmap& picture, const std::string& path, int x, int y, int width, int height) {
  const TTileCheck check = CheckTileFile(path, width, height);
  if (!check.Readable() || check.WrongSize()) throw EInvalidGraphic(path + ": " + check.Describe());
  const HDC source = check.Image->Canvas().Handle();
  if (!check.TopDown) {
    BitBlt(picture.Canvas().Handle(), x, y, width, height, source, 0, 0, SRCCOPY);
    return;
  }
  for (int row = 0; row < height; ++row)
    BitBlt(picture.Canvas().Handle(), x, y + row, width, 1, source, 0, height - 1 - row, SRCCOPY);
}

}  // namespace

void AssembleTileSet(const std::string& dir, TBitmap& picture) {
  TBitmap assembled;
  assembled.NewImage(kFrameWidth, kFrameHeight, pf24bit, false);
  for (const TTilePiece& piece : kTilePieces)
    PlaceTile(assembled, dir + piece.Name, piece.X, piece.Y, piece.Width, piece.Height);
  picture.Assign(&assembled);
}

void AssembleLayout(const std::string& modDir, const TBackgroundLayout& layout, TBitmap& picture) {
  TBitmap assembled;
  assembled.NewImage(layout.Width, layout.Height, pf24bit, false);
  for (const TLayoutTile& tile : layout.Tiles)
    PlaceTile(assembled, modDir + "/" + tile.Path, tile.X, tile.Y, tile.Width, tile.Height);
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
