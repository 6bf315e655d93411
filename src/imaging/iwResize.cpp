#include "imaging/iwResize.h"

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

// The source pixels each output pixel covers, with the units of each it
// covers: output n reads pixels First[n] .. First[n] + (Start[n + 1] -
// Start[n]) - 1 with the weights Weights[Start[n] ..], which sum to Span.
struct TAreaWeights {
  std::vector<int32_t> First;
  std::vector<uint32_t> Start;
  std::vector<uint32_t> Weights;
  uint32_t Widest = 0;  // the most pixels one output pixel covers
};

TAreaWeights AreaWeights(const TResizeAxis& axis) {
  TAreaWeights w;
  w.First.resize(static_cast<std::size_t>(axis.Count));
  w.Start.reserve(static_cast<std::size_t>(axis.Count) + 1);
  w.Start.push_back(0);
  for (int32_t n = 0; n < axis.Count; ++n) {
    const int64_t low = axis.Origin + n * axis.Span, high = low + axis.Span;
    const int64_t first = low / axis.Unit, last = (high - 1) / axis.Unit;
    w.First[n] = static_cast<int32_t>(first);
    for (int64_t k = first; k <= last; ++k)
      w.Weights.push_back(static_cast<uint32_t>(std::min(high, (k + 1) * axis.Unit) -
                                                std::max(low, k * axis.Unit)));
    w.Start.push_back(static_cast<uint32_t>(w.Weights.size()));
    w.Widest = std::max(w.Widest, static_cast<uint32_t>(last - first + 1));
  }
  return w;
}

// One source row summed over each output column's footprint: three channel
// sums an output pixel, each at most 255 * Span.
void SumAcross(const uint32_t* row, const TAreaWeights& w, uint32_t* sums) {
  const std::size_t count = w.First.size();
  for (std::size_t n = 0; n < count; ++n) {
    const uint32_t* pixel = row + w.First[n];
    const uint32_t* weight = w.Weights.data() + w.Start[n];
    const uint32_t covered = w.Start[n + 1] - w.Start[n];
    uint32_t blue = 0, green = 0, red = 0;
    for (uint32_t k = 0; k < covered; ++k) {
      const uint32_t p = pixel[k], u = weight[k];
      blue += u * (p & 0xFF);
      green += u * ((p >> 8) & 0xFF);
      red += u * ((p >> 16) & 0xFF);
    }
    sums[3 * n] = blue;
    sums[3 * n + 1] = green;
    sums[3 * n + 2] = red;
  }
}

// Divides sums by the footprint's area, rounding to nearest with ties to
// even. The quotient is estimated in double (at most one off, being below
// 256) and settled with whole numbers.
class TAreaDivider {
 public:
  explicit TAreaDivider(uint64_t area) : FArea(area), FInverse(1.0 / static_cast<double>(area)) {}
  uint32_t operator()(uint64_t sum) const {
    uint64_t q = static_cast<uint64_t>(static_cast<double>(sum) * FInverse);
    if (q * FArea > sum) --q;
    else if ((q + 1) * FArea <= sum) ++q;
    const uint64_t twice = 2 * (sum - q * FArea);
    if (twice > FArea || (twice == FArea && (q & 1) != 0)) ++q;
    return static_cast<uint32_t>(q);
  }

 private:
  uint64_t FArea;
  double FInverse;
};

}  // namespace

void AreaResize(const TResizeAxis& across, const TResizeAxis& down,
                const TSourceRowFunc& sourceRow, uint32_t* dest, std::ptrdiff_t destStride) {
  // Channel sums across reach 255 * across.Span, the full sums that times
  // down.Span; both must stay within their integers.
  uint64_t area;
  if (across.Span > UINT32_MAX / 255 || __builtin_mul_overflow(static_cast<uint64_t>(across.Span),
                                                               static_cast<uint64_t>(down.Span),
                                                               &area) ||
      area > UINT64_MAX / 512)
    throw EInvalidGraphic("The picture is too large to average");
  const TAreaWeights columns = AreaWeights(across), rows = AreaWeights(down);
  const TAreaDivider divide(area);
  const std::size_t sumsPerRow = 3 * static_cast<std::size_t>(across.Count);

  // The rows summed across for the output row in hand, each source row summed
  // once: row k sits in slot k % Widest, and the footprints move downwards only.
  std::vector<uint32_t> window(rows.Widest * sumsPerRow);
  std::vector<uint64_t> total(sumsPerRow);
  int32_t nextRow = rows.First[0];
  for (int32_t n = 0; n < down.Count; ++n) {
    const uint32_t covered = rows.Start[n + 1] - rows.Start[n];
    const int32_t first = rows.First[n];
    for (; nextRow < first + static_cast<int32_t>(covered); ++nextRow)
      SumAcross(sourceRow(nextRow), columns, &window[(nextRow % rows.Widest) * sumsPerRow]);

    std::fill(total.begin(), total.end(), 0);
    for (uint32_t k = 0; k < covered; ++k) {
      const uint64_t weight = rows.Weights[rows.Start[n] + k];
      const uint32_t* sums = &window[((first + k) % rows.Widest) * sumsPerRow];
      for (std::size_t i = 0; i < sumsPerRow; ++i) total[i] += weight * sums[i];
    }
    uint32_t* out = dest + n * destStride;
    for (int32_t i = 0; i < across.Count; ++i)
      out[i] = divide(total[3 * i]) | divide(total[3 * i + 1]) << 8 | divide(total[3 * i + 2]) << 16;
  }
}
