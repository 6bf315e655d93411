#include "imaging/iwPixelLoop.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/iwBuffer.h"
#include "imaging/iwRows.h"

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

// The arithmetic of iw::BilinearBlend with all four lanes in one AVX
// register: the same operations on the same values in the same order, so the
// same results (see the reasoning there).
struct TWideArithmetic {
  [[gnu::target("avx2")]] static __m128i Lanes(uint32_t pixel) {
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(pixel)));
  }

  [[gnu::target("avx2")]] static __m128i Along(uint32_t p, uint32_t n, float f) {
    const __m128i pl = Lanes(p);
    const __m128i d = _mm_sub_epi32(Lanes(n), pl);
    const __m128i k = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(d), _mm256_set1_pd(f)));
    return _mm_add_epi32(k, pl);
  }

  [[gnu::target("avx2")]] static __m128 Step(uint32_t p, uint32_t n, float fx) {
    const __m128i pl = Lanes(p);
    const __m256d d = _mm256_cvtepi32_pd(_mm_sub_epi32(Lanes(n), pl));
    return _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_mul_pd(d, _mm256_set1_pd(fx)), _mm256_cvtepi32_pd(pl)));
  }

  [[gnu::target("avx2")]] static bool Upwards(__m128 t, __m128 b, float fy, __m128i& rounded) {
    const __m256d t4 = _mm256_cvtps_pd(t), b4 = _mm256_cvtps_pd(b);
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b4, t4), _mm256_set1_pd(fy)), t4);
    rounded = _mm256_cvtpd_epi32(v);
    const __m256d offset = _mm256_sub_pd(v, _mm256_cvtepi32_pd(rounded));  // exact
    const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), offset);
    const int closeCalls =
        _mm256_movemask_pd(_mm256_cmp_pd(distance, _mm256_set1_pd(0.5 - 0x1p-40), _CMP_GT_OQ));
    return (closeCalls & 7) == 0;
  }

  [[gnu::target("avx2")]] static bool Across(uint32_t p, uint32_t q, uint32_t r, uint32_t s,
                                             float fx, float fy, __m128i& rounded) {
    return Upwards(Step(p, q, fx), Step(r, s, fx), fy, rounded);
  }
};

[[gnu::target("avx2")]] inline uint32_t BilinearBlendWide(uint32_t p, uint32_t q, uint32_t r,
                                                          uint32_t s, float fx, float fy,
                                                          uint32_t pixel) {
  return iw::BilinearBlendWith<TWideArithmetic>(p, q, r, s, fx, fy, pixel);
}

// One axis of a transform without rotation or skew, decoded once: the
// indices and fraction of each position and, for the bicubic sampler, the
// weights of the fraction. The nearest sampler uses I0 alone.
struct TAxis {
  int32_t I0, I1;
  float F;
  bool Inside;
  float W[4];
};

std::vector<TAxis> DecodeAxis(const std::vector<float>& values, uint32_t size, bool across,
                              TResample resample) {
  std::vector<TAxis> axis(values.size());
  for (std::size_t n = 0; n < values.size(); ++n) {
    TAxis& a = axis[n];
    if (resample == rsNearestNeighbor) {
      a.Inside = iw::NearestAxis(values[n], size, a.I0);
      continue;
    }
    a.Inside = iw::BilinearAxis(values[n], size, a.I0, a.I1, a.F);
    if (a.Inside && resample == rsBicubic) iw::BicubicWeights(a.F, across, a.W);
  }
  return axis;
}

// The lowest source row that destination row j reads.
int32_t LowestRow(const TAxis& row, TResample resample) {
  return resample == rsBicubic ? std::max(row.I0 - 1, 0) : row.I0;
}

// How many source rows a sampler reads at once.
int32_t RowsKept(TResample resample) {
  return resample == rsNearestNeighbor ? 1 : resample == rsBicubic ? 4 : 2;
}

