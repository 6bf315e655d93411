#include "imaging/iwRGB32.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/iwMisc.h"

using ld = long double;

namespace {
bool gAVX2Allowed = true;
}  // namespace

uint32_t ColorToPixel32(TColor Color) {
  const auto rgb = static_cast<uint32_t>(ColorToRGB(Color));
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void SetAVX2Allowed(bool allowed) { gAVX2Allowed = allowed; }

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
[[gnu::flatten]] void RenderRow(const float* columns, int32_t width, float rowX, float rowY,
                                uint32_t fill, uint32_t* dest, Sample sample) {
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

// The bilinear blend of iw::BilinearBlend with all four lanes in one AVX
// register: the same operations on the same values in the same order, so the
// same results (see the reasoning there).
[[gnu::target("avx2")]] inline __m128i WideLanes(uint32_t pixel) {
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel)));
}

[[gnu::target("avx2")]] inline uint32_t BilinearBlendWide(uint32_t p, uint32_t q, uint32_t r,
                                                          uint32_t s, float fx, float fy,
                                                          uint32_t pixel) {
  if (fx == 0 && fy == 0) return p;
  const uint32_t fourth = pixel & 0xFF000000u;
  const __m128i pl = WideLanes(p);
  if (fx == 0 || fy == 0) {
    const __m128i d = _mm_sub_epi32(WideLanes(fx == 0 ? r : q), pl);
    const __m256d f = _mm256_set1_pd(fx == 0 ? fy : fx);
    const __m128i k = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(d), f));
    return fourth | iw::ColourBytes(_mm_add_epi32(k, pl));
  }
  if (fx > -0x1p-21f && fx < 0x1p-21f)
    return fourth | iw::BilinearBlendExtended(p, q, r, s, fx, fy);
  const __m128i rl = WideLanes(r);
  const __m256d fx4 = _mm256_set1_pd(fx), fy4 = _mm256_set1_pd(fy);
  const __m256d qp = _mm256_cvtepi32_pd(_mm_sub_epi32(WideLanes(q), pl));
  const __m256d sr = _mm256_cvtepi32_pd(_mm_sub_epi32(WideLanes(s), rl));
  const __m256d t = _mm256_cvtps_pd(
      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(qp, fx4), _mm256_cvtepi32_pd(pl))));
  const __m256d b = _mm256_cvtps_pd(
      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(sr, fx4), _mm256_cvtepi32_pd(rl))));
  const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b, t), fy4), t);
  const __m128i k = _mm256_cvtpd_epi32(v);
  const __m256d offset = _mm256_sub_pd(v, _mm256_cvtepi32_pd(k));  // exact
  const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), offset);
  const int closeCalls =
      _mm256_movemask_pd(_mm256_cmp_pd(distance, _mm256_set1_pd(0.5 - 0x1p-40), _CMP_GT_OQ));
  if ((closeCalls & 7) != 0) return fourth | iw::BilinearBlendExtended(p, q, r, s, fx, fy);
  return fourth | iw::ColourBytes(k);
}

// One axis of a transform without rotation or skew, decoded once: the
// indices and fraction of each position and, for the bicubic sampler, the
// weights of the fraction.
struct TAxis {
  int32_t I0, I1;
  float F;
  bool Inside;
  float W[4];
};

std::vector<TAxis> DecodeAxis(const std::vector<float>& values, uint32_t size, bool across,
                              bool weights) {
  std::vector<TAxis> axis(values.size());
  for (std::size_t n = 0; n < values.size(); ++n) {
    TAxis& a = axis[n];
    a.Inside = iw::BilinearAxis(values[n], size, a.I0, a.I1, a.F);
    if (a.Inside && weights) iw::BicubicWeights(a.F, across, a.W);
  }
  return axis;
}

template <uint32_t (*Blend)(uint32_t, uint32_t, uint32_t, uint32_t, float, float, uint32_t)>
inline void BlendRows(const uint32_t* pixels, uint32_t srcWidth, const std::vector<TAxis>& columns,
                      const std::vector<TAxis>& rows, uint32_t fill, uint32_t* dest) {
  for (const TAxis& row : rows) {
    if (!row.Inside) {
      std::fill(dest, dest + columns.size(), fill);
    } else {
      const uint32_t* bottom = pixels + static_cast<std::size_t>(row.I0) * srcWidth;
      const uint32_t* top = pixels + static_cast<std::size_t>(row.I1) * srcWidth;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const TAxis& c = columns[i];
        dest[i] = c.Inside
                      ? Blend(bottom[c.I0], bottom[c.I1], top[c.I0], top[c.I1], c.F, row.F, dest[i])
                      : fill;
      }
    }
    dest += columns.size();
  }
}

[[gnu::flatten]] void BlendRowsNarrow(const uint32_t* pixels, uint32_t srcWidth,
                                      const std::vector<TAxis>& columns,
                                      const std::vector<TAxis>& rows, uint32_t fill,
                                      uint32_t* dest) {
  BlendRows<iw::BilinearBlend>(pixels, srcWidth, columns, rows, fill, dest);
}

