#include "imaging/iwInterpolate.h"

#include <cmath>

namespace iw {

uint32_t BilinearBlendExtended(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int pc = Channel(p, c), rc = Channel(r, c);
    const auto t = static_cast<float>(static_cast<long double>(Channel(q, c) - pc) * fx + pc);
    const auto b = static_cast<float>(static_cast<long double>(Channel(s, c) - rc) * fx + rc);
    out |= static_cast<uint32_t>(ClampByte(BilinearFinalExtended(t, b, fy))) << (8 * c);
  }
  return out;
}

int32_t BilinearFinalExtended(float t, float b, float fy) {
  const long double v = (static_cast<long double>(b) - t) * fy + t;
  return static_cast<int32_t>(std::llrint(v));
}

}  // namespace iw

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

bool SampleBicubic(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                   uint32_t& Pixel) {
  using ld = long double;
  if (!(X > -1.0f && static_cast<double>(X) < Width && X < 2147483648.0f)) return false;
  if (!(Y > -1.0f && static_cast<double>(Y) < Height && Y < 2147483648.0f)) return false;
  const auto ix = static_cast<int32_t>(X);
  const auto iy = static_cast<int32_t>(Y);
  const float fx = X - static_cast<float>(ix);
  const float fy = Y - static_cast<float>(iy);
  const uint32_t centre = iw::LoadPixel(Bits, Width, ix, iy);
  if (fx == 0 && fy == 0) {
    Pixel = centre;
    return true;
  }
  float wx[4], wy[4];
  for (int k = -1; k <= 2; ++k) {
    wx[k + 1] = CubicBSpline(static_cast<float>(static_cast<ld>(k) - fx));
    wy[k + 1] = CubicBSpline(static_cast<float>(static_cast<ld>(fy) - k));
  }
  float sum[3] = {0, 0, 0};
  for (int n = -1; n <= 2; ++n) {
    const bool rowInside = static_cast<uint32_t>(iy + n) < Height;
    for (int m = -1; m <= 2; ++m) {
      const uint32_t neighbour = rowInside && static_cast<uint32_t>(ix + m) < Width
                                     ? iw::LoadPixel(Bits, Width, ix + m, iy + n)
                                     : centre;
      for (int c = 0; c < 3; ++c)
        sum[c] = static_cast<float>(static_cast<ld>(iw::Channel(neighbour, c)) * wx[m + 1] *
                                        wy[n + 1] +
                                    sum[c]);
    }
  }
  uint32_t out = Pixel & 0xFF000000u;
  for (int c = 0; c < 3; ++c)
    out |= (static_cast<uint32_t>(std::llrint(sum[c])) & 0xFF) << (8 * c);
  Pixel = out;
  return true;
}