// The source rows the renderers read, by row of the engine's frame (counted
// from the bottom): any row of a whole source; a streamed source is read
// downwards as its rows are asked for, and only the last Kept are held.
class TRowWindow {
 public:
  TRowWindow(TRowSource& source, int32_t kept)
      : FSource(source),
        FWidth(source.Width()),
        FHeight(source.Height()),
        FKept(source.Whole() ? 0 : std::max(kept, 1)),
        FStore(static_cast<std::size_t>(FKept) * static_cast<std::size_t>(FWidth)),
        FSlots(static_cast<std::size_t>(FKept), nullptr) {}

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }

  // A row above the rows still held raises EInvalidGraphicOperation.
  const uint32_t* Row(int32_t y) {
    if (FSource.Whole()) return FSource.Bits() + static_cast<std::size_t>(y) * FWidth;
    const int32_t top = FHeight - 1 - y;
    if (top >= FRead) ReadDownTo(top);
    if (top < FRead - FKept) RaiseGone();
    return FSlots[static_cast<std::size_t>(top % FKept)];
  }

 private:
  // Rows that would leave the window before it is asked for them are skipped.
  void ReadDownTo(int32_t top) {
    if (top >= FHeight) RaiseGone();
    for (; FRead <= top; ++FRead) {
      const std::size_t slot = static_cast<std::size_t>(FRead % FKept);
      uint32_t* store = FStore.data() + slot * static_cast<std::size_t>(FWidth);
      if (FRead <= top - FKept)
        FSource.SkipRow(store);
      else
        FSlots[slot] = FSource.NextRow(store);
    }
  }
  [[noreturn]] static void RaiseGone() {
    throw EInvalidGraphicOperation("Source rows were asked for out of order");
  }

  TRowSource& FSource;
  int32_t FWidth, FHeight, FKept;
  int32_t FRead = 0;  // rows read so far, from the top
  std::vector<uint32_t> FStore;
  std::vector<const uint32_t*> FSlots;
};

// The kernels of the separable renderers: Lines fetches the source rows one
// destination row reads, Pixel makes a pixel of them at column c (former
// content pixel, whose fourth byte a blend keeps).
struct TNearestKernel {
  using TLines = const uint32_t*;
  static TLines Lines(TRowWindow& source, const TAxis& row) { return source.Row(row.I0); }
  static uint32_t Pixel(TLines line, const TAxis& c, const TAxis&, uint32_t) { return line[c.I0]; }
};

template <uint32_t (*Blend)(uint32_t, uint32_t, uint32_t, uint32_t, float, float, uint32_t)>
struct TBilinearKernel {
  struct TLines {
    const uint32_t *Bottom, *Top;
  };
  static TLines Lines(TRowWindow& source, const TAxis& row) {
    const uint32_t* bottom = source.Row(row.I0);
    return {bottom, source.Row(row.I1)};
  }
  static uint32_t Pixel(const TLines& l, const TAxis& c, const TAxis& row, uint32_t pixel) {
    return Blend(l.Bottom[c.I0], l.Bottom[c.I1], l.Top[c.I0], l.Top[c.I1], c.F, row.F, pixel);
  }
};

struct TBicubicKernel {
  struct TLines {
    const uint32_t* Rows[4];  // iy - 1 .. iy + 2, nullptr off the picture
    uint32_t Width;
  };
  static TLines Lines(TRowWindow& source, const TAxis& row) {
    TLines l{{}, static_cast<uint32_t>(source.Width())};
    for (int n = 0; n < 4; ++n) {
      const int32_t y = row.I0 + n - 1;
      l.Rows[n] = static_cast<uint32_t>(y) < static_cast<uint32_t>(source.Height()) ? source.Row(y)
                                                                                    : nullptr;
    }
    return l;
  }
  static uint32_t Pixel(const TLines& l, const TAxis& c, const TAxis& row, uint32_t pixel) {
    if (c.F == 0 && row.F == 0) return l.Rows[1][c.I0];
    return iw::BicubicSum(l.Rows, l.Width, c.I0, c.W, row.W, pixel);
  }
};

// The loop of the separable renderers. Destination rows are rendered from
// the top down (the last in memory first), and each reads its source rows
// from the lowest up, so that a source whose rows rise with the
// destination's is read from the top down, each row once, as a streamed
// picture delivers them. Rows renders one destination row on the picture.
template <class Rows>
inline void RenderRows(TRowWindow& source, const std::vector<TAxis>& columns,
                       const std::vector<TAxis>& rows, uint32_t fill, uint32_t* dest,
                       Rows&& render) {
  const std::size_t width = columns.size();
  for (std::size_t j = rows.size(); j-- > 0;) {
    // A copy that the stores to the destination cannot alias: it stays in registers.
    const TAxis row = rows[j];
    uint32_t* out = dest + j * width;
    if (row.Inside)
      render.Row(source, columns, row, fill, out);
    else
      std::fill(out, out + width, fill);
  }
}

