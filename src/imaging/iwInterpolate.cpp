/*
 * Provides the extended-precision fallback of the bilinear blend and the whole of the bicubic
 * sampler. SampleBicubic splits each coordinate into index and fraction, turns the fractions into
 * four weights per axis, and has BicubicSum weigh the 4 x 4 pixels. Each cast to float is a
 * deliberate rounding point, so merging or reordering expressions can change result bits.
 */
#include "imaging/iwInterpolate.h"

#include <cmath>

namespace iw {

uint32_t BilinearBlendExtended(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy) {
  using ld = long double;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int pc = Channel(p, c), rc = Channel(r, c);
    const auto t = static_cast<float>(static_cast<ld>(Channel(q, c) - pc) * fx + pc);
    const auto b = static_cast<float>(static_cast<ld>(Channel(s, c) - rc) * fx + rc);
    // A negative fraction extrapolates, hence the clamp: with p = r = 0, q = s = 255 and fx =
    // -0.5, t and b are -127.5 and the channel becomes 0.
    const long long v = std::llrint((static_cast<ld>(b) - t) * fy + t);
    out |= static_cast<uint32_t>(ClampByte(v)) << (8 * c);
  }
  return out;
}

}  // namespace iw

// Sums truncated cubes while t steps through t, t - 1, t + 1 and t + 2. For t = 0 only the last
// two count: (-4 + 8) / 6 = 2/3.
float CubicBSpline(float t) {
  using ld = long double;
  float s = 0;
  if (t > 0) s = static_cast<float>(static_cast<ld>(s) + 6.0L * t * t * t);
  t = static_cast<float>(static_cast<ld>(t) - 1);
  if (t > 0) s = static_cast<float>(static_cast<ld>(s) - 4.0L * t * t * t);
  t = static_cast<float>(static_cast<ld>(t) + 2);
  if (t > 0) s = static_cast<float>(static_cast<ld>(s) - 4.0L * t * t * t);
  t = static_cast<float>(static_cast<ld>(t) + 1);
  if (t > 0) s = static_cast<float>(static_cast<ld>(s) + static_cast<ld>(t) * t * t);
  return static_cast<float>(static_cast<ld>(s) / 6);
}

namespace iw {

void BicubicWeights(float f, bool across, float w[4]) {
  using ld = long double;
  for (int k = -1; k <= 2; ++k)
    w[k + 1] =
        CubicBSpline(static_cast<float>(across ? static_cast<ld>(k) - f : static_cast<ld>(f) - k));
}

uint32_t BicubicSum(const uint32_t* const rows[4], uint32_t width, int32_t ix, const float wx[4],
                    const float wy[4], uint32_t pixel) {
  using ld = long double;
  const uint32_t centre = rows[1][ix];
  float sum[3] = {0, 0, 0};
  for (int n = 0; n < 4; ++n) {
    const uint32_t* row = rows[n];
    for (int m = -1; m <= 2; ++m) {
      // The unsigned cast turns column -1 into a huge value, so one comparison rejects both sides.
      const uint32_t neighbour =
          row != nullptr && static_cast<uint32_t>(ix + m) < width ? row[ix + m] : centre;
      for (int c = 0; c < 3; ++c)
        sum[c] =
            static_cast<float>(static_cast<ld>(Channel(neighbour, c)) * wx[m + 1] * wy[n] + sum[c]);
    }
  }
  uint32_t out = pixel & 0xFF000000u;
  // The mask wraps instead of clamping: a sum of 256 would store 0.
  for (int c = 0; c < 3; ++c) out |= (static_cast<uint32_t>(std::llrint(sum[c])) & 0xFF) << (8 * c);
  return out;
}

}  // namespace iw

bool SampleBicubic(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                   uint32_t& Pixel) {
  int32_t ix, iy, unused;
  float fx, fy;
  if (!iw::BilinearAxis(X, Width, ix, unused, fx) || !iw::BilinearAxis(Y, Height, iy, unused, fy))
    return false;
  // Blending here would blur, as the centre weighs only 2/3 * 2/3 = 4/9.
  if (fx == 0 && fy == 0) {
    Pixel = iw::LoadPixel(Bits, Width, ix, iy);
    return true;
  }
  float wx[4], wy[4];
  iw::BicubicWeights(fx, true, wx);
  iw::BicubicWeights(fy, false, wy);
  const uint32_t* rows[4];
  // rows[1] is never null, since iy passed the range test; BicubicSum reads it unchecked.
  for (int n = 0; n < 4; ++n)
    rows[n] =
        static_cast<uint32_t>(iy + n - 1) < Height
            ? reinterpret_cast<const uint32_t*>(Bits) + static_cast<std::size_t>(iy + n - 1) * Width
            : nullptr;
  Pixel = iw::BicubicSum(rows, Width, ix, wx, wy, Pixel);
  return true;
}
