#include "imaging/iwRGB32.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/iwMisc.h"

using ld = long double;

uint32_t ColorToPixel32(TColor Color) {
  const auto rgb = static_cast<uint32_t>(ColorToRGB(Color));
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

int32_t BufferSize32(int32_t Width, int32_t Height) {
  const int64_t size = static_cast<int64_t>(Width) * Height * 4;
  if (size < 0 || size > INT32_MAX) throw EOutOfMemory(Msg::OutOfMemory);
  return static_cast<int32_t>(size);
}

namespace {

// One destination row: X and Y are the column table's terms plus the row's.
// A float sum of two floats is rounded once, exactly as the extended sum
// rounded to float (extended precision has more than twice float's digits),
// so plain float additions give the defined positions. The caller has made
// sure that no sum can overflow.
template <class Sample>
void RenderRow(const float* columns, int32_t width, float rowX, float rowY, uint32_t fill,
               uint32_t* dest, Sample sample) {
  for (int32_t i = 0; i < width; ++i) {
    const float x = columns[2 * i] + rowX;
    const float y = columns[2 * i + 1] + rowY;
    if (!sample(x, y, dest[i])) dest[i] = fill;
  }
}

// The same row where a sum may overflow: each position is checked, and the
// first one that overflows raises before its pixel is written.
void RenderRowChecked(const float* columns, int32_t width, float rowX, float rowY, uint32_t fill,
                      uint32_t* dest, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                      TSampleFunc sampler) {
  for (int32_t i = 0; i < width; ++i) {
    const float x = StoreSingle(static_cast<ld>(columns[2 * i]) + rowX);
    const float y = StoreSingle(static_cast<ld>(columns[2 * i + 1]) + rowY);
    if (!sampler(src, srcWidth, srcHeight, x, y, dest[i])) dest[i] = fill;
  }
}

}  // namespace

void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill,
                     uint8_t*& DestBits, int32_t& DestWidth, int32_t& DestHeight) {
  int32_t minX, minY, maxX, maxY;
  TransformBounds(SrcWidth, SrcHeight, M, minX, minY, maxX, maxY);
  TransformedSize(SrcWidth, SrcHeight, M, DestWidth, DestHeight);

  // A picture whose corners all land at or left of (below) the origin, such
  // as one turned by 90 or 180 degrees, is shifted by one to land on whole pixels.
  float halfW = static_cast<float>(static_cast<ld>(static_cast<int64_t>(maxX) - minX) / 2);
  if (maxX == 0) halfW = static_cast<float>(static_cast<ld>(halfW) - 1);
  float halfH = static_cast<float>(static_cast<ld>(static_cast<int64_t>(maxY) - minY) / 2);
  if (maxY == 0) halfH = static_cast<float>(static_cast<ld>(halfH) - 1);
  const auto srcHalfW = static_cast<float>(static_cast<ld>(SrcWidth) / 2);
  const auto srcHalfH = static_cast<float>(static_cast<ld>(SrcHeight) / 2);

  TAffineMatrix inv;
  MatrixInvert(M, inv);

  std::vector<float> columns(static_cast<std::size_t>(DestWidth) * 2);
  float widestX = 0, widestY = 0;
  for (int32_t i = 0; i < DestWidth; ++i) {
    const float d = StoreSingle(static_cast<ld>(i) - halfW);
    columns[2 * i] = StoreSingle(static_cast<ld>(d) * inv.M11);
    columns[2 * i + 1] = StoreSingle(static_cast<ld>(d) * inv.M12);
    widestX = std::fmax(widestX, std::fabs(columns[2 * i]));
    widestY = std::fmax(widestY, std::fabs(columns[2 * i + 1]));
  }

  if (DestBits == nullptr) {
    const int32_t size = BufferSize32(DestWidth, DestHeight);
    DestBits = static_cast<uint8_t*>(std::malloc(size != 0 ? static_cast<std::size_t>(size) : 1));
    if (DestBits == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
  }

  const auto srcWidth = static_cast<uint32_t>(SrcWidth);
  const auto srcHeight = static_cast<uint32_t>(SrcHeight);
  auto* dest = reinterpret_cast<uint32_t*>(DestBits);
  for (int32_t j = 0; j < DestHeight; ++j, dest += DestWidth) {
    const float e = StoreSingle(static_cast<ld>(j) - halfH);
    const float rowX = StoreSingle(static_cast<ld>(e) * inv.M21 + inv.Dx + srcHalfW);
    const float rowY = StoreSingle(static_cast<ld>(e) * inv.M22 + inv.Dy + srcHalfH);
    const float* table = columns.data();
    if (static_cast<ld>(widestX) + std::fabs(rowX) > FLT_MAX ||
        static_cast<ld>(widestY) + std::fabs(rowY) > FLT_MAX) {
      RenderRowChecked(table, DestWidth, rowX, rowY, Fill, dest, SrcBits, srcWidth, srcHeight,
                       Sampler);
      continue;
    }
    // The samplers of the table are taken in directly; any other goes
    // through its pointer.
    if (Sampler == SampleBilinear)
      RenderRow(table, DestWidth, rowX, rowY, Fill, dest, [&](float x, float y, uint32_t& p) {
        return SampleBilinear(SrcBits, srcWidth, srcHeight, x, y, p);
      });
    else if (Sampler == SampleNearest)
      RenderRow(table, DestWidth, rowX, rowY, Fill, dest, [&](float x, float y, uint32_t& p) {
        return SampleNearest(SrcBits, srcWidth, srcHeight, x, y, p);
      });
    else
      RenderRow(table, DestWidth, rowX, rowY, Fill, dest, [&](float x, float y, uint32_t& p) {
        return Sampler(SrcBits, srcWidth, srcHeight, x, y, p);
      });
  }
}
