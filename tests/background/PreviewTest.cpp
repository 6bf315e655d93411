/*
 * Checks how a picture is shrunk to fit a preview box. A table of sizes pins the dimensions and
 * the null result for pictures that already fit, a picture of six pixels pins the averaging by
 * hand-worked values, and a JPEG pins that its reduced decoding is what gets averaged. The size
 * cases leave the pixels unset and read only format and dimensions, so a wrong colour can show up
 * in the other two tests alone.
 */
#include <gtest/gtest.h>

#include "PictureEncoders.h"
#include "background/Preview.h"
#include "formats/JPEGImage.h"

namespace {

struct ReducedSizeCase {
  const char* Name;
  int Width, Height;  // of the picture
  int BoxWidth, BoxHeight;
  int ExpectedWidth, ExpectedHeight;  // 0: kept as it is
};

void PrintTo(const ReducedSizeCase& c, std::ostream* os) { *os << c.Name; }

class ReducedPreviewSize : public testing::TestWithParam<ReducedSizeCase> {};

TEST_P(ReducedPreviewSize, ShrinksEachAxisToTheBoxAndNeverEnlarges) {
  const ReducedSizeCase& c = GetParam();
  TBitmap picture;
  picture.NewImage(c.Width, c.Height, pf24bit, false);
  const std::unique_ptr<TBitmap> reduced = ReducedPreview(picture, c.BoxWidth, c.BoxHeight);
  if (c.ExpectedWidth == 0) {
    EXPECT_EQ(reduced, nullptr);
    return;
  }
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(reduced->PixelFormat(), pf32bit);
  EXPECT_EQ(reduced->Width(), c.ExpectedWidth);
  EXPECT_EQ(reduced->Height(), c.ExpectedHeight);
}

// Each axis is bounded on its own and the proportions are not kept: 1000 x 100 in a box of 160 x
// 145 becomes 160 x 100, the width cut and the height left alone. A picture exactly as large as
// the box gives null, like a smaller one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReducedPreviewSize,
    testing::Values(ReducedSizeCase{"Both", 320, 290, 160, 145, 160, 145},
                    ReducedSizeCase{"Odd", 1001, 777, 160, 145, 160, 145},
                    ReducedSizeCase{"WiderOnly", 1000, 100, 160, 145, 160, 100},
                    ReducedSizeCase{"TallerOnly", 100, 1000, 160, 145, 100, 145},
                    ReducedSizeCase{"TheBoxsSize", 160, 145, 160, 145, 0, 0},
                    ReducedSizeCase{"Smaller", 30, 20, 160, 145, 0, 0},
                    ReducedSizeCase{"Empty", 0, 0, 160, 145, 0, 0},
                    ReducedSizeCase{"NoBox", 30, 20, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReducedPreview, EachPixelIsTheAverageOfTheAreaItCovers) {
  // Three columns into two: each output pixel covers one and a half.
  TBitmap picture;
  picture.NewImage(3, 2, pf24bit, false);
  const uint8_t blues[3] = {0, 30, 90};
  // Blue varies along x only and green along y only, so an error in one direction shows in one
  // channel.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      picture.SetPixelQuad(x, y, {blues[x], static_cast<uint8_t>(y == 0 ? 10 : 21), 200, 0});
  const std::unique_ptr<TBitmap> reduced = ReducedPreview(picture, 2, 1);
  ASSERT_NE(reduced, nullptr);
  ASSERT_EQ(reduced->Width(), 2);
  ASSERT_EQ(reduced->Height(), 1);
  // (0 + 30 / 2) / 1.5 and (30 / 2 + 90) / 1.5; green 15.5 rounds to even.
  EXPECT_EQ(reduced->PixelQuad(0, 0), (TRGBQuad{10, 16, 200, 0}));
  EXPECT_EQ(reduced->PixelQuad(1, 0), (TRGBQuad{70, 16, 200, 0}));
}

TEST(ReducedPreview, AJPEGIsDecodedSmallFirst) {
  JPEGParams params;
  params.Width = 400;
  params.Height = 300;
  const auto jpeg = Loaded<TJPEGImage>(EncodeJPEG(params, PatternSamples(400, 300, 3)));
  TBitmap decoded;
  jpeg->DecodeReduced(decoded, 40, 30);
  // 400 / 8 = 50, still wider than the box, so a step of averaging is left for ReducedPreview to
  // do.
  ASSERT_EQ(decoded.Width(), 50);
  const std::unique_ptr<TBitmap> expected = ReducedPreview(decoded, 40, 30);
  const std::unique_ptr<TBitmap> reduced = ReducedPreview(*jpeg, 40, 30);
  ASSERT_NE(reduced, nullptr);
  ASSERT_EQ(reduced->Width(), 40);
  ASSERT_EQ(reduced->Height(), 30);
  EXPECT_EQ(Rows(*reduced), Rows(*expected));
}

}  // namespace
