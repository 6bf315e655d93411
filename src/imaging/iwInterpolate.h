// Samplers that read a working buffer (see iwMisc.h) at a fractional position
// and produce one pixel.
//
// Arithmetic is defined to the bit: stored intermediates are floats, each
// expression between two stores is evaluated in x87 extended precision and
// rounded once; Round is to nearest with ties to even, Trunc toward zero and
// Frac(v) = v - Trunc(v). The bodies are inline so that the pixel loop can
// take them in; where they use float or double instead of extended precision,
// the comment beside the code says why the result is the same.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

enum TResample { rsNearestNeighbor, rsBilinear, rsBicubic };

// (Bits, Width, Height, X, Y, Pixel): X counts columns from the left, Y rows
// from the bottom row; whole numbers are the pixels themselves. True when the
// position lies on the picture and Pixel was written; False leaves it alone.
using TSampleFunc = bool (*)(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X,
                             float Y, uint32_t& Pixel);

// The cubic B-spline weight, evaluated step by step in single precision.
float CubicBSpline(float t);

static_assert(std::numeric_limits<long double>::digits == 64,
              "the engine's arithmetic needs x87 extended precision");
static_assert(FLT_EVAL_METHOD == 0, "float and double expressions must not carry excess precision");

namespace iw {

inline uint32_t LoadPixel(const uint8_t* bits, uint32_t width, int64_t x, int64_t y) {
  uint32_t pixel;
  std::memcpy(&pixel, bits + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4,
              4);
  return pixel;
}

inline int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

// Round to nearest, ties to even, of a value known to lie well within int32.
inline int32_t RoundToInt(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_si32(_mm_set_sd(v));
#else
  return static_cast<int32_t>(__builtin_nearbyint(v));
#endif
}

inline uint8_t ClampByte(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The slow paths of the bilinear two-axis branch (rare: tiny fractions and
// results next to a half-integer), in extended precision as the rules state.
uint32_t BilinearBlendExtended(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy);
int32_t BilinearFinalExtended(float t, float b, float fy);

}  // namespace iw

// Round(X), Round(Y); the whole pixel there.
inline bool SampleNearest(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                          uint32_t& Pixel) {
  // Round of a float is exact whatever the precision; cvtss2si rounds to
  // nearest even and yields INT_MIN beyond the 32-bit range, which fails below.
#if defined(__SSE2__)
  const int32_t ix = _mm_cvtss_si32(_mm_set_ss(X));
  const int32_t iy = _mm_cvtss_si32(_mm_set_ss(Y));
#else
  const int32_t ix = X > -2147483648.0f && X < 2147483648.0f ? static_cast<int32_t>(__builtin_nearbyintf(X)) : -1;
  const int32_t iy = Y > -2147483648.0f && Y < 2147483648.0f ? static_cast<int32_t>(__builtin_nearbyintf(Y)) : -1;
#endif
  if (static_cast<uint32_t>(ix) >= Width || static_cast<uint32_t>(iy) >= Height) return false;
  Pixel = iw::LoadPixel(Bits, Width, ix, iy);
  return true;
}

// Trunc(X) as index with the fraction Frac(X); neighbours to the right and
// above, held at the edges. A position with both fractions 0 copies the whole
// pixel; otherwise only the colour bytes are written.
inline bool SampleBilinear(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                           uint32_t& Pixel) {
  // Trunc(X) < Width (unsigned) holds exactly for -1 < X < Width; positions
  // beyond the 32-bit range count as outside.
  if (!(X > -1.0f && static_cast<double>(X) < Width && X < 2147483648.0f)) return false;
  if (!(Y > -1.0f && static_cast<double>(Y) < Height && Y < 2147483648.0f)) return false;
  const auto ix = static_cast<int32_t>(X);
  const auto iy = static_cast<int32_t>(Y);
  // The fractional part of a float is a float: the subtraction is exact.
  const float fx = X - static_cast<float>(ix);
  const float fy = Y - static_cast<float>(iy);
  const uint32_t p = iw::LoadPixel(Bits, Width, ix, iy);
  if (fx == 0 && fy == 0) {
    Pixel = p;
    return true;
  }
  const int32_t qx = static_cast<uint32_t>(ix) + 1 < Width ? ix + 1 : ix;
  const int32_t ry = static_cast<uint32_t>(iy) + 1 < Height ? iy + 1 : iy;
  uint32_t out = Pixel & 0xFF000000u;
  if (fx == 0 || fy == 0) {
    // c := P.c + Round((N.c - P.c) * f). The product of a 9-bit integer and a
    // float is exact in double as in extended precision, and so is its Round.
    // The sum leaves 0..255 only for a negative fraction; it is clamped.
    const uint32_t n = fx == 0 ? iw::LoadPixel(Bits, Width, ix, ry) : iw::LoadPixel(Bits, Width, qx, iy);
    const double f = fx == 0 ? fy : fx;
    for (int c = 0; c < 3; ++c) {
      const int pc = iw::Channel(p, c);
      const int32_t v = pc + iw::RoundToInt(static_cast<double>(iw::Channel(n, c) - pc) * f);
      out |= static_cast<uint32_t>(iw::ClampByte(v)) << (8 * c);
    }
    Pixel = out;
    return true;
  }
  const uint32_t q = iw::LoadPixel(Bits, Width, qx, iy);
  const uint32_t r = iw::LoadPixel(Bits, Width, ix, ry);
  const uint32_t s = iw::LoadPixel(Bits, Width, qx, ry);
  // T := (Q.c - P.c) * fx + P.c and B := (S.c - R.c) * fx + R.c, each rounded
  // once to float. With |fx| >= 2^-21, fx is a multiple of 2^-44 and the exact
  // value is an integer multiple of 2^-44 below 2^53: double holds it exactly,
  // as extended precision does, so the one rounding to float is the same.
  if (fx > -0x1p-21f && fx < 0x1p-21f) {
    Pixel = out | iw::BilinearBlendExtended(p, q, r, s, fx, fy);
    return true;
  }
  for (int c = 0; c < 3; ++c) {
    const int pc = iw::Channel(p, c), rc = iw::Channel(r, c);
    const auto t = static_cast<float>(static_cast<double>(iw::Channel(q, c) - pc) * fx + pc);
    const auto b = static_cast<float>(static_cast<double>(iw::Channel(s, c) - rc) * fx + rc);
    // c := Round((B - T) * fy + T). Extended precision lands within 2^-53 of
    // the exact value V (|V| < 2^11), double within 2^-42. Unless double lands
    // within 2^-40 of a half-integer, V and the extended result lie strictly
    // between the same two half-integers and round alike.
    const double v = (static_cast<double>(b) - t) * fy + t;
    int32_t rounded = iw::RoundToInt(v);
    const double offset = v - rounded;  // exact
    if (offset > 0.5 - 0x1p-40 || offset < -0.5 + 0x1p-40)
      rounded = iw::BilinearFinalExtended(t, b, fy);
    out |= static_cast<uint32_t>(iw::ClampByte(rounded)) << (8 * c);
  }
  Pixel = out;
  return true;
}

// As SampleBilinear up to the exact-position copy; then the 4 x 4
// neighbourhood weighted by CubicBSpline, neighbours off the picture replaced
// by the centre pixel. Each colour byte is the low 8 bits of the rounded sum.
bool SampleBicubic(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                   uint32_t& Pixel);

// The samplers by TResample.
inline constexpr TSampleFunc Samplers[3] = {SampleNearest, SampleBilinear, SampleBicubic};
