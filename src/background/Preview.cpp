#include "background/Preview.h"

#include <algorithm>
#include <vector>

#include "imaging/iwMisc.h"
#include "imaging/iwResize.h"
#include "imaging/iwRows.h"
#include "platform/core/JPEGImage.h"

namespace {

// The picture averaged down to width x height through its rows; nullptr when
// it gives no pixels.
std::unique_ptr<TBitmap> AreaAverage(const TGraphic& picture, int width, int height) {
  // Reading rows changes nothing in the picture.
  const std::unique_ptr<TRowSource> rows = OpenRows(const_cast<TGraphic&>(picture), roTopDown);
  if (rows == nullptr) return nullptr;
  auto reduced = std::make_unique<TBitmap>();
  uint8_t* bits;
  if (!PrepareBitmap32(*reduced, width, height, bits)) return nullptr;
  const int32_t sourceWidth = rows->Width(), sourceHeight = rows->Height();
  AreaResize(MakeResizeAxis(sourceWidth, width, 0, sourceWidth, width),
             MakeResizeAxis(sourceHeight, height, 0, sourceHeight, height), *rows, bits);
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