[[gnu::target("avx2"), gnu::flatten]] void BlendRowsWide(const uint32_t* pixels, uint32_t srcWidth,
                                                         const std::vector<TAxis>& columns,
                                                         const std::vector<TAxis>& rows,
                                                         uint32_t fill, uint32_t* dest) {
  BlendRows<BilinearBlendWide>(pixels, srcWidth, columns, rows, fill, dest);
}

// Rendering of a transform without rotation or skew: every row then samples
// at the same X values and every column at the same Y values, so each axis is
// decoded once and the pixels only blend. The bilinear and bicubic samplers
// are split for this into their decoding and their blending.
void RenderSeparable(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight,
                     const std::vector<float>& xs, const std::vector<float>& ys, bool bicubic,
                     uint32_t fill, uint32_t* dest) {
  const std::vector<TAxis> columns = DecodeAxis(xs, srcWidth, true, bicubic);
  const std::vector<TAxis> rows = DecodeAxis(ys, srcHeight, false, bicubic);
  const auto* pixels = reinterpret_cast<const uint32_t*>(src);
  if (!bicubic) {
    static const bool hasAVX2 = __builtin_cpu_supports("avx2");
    if (hasAVX2 && gAVX2Allowed)
      BlendRowsWide(pixels, srcWidth, columns, rows, fill, dest);
    else
      BlendRowsNarrow(pixels, srcWidth, columns, rows, fill, dest);
    return;
  }
  for (const TAxis& row : rows) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const TAxis& c = columns[i];
      if (!row.Inside || !c.Inside)
        dest[i] = fill;
      else if (c.F == 0 && row.F == 0)
        dest[i] = pixels[static_cast<std::size_t>(row.I0) * srcWidth + c.I0];
      else
        dest[i] = iw::BicubicSum(src, srcWidth, srcHeight, c.I0, row.I0, c.W, row.W, dest[i]);
    }
    dest += columns.size();
  }
}

}  // namespace

void SamplePixelGrid(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits) {
  if (SrcWidth < 0 || SrcHeight < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
  const auto srcWidth = static_cast<uint32_t>(SrcWidth);
  const auto srcHeight = static_cast<uint32_t>(SrcHeight);
  auto* dest = reinterpret_cast<uint32_t*>(DestBits);
  if (Sampler == SampleBilinear || Sampler == SampleBicubic) {
    RenderSeparable(SrcBits, srcWidth, srcHeight, Xs, Ys, Sampler == SampleBicubic, Fill, dest);
    return;
  }
  for (const float y : Ys)
    for (const float x : Xs) {
      if (!Sampler(SrcBits, srcWidth, srcHeight, x, y, *dest)) *dest = Fill;
      ++dest;
    }
}

void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, uint8_t*& DestBits,
                     int32_t& DestWidth, int32_t& DestHeight) {
  if (SrcWidth < 0 || SrcHeight < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
  int32_t minX, minY, maxX, maxY;
  TransformBounds(SrcWidth, SrcHeight, M, minX, minY, maxX, maxY);
  const int64_t width = static_cast<int64_t>(maxX) - minX;
  const int64_t height = static_cast<int64_t>(maxY) - minY;
  if (width > INT32_MAX || height > INT32_MAX) throw EOutOfMemory(Msg::OutOfMemory);
  DestWidth = static_cast<int32_t>(width);
  DestHeight = static_cast<int32_t>(height);

  // A picture whose corners all land at or left of (below) the origin, such
  // as one turned by 90 or 180 degrees, is shifted by one to land on whole pixels.
  float halfW = static_cast<float>(static_cast<ld>(width) / 2);
  if (maxX == 0) halfW = static_cast<float>(static_cast<ld>(halfW) - 1);
  float halfH = static_cast<float>(static_cast<ld>(height) / 2);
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
  const bool separable = Sampler == SampleBilinear || Sampler == SampleBicubic;
  if (separable && inv.M12 == 0 && inv.M21 == 0 && DestWidth > 0 && DestHeight > 0) {
    // Without rotation or skew the row terms of X and the column terms of Y
    // are zeros, so X depends on the column only and Y on the row only; the
    // positions are the very sums the general loop forms.
    const float rowX = StoreSingle(static_cast<ld>(-halfH) * inv.M21 + inv.Dx + srcHalfW);
    if (static_cast<ld>(widestX) + std::fabs(rowX) <= FLT_MAX) {
      std::vector<float> xs(static_cast<std::size_t>(DestWidth)),
          ys(static_cast<std::size_t>(DestHeight));
      for (int32_t i = 0; i < DestWidth; ++i) xs[i] = columns[2 * i] + rowX;
      for (int32_t j = 0; j < DestHeight; ++j) {
        const float e = StoreSingle(static_cast<ld>(j) - halfH);
        const float rowY = StoreSingle(static_cast<ld>(e) * inv.M22 + inv.Dy + srcHalfH);
        ys[j] = columns[1] + rowY;
      }
      RenderSeparable(SrcBits, srcWidth, srcHeight, xs, ys, Sampler == SampleBicubic, Fill, dest);
      return;
    }
  }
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
