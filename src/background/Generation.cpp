#include "background/Generation.h"

#include <algorithm>
#include <cmath>

#include "background/TileSet.h"
#include "formats/TGA.h"
#include "imaging/iwMisc.h"
#include "imaging/iwRGB32.h"
#include "imaging/iwResize.h"
#include "imaging/iwRows.h"
#include "imaging/iwTransform.h"
#include "platform/core/SafeSave.h"

namespace {

constexpr int kScaledWidth = 800;
constexpr int kScaledHeight = 604;

// target ÷ size × 100: the division first, both steps in extended precision,
// rounded once to a float.
float ScaleFactor(int target, int size) {
  if (size == 0) throw EZeroDivide(Msg::ZeroDivide);
  const long double quotient = static_cast<long double>(target) / static_cast<long double>(size);
  return static_cast<float>(quotient * 100.0L);
}

[[noreturn]] void RaiseNoPixels() {
  throw EInvalidGraphic("Cannot read the pixels of the source picture");
}

// The window's rendering: the transform engine stretches the picture to 800 x 604.
void RenderStretched(TGraphic& source, TResample resample, TBitmap& frame) {
  TImageTransform transform;
  transform.SetScaleX(ScaleFactor(kScaledWidth, source.Width()));
  transform.SetScaleY(ScaleFactor(kScaledHeight, source.Height()));
  transform.SetResample(resample);
  // Without the source's pixels there is nothing to cut: stop rather than
  // write tiles of whatever the empty bitmap holds.
  if (!transform.Execute(frame, &source) || frame.Width() != kScaledWidth ||
      frame.Height() != kScaledHeight)
    RaiseNoPixels();
}

// numerator / denominator rounded to the nearest integer, ties to even.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
  int64_t q = numerator / denominator;
  const int64_t twice = 2 * (numerator % denominator);
  if (twice > denominator || (twice == denominator && (q & 1) != 0)) ++q;
  return q;
}

// Where the scaled picture lies in the frame, and how each of its axes maps
// onto the source. Axes run from the left and from the top.
struct TPlacement {
  int FrameWidth, FrameHeight;
  int Left = 0, Top = 0;
  TResizeAxis Across, Down;
};

TPlacement Place(int w, int h, const TGenerationOptions& options) {
  if (w == 0 || h == 0) throw EZeroDivide(Msg::ZeroDivide);
  // 800 / w <= 600 / h: the height decides the scale of crop and the width
  // that of pad (both agree when the picture has the frame's proportions).
  const bool wide = 3 * static_cast<int64_t>(w) >= 4 * static_cast<int64_t>(h);
  switch (options.Aspect) {
    case asStretch:
      return {kScaledWidth,
              kScaledHeight,
              0,
              0,
              MakeResizeAxis(w, kScaledWidth, 0, w, kScaledWidth),
              MakeResizeAxis(h, kScaledHeight, 0, h, kScaledHeight)};
    case asCrop: {
      // One factor s on both axes, the larger of 800 / w and 600 / h; the
      // footprints are 1 / s wide, counted in units of 1 / 800 or 1 / 600 pixel.
      // The spare length times the focus is rounded to a whole unit.
      const int64_t unit = wide ? kFrameHeight : kFrameWidth;
      const int64_t span = wide ? h : w;
      const int64_t spareX = wide ? static_cast<int64_t>(w) * unit - kFrameWidth * span : 0;
      const int64_t spareY = wide ? 0 : static_cast<int64_t>(h) * unit - kFrameHeight * span;
      const auto origin = [](int64_t spare, double focus) {
        const double share = focus > 0 ? std::min(focus, 1.0) : 0.0;  // NaN counts as 0
        return static_cast<int64_t>(std::nearbyint(static_cast<long double>(spare) * share));
      };
      return {kFrameWidth,
              kFrameHeight,
              0,
              0,
              MakeResizeAxis(w, kFrameWidth, origin(spareX, options.FocusX), span, unit),
              MakeResizeAxis(h, kFrameHeight, origin(spareY, options.FocusY), span, unit)};
    }
    case asPad: {
      // One factor s, the smaller of 800 / w and 600 / h; the picture's size
      // is w * s x h * s rounded, at least a pixel, and each axis fills it.
      const int width = wide ? kFrameWidth
                             : static_cast<int>(std::max<int64_t>(
                                   1, RoundedQuotient(int64_t{w} * kFrameHeight, h)));
      const int height =
          wide
              ? static_cast<int>(std::max<int64_t>(1, RoundedQuotient(int64_t{h} * kFrameWidth, w)))
              : kFrameHeight;
      return {kFrameWidth,
              kFrameHeight,
              (kFrameWidth - width) / 2,
              (kFrameHeight - height) / 2,
              MakeResizeAxis(w, width, 0, w, width),
              MakeResizeAxis(h, height, 0, h, height)};
    }
  }
  throw EInvalidGraphic("Unknown aspect");
}

