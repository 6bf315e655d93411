/*
 * Checks the nearest, bilinear and bicubic samplers against worked numbers, and the bilinear one
 * also against a reference in extended precision. A test paints a small buffer, asks a sampler for
 * one position after another and compares the result, mostly as a whole 32-bit pixel. The pixel
 * passed in matters as much as the picture: a position outside leaves it as it was, a blend keeps
 * its fourth byte, and a whole position replaces all four bytes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ImagingSupport.h"
#include "imaging/iwInterpolate.h"

using namespace imaging_test;

namespace {

// No painted pixel has this value, so a sampler that writes although the position is outside is
// noticed.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Hands the sampler its own copy of the pixel and returns what became of it, so that a test can
// choose the former content and see which bytes survive.
uint32_t Sample(TSampleFunc sampler, const TBuffer& buffer, float x, float y,
                uint32_t pixel = kUntouched, bool* inside = nullptr) {
  const bool result = sampler(buffer.Bits(), buffer.Width, buffer.Height, x, y, pixel);
  if (inside != nullptr) *inside = result;
  return pixel;
}

uint8_t Blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

struct NearestCase {
  uint32_t Width;
  float X;
  int Column;  // -1: outside
};
void PrintTo(const NearestCase& c, std::ostream* os) { *os << "width " << c.Width << " x " << c.X; }

class NearestTest : public testing::TestWithParam<NearestCase> {};

// Rounding comes before the range check: 3.5 in a width of 4 rounds to 4 and is outside, 4.5 in a
// width of 5 rounds to the even 4 and is inside, and -0.5 rounds to 0.
TEST_P(NearestTest, RoundsHalvesToEven) {
  const NearestCase& c = GetParam();
  TBuffer buffer(c.Width, 1);
  // Each column carries its own number as blue, so the result tells which column was read.
  for (uint32_t x = 0; x < c.Width; ++x) buffer.At(x, 0) = Px(static_cast<uint8_t>(x), 0, 0, 0x70);
  bool inside = false;
  const uint32_t pixel = Sample(SampleNearest, buffer, c.X, 0, kUntouched, &inside);
  if (c.Column < 0) {
    EXPECT_FALSE(inside);
    EXPECT_EQ(pixel, kUntouched);
  } else {
    EXPECT_TRUE(inside);
    EXPECT_EQ(pixel, Px(static_cast<uint8_t>(c.Column), 0, 0, 0x70));  // all four bytes
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, NearestTest,
                         testing::Values(NearestCase{4, 2.5f, 2}, NearestCase{4, 3.4f, 3},
                                         NearestCase{4, 3.5f, -1}, NearestCase{4, -0.5f, 0},
                                         NearestCase{4, -0.51f, -1}, NearestCase{5, 4.5f, 4},
                                         NearestCase{4, 1.5f, 2}, NearestCase{4, 0.49f, 0}));

TEST(SampleBilinear, WholePositionCopiesThePixelWithItsFourthByte) {
  TBuffer buffer(3, 4);
  buffer.At(1, 2) = Px(11, 22, 33, 44);
  EXPECT_EQ(Sample(SampleBilinear, buffer, 1.0f, 2.0f), Px(11, 22, 33, 44));
}

struct BlendCase {
  uint8_t P, Q;  // blue of the pixel and its right-hand neighbour
  float X;
  uint8_t Blue;
};
void PrintTo(const BlendCase& c, std::ostream* os) {
  *os << int(c.P) << " to " << int(c.Q) << " at " << c.X;
}

class BilinearAlongXTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BilinearAlongXTest, RoundsTheDifferenceAndAddsIt) {
  const BlendCase& c = GetParam();
  TBuffer buffer(2, 1);
  // The source's fourth bytes 1 and 2 differ from the 0xA5 passed in, so a blend that touched that
  // byte would show.
  buffer.At(0, 0) = Px(c.P, c.P, c.P, 1);
  buffer.At(1, 0) = Px(c.Q, c.Q, c.Q, 2);
  EXPECT_EQ(Sample(SampleBilinear, buffer, c.X, 0, Px(0, 0, 0, 0xA5)),
            Px(c.Blue, c.Blue, c.Blue, 0xA5));
}

INSTANTIATE_TEST_SUITE_P(
    Values, BilinearAlongXTest,
    testing::Values(BlendCase{0, 255, 0.5f, 128}, BlendCase{255, 0, 0.5f, 127},
                    BlendCase{10, 20, 0.25f, 12}, BlendCase{10, 20, 0.75f, 18},
                    // The right edge holds: the neighbour is the pixel itself.
                    BlendCase{0, 200, 1.5f, 200},
                    // Index 0 with a negative fraction: the formula as it stands.
                    BlendCase{100, 200, -0.25f, 75}, BlendCase{100, 200, -0.0001f, 100},
                    // Beyond 0..255 (possible only well below 0): clamped.
                    BlendCase{10, 250, -0.5f, 0}, BlendCase{250, 10, -0.5f, 255}));

TEST(SampleBilinear, AlongYUsesTheRowAboveAndHoldsAtTheTop) {
  TBuffer buffer(1, 2);
  buffer.At(0, 0) = Px(0, 100, 255);
  buffer.At(0, 1) = Px(255, 0, 0);
  // Blue is 0 + 127.5, rounded to 128; red is 255 - 127.5, where the difference rounds to -128 and
  // leaves 127.
  EXPECT_EQ(Sample(SampleBilinear, buffer, 0, 0.5f, 0), Px(128, 50, 127));
  // Row 2 does not exist, so row 1 is blended with itself and comes out unchanged.
  EXPECT_EQ(Sample(SampleBilinear, buffer, 0, 1.5f, 0), Px(255, 0, 0));
}

TEST(SampleBilinear, BothAxesRoundTheFinalValue) {
  TBuffer buffer(2, 2);
  buffer.At(0, 0) = Px(0, 0, 0);
  buffer.At(1, 0) = Px(255, 0, 0);
  buffer.At(0, 1) = Px(255, 0, 0);
  buffer.At(1, 1) = Px(0, 0, 0);
  // T = 127.5, B = 127.5: 128.
  EXPECT_EQ(Sample(SampleBilinear, buffer, 0.5f, 0.5f, Px(1, 2, 3, 0x3C)), Px(128, 0, 0, 0x3C));
}

TEST(SampleBilinear, HoldsAtTheTopRightCorner) {
  TBuffer buffer(2, 2, Px(10, 10, 10));
  buffer.At(1, 1) = Px(90, 80, 70);
  // Both neighbours lie off the picture, so the corner is blended with itself and the surrounding
  // 10s must not show.
  EXPECT_EQ(Sample(SampleBilinear, buffer, 1.5f, 1.25f, 0), Px(90, 80, 70));
}

TEST(SampleBilinear, AgreesWithTheRulesInExtendedPrecision) {
  // The seed is fixed, so a failing position turns up again on the next run.
  TBytes random(20240611);
  TBuffer buffer(7, 5);
  for (uint32_t& v : buffer.Pixels) v = random.Next() | (random.Next() << 24);
  // Positions of every kind: arbitrary, halves and quarters (exact ties),
  // next to whole numbers, tiny, and at index 0 with a negative fraction.
  auto position = [&](uint32_t limit) -> float {
    // Ranges from -1 to limit - 1: with the fractions added below, this covers the strip between
    // -1 and 0 as well as the held last column or row.
    const float whole = static_cast<float>(random.Next() % (limit + 1)) - 1;
    switch (random.Next() % 7) {
      case 0:
        return whole + static_cast<float>(random.Next() % 4) / 4;
      case 1:
        return whole + static_cast<float>(random.Next() % 256) / 256;
      case 2:
        return std::nextafter(whole, 10.0f);
      case 3:
        return std::nextafter(whole, -10.0f);
      case 4:
        // Spreads over many magnitudes, from 999, far outside, down to tiny fractions next to 0.
        return std::ldexp(static_cast<float>(random.Next() % 1000), -(int)(random.Next() % 60));
      case 5:
        // At most 999 / 1024 below zero, so the position stays above -1 and keeps index 0 with a
        // negative fraction.
        return -std::ldexp(static_cast<float>(random.Next() % 1000),
                           -10 - (int)(random.Next() % 60));
      default:
        return static_cast<float>(random.Next()) / 16777216.0f * (limit + 1) - 1;
    }
  };
  for (int n = 0; n < 200000; ++n) {
    const float x = position(buffer.Width), y = position(buffer.Height);
    // Both samplers start from the same former content, because the kept fourth byte and the
    // untouched outside pixel are part of the comparison.
    uint32_t expected = random.Next() << 8, actual = expected;
    const bool expectedInside = ReferenceBilinear(buffer, x, y, expected);
    const bool inside = SampleBilinear(buffer.Bits(), buffer.Width, buffer.Height, x, y, actual);
    ASSERT_EQ(inside, expectedInside) << x << ", " << y;
    // The position is printed in hexadecimal floating point, which loses no bits and can be pasted
    // back as a literal.
    ASSERT_EQ(actual, expected) << std::hexfloat << x << ", " << y;
  }
}

TEST(CubicBSpline, ReferenceValues) {
  struct {
    float T, W;
  } const cases[] = {{0, 2.0f / 3},
                     {0.5f, 23.0f / 48},
                     {-0.5f, 23.0f / 48},
                     {1, 1.0f / 6},
                     {-1, 1.0f / 6},
                     {1.5f, 1.0f / 48},
                     {-1.5f, 1.0f / 48},
                     {2, 0},
                     {-2, 0},
                     {-2.5f, 0},
                     {-7, 0},
                     // Beyond 2 the steps leave -(t - 2)^3 / 6.
                     {2.5f, -1.0f / 48},
                     {3, -1.0f / 6}};
  // The comparison is exact. The curve is even only between -2 and 2: -2.5 gives 0, but 2.5 gives
  // -1/48, and the bicubic sampler's results just below 0 depend on that.
  for (const auto& c : cases) EXPECT_EQ(CubicBSpline(c.T), c.W) << c.T;
}

TEST(SampleBicubic, FlatAreaGivesItsColourEverywhere) {
  TBuffer buffer(5, 4, Px(200, 100, 7, 9));
  // Steps of 1/8 are exact in float, so the test for whole positions below finds precisely those
  // that copy.
  for (float y = 0; y < 4; y += 0.125f)
    for (float x = 0; x < 5; x += 0.125f) {
      const uint32_t pixel = Sample(SampleBicubic, buffer, x, y, Px(0, 0, 0, 0x77));
      const bool whole = x == std::trunc(x) && y == std::trunc(y);
      ASSERT_EQ(pixel, whole ? Px(200, 100, 7, 9) : Px(200, 100, 7, 0x77)) << x << ", " << y;
    }
}

TEST(SampleBicubic, NeighboursOffThePictureAreTheCentrePixel) {
  // Only the centre (0, 1) is lit. At X = 0.5, Y = 1 the column -1 stands in
  // for the centre in every row: 240 * (2/3 * 23/48 + 1/48) = 81.67.
  TBuffer buffer(4, 4);
  buffer.At(0, 1) = Px(240, 0, 0);
  // In the row of Y = 1 the centre has the weight 2/3 * 23/48; column -1 adds W(1.5) = 1/48 in
  // each row, and the row weights 1/6, 2/3 and 1/6 sum to 1.
  EXPECT_EQ(Blue(Sample(SampleBicubic, buffer, 0.5f, 1)), 82);
  // In the middle of the picture the same weights give 240 * 2/3 * 23/48.
  TBuffer middle(4, 4);
  middle.At(1, 1) = Px(240, 0, 0);
  EXPECT_EQ(Blue(Sample(SampleBicubic, middle, 1.5f, 1)), 77);
}

TEST(SampleBicubic, NegativeSumsKeepTheirLowEightBits) {
  // At X = -0.5 the weight of column 2 is W(2.5) = -1/48: with only that
  // column lit, the sum is 255 * -1/48 * 2/3 = -3.54, rounded -4, byte 252.
  TBuffer buffer(4, 1);
  // With a single row, the rows above and below fall back to the unlit centre pixel, which is why
  // only the middle row's 2/3 enters the sum.
  buffer.At(2, 0) = Px(255, 0, 0);
  EXPECT_EQ(Blue(Sample(SampleBicubic, buffer, -0.5f, 0)), 252);
}

TEST(SampleBicubic, WholePositionCopiesThePixel) {
  TBuffer buffer(3, 3);
  buffer.At(2, 1) = Px(1, 2, 3, 4);
  // The spline itself would smooth here, giving the pixel a weight of only 2/3 * 2/3; the expected
  // value is the plain copy.
  EXPECT_EQ(Sample(SampleBicubic, buffer, 2, 1), Px(1, 2, 3, 4));
}

class OutsideTest : public testing::TestWithParam<TResample> {};

TEST_P(OutsideTest, PositionsOffThePictureLeavePixelUntouched) {
  TBuffer buffer(4, 3, Px(1, 2, 3, 4));
  const TSampleFunc sampler = Samplers[GetParam()];
  // These lie outside for all three samplers, although their edges differ: nearest already leaves
  // a width of 4 at 3.5, where the others hold the last column. The huge values, infinities and
  // NaN cannot be turned into an index at all.
  const float positions[][2] = {{4, 0},   {10, 1},  {0, 3},        {1, 7},        {-1, 0},
                                {0, -1},  {-3, -3}, {-1.5f, 1},    {1e10f, 0},    {0, -1e10f},
                                {NAN, 0}, {0, NAN}, {INFINITY, 0}, {0, -INFINITY}};
  for (const auto& p : positions) {
    // Starts as true, so the false expected below has to come from the sampler.
    bool inside = true;
    EXPECT_EQ(Sample(sampler, buffer, p[0], p[1], kUntouched, &inside), kUntouched)
        << p[0] << ", " << p[1];
    EXPECT_FALSE(inside);
  }
}

INSTANTIATE_TEST_SUITE_P(Samplers, OutsideTest,
                         testing::Values(rsNearestNeighbor, rsBilinear, rsBicubic));

// Callers index the table by the enumerator, so a changed order in either one would silently swap
// the filters.
TEST(Samplers, TableFollowsTResample) {
  EXPECT_EQ(Samplers[rsNearestNeighbor], &SampleNearest);
  EXPECT_EQ(Samplers[rsBilinear], &SampleBilinear);
  EXPECT_EQ(Samplers[rsBicubic], &SampleBicubic);
}

}  // namespace
