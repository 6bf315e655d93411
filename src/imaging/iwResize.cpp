#include "imaging/iwResize.h"

#include <emmintrin.h>

#include <algorithm>
#include <numeric>

#include "platform/core/SysUtils.h"

TResizeAxis MakeResizeAxis(int32_t length, int32_t count, int64_t origin, int64_t span,
                           int64_t unit) {
  __int128 end = static_cast<__int128>(count) * span + origin;
  if (length <= 0 || count <= 0 || span <= 0 || unit <= 0 || origin < 0 ||
      end > static_cast<__int128>(length) * unit)
    throw EInvalidGraphic("Invalid resize mapping");
  const int64_t divisor = std::gcd(std::gcd(span, unit), origin);
  return {length, count, origin / divisor, span / divisor, unit / divisor};
}

std::vector<float> SamplePositions(const TResizeAxis& axis, bool reversed) {
  // Position n is (Origin + (n + 1/2) * Span) / Unit - 1/2, written over the
  // common denominator 2 * Unit so that only the final division rounds.
  const __int128 denominator = 2 * static_cast<__int128>(axis.Unit);
  const __int128 last = (axis.Length - 1) * denominator;
  std::vector<float> positions(static_cast<std::size_t>(axis.Count));
  for (int32_t n = 0; n < axis.Count; ++n) {
    __int128 numerator = 2 * static_cast<__int128>(axis.Origin) +
                         (2 * static_cast<__int128>(n) + 1) * axis.Span - axis.Unit;
    numerator = std::clamp<__int128>(numerator, 0, last);
    if (reversed) numerator = last - numerator;
    const auto position = static_cast<float>(static_cast<long double>(numerator) /
                                             static_cast<long double>(denominator));
    positions[reversed ? axis.Count - 1 - n : n] = position;
  }
  return positions;
}

namespace {

// The source pixels each output pixel covers and the units of each that it
// covers: output n reads Taps pixels from First[n], weighed by
// Weights[n * Taps ..]; the first Covered[n] weights sum to Span, the rest
// are 0. With fixed taps, Pairs holds the weights two by two as 16-bit
// halves, (Taps + 1) / 2 vectors an output pixel, for SumAcross.
struct TAreaWeights {
  std::vector<int32_t> First;
  std::vector<uint32_t> Covered;
  uint32_t Taps = 0;
  std::vector<uint32_t> Weights;
  struct alignas(16) TPair {
    uint32_t Lanes[4];
  };
  std::vector<TPair> Pairs;
};

// With fixedTaps every output pixel reads Taps pixels, its first moved back
// where that would run past the source's end, so that a loop of fixed
// length serves all.
TAreaWeights AreaWeights(const TResizeAxis& axis, bool fixedTaps) {
  TAreaWeights w;
  const auto count = static_cast<std::size_t>(axis.Count);
  w.First.resize(count);
  w.Covered.resize(count);
  for (std::size_t n = 0; n < count; ++n) {
    const int64_t low = axis.Origin + static_cast<int64_t>(n) * axis.Span;
    const int64_t high = low + axis.Span;
    w.First[n] = static_cast<int32_t>(low / axis.Unit);
    w.Covered[n] = static_cast<uint32_t>((high - 1) / axis.Unit - low / axis.Unit + 1);
    w.Taps = std::max(w.Taps, w.Covered[n]);
  }
  w.Weights.resize(count * w.Taps);
  for (std::size_t n = 0; n < count; ++n) {
    const int64_t low = axis.Origin + static_cast<int64_t>(n) * axis.Span;
    const int64_t high = low + axis.Span;
    const int32_t first = w.First[n];
    const int32_t shift =
        fixedTaps ? std::max<int32_t>(0, first + static_cast<int32_t>(w.Taps) - axis.Length) : 0;
    for (uint32_t t = 0; t < w.Covered[n]; ++t) {
      const int64_t k = first + t;
      w.Weights[n * w.Taps + shift + t] =
          static_cast<uint32_t>(std::min(high, (k + 1) * axis.Unit) - std::max(low, k * axis.Unit));
    }
    if (fixedTaps) {
      w.First[n] = first - shift;
      w.Covered[n] = w.Taps;
      for (uint32_t t = 0; t < w.Taps; t += 2) {
        const uint32_t second = t + 1 < w.Taps ? w.Weights[n * w.Taps + t + 1] : 0;
        const uint32_t pair = w.Weights[n * w.Taps + t] | second << 16;
        w.Pairs.push_back({{pair, pair, pair, pair}});
      }
    }
  }
  return w;
}

// One source row summed over each output column's footprint: four lanes an
// output pixel (blue, green, red, and the fourth byte, which goes unused),
// each at most 255 * Span. The pixels go two at a time through a 16-bit
// multiply-add, the bytes of each pair interleaved against its two weights.
// Taps is the weights' count when known at compile time, 0 otherwise.
template <uint32_t Taps>
void SumAcross(const uint32_t* row, const TAreaWeights& w, uint32_t* sums) {
  const __m128i zero = _mm_setzero_si128();
  const std::size_t count = w.First.size();
  const uint32_t taps = Taps != 0 ? Taps : w.Taps;
  const uint32_t pairs = (taps + 1) / 2;
  for (std::size_t n = 0; n < count; ++n) {
    const uint32_t* pixel = row + w.First[n];
    const auto* weights = reinterpret_cast<const __m128i*>(w.Pairs.data() + n * pairs);
    __m128i sum = zero;
    uint32_t t = 0;
    for (; t + 3 < taps; t += 4) {
      // Pixels 0 1 2 3 as 0 2 1 3, against 1 3: bytes of (0, 1) and (2, 3) interleaved.
      const __m128i four = _mm_shuffle_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + t)), _MM_SHUFFLE(3, 1, 2, 0));
      const __m128i mixed = _mm_unpacklo_epi8(four, _mm_unpackhi_epi64(four, four));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), weights[t / 2]));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpackhi_epi8(mixed, zero), weights[t / 2 + 1]));
    }
    if (t + 1 < taps) {
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + t));
      const __m128i mixed = _mm_unpacklo_epi8(two, _mm_srli_si128(two, 4));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), weights[t / 2]));
      t += 2;
    }
    if (t < taps) {
      const __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel[t])), zero);
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi8(one, zero), weights[t / 2]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 4 * n), sum);
  }
}

