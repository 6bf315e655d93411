#include "background/Generation.h"

#include "formats/TGA.h"
#include "imaging/iwTransform.h"
#include "platform/core/SafeSave.h"

namespace {

constexpr int kScaledWidth = 800;
constexpr int kScaledHeight = 604;

struct TilePiece {
  const char* Name;  // appended to the folder text as it stands
  int X, Y, Width, Height;
};

// The twelve pieces in the order they are written; y counts down from the top.
constexpr TilePiece kPieces[] = {
    {"/800_1_a_loading.tga", 0, 0, 256, 256},     {"/800_1_b_loading.tga", 256, 0, 256, 256},
    {"/800_1_c_loading.tga", 512, 0, 256, 256},   {"/800_1_d_loading.tga", 768, 0, 32, 256},
    {"/800_2_a_loading.tga", 0, 256, 256, 256},   {"/800_2_b_loading.tga", 256, 256, 256, 256},
    {"/800_2_c_loading.tga", 512, 256, 256, 256}, {"/800_2_d_loading.tga", 768, 256, 32, 256},
    {"/800_3_a_loading.tga", 0, 512, 256, 88},    {"/800_3_b_loading.tga", 256, 512, 256, 88},
    {"/800_3_c_loading.tga", 512, 512, 256, 88},  {"/800_3_d_loading.tga", 768, 512, 32, 88},
};

// target ÷ size × 100: the division first, both steps in extended precision,
// rounded once to a float.
float ScaleFactor(int target, int size) {
  if (size == 0) throw EZeroDivide(Msg::ZeroDivide);
  const long double quotient = static_cast<long double>(target) / static_cast<long double>(size);
  return static_cast<float>(quotient * 100.0L);
}

// The tile's bytes, written whole: the tile is never left empty or half-written.
void SaveTile(TTGAImage& tga, TFileReplacer& replacer, const std::string& path) {
  TMemoryStream bytes;
  tga.SaveToStream(bytes);
  replacer.Replace(path, bytes.Memory(), static_cast<std::size_t>(bytes.Size()));
}

}  // namespace

void GenerateBackground(TGraphic& source, const std::string& destDir, TResample resample,
                        const std::function<void(const std::string& path)>& onTileWritten) {
  TBitmap scaled;
  {
    TImageTransform transform;
    transform.SetScaleX(ScaleFactor(kScaledWidth, source.Width()));
    transform.SetScaleY(ScaleFactor(kScaledHeight, source.Height()));
    transform.SetResample(resample);
    // Without the source's pixels there is nothing to cut: stop rather than
    // write tiles of whatever the empty bitmap holds.
    if (!transform.Execute(scaled, &source) || scaled.Width() != kScaledWidth ||
        scaled.Height() != kScaledHeight)
      throw EInvalidGraphic("Cannot read the pixels of the source picture");
  }

  TFileReplacer replacer;
  TTGAImage tga;
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetWidth(256);
  tile.SetHeight(256);
  for (const TilePiece& piece : kPieces) {
    if (tile.Width() != piece.Width) tile.SetWidth(piece.Width);
    if (tile.Height() != piece.Height) tile.SetHeight(piece.Height);
    BitBlt(tile.Canvas().Handle(), 0, 0, piece.Width, piece.Height, scaled.Canvas().Handle(),
           piece.X, piece.Y, SRCCOPY);
    tga.Assign(&tile);
    const std::string path = destDir + piece.Name;
    SaveTile(tga, replacer, path);
    if (onTileWritten) onTileWritten(path);
  }
}
