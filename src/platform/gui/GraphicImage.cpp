#include "platform/gui/GraphicImage.h"

#include <cstring>

QImage GraphicToQImage(const TGraphic& graphic) {
  TBitmap bitmap;
  bitmap.Assign(&graphic);
  if (bitmap.Empty()) return {};
  bitmap.SetPixelFormat(pf32bit);
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (image.isNull()) throw EOutOfMemory(Msg::OutOfMemory);
  const std::size_t rowBytes = static_cast<std::size_t>(bitmap.Width()) * 4;
  for (int y = 0; y < bitmap.Height(); ++y) {
    uchar* row = image.scanLine(y);
    std::memcpy(row, bitmap.ScanLine(y), rowBytes);
    // Blue, green, red, then the fourth byte, which RGB32 wants opaque.
    for (std::size_t x = 3; x < rowBytes; x += 4) row[x] = 0xFF;
  }
  return image;
}