TResample SamplerOf(TScaleFilter filter) {
  return filter == sfNearest ? rsNearestNeighbor : filter == sfBicubic ? rsBicubic : rsBilinear;
}

// The source scaled along the placement's axes into picture (pf32bit).
void RenderScaled(TGraphic& source, const TPlacement& place, TScaleFilter filter,
                  TBitmap& picture) {
  const std::unique_ptr<TRowSource> rows = OpenRows(source, roTopDown);
  if (rows == nullptr) RaiseNoPixels();
  uint8_t* bits;
  if (!PrepareBitmap32(picture, place.Across.Count, place.Down.Count, bits)) RaiseNoPixels();
  if (filter == sfArea) {
    AreaResize(place.Across, place.Down, *rows, bits);
    return;
  }
  // The samplers' positions count upwards: the down axis is read reversed.
  SamplePixelGrid(*rows, SamplePositions(place.Across), SamplePositions(place.Down, true),
                  SamplerOf(filter), 0, bits);
}

// The tile's bytes, written whole: the tile is never left empty or half-written.
void SaveTile(TTGAImage& tga, TFileReplacer& replacer, const std::string& path) {
  TMemoryStream bytes;
  tga.SaveToStream(bytes);
  replacer.Replace(path, bytes.Memory(), static_cast<std::size_t>(bytes.Size()));
}

// Cuts the top 800 x 600 of frame into the twelve tiles and writes them.
void WriteTiles(TBitmap& frame, const std::string& destDir,
                const std::function<void(const std::string& path)>& onTileWritten) {
  TFileReplacer replacer;
  TTGAImage tga;
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetWidth(256);
  tile.SetHeight(256);
  for (const TTilePiece& piece : kTilePieces) {
    if (tile.Width() != piece.Width) tile.SetWidth(piece.Width);
    if (tile.Height() != piece.Height) tile.SetHeight(piece.Height);
    BitBlt(tile.Canvas().Handle(), 0, 0, piece.Width, piece.Height, frame.Canvas().Handle(),
           piece.X, piece.Y, SRCCOPY);
    tga.Assign(&tile);
    const std::string path = destDir + piece.Name;
    SaveTile(tga, replacer, path);
    if (onTileWritten) onTileWritten(path);
  }
}

}  // namespace

void RenderBackgroundFrame(TGraphic& source, const TGenerationOptions& options, TBitmap& frame) {
  if (options.Aspect == asStretch && options.Filter != sfArea) {
    RenderStretched(source, SamplerOf(options.Filter), frame);
    return;
  }
  const TPlacement place = Place(source.Width(), source.Height(), options);
  if (place.Across.Count == place.FrameWidth && place.Down.Count == place.FrameHeight) {
    RenderScaled(source, place, options.Filter, frame);
    return;
  }
  TBitmap picture;
  RenderScaled(source, place, options.Filter, picture);
  uint8_t* bits;
  PrepareBitmap32(frame, place.FrameWidth, place.FrameHeight, bits);
  const uint32_t band = ColorToPixel32(options.PadColor);
  std::fill_n(reinterpret_cast<uint32_t*>(bits),
              static_cast<std::size_t>(place.FrameWidth) * place.FrameHeight, band);
  BitBlt(frame.Canvas().Handle(), place.Left, place.Top, picture.Width(), picture.Height(),
         picture.Canvas().Handle(), 0, 0, SRCCOPY);
}

void GenerateBackground(TGraphic& source, const std::string& destDir,
                        const TGenerationOptions& options,
                        const std::function<void(const std::string& path)>& onTileWritten) {
  TBitmap frame;
  RenderBackgroundFrame(source, options, frame);
  WriteTiles(frame, destDir, onTileWritten);
}

void GenerateBackground(TGraphic& source, const std::string& destDir, TResample resample,
                        const std::function<void(const std::string& path)>& onTileWritten) {
  TGenerationOptions options;
  options.Filter = resample == rsNearestNeighbor ? sfNearest
                   : resample == rsBicubic       ? sfBicubic
                                                 : sfBilinear;
  GenerateBackground(source, destDir, options, onTileWritten);
}