// A destination row made pixel by pixel by a kernel.
template <class Kernel>
struct TPixelRows {
  static void Row(TRowWindow& source, const std::vector<TAxis>& columns, const TAxis& row,
                  uint32_t fill, uint32_t* out) {
    const typename Kernel::TLines lines = Kernel::Lines(source, row);
    const std::size_t width = columns.size();
    const TAxis* const across = columns.data();
    for (std::size_t i = 0; i < width; ++i) {
      const TAxis& c = across[i];
      out[i] = c.Inside ? Kernel::Pixel(lines, c, row, out[i]) : fill;
    }
  }
};

// The two-axis blend's horizontal step depends on the source row and the
// column alone, so the AVX2 renderer makes each source row's steps once, for
// four columns at a time, and keeps them by colour channel; each destination
// row then blends two rows of steps upwards, four pixels at a time. These are
// the operations of BilinearBlendWith on the same values (the lanes now hold
// columns instead of channels), so the results are the same. Pixels on a
// whole row, columns with a tiny fraction, uncertain roundings and a row's
// tail of fewer than four pixels take BilinearBlendWith itself.
class TBlendSteps {
 public:
  explicit TBlendSteps(const std::vector<TAxis>& columns)
      : FWidth(columns.size()),
        FPadded((columns.size() + 3) & ~std::size_t{3}),
        FI0(FPadded),
        FI1(FPadded),
        FF(FPadded),
        FStepped(FPadded),
        FSteps(2 * 3 * FPadded) {
    for (std::size_t i = 0; i < FWidth; ++i) {
      const TAxis& c = columns[i];
      // A whole column's step is its pixel: Round(P + (R - P) * fy) equals
      // P + Round((R - P) * fy), the one-axis branch, but at a tie, which is
      // an uncertain rounding and goes to BilinearBlendWith.
      FStepped[i] = c.Inside && (c.F == 0 || !iw::TinyFraction(c.F));
      if (!FStepped[i]) FOthers.push_back(static_cast<uint32_t>(i));
      if (!c.Inside) continue;  // the padding's column 0 stands in
      FI0[i] = c.I0;
      FI1[i] = c.I1;
      FF[i] = c.F;
    }
  }

