#include "background/Generation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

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

// The source's rows from the top down, never the whole picture at once where
// the source hands out its rows; otherwise from one working buffer.
class TTopDownRows {
 public:
  explicit TTopDownRows(TGraphic& source) : FReader(source.ReadScanLines32()) {
    if (FReader == nullptr) {
      FWork = std::make_unique<TGraphicRGB>(&source);
      if (!FWork->Valid()) RaiseNoPixels();
    }
  }
  int32_t Width() const { return FReader ? FReader->Width() : FWork->Width(); }
  int32_t Height() const { return FReader ? FReader->Height() : FWork->Height(); }
  // Rows kept at once: keep for a streamed source.
  std::unique_ptr<TSourceRows> Rows(int32_t keep) {
    if (FReader) return std::make_unique<TSourceRows>(*FReader, keep);
    return std::make_unique<TSourceRows>(FWork->Bits(), FWork->Width(), FWork->Height());
  }

 private:
  std::unique_ptr<TScanLineReader> FReader;
  std::unique_ptr<TGraphicRGB> FWork;
};

// The source scaled along the placement's axes into picture (pf32bit).
void RenderScaled(TGraphic& source, const TPlacement& place, TScaleFilter filter,
                  TBitmap& picture) {
  TTopDownRows source32(source);
  uint8_t* bits;
  if (!PrepareBitmap32(picture, place.Across.Count, place.Down.Count, bits)) RaiseNoPixels();
  const int32_t h = source32.Height();
  if (filter == sfArea) {
    // The down axis runs from the top; the buffers' rows from the bottom.
    const std::unique_ptr<TSourceRows> rows = source32.Rows(1);
    auto* topRow = reinterpret_cast<uint32_t*>(bits) +
                   static_cast<std::ptrdiff_t>(place.Down.Count - 1) * place.Across.Count;
    AreaResize(
        place.Across, place.Down, [&](int32_t row) { return rows->Row(h - 1 - row); }, topRow,
        -static_cast<std::ptrdiff_t>(place.Across.Count));
  } else {
    const TResample resample = SamplerOf(filter);
    const std::unique_ptr<TSourceRows> rows = source32.Rows(RowsKept(resample));
    SamplePixelGrid(*rows, SamplePositions(place.Across), SamplePositions(place.Down, true),
                    resample, 0, bits);
  }
}

// Bytes of the largest tile file.
std::size_t LargestTileFile() {
  std::size_t largest = 0;
  for (const TTilePiece& piece : kTilePieces)
    largest = std::max(largest, static_cast<std::size_t>(piece.Width) * piece.Height * 3);
  return kTGAHeaderSize + largest;
}

// The colour bytes of count 32-bit pixels, three a pixel; four pixels a step.
void PackColourBytes(const uint8_t* pixels, int count, uint8_t* out) {
  int x = 0;
  for (; x + 4 <= count; x += 4, pixels += 16, out += 12) {
    uint64_t first, second;  // pixels 0-1 and 2-3, little-endian
    std::memcpy(&first, pixels, 8);
    std::memcpy(&second, pixels + 8, 8);
    const uint64_t low = (first & 0xFFFFFF) | ((first >> 8) & 0xFFFFFF000000) | (second << 48);
    const auto high =
        static_cast<uint32_t>(((second >> 16) & 0xFF) | ((second >> 24) & 0xFFFFFF00));
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
  }
  for (; x < count; ++x, pixels += 4, out += 3) std::memcpy(out, pixels, 3);
}

// The file of one tile in bytes, cut from the 32-bit frame: the TGA header,
// then the tile's rows bottom first as 24-bit pixels. Returns its length.
std::size_t TileFile(const TBitmap& frame, const TTilePiece& piece, uint8_t* bytes) {
  uint8_t header[kTGAHeaderSize];
  MakeTGAHeader(piece.Width, piece.Height, 24, header);
  std::memcpy(bytes, header, kTGAHeaderSize);
  const std::size_t rowBytes = static_cast<std::size_t>(piece.Width) * 3;
  uint8_t* out = bytes + kTGAHeaderSize;
  for (int y = piece.Y + piece.Height - 1; y >= piece.Y; --y, out += rowBytes)
    PackColourBytes(frame.ScanLine(y) + static_cast<std::size_t>(piece.X) * 4, piece.Width, out);
  return static_cast<std::size_t>(out - bytes);
}

// Cuts the top 800 x 600 of frame into the twelve tiles and writes them, each
// whole: a tile is never left empty or half-written. One buffer, never
// cleared, serves every tile.
void WriteTiles(const TBitmap& frame, const std::string& destDir,
                const std::function<void(const std::string& path)>& onTileWritten) {
  TFileReplacer replacer;
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[LargestTileFile()]);
  for (const TTilePiece& piece : kTilePieces) {
    const std::size_t length = TileFile(frame, piece, bytes.get());
    const std::string path = destDir + piece.Name;
    replacer.Replace(path, bytes.get(), length);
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
