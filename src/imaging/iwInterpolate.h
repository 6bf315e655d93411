// Samplers that read a working buffer (see iwRows.h) at a fractional position
// and produce one pixel.
//
// Arithmetic is defined to the bit: stored intermediates are floats, each
// expression between two stores is evaluated in x87 extended precision and
// rounded once; Round is to nearest with ties to even, Trunc toward zero and
// Frac(v) = v - Trunc(v). The bodies are inline so that the pixel loop can
// take them in; where they use float or double instead of extended precision,
// the comment beside the code says why the result is the same.
#pragma once

#include <emmintrin.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

enum TResample { rsNearestNeighbor, rsBilinear, rsBicubic };

// (Bits, Width, Height, X, Y, Pixel): X counts columns from the left, Y rows
// from the bottom row; whole numbers are the pixels themselves. True when the
// position lies on the picture and Pixel was written; False leaves it alone.
using TSampleFunc = bool (*)(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                             uint32_t& Pixel);

// The cubic B-spline weight, evaluated step by step in single precision.
float CubicBSpline(float t);

static_assert(std::numeric_limits<long double>::digits == 64,
              "the engine's arithmetic needs x87 extended precision");
static_assert(FLT_EVAL_METHOD == 0, "float and double expressions must not carry excess precision");

#if !defined(__SSE2__)
#error "the samplers use SSE2 for their exact float and double arithmetic"
#endif

namespace iw {

inline uint32_t LoadPixel(const uint8_t* bits, uint32_t width, int64_t x, int64_t y) {
  uint32_t pixel;
  std::memcpy(&pixel,
              bits + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4, 4);
  return pixel;
}

// The four bytes of a pixel as 32-bit lanes: blue, green, red, fourth.
inline __m128i Lanes(uint32_t pixel) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(pixel));
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
}
// Lanes 0-1 and 2-3 of four 32-bit integers as doubles.
inline __m128d LowPair(__m128i v) { return _mm_cvtepi32_pd(v); }
inline __m128d HighPair(__m128i v) { return _mm_cvtepi32_pd(_mm_srli_si128(v, 8)); }

// The first three of four 32-bit lanes saturated to 0..255: the colour bytes.
inline uint32_t ColourBytes(__m128i lanes) {
  lanes = _mm_packs_epi32(lanes, lanes);
  lanes = _mm_packus_epi16(lanes, lanes);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)) & 0x00FFFFFFu;
}

inline int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

inline uint8_t ClampByte(long long v) {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The two-axis branch in extended precision as the rules state, for the rare
// cases the packed arithmetic leaves to it: tiny fractions and results next to
// a half-integer. Returns the colour bytes.
uint32_t BilinearBlendExtended(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy);

// The bicubic weights of a fraction: CubicBSpline(k - f) across (columns
// k = -1..2) or CubicBSpline(f - k) upwards (rows), each argument rounded to float.
void BicubicWeights(float f, bool across, float w[4]);
// The bicubic sums around column ix of rows[1] with the given weights; rows
// holds the rows iy - 1 .. iy + 2, nullptr for a row off the picture.
// Neighbours off the picture are the centre pixel. Returns the pixel with
// pixel's fourth byte.
uint32_t BicubicSum(const uint32_t* const rows[4], uint32_t width, int32_t ix, const float wx[4],
                    const float wy[4], uint32_t pixel);

}  // namespace iw

namespace iw {

// One axis of a nearest position: Round(v) as index i; false when it fails
// the range test. Round of a float is exact whatever the precision;
// cvtss2si rounds to nearest even and yields INT_MIN beyond the 32-bit
// range, which fails the test.
inline bool NearestAxis(float v, uint32_t size, int32_t& i) {
  i = _mm_cvtss_si32(_mm_set_ss(v));
  return static_cast<uint32_t>(i) < size;
}

}  // namespace iw

