/*
 * Checks the affine transform of a picture from the matrix arithmetic up to the rendered bitmap.
 * TImageTransform turns its scale, rotation, skew and offset into a matrix whenever one of them
 * changes; Execute sizes the destination from the transformed corners, inverts the matrix and lets
 * the pixel loop ask a sampler for each destination pixel, filling what maps outside. Many
 * expectations are exact floats or bytes, so the order of operations and each rounding to float
 * belong to the tested behaviour. Rendered pixels are addressed with y counted from the bottom.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "ImagingSupport.h"
#include "imaging/iwPixelLoop.h"
#include "imaging/iwTransform.h"

using namespace imaging_test;

namespace {

using ld = long double;

// The main window's scale request: target / size * 100, the division first,
// in extended precision, stored as a float.
float ScaleFor(int target, int size) {
  return static_cast<float>(static_cast<ld>(target) / size * 100);
}

TEST(Matrix, MultiplyMapsByAThenByB) {
  // Written as M11, M12, M21, M22, Dx, Dy with x' = x * M11 + y * M21 + Dx. Scaled first, the
  // offset stays 5 and 7; moved first, it is scaled along to 10 and 21.
  const TAffineMatrix scale{2, 0, 0, 3, 0, 0}, offset{1, 0, 0, 1, 5, 7};
  TAffineMatrix c;
  MatrixMultiply(scale, offset, c);
  EXPECT_EQ(c, (TAffineMatrix{2, 0, 0, 3, 5, 7}));
  MatrixMultiply(offset, scale, c);
  EXPECT_EQ(c, (TAffineMatrix{2, 0, 0, 3, 10, 21}));
  // The result may replace an operand.
  TAffineMatrix a{1, 2, 3, 4, 5, 6};
  // Writing the result straight into an operand would spoil later elements: once M11 has become
  // 4.5, M12 would come out as 4.5 * -1 + 2 * 0.25 = -4 and not as -0.5.
  const TAffineMatrix b{0.5f, -1, 2, 0.25f, 1, -1};
  TAffineMatrix expected;
  MatrixMultiply(a, b, expected);
  MatrixMultiply(a, b, a);
  EXPECT_EQ(a, expected);
  EXPECT_EQ(a, (TAffineMatrix{4.5f, -0.5f, 9.5f, -2, 15.5f, -4.5f}));
}

TEST(Matrix, InvertUndoesTheMapping) {
  TAffineMatrix inv;
  // The offset is undone in scaled units: -6 / 2 = -3 and 8 / 4 = 2.
  MatrixInvert(TAffineMatrix{2, 0, 0, 4, 6, -8}, inv);
  EXPECT_EQ(inv, (TAffineMatrix{0.5f, -0.0f, -0.0f, 0.25f, -3, 2}));
}

TEST(Matrix, SingularMatricesRaiseTheFloatingPointErrors) {
  TAffineMatrix inv;
  try {
    // The determinant is 1 * 1 - 1 * 1 = 0, and the first quotient, M22 / det, is 1 / 0. Which
    // error comes up depends on that first division, as the next case shows.
    MatrixInvert(TAffineMatrix{1, 1, 1, 1, 0, 0}, inv);
    FAIL();
  } catch (const EZeroDivide& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
  // M22 / det is 0 / 0 first.
  EXPECT_THROW(MatrixInvert(TAffineMatrix{1, 1, 0, 0, 0, 0}, inv), EInvalidOp);
  // 1 / det beyond float.
  EXPECT_THROW(MatrixInvert(TAffineMatrix{1, 0, 0, 1e-39f, 0, 0}, inv), EOverflow);
}

TEST(Matrix, BoundsRoundEachCornerOnItsOwn) {
  TImageTransform transform;
  transform.SetRotation(45);
  int32_t minX, minY, maxX, maxY, w, h;
  // The turned corners lie at x = -70.71 and 70.71 and at y = 0 and 141.42. Rounded one by one
  // they give the width 71 + 71 = 142, whereas rounding the distance 141.42 would give 141.
  TransformBounds(100, 100, transform.Matrix(), minX, minY, maxX, maxY);
  EXPECT_EQ(minX, -71);
  EXPECT_EQ(maxX, 71);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxY, 141);
  TransformedSize(100, 100, transform.Matrix(), w, h);
  EXPECT_EQ(w, 142);
  EXPECT_EQ(h, 141);
  // Corners that cannot be rounded into 32 bits.
  EXPECT_THROW(TransformedSize(10, 10, TAffineMatrix{1e30f, 0, 0, 1, 0, 0}, w, h), EInvalidOp);
  EXPECT_THROW(TransformedSize(10, 10, TAffineMatrix{INFINITY, 0, 0, 1, 0, 0}, w, h), EInvalidOp);
  EXPECT_THROW(TransformedSize(10, 10, TAffineMatrix{NAN, 0, 0, 1, 0, 0}, w, h), EInvalidOp);
}

TEST(ImageTransform, StartsAtTheDefaultsWithTheIdentity) {
  TImageTransform transform;
  EXPECT_EQ(transform.BackColor(), clDefault);
  EXPECT_EQ(transform.Resample(), rsBilinear);
  EXPECT_EQ(transform.ScaleX(), 100);
  EXPECT_EQ(transform.ScaleY(), 100);
  EXPECT_EQ(transform.OffsetX(), 0);
  EXPECT_EQ(transform.OffsetY(), 0);
  EXPECT_EQ(transform.SkewX(), 0);
  EXPECT_EQ(transform.SkewY(), 0);
  EXPECT_EQ(transform.Rotation(), 0);
  // A default TAffineMatrix is the identity, which many tests below rely on.
  EXPECT_EQ(transform.Matrix(), TAffineMatrix{});
  EXPECT_EQ(transform.ClassName(), "TImageTransform");
}

using FloatSetter = void (TImageTransform::*)(float);
using FloatGetter = float (TImageTransform::*)() const;
// Pointers to the getter and setter let one test body run over all the float properties.
struct FloatPropertyCase {
  const char* Name;
  FloatGetter Get;
  FloatSetter Set;
  float Default;
};
void PrintTo(const FloatPropertyCase& c, std::ostream* os) { *os << c.Name; }

class FloatPropertyTest : public testing::TestWithParam<FloatPropertyCase> {};

// NaN compares unequal to everything, itself included, so a setter that only tested for a
// different value would store it and report a change.
TEST_P(FloatPropertyTest, EqualValuesAndNaNAreIgnored) {
  const FloatPropertyCase& c = GetParam();
  TImageTransform transform;
  int calls = 0;
  transform.SetOnChange([&](TPersistent*) { ++calls; });
  (transform.*c.Set)(c.Default);
  (transform.*c.Set)(NAN);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ((transform.*c.Get)(), c.Default);
  (transform.*c.Set)(30);
  (transform.*c.Set)(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ((transform.*c.Get)(), 30);
  EXPECT_NE(transform.Matrix(), TAffineMatrix{});
  (transform.*c.Set)(c.Default);
  EXPECT_EQ(calls, 2);
  // Going back to the default must restore the identity exactly, without a remainder from the
  // earlier value.
  EXPECT_EQ(transform.Matrix(), TAffineMatrix{});
}

INSTANTIATE_TEST_SUITE_P(
    Properties, FloatPropertyTest,
    testing::Values(
        FloatPropertyCase{"OffsetX", &TImageTransform::OffsetX, &TImageTransform::SetOffsetX, 0},
        FloatPropertyCase{"OffsetY", &TImageTransform::OffsetY, &TImageTransform::SetOffsetY, 0},
        FloatPropertyCase{"ScaleX", &TImageTransform::ScaleX, &TImageTransform::SetScaleX, 100},
        FloatPropertyCase{"ScaleY", &TImageTransform::ScaleY, &TImageTransform::SetScaleY, 100},
        FloatPropertyCase{"SkewX", &TImageTransform::SkewX, &TImageTransform::SetSkewX, 0},
        FloatPropertyCase{"SkewY", &TImageTransform::SkewY, &TImageTransform::SetSkewY, 0},
        FloatPropertyCase{"Rotation", &TImageTransform::Rotation, &TImageTransform::SetRotation,
                          0}),
    [](const testing::TestParamInfo<FloatPropertyCase>& info) { return info.param.Name; });

// The tangent has no value at odd multiples of 90 degrees, so such angles are dropped without a
// notification. 450 is 5 * 90 and 8190 is 91 * 90; 180 and 360 are even multiples and accepted.
TEST(ImageTransform, SkewsRefuseOddRightAngles) {
  TImageTransform transform;
  int calls = 0;
  transform.SetOnChange([&](TPersistent*) { ++calls; });
  for (float angle : {90.0f, -90.0f, 270.0f, -270.0f, 450.0f, 8190.0f}) {
    SCOPED_TRACE(testing::Message() << angle << " degrees");
    transform.SetSkewX(angle);
    transform.SetSkewY(angle);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(transform.SkewX(), 0);
  EXPECT_EQ(transform.SkewY(), 0);

  transform.SetSkewX(180);
  EXPECT_EQ(transform.SkewX(), 180);
  // The angle is rounded to float radians before the tangent is taken, so 180 degrees gives about
  // 8.7e-8 and not 0.
  EXPECT_EQ(transform.Matrix().M21, static_cast<float>(std::tan(static_cast<ld>(3.14159274f))));
  EXPECT_NE(transform.Matrix().M21, 0);
  EXPECT_LT(std::fabs(transform.Matrix().M21), 1e-6f);
  transform.SetSkewX(45);
  EXPECT_EQ(transform.Matrix().M21, 1);
  transform.SetSkewY(45);
  EXPECT_EQ(transform.Matrix().M12, 1);
  transform.SetSkewY(360);
  // Half a degree beside the right angle is accepted: only the exact multiples are refused.
  transform.SetSkewY(90.5f);
  // The five changes are 180 and 45 for SkewX, then 45, 360 and 90.5 for SkewY.
  EXPECT_EQ(calls, 5);
}

TEST(ImageTransform, RotationIsStoredAsGiven) {
  TImageTransform transform;
  transform.SetRotation(370);
  EXPECT_EQ(transform.Rotation(), 370);
  TImageTransform ten;
  ten.SetRotation(10);
  // Compared exactly, so a full turn more may not disturb even the last bit of the sine and
  // cosine.
  EXPECT_EQ(transform.Matrix(), ten.Matrix());
}

TEST(ImageTransform, MatrixComposesScaleRotationSkewOffset) {
  TImageTransform transform;
  transform.SetScaleX(200);
  transform.SetRotation(90);
  transform.SetOffsetX(5);
  // The cosine of the float nearest to a quarter turn is about -4.4e-8, not 0. The expected matrix
  // carries this remainder along, doubled where the scale of 200 applies.
  const float c = static_cast<float>(std::cos(static_cast<ld>(1.57079637f)));
  // (x, y) -> (2x, y) -> turned: (2x*c - y, 2x + y*c) -> moved by (5, 0).
  EXPECT_EQ(transform.Matrix(), (TAffineMatrix{2 * c, 2, -1, c, 5, 0}));
}

// The tangent of 89.9 degrees is about 573, and multiplied by a scale of 3e36 or more it leaves
// the range of float.
TEST(ImageTransform, SetterThatOverflowsTheMatrixRaises) {
  TImageTransform transform;
  transform.SetScaleY(3e38f);
  const TAffineMatrix before = transform.Matrix();
  EXPECT_THROW(transform.SetSkewX(89.9f), EOverflow);
  // The setter stores the angle before it computes, and replaces the matrix only after success.
  // After the exception the property is therefore new while the matrix is still the former one.
  EXPECT_EQ(transform.SkewX(), 89.9f);
  EXPECT_EQ(transform.Matrix(), before);
}

TEST(ImageTransform, ResampleAndBackColorNotifyOnChange) {
  TImageTransform transform;
  int calls = 0;
  transform.SetOnChange([&](TPersistent*) { ++calls; });
  transform.SetResample(rsBilinear);
  transform.SetBackColor(clDefault);
  // 7 is not a TResample value and is ignored like an unchanged one.
  transform.SetResample(static_cast<TResample>(7));
  EXPECT_EQ(calls, 0);
  transform.SetResample(rsBicubic);
  transform.SetBackColor(clRed);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(transform.Resample(), rsBicubic);
  EXPECT_EQ(transform.BackColor(), clRed);
}

TEST(ImageTransform, AssignTakesEverythingWithOneChangeAtMost) {
  TImageTransform source;
  // All nine properties get values other than their defaults, so one that Assign forgot would show
  // up in the text compared below.
  source.SetResample(rsNearestNeighbor);
  source.SetBackColor(clBlue);
  source.SetOffsetX(1);
  source.SetOffsetY(2);
  source.SetScaleX(50);
  source.SetScaleY(60);
  source.SetSkewX(10);
  source.SetSkewY(20);
  source.SetRotation(30);
  TImageTransform copy;
  int calls = 0;
  copy.SetOnChange([&](TPersistent*) { ++calls; });
  copy.Assign(&source);
  // The nine differences are reported together, once; assigning the same values again reports
  // nothing.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(copy.Matrix(), source.Matrix());
  EXPECT_EQ(WriteProperties(copy), WriteProperties(source));
  copy.Assign(&source);
  EXPECT_EQ(calls, 1);
}

TEST(ImageTransform, AssignFromAnythingElseRaisesTheConversionError) {
  TImageTransform transform;
  TBitmap bitmap;
  try {
    transform.Assign(&bitmap);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TImageTransform");
  }
  // A null source is treated as an unsuitable object and raises the same exception class.
  EXPECT_THROW(transform.Assign(nullptr), EConvertError);
}

TEST(ImageTransform, StoresOnlyPropertiesThatDifferFromTheirDefaults) {
  TImageTransform transform;
  EXPECT_EQ(WriteProperties(transform), "");
  transform.SetScaleX(78.125f);
  // Floats are written with as many digits as it takes to read the same value back, which the
  // round trip below depends on.
  EXPECT_EQ(WriteProperties(transform), "ScaleX = 78.125\n");
  transform.SetBackColor(255);
  transform.SetResample(rsBicubic);
  transform.SetOffsetX(-1.5f);
  transform.SetOffsetY(2);
  transform.SetScaleY(78.645836f);
  transform.SetSkewX(10);
  transform.SetSkewY(-20);
  transform.SetRotation(370);
  // The properties appear in a fixed order that does not follow the order of the setter calls
  // above.
  const std::string text = WriteProperties(transform);
  EXPECT_EQ(text,
            "BackColor = 255\nResample = rsBicubic\nOffsetX = -1.5\nOffsetY = 2\n"
            "ScaleX = 78.125\nScaleY = 78.645836\nSkewX = 10\nSkewY = -20\nRotation = 370\n");

  TImageTransform read;
  int calls = 0;
  read.SetOnChange([&](TPersistent*) { ++calls; });
  ReadProperties(read, text);
  EXPECT_EQ(WriteProperties(read), text);
  EXPECT_EQ(read.Matrix(), transform.Matrix());
  // Reading goes through the setters, so each of the nine lines notifies once, unlike Assign.
  EXPECT_EQ(calls, 9);
  // Values equal to the defaults are accepted when they are read, although they are never written.
  // Properties that the text does not mention keep their values.
  ReadProperties(read, "BackColor = 536870912\nResample = rsBilinear\nScaleX = 100");
  EXPECT_EQ(read.BackColor(), clDefault);
  EXPECT_EQ(read.Resample(), rsBilinear);
  EXPECT_EQ(read.ScaleX(), 100);
  // An unknown enumerator name and a number too large for 32 bits are both conversion errors.
  EXPECT_THROW(ReadProperties(read, "Resample = rsSharpest"), EConvertError);
  EXPECT_THROW(ReadProperties(read, "BackColor = 99999999999"), EConvertError);
}

struct Position {
  float X, Y;
};
// The pixel loop takes a plain function as its sampler, which cannot carry state, so the list to
// fill is reached through this pointer. It is set only while SamplePositions runs.
std::vector<Position>* gPositions = nullptr;

// Answers true for any position, so the loop goes on as if the picture had no edge, and the list
// grows by one entry per destination pixel in the order of the calls.
bool RecordPosition(const uint8_t*, uint32_t, uint32_t, float X, float Y, uint32_t& Pixel) {
  gPositions->push_back({X, Y});
  Pixel = 0;
  return true;
}

// Runs the pixel loop with a sampler that records where it is asked to look.
std::vector<Position> SamplePositions(int srcWidth, int srcHeight, const TAffineMatrix& m,
                                      int32_t& width, int32_t& height) {
  std::vector<Position> positions;
  gPositions = &positions;
  TBits32 bits;
  // Four bytes are enough whatever size is claimed, because the recording sampler never looks at
  // the source.
  const uint8_t source[4] = {};
  TransformPixels(source, srcWidth, srcHeight, m, RecordPosition, 0, bits, width, height);
  gPositions = nullptr;
  return positions;
}

// Follows one scaling from the request to the sampled positions, with the floats that the chain of
// roundings produces.
TEST(Render, WorkedExampleOf1024By768) {
  TImageTransform transform;
  transform.SetScaleX(ScaleFor(800, 1024));
  transform.SetScaleY(ScaleFor(604, 768));
  EXPECT_EQ(transform.ScaleX(), 78.125f);
  EXPECT_EQ(transform.ScaleY(), 78.645836f);
  // The percentages are divided by 100 and rounded to float again: 78.645836 becomes 0.78645837.
  EXPECT_EQ(transform.Matrix(), (TAffineMatrix{0.78125f, 0, 0, 0.78645837f, 0, 0}));
  TAffineMatrix inv;
  MatrixInvert(transform.Matrix(), inv);
  EXPECT_EQ(inv.M11, 1.28f);
  EXPECT_EQ(inv.M22, 1.2715231f);

  int32_t width, height;
  const std::vector<Position> p = SamplePositions(1024, 768, transform.Matrix(), width, height);
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 604);
  ASSERT_EQ(p.size(), 800u * 604u);
  // Relies on the loop visiting the pixels row by row, with i running fastest.
  auto at = [&](int i, int j) { return p[static_cast<std::size_t>(j) * 800 + i]; };
  EXPECT_EQ(at(0, 0).X, 0);
  // Positions are computed from the centre: (1 - 400) * 1.28 = -510.72 is rounded to float before
  // 512 is added, which leaves slightly less than 1.28.
  EXPECT_EQ(at(1, 0).X, 1.2799988f);
  // Column 400 is the centre, where the distance is 0 and the result is exact.
  EXPECT_EQ(at(400, 0).X, 512);
  EXPECT_EQ(at(799, 0).X, 1022.72f);
  EXPECT_EQ(at(0, 0).Y, 0x1.34p-16f);  // 0.0000183582306, 0.0000184 to seven decimals
  EXPECT_EQ(at(0, 302).Y, 384);
  EXPECT_EQ(at(0, 603).Y, 766.72845f);
  EXPECT_EQ(at(799, 603).X, 1022.72f);
  EXPECT_EQ(at(799, 603).Y, 766.72845f);
}

struct ScaleCase {
  int W, H;
  float ScaleX, ScaleY;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.W << "x" << c.H; }

class ScaleRequestTest : public testing::TestWithParam<ScaleCase> {};

// The frame comes from corners computed with rounded factors; it still has to be exactly 800 by
// 604, including the enlargement of a single pixel by 80000 percent.
TEST_P(ScaleRequestTest, GivesTheFactorsAndExactly800By604) {
  const ScaleCase& c = GetParam();
  TImageTransform transform;
  transform.SetScaleX(ScaleFor(800, c.W));
  transform.SetScaleY(ScaleFor(604, c.H));
  EXPECT_EQ(transform.ScaleX(), c.ScaleX);
  EXPECT_EQ(transform.ScaleY(), c.ScaleY);
  TBitmap source, dest;
  source.NewImage(c.W, c.H, pf24bit, false);
  ASSERT_TRUE(transform.Execute(dest, &source));
  EXPECT_EQ(dest.Width(), 800);
  EXPECT_EQ(dest.Height(), 604);
  // The destination is a 32-bit bitmap although the source has 24 bits.
  EXPECT_EQ(dest.PixelFormat(), pf32bit);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaleRequestTest,
                         testing::Values(ScaleCase{800, 604, 100, 100},
                                         ScaleCase{800, 600, 100, 100.666664f},
                                         ScaleCase{1024, 768, 78.125f, 78.645836f},
                                         ScaleCase{1600, 1208, 50, 50},
                                         ScaleCase{1, 1, 80000, 60400}));

TEST(Render, RealSourceSizesRenderTo800By604) {
  // Most of these ratios have no exact float, so the corners land beside a whole number and depend
  // on the rounding.
  const int sizes[][2] = {{27, 19},     {53, 40}, {74, 55},   {1023, 767},
                          {4000, 3000}, {3, 7},   {640, 480}, {1920, 1080}};
  for (const auto& size : sizes) {
    TImageTransform transform;
    transform.SetScaleX(ScaleFor(800, size[0]));
    transform.SetScaleY(ScaleFor(604, size[1]));
    TBitmap source, dest;
    source.NewImage(size[0], size[1], pf24bit, false);
    EXPECT_TRUE(transform.Execute(dest, &source));
    EXPECT_EQ(dest.Width(), 800) << size[0] << " x " << size[1];
    EXPECT_EQ(dest.Height(), 604) << size[0] << " x " << size[1];
  }
}

// Only the size is computed here, without pixels, which keeps large pictures and ten thousand
// different lengths affordable.
TEST(Render, EverySourceSizeGives800By604) {
  const int sizes[][2] = {{2592, 1944}, {8191, 61}, {8192, 8192}, {12000, 9000}, {60000, 2}};
  for (const auto& size : sizes) {
    TImageTransform transform;
    transform.SetScaleX(ScaleFor(800, size[0]));
    transform.SetScaleY(ScaleFor(604, size[1]));
    int32_t w, h;
    TransformedSize(size[0], size[1], transform.Matrix(), w, h);
    EXPECT_EQ(w, 800) << size[0] << " x " << size[1];
    EXPECT_EQ(h, 604) << size[0] << " x " << size[1];
  }
  // Each length serves as width and as height at once, so one round tests both targets.
  for (int n = 1; n <= 10000; ++n) {
    TImageTransform transform;
    transform.SetScaleX(ScaleFor(800, n));
    transform.SetScaleY(ScaleFor(604, n));
    int32_t w, h;
    TransformedSize(n, n, transform.Matrix(), w, h);
    ASSERT_EQ(w, 800) << n;
    ASSERT_EQ(h, 604) << n;
  }
}

// For these widths the rounding of the centre-based positions leaves column 0 a trace below 0.
// Real pictures thus reach the samplers with index 0 and a negative fraction, and treating such a
// position as outside would paint a line of background along the left edge.
TEST(Render, FirstColumnOfSomeWidthsLiesJustBelowZero) {
  for (int width : {27, 53, 74}) {
    TImageTransform transform;
    transform.SetScaleX(ScaleFor(800, width));
    // 604 to 604 is a scale of 100, so only the horizontal axis is of interest.
    transform.SetScaleY(ScaleFor(604, 604));
    int32_t w, h;
    const std::vector<Position> p = SamplePositions(width, 604, transform.Matrix(), w, h);
    EXPECT_LT(p[0].X, 0) << width;
    EXPECT_GT(p[0].X, -0.001f) << width;
  }
}

// The pixel loop's steps written out in extended precision, sampling each
// pixel on its own (bilinear: by the reference sampler); initial is the
// destination's former content.
std::vector<uint32_t> ReferenceRender(const TBuffer& source, const TAffineMatrix& m,
                                      TResample resample, uint32_t fill, uint32_t initial,
                                      int32_t& width, int32_t& height) {
  // The frame is found first, from corners rounded one by one, as in the bounds test.
  int32_t minX, minY, maxX, maxY;
  TransformBounds(source.Width, source.Height, m, minX, minY, maxX, maxY);
  width = std::abs(maxX - minX);
  height = std::abs(maxY - minY);
  // Half the frame is the distance from its first column to the centre, about which the positions
  // are computed.
  float halfW = static_cast<float>(static_cast<ld>(maxX - minX) / 2);
  // When the frame ends at 0, as after mirroring, the centre moves by one pixel. For a width of 33
  // halfW is 16.5 - 1 = 15.5, so output 0 reads 15.5 + 16.5 = 32, the last column; without the
  // step it would read 33, which is outside.
  if (maxX == 0) halfW = static_cast<float>(halfW - 1.0L);
  float halfH = static_cast<float>(static_cast<ld>(maxY - minY) / 2);
  if (maxY == 0) halfH = static_cast<float>(halfH - 1.0L);
  const auto srcHalfW = static_cast<float>(static_cast<ld>(source.Width) / 2);
  const auto srcHalfH = static_cast<float>(static_cast<ld>(source.Height) / 2);
  TAffineMatrix inv;
  MatrixInvert(m, inv);
  // Starts with the former content because blended pixels keep its fourth byte.
  std::vector<uint32_t> out(static_cast<std::size_t>(width) * height, initial);
  for (int j = 0; j < height; ++j) {
    // The row's share of the position is computed once per row and rounded to float before the
    // column's share is added. Merging the steps would change last bits and with them some pixels.
    const auto e = static_cast<float>(static_cast<ld>(j) - halfH);
    const auto rowX = static_cast<float>(static_cast<ld>(e) * inv.M21 + inv.Dx + srcHalfW);
    const auto rowY = static_cast<float>(static_cast<ld>(e) * inv.M22 + inv.Dy + srcHalfH);
    for (int i = 0; i < width; ++i) {
      const auto d = static_cast<float>(static_cast<ld>(i) - halfW);
      // The product is rounded on its own, before the sum. Computing d * M11 + rowX in one go
      // would round once less and differ from the expected positions.
      const auto cx = static_cast<float>(static_cast<ld>(d) * inv.M11);
      const auto cy = static_cast<float>(static_cast<ld>(d) * inv.M12);
      const auto x = static_cast<float>(static_cast<ld>(cx) + rowX);
      const auto y = static_cast<float>(static_cast<ld>(cy) + rowY);
      uint32_t& pixel = out[static_cast<std::size_t>(j) * width + i];
      // Nearest and bicubic use the library's own samplers, so for these two the comparison tests
      // the pixel loop's positions and its way of sampling, not the filter formula.
      const bool inside = resample == rsBilinear ? ReferenceBilinear(source, x, y, pixel)
                                                 : Samplers[resample](source.Bits(), source.Width,
                                                                      source.Height, x, y, pixel);
      // The background replaces all four bytes, including the fourth one that a blend would have
      // kept.
      if (!inside) pixel = fill;
    }
  }
  return out;
}

// A ScaleX or ScaleY of 0 stands for the scale that fits the picture to 800 or 604; other values
// are percentages.
struct RenderCase {
  const char* Name;
  int W, H;
  float ScaleX, ScaleY, Rotation, SkewX, OffsetX;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.Name; }

class RenderTest : public testing::TestWithParam<std::tuple<RenderCase, TResample>> {};

// Builds names such as Rotate30Bicubic. The list follows the order of TResample, whose value is
// used as the index.
std::string RenderCaseName(const testing::TestParamInfo<std::tuple<RenderCase, TResample>>& info) {
  const char* const samplers[] = {"Nearest", "Bilinear", "Bicubic"};
  return std::string(std::get<0>(info.param).Name) + samplers[std::get<1>(info.param)];
}

TEST_P(RenderTest, MatchesTheStepsInExtendedPrecisionByteForByte) {
  const RenderCase& c = std::get<0>(GetParam());
  const TResample resample = std::get<1>(GetParam());
  // The seed mixes width and height, so each size has its own repeatable picture.
  TBytes random(static_cast<uint32_t>(c.W * 7919 + c.H));
  TBuffer source(c.W, c.H);
  for (uint32_t& v : source.Pixels) v = random.Next() | (random.Next() << 24);
  TImageTransform transform;
  transform.SetScaleX(c.ScaleX != 0 ? c.ScaleX : ScaleFor(800, c.W));
  transform.SetScaleY(c.ScaleY != 0 ? c.ScaleY : ScaleFor(604, c.H));
  transform.SetRotation(c.Rotation);
  transform.SetSkewX(c.SkewX);
  transform.SetOffsetX(c.OffsetX);
  // The former content has a fourth byte that the fill colour lacks, which tells kept bytes from
  // filled ones.
  const uint32_t fill = Px(1, 2, 3), initial = 0xAB000000;
  int32_t width, height;
  const std::vector<uint32_t> expected =
      ReferenceRender(source, transform.Matrix(), resample, fill, initial, width, height);

  // With and without the AVX2 arithmetic where the processor has it.
  for (const bool avx2 : {true, false}) {
    SCOPED_TRACE(avx2 ? "AVX2" : "SSE2");
    SetAVX2Allowed(avx2);
    int32_t w, h;
    // The output has to be allocated and prefilled before the pixel loop runs, so its size is
    // asked for first.
    TransformedSize(c.W, c.H, transform.Matrix(), w, h);
    std::vector<uint32_t> actual(static_cast<std::size_t>(w) * h, initial);
    auto* bits = reinterpret_cast<uint8_t*>(actual.data());
    TransformPixels(source.Bits(), c.W, c.H, transform.Matrix(), Samplers[resample], fill, bits, w,
                    h);
    // The switch outlives this test, so it is set back before the assertions, which leave the
    // function on failure; otherwise later tests would run without AVX2.
    SetAVX2Allowed(true);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    // Differences are all counted but only the first five are printed, which keeps a failure in
    // hundreds of thousands of pixels readable.
    std::size_t differences = 0;
    for (std::size_t n = 0; n < actual.size(); ++n)
      if (actual[n] != expected[n] && ++differences <= 5)
        ADD_FAILURE() << "pixel " << n % w << ", " << n / w << ": " << std::hex << actual[n]
                      << " instead of " << expected[n] << (avx2 ? " (AVX2)" : " (SSE2)");
    EXPECT_EQ(differences, 0u);
  }
}

// Widths 27 and 74 bring first columns just below 0, the mirror a frame that ends at 0, the
// rotation and the skew pixels outside the source, and 4000 x 3 a strong reduction along one axis
// together with an enlargement along the other.
INSTANTIATE_TEST_SUITE_P(
    Transforms, RenderTest,
    testing::Combine(testing::Values(RenderCase{"Scale1024x768", 1024, 768, 0, 0, 0, 0, 0},
                                     RenderCase{"Scale27x19", 27, 19, 0, 0, 0, 0, 0},
                                     RenderCase{"Scale74x3", 74, 3, 0, 0, 0, 0, 0},
                                     RenderCase{"Double", 31, 17, 200, 200, 0, 0, 0},
                                     RenderCase{"Rotate30", 64, 48, 150, 90, 30, 0, 0},
                                     RenderCase{"SkewAndOffset", 40, 30, 100, 100, 0, 20, 3.25f},
                                     RenderCase{"Mirror", 33, 21, -100, 75, 0, 0, 0},
                                     RenderCase{"Quadruple", 9, 7, 400, 400, 0, 0, 0.5f},
                                     RenderCase{"Scale1x1", 1, 1, 0, 0, 0, 0, 0},
                                     RenderCase{"Scale4000x3", 4000, 3, 0, 0, 0, 0, 0}),
                     testing::Values(rsNearestNeighbor, rsBilinear, rsBicubic)),
    RenderCaseName);

// A source whose pixel (x, y) is x, y, 7 as blue, green, red.
uint32_t Coordinates(int x, int y) {
  // Each coordinate has to fit into a byte; the pictures painted with this are at most 40 pixels
  // wide.
  return Px(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7);
}

TEST(Render, IdentityCopiesEveryByte) {
  TBytes random(604);
  TBitmap source, dest;
  // The second number, shifted by 16, reaches into the top byte, so the fourth byte is random too
  // and its copying is tested.
  Fill32(source, 800, 604, [&](int, int) { return random.Next() ^ (random.Next() << 16); });
  TImageTransform transform;
  transform.SetScaleX(ScaleFor(800, 800));
  transform.SetScaleY(ScaleFor(604, 604));
  EXPECT_EQ(transform.Matrix(), TAffineMatrix{});
  ASSERT_TRUE(transform.Execute(dest, &source));
  ASSERT_EQ(dest.Width(), 800);
  ASSERT_EQ(dest.Height(), 604);
  EXPECT_EQ(std::memcmp(dest.ScanLine(603), source.ScanLine(603), 800 * 604 * 4), 0);
}

struct TurnCase {
  TResample Resample;
  float Rotation;
};
void PrintTo(const TurnCase& c, std::ostream* os) {
  *os << "sampler " << int(c.Resample) << ", " << c.Rotation << " degrees";
}

class TurnTest : public testing::TestWithParam<TurnCase> {};

// The float cosine of a quarter turn is not quite 0, yet no pixel may be blended with a neighbour:
// the sampled positions have to be whole, or so close that the blend rounds back to the pixel.
TEST_P(TurnTest, QuarterAndHalfTurnsMovePixelsExactly) {
  TBitmap source, dest;
  // 10 * x + y is different for each of the twelve pixels, so any exchange shows.
  Fill32(source, 4, 3, [](int x, int y) { return Px(static_cast<uint8_t>(10 * x + y), 50, 60); });
  TImageTransform transform;
  transform.SetResample(GetParam().Resample);
  transform.SetRotation(GetParam().Rotation);
  ASSERT_TRUE(transform.Execute(dest, &source));
  if (GetParam().Rotation == 90) {
    ASSERT_EQ(dest.Width(), 3);
    ASSERT_EQ(dest.Height(), 4);
    // With y counted upwards the turn is counterclockwise: the source's top left pixel (0, 2)
    // arrives at the bottom left (0, 0).
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Pixel32(dest, i, j), Pixel32(source, j, 2 - i));
  } else {
    ASSERT_EQ(dest.Width(), 4);
    ASSERT_EQ(dest.Height(), 3);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel32(dest, i, j), Pixel32(source, 3 - i, 2 - j));
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnTest,
                         testing::Values(TurnCase{rsNearestNeighbor, 90}, TurnCase{rsBilinear, 90},
                                         TurnCase{rsNearestNeighbor, 180},
                                         TurnCase{rsBilinear, 180}));

TEST(Render, Rotation45LeavesTheCornersToTheBackground) {
  TBitmap source, dest;
  Fill32(source, 100, 100, [](int, int) { return Px(255, 255, 255); });
  TImageTransform transform;
  transform.SetRotation(45);
  ASSERT_TRUE(transform.Execute(dest, &source));
  ASSERT_EQ(dest.Width(), 142);
  ASSERT_EQ(dest.Height(), 141);
  // The turned square stands on its tip, so the frame's corners and points a little inside them
  // stay at the background, which is 0 for an opaque bitmap.
  for (const auto& corner : {std::pair{0, 0}, {141, 0}, {0, 140}, {141, 140}, {10, 10}, {130, 130}})
    EXPECT_EQ(Pixel32(dest, corner.first, corner.second), 0u);
  EXPECT_EQ(Pixel32(dest, 71, 70), Px(255, 255, 255));
  // Five rows above the lowest tip the square is about ten pixels wide, and column 71 lies in its
  // middle.
  EXPECT_EQ(Pixel32(dest, 71, 5), Px(255, 255, 255));
}

TEST(Render, OffsetsMoveThePictureInsideItsFrame) {
  TBitmap source, right, up;
  Fill32(source, 40, 30, Coordinates);
  TImageTransform transform;
  transform.SetOffsetX(10);
  ASSERT_TRUE(transform.Execute(right, &source));
  // The frame keeps the source's size: an offset moves the picture within it, and what leaves the
  // frame is lost.
  ASSERT_EQ(right.Width(), 40);
  ASSERT_EQ(right.Height(), 30);
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(Pixel32(right, i, j), i < 10 ? 0 : Coordinates(i - 10, j)) << i << ", " << j;
  transform.SetOffsetX(0);
  transform.SetOffsetY(10);
  ASSERT_TRUE(transform.Execute(up, &source));
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(Pixel32(up, i, j), j < 10 ? 0 : Coordinates(i, j - 10)) << i << ", " << j;
}

TEST(Render, NegativeScaleMirrors) {
  TBitmap source, dest;
  Fill32(source, 40, 30, Coordinates);
  TImageTransform transform;
  transform.SetScaleX(-100);
  ASSERT_TRUE(transform.Execute(dest, &source));
  ASSERT_EQ(dest.Width(), 40);
  ASSERT_EQ(dest.Height(), 30);
  // The mapping is 39 - i without a gap: no column is lost at either edge, which needs the
  // one-pixel step for a frame that ends at 0.
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Pixel32(dest, i, j), Coordinates(39 - i, j));
}

TEST(Render, DoubleSizeWithNearestNeighbour) {
  TBitmap source, dest;
  Fill32(source, 2, 2, [](int x, int y) {
    return Px(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9, 0x11);
  });
  TImageTransform transform;
  transform.SetScaleX(200);
  transform.SetScaleY(200);
  // Set explicitly, because a new transform samples bilinearly.
  transform.SetResample(rsNearestNeighbor);
  transform.SetBackColor(clBlue);
  ASSERT_TRUE(transform.Execute(dest, &source));
  ASSERT_EQ(dest.Width(), 4);
  ASSERT_EQ(dest.Height(), 4);
  // Positions 0, 0.5, 1, 1.5 round to 0, 0, 1 and 2 (outside).
  const int index[4] = {0, 0, 1, -1};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const uint32_t expected =
          index[i] < 0 || index[j] < 0
              ? Px(255, 0, 0)
              : Px(static_cast<uint8_t>(index[i]), static_cast<uint8_t>(index[j]), 9, 0x11);
      EXPECT_EQ(Pixel32(dest, i, j), expected) << i << ", " << j;
    }
}

TEST(Render, DoubleSizeWithBilinear) {
  TBitmap source, dest;
  const uint8_t blue[2][2] = {{0, 200}, {100, 50}};  // [y][x]
  Fill32(source, 2, 2, [&](int x, int y) { return Px(blue[y][x], 0, 0, 0x11); });
  TImageTransform transform;
  transform.SetScaleX(200);
  transform.SetScaleY(200);
  ASSERT_TRUE(transform.Execute(dest, &source));
  ASSERT_EQ(dest.Width(), 4);
  ASSERT_EQ(dest.Height(), 4);
  // Row 0, column 1 is halfway between 0 and 200. The centre value 88 is the mean of all four
  // pixels, 87.5, rounded to even. The last row and column lie at 1.5 and hold the edge, where
  // nearest sampling would already be outside.
  const uint8_t expected[4][4] = {
      {0, 100, 200, 200}, {50, 88, 125, 125}, {100, 75, 50, 50}, {100, 75, 50, 50}};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Whole positions copy the fourth byte; the others keep the fresh 0.
      const uint8_t fourth = i % 2 == 0 && j % 2 == 0 ? 0x11 : 0;
      EXPECT_EQ(Pixel32(dest, i, j), Px(expected[j][i], 0, 0, fourth)) << i << ", " << j;
    }
}

TEST(Render, ZeroScaleGivesAnEmptyBitmapAndFalse) {
  TBitmap source, dest;
  Fill32(source, 10, 6, Coordinates);
  TImageTransform transform;
  transform.SetScaleX(0);
  // The matrix is singular, yet no error is raised: an empty frame ends the work before the
  // inversion. The destination still takes the computed size, 0 by 6.
  EXPECT_FALSE(transform.Execute(dest, &source));
  EXPECT_TRUE(dest.Empty());
  EXPECT_EQ(dest.Width(), 0);
  EXPECT_EQ(dest.Height(), 6);
}

TEST(Render, SingularMatrixSizesDestThenRaises) {
  TBitmap source, dest;
  Fill32(source, 5, 3, Coordinates);
  TImageTransform transform;
  // Both skews of 45 degrees make x' and y' equal to x + y. The corners of the 5 x 3 source then
  // reach from 0 to 8, so the frame is 8 by 8, while the matrix has no inverse.
  transform.SetSkewX(45);
  transform.SetSkewY(45);
  try {
    transform.Execute(dest, &source);
    FAIL();
  } catch (const EZeroDivide& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
  // The destination is sized before the matrix is inverted, so after the exception it has the new
  // size and format and its former picture is gone.
  EXPECT_EQ(dest.Width(), 8);
  EXPECT_EQ(dest.Height(), 8);
  EXPECT_EQ(dest.PixelFormat(), pf32bit);
}

TEST(Render, UnrenderableTransformsRaiseClearErrors) {
  TBitmap source, dest;
  Fill32(source, 10, 10, Coordinates);
  TImageTransform transform;
  // The setter accepts infinity; the error comes only when the corners are to be rounded.
  transform.SetRotation(INFINITY);
  EXPECT_EQ(transform.Rotation(), INFINITY);
  EXPECT_THROW(transform.Execute(dest, &source), EInvalidOp);
  transform.SetRotation(0);
  // A factor of 1e28 puts the corners far beyond 32 bits, so they cannot be rounded.
  transform.SetScaleX(1e30f);
  EXPECT_THROW(transform.Execute(dest, &source), EInvalidOp);
  // Here the corners do fit: the frame is 100,000,000 by 10 pixels, but it would take
  // 4,000,000,000 bytes.
  transform.SetScaleX(1e9f);
  EXPECT_THROW(transform.Execute(dest, &source), EOutOfMemory);
}

TEST(Render, PixelLoopRefusesNegativeSourceSizes) {
  const uint8_t source[4] = {};
  TBits32 bits;
  int32_t w, h;
  EXPECT_THROW(TransformPixels(source, -1, 3, TAffineMatrix{}, SampleNearest, 0, bits, w, h),
               EInvalidGraphic);
  // The refusal has to come before any memory for the output is requested.
  EXPECT_EQ(bits.Get(), nullptr);
}

// Without source pixels the destination keeps its size and format, unlike with a scale of 0, where
// it becomes empty.
TEST(Render, NothingToRenderLeavesDestAlone) {
  TBitmap dest;
  dest.NewImage(3, 3, pf24bit, false);
  TImageTransform transform;
  EXPECT_FALSE(transform.Execute(dest, nullptr));
  TPlainGraphic empty(0, 0);
  EXPECT_FALSE(transform.Execute(dest, &empty));
  EXPECT_EQ(dest.Width(), 3);
  EXPECT_EQ(dest.PixelFormat(), pf24bit);
}

TEST(Render, ABitmapCanBeRenderedIntoItself) {
  TBitmap bitmap;
  Fill32(bitmap, 6, 4, Coordinates);
  TImageTransform transform;
  // Mirroring reveals overlapping use: if pixels were written while the source is still being
  // read, the second half of each row would repeat values already replaced.
  transform.SetScaleX(-100);
  ASSERT_TRUE(transform.Execute(bitmap, &bitmap));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixel32(bitmap, i, j), Coordinates(5 - i, j));
}

TEST(Render, OtherGraphicsAreRendered) {
  TPlainGraphic graphic(3, 2);
  graphic.At(0, 1) = {1, 2, 3, 0};  // bottom left
  TBitmap dest;
  TImageTransform transform;
  ASSERT_TRUE(transform.Execute(dest, &graphic));
  ASSERT_EQ(dest.Width(), 3);
  // (0, 0) is the bottom left in the result, while the graphic's own rows count from the top.
  EXPECT_EQ(Pixel32(dest, 0, 0), Px(1, 2, 3));
}

// One rule for the background: the fill is written as blue, green, red, the colour as red, green,
// blue.
struct BackCase {
  const char* Name;
  TColor BackColor;
  bool Bitmap, Transparent;
  uint32_t Fill;
};
void PrintTo(const BackCase& c, std::ostream* os) { *os << c.Name; }

class BackColorTest : public testing::TestWithParam<BackCase> {};

// clDefault means black for an opaque source, the transparent colour for a transparent bitmap, and
// blue 255 with red 255 for another transparent graphic. A given colour wins over all of these.
TEST_P(BackColorTest, FillsWhatMapsOutside) {
  const BackCase& c = GetParam();
  TBitmap bitmap;
  Fill32(bitmap, 20, 5, [](int, int) { return Px(1, 1, 1); });
  // Set for the opaque cases too, where it must have no influence on the background.
  bitmap.SetTransparentColor(clRed);
  TPlainGraphic graphic(20, 5);
  TGraphic& source = c.Bitmap ? static_cast<TGraphic&>(bitmap) : graphic;
  source.SetTransparent(c.Transparent);
  TImageTransform transform;
  transform.SetBackColor(c.BackColor);
  // Moves the picture ten columns to the right, which uncovers columns 0 to 9; the two pixels
  // checked are opposite corners of that strip.
  transform.SetOffsetX(10);
  TBitmap dest;
  ASSERT_TRUE(transform.Execute(dest, &source));
  EXPECT_EQ(Pixel32(dest, 0, 0), c.Fill);
  EXPECT_EQ(Pixel32(dest, 9, 4), c.Fill);
}

// TopByteDropped keeps only 0x010203, where the lowest byte is red: blue 1, green 2, red 3. The
// system colour has to be looked up before it can be used as a fill.
INSTANTIATE_TEST_SUITE_P(
    Rules, BackColorTest,
    testing::Values(BackCase{"OpaqueBitmap", clDefault, true, false, Px(0, 0, 0)},
                    BackCase{"OpaqueGraphic", clDefault, false, false, Px(0, 0, 0)},
                    BackCase{"TransparentBitmap", clDefault, true, true, Px(0, 0, 255)},
                    BackCase{"TransparentGraphic", clDefault, false, true, Px(255, 0, 255)},
                    BackCase{"Given", RGBColor(10, 20, 30), true, true, Px(30, 20, 10)},
                    BackCase{"SystemColour", clWindow, false, false, Px(255, 255, 255)},
                    BackCase{"TopByteDropped", 0x7F010203, false, false, Px(1, 2, 3)}),
    [](const testing::TestParamInfo<BackCase>& info) { return info.param.Name; });

}  // namespace