  // The steps of source row y (its pixels line), by channel: blue, green and
  // red planes of FPadded floats each. keep is the other row the destination
  // row reads, whose steps must stay.
  [[gnu::target("avx2")]] const float* Steps(int32_t y, const uint32_t* line, int32_t keep) {
    for (int n = 0; n < 2; ++n)
      if (FRows[n] == y) return Slot(n);
    const int n = FRows[0] == keep ? 1 : 0;
    FRows[n] = y;
    float* steps = Slot(n);
    const __m128i low = _mm_set1_epi32(0xFF);
    for (std::size_t k = 0; k < FPadded; k += 4) {
      const int32_t *i0 = &FI0[k], *i1 = &FI1[k];
      const __m128i p =
          _mm_setr_epi32(static_cast<int>(line[i0[0]]), static_cast<int>(line[i0[1]]),
                         static_cast<int>(line[i0[2]]), static_cast<int>(line[i0[3]]));
      const __m128i q =
          _mm_setr_epi32(static_cast<int>(line[i1[0]]), static_cast<int>(line[i1[1]]),
                         static_cast<int>(line[i1[2]]), static_cast<int>(line[i1[3]]));
      const __m256d fx = _mm256_cvtps_pd(_mm_loadu_ps(&FF[k]));
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c) {
        const __m128i pc = _mm_and_si128(_mm_srli_epi32(p, 8 * c), low);
        const __m128i qc = _mm_and_si128(_mm_srli_epi32(q, 8 * c), low);
        const __m256d d = _mm256_cvtepi32_pd(_mm_sub_epi32(qc, pc));
        _mm_storeu_ps(steps + c * FPadded + k,
                      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(d, fx), _mm256_cvtepi32_pd(pc))));
      }
    }
    return steps;
  }

  // Four pixels from columns k..k+3 of the steps below and above at the row
  // fraction fy, each with the fourth byte of its former content in former;
  // close gets a bit for each pixel whose rounding is uncertain.
  [[gnu::target("avx2")]] __m128i Blend4(const float* below, const float* above, std::size_t k,
                                         __m256d fy, __m128i former, int& close) const {
    const __m256d nearHalf = _mm256_set1_pd(0.5 - 0x1p-40), noSign = _mm256_set1_pd(-0.0);
    __m256d uncertain = _mm256_setzero_pd();
    __m128i channels[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) {
      const __m256d t = _mm256_cvtps_pd(_mm_loadu_ps(below + c * FPadded + k));
      const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(above + c * FPadded + k));
      const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(b, t), fy), t);
      channels[c] = _mm256_cvtpd_epi32(v);
      const __m256d offset = _mm256_sub_pd(v, _mm256_cvtepi32_pd(channels[c]));  // exact
      uncertain = _mm256_or_pd(
          uncertain, _mm256_cmp_pd(_mm256_andnot_pd(noSign, offset), nearHalf, _CMP_GT_OQ));
    }
    close = _mm256_movemask_pd(uncertain);
    // Saturated to bytes as ColourBytes does: blue, green, red of the four
    // pixels in a row, then each pixel's three with its former fourth byte.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(channels[0], channels[1]),
                                           _mm_packs_epi32(channels[2], _mm_setzero_si128()));
    const __m128i pixels = _mm_shuffle_epi8(
        bytes, _mm_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1));
    return _mm_or_si128(pixels,
                        _mm_and_si128(former, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
  }

  // Destination row row from the steps, as the class comment says.
  [[gnu::target("avx2")]] void Row(TRowWindow& source, const std::vector<TAxis>& columns,
                                   const TAxis& row, uint32_t fill, uint32_t* out) {
    const std::size_t width = columns.size();
    const TAxis* const across = columns.data();
    const uint32_t* bottom = source.Row(row.I0);
    const uint32_t* top = source.Row(row.I1);
    const auto blend = [&](std::size_t i) {
      const TAxis& c = across[i];
      out[i] = c.Inside ? BilinearBlendWide(bottom[c.I0], bottom[c.I1], top[c.I0], top[c.I1], c.F,
                                            row.F, out[i])
                        : fill;
    };
    if (row.F == 0) {
      for (std::size_t i = 0; i < width; ++i) blend(i);
      return;
    }
    const float* below = Steps(row.I0, bottom, row.I1);
    const float* above = Steps(row.I1, top, row.I0);
    const __m256d fy = _mm256_set1_pd(row.F);
    std::size_t k = 0;
    for (; k + 4 <= width; k += 4) {
      int close;
      auto* four = reinterpret_cast<__m128i_u*>(out + k);
      _mm_storeu_si128(four, Blend4(below, above, k, fy, _mm_loadu_si128(four), close));
      for (; close != 0; close &= close - 1) {
        const std::size_t i = k + static_cast<std::size_t>(__builtin_ctz(close));
        if (FStepped[i]) blend(i);
      }
    }
    for (; k < width; ++k) blend(k);
    for (const uint32_t i : FOthers) blend(i);
  }

 private:
  float* Slot(int n) { return FSteps.data() + static_cast<std::size_t>(n) * 3 * FPadded; }

  std::size_t FWidth, FPadded;
  std::vector<int32_t> FI0, FI1;
  std::vector<float> FF;
  std::vector<uint8_t> FStepped;
  std::vector<uint32_t> FOthers;
  std::vector<float> FSteps;
  int32_t FRows[2] = {-1, -1};
};

[[gnu::flatten]] void NearestRows(TRowWindow& source, const std::vector<TAxis>& columns,
                                  const std::vector<TAxis>& rows, uint32_t fill, uint32_t* dest) {
  RenderRows(source, columns, rows, fill, dest, TPixelRows<TNearestKernel>());
}