// Round(X), Round(Y); the whole pixel there.
inline bool SampleNearest(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                          uint32_t& Pixel) {
  int32_t ix, iy;
  if (!iw::NearestAxis(X, Width, ix) || !iw::NearestAxis(Y, Height, iy)) return false;
  Pixel = iw::LoadPixel(Bits, Width, ix, iy);
  return true;
}

namespace iw {

// One axis of a bilinear position: Trunc(v) as index i0 with the fraction
// Frac(v), and the next index i1, held at the edge. False when the index
// fails the range test: Trunc(v) < size (unsigned) holds exactly for
// -1 < v < size; positions beyond the 32-bit range count as outside.
inline bool BilinearAxis(float v, uint32_t size, int32_t& i0, int32_t& i1, float& f) {
  if (!(v > -1.0f && static_cast<double>(v) < size && v < 2147483648.0f)) return false;
  i0 = static_cast<int32_t>(v);
  // The fractional part of a float is a float: the subtraction is exact.
  f = v - static_cast<float>(i0);
  i1 = static_cast<uint32_t>(i0) + 1 < size ? i0 + 1 : i0;
  return true;
}

// Whether a fraction is below 2^-21, where the two-axis branch leaves
// double's exact products for extended precision (see BilinearBlendWith).
inline bool TinyFraction(float f) { return f > -0x1p-21f && f < 0x1p-21f; }

// The bilinear value of the pixel p with its neighbours q (right), r (above)
// and s (above right) at the fractions fx, fy; pixel is the destination's
// former content, whose fourth byte stays unless p is copied whole. The
// three colour channels (and the fourth byte, computed and dropped) go
// through the formulas side by side, in the registers of Arithmetic:
// Along(p, n, f) gives P.c + Round((N.c - P.c) * f); Across gives
// Round((B - T) * fy + T) with T and B as below, or false where it cannot
// be sure of a channel's rounding; it is Upwards(Step(p, q, fx),
// Step(r, s, fx), fy), so that T and B can also be made once and kept.
template <class Arithmetic>
inline uint32_t BilinearBlendWith(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx,
                                  float fy, uint32_t pixel) {
  if (fx == 0 && fy == 0) return p;
  const uint32_t fourth = pixel & 0xFF000000u;
  if (fx == 0 || fy == 0)
    return fourth | ColourBytes(Arithmetic::Along(p, fx == 0 ? r : q, fx == 0 ? fy : fx));
  // T := (Q.c - P.c) * fx + P.c and B := (S.c - R.c) * fx + R.c, each rounded
  // once to float. With |fx| >= 2^-21, fx is a multiple of 2^-44 and the exact
  // value is an integer multiple of 2^-44 below 2^53: double holds it exactly,
  // as extended precision does, so the one rounding to float is the same.
  __m128i rounded;
  if (TinyFraction(fx) || !Arithmetic::Across(p, q, r, s, fx, fy, rounded))
    return fourth | BilinearBlendExtended(p, q, r, s, fx, fy);
  return fourth | ColourBytes(rounded);
}

// The arithmetic of the blend in SSE2, two lanes a register.
struct TPairArithmetic {
  // The product of a 9-bit integer and a float is exact in double as in
  // extended precision, and so is its Round (cvtpd2dq rounds to nearest
  // even). The sum leaves 0..255 only for a negative fraction; it is clamped.
  static __m128i Along(uint32_t p, uint32_t n, float f) {
    const __m128i pl = Lanes(p);
    const __m128i d = _mm_sub_epi32(Lanes(n), pl);
    const __m128d f2 = _mm_set1_pd(f);
    const __m128i low = _mm_cvtpd_epi32(_mm_mul_pd(LowPair(d), f2));
    const __m128i high = _mm_cvtpd_epi32(_mm_mul_pd(HighPair(d), f2));
    return _mm_add_epi32(_mm_unpacklo_epi64(low, high), pl);
  }

