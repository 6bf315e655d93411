#include "background/Preview.h"

#include <algorithm>
#include <vector>

#include "imaging/iwResize.h"
#include "platform/core/JPEGImage.h"

namespace {

// The picture averaged down to width x height through its rows, top first;
// nullptr when it gives no pixels.
std::unique_ptr<TBitmap> AreaAverage(const TGraphic& picture, int width, int height) {
  std::unique_ptr<TScanLineReader> rows = picture.ReadScanLines32();
  TBitmap whole;
  if (rows == nullptr) {
    picture.AssignToBitmap32(whole);
    rows = whole.ReadScanLines32();
    if (rows == nullptr) return nullptr;
  }
  const int32_t sourceWidth = rows->Width(), sourceHeight = rows->Height();
  std::vector<uint32_t> row(static_cast<std::size_t>(sourceWidth));
  const uint32_t* pixels = nullptr;
  int32_t read = 0;
  const auto sourceRow = [&](int32_t y) {
    for (; read <= y; ++read)
      pixels =
          reinterpret_cast<const uint32_t*>(rows->NextRow(reinterpret_cast<uint8_t*>(row.data())));
    return pixels;
  };
  auto reduced = std::make_unique<TBitmap>();
  reduced->NewImage(width, height, pf32bit, true);
  AreaResize(MakeResizeAxis(sourceWidth, width, 0, sourceWidth, width),
             MakeResizeAxis(sourceHeight, height, 0, sourceHeight, height), sourceRow,
             reinterpret_cast<uint32_t*>(reduced->ScanLine(0)), width);
  return reduced;
}

}  // namespace

std::unique_ptr<TBitmap> ReducedPreview(const TGraphic& picture, int width, int height) {
  if (picture.Empty() || width <= 0 || height <= 0 ||
      (picture.Width() <= width && picture.Height() <= height))
    return nullptr;
  const TGraphic* source = &picture;
  TBitmap decoded;
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&picture)) {
    jpeg->DecodeReduced(decoded, width, height);
    source = &decoded;
  }
  return AreaAverage(*source, std::min(source->Width(), width), std::min(source->Height(), height));
}