[[gnu::flatten]] void BlendRowsNarrow(TRowWindow& source, const std::vector<TAxis>& columns,
                                      const std::vector<TAxis>& rows, uint32_t fill,
                                      uint32_t* dest) {
  RenderRows(source, columns, rows, fill, dest, TPixelRows<TBilinearKernel<iw::BilinearBlend>>());
}

[[gnu::target("avx2"), gnu::flatten]] void BlendRowsWide(TRowWindow& source,
                                                         const std::vector<TAxis>& columns,
                                                         const std::vector<TAxis>& rows,
                                                         uint32_t fill, uint32_t* dest) {
  RenderRows(source, columns, rows, fill, dest, TBlendSteps(columns));
}

[[gnu::flatten]] void BicubicRows(TRowWindow& source, const std::vector<TAxis>& columns,
                                  const std::vector<TAxis>& rows, uint32_t fill, uint32_t* dest) {
  RenderRows(source, columns, rows, fill, dest, TPixelRows<TBicubicKernel>());
}

// Whether rendering this many pixels is work enough to decode the source
// ahead on a second thread meanwhile: about 10 ms of it or more. A thread and
// its ring cost about 2 ms on a virtual machine, and a render much lighter
// than its decoding gains nothing. A bicubic pixel costs about 15 times a
// bilinear one, a nearest one a quarter.
bool WorthDecodingAhead(std::size_t pixels, TResample resample) {
  const std::size_t weight = resample == rsBicubic ? 60 : resample == rsBilinear ? 4 : 1;
  return pixels * weight >= 5'000'000;
}

// Rendering of a transform without rotation or skew: every row then samples
// at the same X values and every column at the same Y values, so each axis is
// decoded once and the pixels only blend. The samplers are split for this
// into their decoding and their blending.
void RenderSeparable(TRowSource& source, const std::vector<float>& xs, const std::vector<float>& ys,
                     TResample resample, uint32_t fill, uint32_t* dest) {
  const auto width = static_cast<uint32_t>(source.Width());
  const auto height = static_cast<uint32_t>(source.Height());
  const std::vector<TAxis> columns = DecodeAxis(xs, width, true, resample);
  const std::vector<TAxis> rows = DecodeAxis(ys, height, false, resample);
  if (WorthDecodingAhead(xs.size() * ys.size(), resample))
    source.DecodeAhead();
  else
    source.ShareDecoding();
  TRowWindow window(source, RowsKept(resample));
  switch (resample) {
    case rsNearestNeighbor:
      NearestRows(window, columns, rows, fill, dest);
      return;
    case rsBicubic:
      BicubicRows(window, columns, rows, fill, dest);
      return;
    case rsBilinear:
      break;
  }
  static const bool hasAVX2 = __builtin_cpu_supports("avx2");
  if (hasAVX2 && gAVX2Allowed)
    BlendRowsWide(window, columns, rows, fill, dest);
  else
    BlendRowsNarrow(window, columns, rows, fill, dest);
}

// True when rendering the rows from the top down reads the source from the
// top down: the lowest row each destination row reads never rises.
bool RowsMetInOrder(const std::vector<float>& ys, uint32_t height, TResample resample) {
  const std::vector<TAxis> rows = DecodeAxis(ys, height, false, resample);
  int32_t lowest = INT32_MAX;
  for (std::size_t j = rows.size(); j-- > 0;) {
    if (!rows[j].Inside) continue;
    const int32_t row = LowestRow(rows[j], resample);
    if (row > lowest) return false;
    lowest = row;
  }
  return true;
}

// The table sampler behind a sampling function, or -1 for any other.
int SamplerIndex(TSampleFunc sampler) {
  for (int n = 0; n < 3; ++n)
    if (sampler == Samplers[n]) return n;
  return -1;
}

// Where the pixel loop samples: the destination's size, the halves of both
// pictures, the inverse matrix and the column table, (d * Inv.M11,
// d * Inv.M12) for each destination column d from the centre.
struct TRenderPlan {
  int32_t Width = 0, Height = 0;
  float HalfH = 0, SrcHalfW = 0, SrcHalfH = 0;
  TAffineMatrix Inv;
  std::vector<float> Columns;
  float WidestX = 0, WidestY = 0;

