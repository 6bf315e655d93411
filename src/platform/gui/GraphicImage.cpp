#include "platform/gui/GraphicImage.h"

#include <cstring>

QImage GraphicToQImage(const TGraphic& graphic) {
  // A picture that hands out its rows fills the image a row at a time; no
  // other copy of the whole picture is made.
  TBitmap bitmap;
  std::unique_ptr<TRowSource> rows = graphic.ReadScanLines32();
  if (rows == nullptr) {
    bitmap.Assign(&graphic);
    if (bitmap.Empty()) return {};
    bitmap.SetPixelFormat(pf32bit);
    rows = bitmap.ReadScanLines32();
  }
  QImage image(rows->Width(), rows->Height(), QImage::Format_RGB32);
  if (image.isNull()) throw EOutOfMemory(Msg::OutOfMemory);
  const std::size_t rowBytes = static_cast<std::size_t>(rows->Width()) * 4;
  for (int y = 0; y < rows->Height(); ++y) {
    uchar* row = image.scanLine(y);
    const uint32_t* pixels = rows->NextRow(reinterpret_cast<uint32_t*>(row));
    if (pixels != reinterpret_cast<uint32_t*>(row)) std::memcpy(row, pixels, rowBytes);
    // Blue, green, red, then the fourth byte, which RGB32 wants opaque.
    for (std::size_t x = 3; x < rowBytes; x += 4) row[x] = 0xFF;
  }
  return image;
}
