#include "platform/gui/GraphicImage.h"

#include <cstring>

QImage GraphicToQImage(const TGraphic& graphic) {
  // A picture that hands out its rows fills the image a row at a time; no
  // other copy of the whole picture is made.
  const std::unique_ptr<TRowSource> reader = graphic.ReadScanLines32();
  TBitmap bitmap;
  if (reader == nullptr) {
    bitmap.Assign(&graphic);
    if (bitmap.Empty()) return {};
    bitmap.SetPixelFormat(pf32bit);
  }
  const int width = reader ? reader->Width() : bitmap.Width();
  const int height = reader ? reader->Height() : bitmap.Height();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw EOutOfMemory(Msg::OutOfMemory);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    const void* pixels =
        reader ? reader->NextRow(reinterpret_cast<uint32_t*>(row)) : bitmap.ScanLine(y);
    if (pixels != row) std::memcpy(row, pixels, rowBytes);
    // Blue, green, red, then the fourth byte, which RGB32 wants opaque.
    for (std::size_t x = 3; x < rowBytes; x += 4) row[x] = 0xFF;
  }
  return image;
}