  // Row j's terms: X and Y of its column i are Columns[2i] + RowX, Columns[2i + 1] + RowY.
  void RowTerms(int32_t j, float& rowX, float& rowY) const {
    const float e = StoreSingle(static_cast<ld>(j) - HalfH);
    rowX = StoreSingle(static_cast<ld>(e) * Inv.M21 + Inv.Dx + SrcHalfW);
    rowY = StoreSingle(static_cast<ld>(e) * Inv.M22 + Inv.Dy + SrcHalfH);
  }
};

TRenderPlan PlanRender(int32_t SrcWidth, int32_t SrcHeight, const TAffineMatrix& M) {
  if (SrcWidth < 0 || SrcHeight < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
  TRenderPlan plan;
  int32_t minX, minY, maxX, maxY;
  TransformBounds(SrcWidth, SrcHeight, M, minX, minY, maxX, maxY);
  const int64_t width = static_cast<int64_t>(maxX) - minX;
  const int64_t height = static_cast<int64_t>(maxY) - minY;
  if (width > INT32_MAX || height > INT32_MAX) throw EOutOfMemory(Msg::OutOfMemory);
  plan.Width = static_cast<int32_t>(width);
  plan.Height = static_cast<int32_t>(height);

  // A picture whose corners all land at or left of (below) the origin, such
  // as one turned by 90 or 180 degrees, is shifted by one to land on whole pixels.
  float halfW = static_cast<float>(static_cast<ld>(width) / 2);
  if (maxX == 0) halfW = static_cast<float>(static_cast<ld>(halfW) - 1);
  plan.HalfH = static_cast<float>(static_cast<ld>(height) / 2);
  if (maxY == 0) plan.HalfH = static_cast<float>(static_cast<ld>(plan.HalfH) - 1);
  plan.SrcHalfW = static_cast<float>(static_cast<ld>(SrcWidth) / 2);
  plan.SrcHalfH = static_cast<float>(static_cast<ld>(SrcHeight) / 2);

  MatrixInvert(M, plan.Inv);

  plan.Columns.resize(static_cast<std::size_t>(plan.Width) * 2);
  for (int32_t i = 0; i < plan.Width; ++i) {
    const float d = StoreSingle(static_cast<ld>(i) - halfW);
    plan.Columns[2 * i] = StoreSingle(static_cast<ld>(d) * plan.Inv.M11);
    plan.Columns[2 * i + 1] = StoreSingle(static_cast<ld>(d) * plan.Inv.M12);
    plan.WidestX = std::fmax(plan.WidestX, std::fabs(plan.Columns[2 * i]));
    plan.WidestY = std::fmax(plan.WidestY, std::fabs(plan.Columns[2 * i + 1]));
  }
  return plan;
}

// Without rotation or skew the row terms of X and the column terms of Y are
// zeros, so X depends on the column only and Y on the row only: xs and ys
// receive the very sums the general loop forms. False when the transform
// rotates or skews, or a sum could overflow.
bool SeparablePositions(const TRenderPlan& plan, std::vector<float>& xs, std::vector<float>& ys) {
  if (plan.Inv.M12 != 0 || plan.Inv.M21 != 0 || plan.Width == 0 || plan.Height == 0) return false;
  float rowX, rowY;
  plan.RowTerms(0, rowX, rowY);
  if (static_cast<ld>(plan.WidestX) + std::fabs(rowX) > FLT_MAX) return false;
  xs.resize(static_cast<std::size_t>(plan.Width));
  ys.resize(static_cast<std::size_t>(plan.Height));
  for (int32_t i = 0; i < plan.Width; ++i) xs[i] = plan.Columns[2 * i] + rowX;
  for (int32_t j = 0; j < plan.Height; ++j) {
    plan.RowTerms(j, rowX, rowY);
    ys[j] = plan.Columns[1] + rowY;
  }
  return true;
}

// The general loop: every position from the column table and the row terms.
void RenderGeneral(const TRenderPlan& plan, const uint8_t* src, uint32_t srcWidth,
                   uint32_t srcHeight, TSampleFunc sampler, uint32_t fill, uint32_t* dest) {
  for (int32_t j = 0; j < plan.Height; ++j, dest += plan.Width) {
    float rowX, rowY;
    plan.RowTerms(j, rowX, rowY);
    const float* table = plan.Columns.data();
    if (static_cast<ld>(plan.WidestX) + std::fabs(rowX) > FLT_MAX ||
        static_cast<ld>(plan.WidestY) + std::fabs(rowY) > FLT_MAX) {
      RenderRowChecked(table, plan.Width, rowX, rowY, fill, dest, src, srcWidth, srcHeight,
                       sampler);
      continue;
    }
    // The samplers of the table are taken in directly; any other goes
    // through its pointer.
    if (sampler == SampleBilinear)
      RenderRow(table, plan.Width, rowX, rowY, fill, dest, [&](float x, float y, uint32_t& p) {
        return SampleBilinear(src, srcWidth, srcHeight, x, y, p);
      });
    else if (sampler == SampleNearest)
      RenderRow(table, plan.Width, rowX, rowY, fill, dest, [&](float x, float y, uint32_t& p) {
        return SampleNearest(src, srcWidth, srcHeight, x, y, p);
      });
    else
      RenderRow(table, plan.Width, rowX, rowY, fill, dest, [&](float x, float y, uint32_t& p) {
        return sampler(src, srcWidth, srcHeight, x, y, p);
      });
  }
}

}  // namespace