using TSumAcrossFunc = void (*)(const uint32_t*, const TAreaWeights&, uint32_t*);

// The loop unrolled for the footprints of common downscales.
TSumAcrossFunc SumAcrossFor(uint32_t taps) {
  switch (taps) {
    case 1:
      return SumAcross<1>;
    case 2:
      return SumAcross<2>;
    case 3:
      return SumAcross<3>;
    case 4:
      return SumAcross<4>;
    case 5:
      return SumAcross<5>;
    case 6:
      return SumAcross<6>;
    default:
      return SumAcross<0>;
  }
}

// sum / area rounded to the nearest integer, ties to even, as
// floor((2 sum + area) / (2 area)) less one where that division is exact and
// gives an odd quotient. Sums below 2^31 / 255 areas divide through a 64-bit
// reciprocal, exact for 32-bit operands; larger ones divide plainly.
class TAreaDivider {
 public:
  explicit TAreaDivider(uint64_t area)
      : FTwice(2 * area), FArea(area), FMagic(UINT64_MAX / FTwice + 1) {}
  static bool Narrow(uint64_t area) { return area <= (UINT32_MAX / 2) / 256; }

  uint32_t operator()(uint32_t sum) const {
    const uint64_t n = 2 * static_cast<uint64_t>(sum) + FArea;
    const auto q = static_cast<uint64_t>((static_cast<unsigned __int128>(FMagic) * n) >> 64);
    return static_cast<uint32_t>(q - (n == q * FTwice ? (q & 1) : 0));
  }
  uint32_t operator()(uint64_t sum) const {
    const uint64_t n = 2 * sum + FArea;
    const uint64_t q = n / FTwice;
    return static_cast<uint32_t>(q - (n == q * FTwice ? (q & 1) : 0));
  }

 private:
  uint64_t FTwice, FArea, FMagic;
};

// The rows summed across are weighed down each output row's footprint in
// Sum, wide enough for 255 times the footprint's area, then divided.
template <class Sum>
void AverageDown(const TResizeAxis& across, const TResizeAxis& down, TRowSource& source,
                 uint32_t* dest, uint64_t area) {
  const TAreaWeights columns = AreaWeights(across, true), rows = AreaWeights(down, false);
  const TAreaDivider divide(area);
  const TSumAcrossFunc sumAcross = SumAcrossFor(columns.Taps);
  const std::size_t sumsPerRow = 4 * static_cast<std::size_t>(across.Count);

  // The rows summed across for the output row in hand, each source row summed
  // once: row k sits in slot k % Taps, and the footprints move downwards only.
  std::vector<uint32_t> window(rows.Taps * sumsPerRow);
  std::vector<Sum> total(sumsPerRow);
  std::vector<uint32_t> row(source.Whole() ? 0 : static_cast<std::size_t>(source.Width()));
  int32_t nextRow = 0;
  for (; nextRow < rows.First[0]; ++nextRow) source.NextRow(row.data());
  for (int32_t n = 0; n < down.Count; ++n) {
    const uint32_t covered = rows.Covered[n];
    const int32_t first = rows.First[n];
    for (; nextRow < first + static_cast<int32_t>(covered); ++nextRow)
      sumAcross(source.NextRow(row.data()), columns, &window[(nextRow % rows.Taps) * sumsPerRow]);

    std::fill(total.begin(), total.end(), 0);
    for (uint32_t k = 0; k < covered; ++k) {
      const Sum weight = rows.Weights[n * rows.Taps + k];
      const uint32_t* sums = &window[((first + k) % rows.Taps) * sumsPerRow];
      for (std::size_t i = 0; i < sumsPerRow; ++i) total[i] += weight * sums[i];
    }
    uint32_t* out = dest + static_cast<std::size_t>(down.Count - 1 - n) * across.Count;
    for (int32_t i = 0; i < across.Count; ++i)
      out[i] =
          divide(total[4 * i]) | divide(total[4 * i + 1]) << 8 | divide(total[4 * i + 2]) << 16;
  }
}

}  // namespace

void AreaResize(const TResizeAxis& across, const TResizeAxis& down, TRowSource& source,
                uint8_t* dest) {
  if (source.Width() != across.Length || source.Height() != down.Length)
    throw EInvalidGraphic("Invalid resize mapping");
  // Channel sums across reach 255 * across.Span and must fit 32 bits; the
  // weights go through 16-bit multiplies (they are at most the smaller of Span
  // and Unit); the full sums, 255 times the area, must fit 64 bits.
  uint64_t area;
  if (across.Span > UINT32_MAX / 255 || std::min(across.Span, across.Unit) > INT16_MAX ||
      __builtin_mul_overflow(static_cast<uint64_t>(across.Span), static_cast<uint64_t>(down.Span),
                             &area) ||
      area > UINT64_MAX / 512)
    throw EInvalidGraphic("The picture is too large to average");
  source.ShareDecoding();  // summing is light next to decoding
  auto* out = reinterpret_cast<uint32_t*>(dest);
  if (TAreaDivider::Narrow(area))
    AverageDown<uint32_t>(across, down, source, out, area);
  else
    AverageDown<uint64_t>(across, down, source, out, area);
}