  // The horizontal step of the two-axis branch: (N.c - P.c) * fx + P.c in
  // each lane, rounded once to float (T with the row below, B above).
  static __m128 Step(uint32_t p, uint32_t n, float fx) {
    const __m128i pl = Lanes(p);
    const __m128i d = _mm_sub_epi32(Lanes(n), pl);
    const __m128d fx2 = _mm_set1_pd(fx);
    const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(LowPair(d), fx2), LowPair(pl)));
    const __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(HighPair(d), fx2), HighPair(pl)));
    return _mm_movelh_ps(low, high);
  }

  // The vertical step: Round((B - T) * fy + T) in each lane, or false where it
  // cannot be sure of a colour lane's rounding. Extended precision lands
  // within 2^-53 of the exact value V (|V| < 2^11), double within 2^-42.
  // Unless double lands within 2^-40 of a half-integer, V and the extended
  // result lie strictly between the same two half-integers and round alike.
  static bool Upwards(__m128 t, __m128 b, float fy, __m128i& rounded) {
    const __m128d fy2 = _mm_set1_pd(fy);
    const __m128d nearHalf = _mm_set1_pd(0.5 - 0x1p-40), noSign = _mm_set1_pd(-0.0);
    int closeCalls = 0;
    __m128i halves[2];
    for (int half = 0; half < 2; ++half) {
      const __m128d t2 = _mm_cvtps_pd(half == 0 ? t : _mm_movehl_ps(t, t));
      const __m128d b2 = _mm_cvtps_pd(half == 0 ? b : _mm_movehl_ps(b, b));
      const __m128d v = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(b2, t2), fy2), t2);
      halves[half] = _mm_cvtpd_epi32(v);
      const __m128d offset = _mm_sub_pd(v, _mm_cvtepi32_pd(halves[half]));  // exact
      closeCalls |= _mm_movemask_pd(_mm_cmpgt_pd(_mm_andnot_pd(noSign, offset), nearHalf))
                    << (2 * half);
    }
    rounded = _mm_unpacklo_epi64(halves[0], halves[1]);
    return (closeCalls & 7) == 0;
  }

  static bool Across(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy,
                     __m128i& rounded) {
    return Upwards(Step(p, q, fx), Step(r, s, fx), fy, rounded);
  }
};

inline uint32_t BilinearBlend(uint32_t p, uint32_t q, uint32_t r, uint32_t s, float fx, float fy,
                              uint32_t pixel) {
  return BilinearBlendWith<TPairArithmetic>(p, q, r, s, fx, fy, pixel);
}

}  // namespace iw

// Trunc(X) as index with the fraction Frac(X); neighbours to the right and
// above, held at the edges. A position with both fractions 0 copies the whole
// pixel; otherwise only the colour bytes are written.
inline bool SampleBilinear(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                           uint32_t& Pixel) {
  int32_t ix, qx, iy, ry;
  float fx, fy;
  if (!iw::BilinearAxis(X, Width, ix, qx, fx) || !iw::BilinearAxis(Y, Height, iy, ry, fy))
    return false;
  Pixel = iw::BilinearBlend(iw::LoadPixel(Bits, Width, ix, iy), iw::LoadPixel(Bits, Width, qx, iy),
                            iw::LoadPixel(Bits, Width, ix, ry), iw::LoadPixel(Bits, Width, qx, ry),
                            fx, fy, Pixel);
  return true;
}

// As SampleBilinear up to the exact-position copy; then the 4 x 4
// neighbourhood weighted by CubicBSpline, neighbours off the picture replaced
// by the centre pixel. Each colour byte is the low 8 bits of the rounded sum.
bool SampleBicubic(const uint8_t* Bits, uint32_t Width, uint32_t Height, float X, float Y,
                   uint32_t& Pixel);

// The samplers by TResample.
inline constexpr TSampleFunc Samplers[3] = {SampleNearest, SampleBilinear, SampleBicubic};