void SamplePixelGrid(TRowSource& Rows, const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TResample Resample, uint32_t Fill, uint8_t* DestBits) {
  RenderSeparable(Rows, Xs, Ys, Resample, Fill, reinterpret_cast<uint32_t*>(DestBits));
}

void SamplePixelGrid(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits) {
  if (SrcWidth < 0 || SrcHeight < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
  if (const int resample = SamplerIndex(Sampler); resample >= 0) {
    TBufferRows rows(SrcBits, SrcWidth, SrcHeight);
    SamplePixelGrid(rows, Xs, Ys, static_cast<TResample>(resample), Fill, DestBits);
    return;
  }
  const auto srcWidth = static_cast<uint32_t>(SrcWidth);
  const auto srcHeight = static_cast<uint32_t>(SrcHeight);
  auto* dest = reinterpret_cast<uint32_t*>(DestBits);
  for (const float y : Ys)
    for (const float x : Xs) {
      if (!Sampler(SrcBits, srcWidth, srcHeight, x, y, *dest)) *dest = Fill;
      ++dest;
    }
}

bool TransformRows(TRowSource& Source, const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill,
                   uint8_t* DestBits, int32_t& DestWidth, int32_t& DestHeight) {
  const TRenderPlan plan = PlanRender(Source.Width(), Source.Height(), M);
  const auto srcHeight = static_cast<uint32_t>(Source.Height());
  std::vector<float> xs, ys;
  const int resample = SamplerIndex(Sampler);
  const bool separable = resample >= 0 && SeparablePositions(plan, xs, ys);
  if (!Source.Whole() &&
      !(separable && RowsMetInOrder(ys, srcHeight, static_cast<TResample>(resample))))
    return false;
  DestWidth = plan.Width;
  DestHeight = plan.Height;
  auto* dest = reinterpret_cast<uint32_t*>(DestBits);
  if (separable)
    RenderSeparable(Source, xs, ys, static_cast<TResample>(resample), Fill, dest);
  else
    RenderGeneral(plan, reinterpret_cast<const uint8_t*>(Source.Bits()),
                  static_cast<uint32_t>(Source.Width()), srcHeight, Sampler, Fill, dest);
  return true;
}

void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits,
                     int32_t& DestWidth, int32_t& DestHeight) {
  TBufferRows rows(SrcBits, SrcWidth, SrcHeight);
  TransformRows(rows, M, Sampler, Fill, DestBits, DestWidth, DestHeight);
}

void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, TBits32& DestBits,
                     int32_t& DestWidth, int32_t& DestHeight) {
  if (DestBits.Get() == nullptr) {
    if (SrcWidth < 0 || SrcHeight < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
    int32_t width, height;
    TransformedSize(SrcWidth, SrcHeight, M, width, height);
    DestBits = TBits32::Allocate(static_cast<std::size_t>(BufferSize32(width, height)));
  }
  TransformPixels(SrcBits, SrcWidth, SrcHeight, M, Sampler, Fill, DestBits.Get(), DestWidth,
                  DestHeight);
}
