/*
 * Makes small copies of a picture and renders from a picture the frame that a preview box shows.
 * CoveringPreview chooses one scale for both axes and leaves the work to ReducedPreview, which
 * averages rows down to the size. A null result from either means there is no reduced copy.
 * FramedPreview takes its size from PreviewFrameSize and lets RenderLayoutFrame do the framing.
 */
#include "background/Preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "formats/JPEGImage.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwResize.h"
#include "imaging/iwRows.h"
#include "platform/core/GdiStandIns.h"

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
  // Declared outside the branch because source may point to it until the average is done.
  TBitmap decoded;
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&picture)) {
    jpeg->DecodeReduced(decoded, width, height);
    source = &decoded;
  }
  // An axis already within its limit keeps its size: 300 x 2000 asked down to 400 x 500 becomes
  // 300 x 500.
  return AreaAverage(*source, std::min(source->Width(), width), std::min(source->Height(), height));
}

std::unique_ptr<TBitmap> CoveringPreview(const TGraphic& picture, int boxWidth, int boxHeight) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= 0 || h <= 0 || boxWidth <= 0 || boxHeight <= 0) return nullptr;
  // The larger ratio makes both sides reach the box: 4000 x 2000 for a 500 x 500 box gives
  // max(0.125, 0.25), so 1000 x 500.
  const double scale = std::max(double(boxWidth) / w, double(boxHeight) / h);
  if (scale >= 1) return nullptr;
  // Rounding up keeps a side from ending a pixel short of the box, and the clamp keeps it within
  // the picture.
  const int width = std::clamp(static_cast<int>(std::ceil(w * scale)), 1, w);
  const int height = std::clamp(static_cast<int>(std::ceil(h * scale)), 1, h);
  return ReducedPreview(picture, width, height);
}

void PreviewFrameSize(int targetWidth, int targetHeight, int boxWidth, int boxHeight, int& width,
                      int& height) {
  // Compares the two proportions by cross-multiplying, in 64 bits so that the products cannot
  // overflow. For 1920 x 1080 in a 400 x 300 box, 576000 >= 432000, so the width is 400 and the
  // height 432000 / 1920 = 225. Target sides must be above zero, as they are divisors.
  const bool wide = int64_t{targetWidth} * boxHeight >= int64_t{targetHeight} * boxWidth;
  const auto rounded = [](int64_t numerator, int64_t denominator) {
    return static_cast<int>(
        std::max<int64_t>(1, (2 * numerator + denominator) / (2 * denominator)));
  };
  width = wide ? boxWidth : rounded(int64_t{boxHeight} * targetWidth, targetHeight);
  height = wide ? rounded(int64_t{boxWidth} * targetHeight, targetWidth) : boxHeight;
}

std::unique_ptr<TBitmap> FramedPreview(TGraphic& picture, const TGenerationOptions& options,
                                       int targetWidth, int targetHeight, int boxWidth,
                                       int boxHeight) {
  int width, height;
  PreviewFrameSize(targetWidth, targetHeight, boxWidth, boxHeight, width, height);
  // A layout of the frame's size on a screen of the target's proportions:
  // crop and pad frame for those, and the frame is stretched into it.
  TGenerationOptions framing = options;
  framing.Filter = sfArea;
  framing.ScreenWidth = targetWidth;
  framing.ScreenHeight = targetHeight;
  const bool classicStretch =
      options.Aspect == asStretch && targetWidth == kFrameWidth && targetHeight == kFrameHeight;
  TBackgroundLayout layout;
  layout.Width = width;
  // The classic stretch reaches 604 rows, of which the game shows the top 600.
  layout.Height = classicStretch
                      ? std::max(height, static_cast<int>(std::lround(height * 604.0 / 600.0)))
                      : height;
  auto frame = std::make_unique<TBitmap>();
  RenderLayoutFrame(picture, framing, layout, *frame);
  // At 300 rows the classic stretch renders 302, and the copy below keeps the top 300. At 60 rows,
  // 60.4 rounds back to 60 and nothing is left to cut.
  if (layout.Height == height) return frame;
  auto shown = std::make_unique<TBitmap>();
  uint8_t* bits;
  if (!PrepareBitmap32(*shown, width, height, bits)) return frame;
  BitBlt(shown->Canvas().Handle(), 0, 0, width, height, frame->Canvas().Handle(), 0, 0, SRCCOPY);
  return shown;
}
