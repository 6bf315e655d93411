/*
 * Renders synthetic pictures with RenderBackgroundFrame and compares the frame pixel by pixel with
 * a result obtained another way: the image transform run directly, the source's own pixels, or an
 * exact area average. The two parameterised suites carry their expected geometry as numbers in
 * case tables, so a wrong origin, scale or band shows up as a coordinate in the failure message.
 * Stretching yields a frame of 800 x 604, while cropping and padding yield 800 x 600. The last
 * tests cover pictures with no pixels and pictures so flat that their scaled height rounds to
 * nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../imaging/ImagingSupport.h"
#include "background/Generation.h"
#include "imaging/iwTransform.h"

using namespace imaging_test;

namespace {

// A picture whose every pixel differs from its neighbours; y from the top.
void Pattern(TBitmap& bitmap, int width, int height) {
  // The channel values wrap modulo 256, so values recur across a large picture, but blue still
  // moves by 7 per column and by 1 per row.
  bitmap.NewImage(width, height, pf24bit, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixelQuad(x, y, {uint8_t(x * 7 + y), uint8_t(x ^ (y * 3)), uint8_t(x + y * 5), 0});
}

// Clears the fourth byte so that comparing two quads compares colour only, whatever the bitmap
// holds there.
TRGBQuad Colour(const TBitmap& bitmap, int x, int y) {
  TRGBQuad quad = bitmap.PixelQuad(x, y);
  quad.rgbReserved = 0;
  return quad;
}

constexpr TScaleFilter kFilters[] = {sfNearest, sfBilinear, sfBicubic, sfArea};

TEST(Frame, DefaultOptionsRenderAsTheWindowDoes) {
  TBitmap source, frame, window;
  Pattern(source, 123, 77);
  RenderBackgroundFrame(source, TGenerationOptions{}, frame);
  // Scales are percentages: 800 / 123 * 100 is about 650.4. The height is stretched to 604, not
  // 600, and the float cast must stay because the comparison below is exact.
  TImageTransform transform;
  transform.SetScaleX(static_cast<float>(800.0L / 123 * 100));
  transform.SetScaleY(static_cast<float>(604.0L / 77 * 100));
  ASSERT_TRUE(transform.Execute(window, &source));
  ASSERT_EQ(frame.Width(), 800);
  ASSERT_EQ(frame.Height(), 604);
  // Whole rows are compared at 4 bytes a pixel, so here the reserved byte has to match too.
  for (int y = 0; y < 604; ++y)
    ASSERT_EQ(std::memcmp(frame.ScanLine(y), window.ScanLine(y), 800 * 4), 0) << y;
}

// At a scale of 1 with a whole-pixel origin every filter copies the source.
struct CopyCase {
  std::string Name;
  int Width, Height;
  TAspect Aspect;
  // A focus of 0 keeps the left or top edge and 1 the right or bottom; the cases below expect
  // values outside that range to act as the nearer end.
  double FocusX, FocusY;
  int SourceLeft, SourceTop;  // source pixel shown at the picture's top-left
  int Left, Top;              // where the picture lies in the frame
  int Shown, ShownHeight;     // its size
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.Name; }

class FrameCopyTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FrameCopyTest, EveryFilterCopiesTheSourcePixels) {
  const CopyCase& c = GetParam();
  TBitmap source;
  Pattern(source, c.Width, c.Height);
  const TRGBQuad band = {0x11, 0x22, 0x33, 0};  // TColor 0x112233 is red 0x33
  for (const TScaleFilter filter : kFilters) {
    SCOPED_TRACE(filter);
    TBitmap frame;
    RenderBackgroundFrame(source,
                          {.Filter = filter,
                           .Aspect = c.Aspect,
                           .FocusX = c.FocusX,
                           .FocusY = c.FocusY,
                           .PadColor = 0x112233},
                          frame);
    ASSERT_EQ(frame.Width(), 800);
    ASSERT_EQ(frame.Height(), 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        // The picture's rectangle is half open: in PadNarrow, Left 50 and Shown 700 make columns
        // 50 to 749 picture and the rest band.
        const bool inside =
            x >= c.Left && x < c.Left + c.Shown && y >= c.Top && y < c.Top + c.ShownHeight;
        // Frame coordinates are shifted back into the source: in CropWideRight, frame column 0
        // reads source column 200 and column 799 reads 999.
        const TRGBQuad want =
            inside ? Colour(source, c.SourceLeft + x - c.Left, c.SourceTop + y - c.Top) : band;
        ASSERT_EQ(Colour(frame, x, y), want) << x << "," << y;
      }
  }
}

// At scale 1 the spare pixels times the focus give the source origin: 700 rows leave 100 spare,
// and a focus of 0.25 starts at row 25. A pad centres the picture and rounds the upper band down:
// 451 rows leave 149, so 74 lie above and 75 below.
INSTANTIATE_TEST_SUITE_P(
    Aspects, FrameCopyTest,
    ::testing::Values(
        CopyCase{"CropSameSize", 800, 600, asCrop, 0.5, 0.5, 0, 0, 0, 0, 800, 600},
        CopyCase{"CropTallFromAQuarter", 800, 700, asCrop, 0.5, 0.25, 0, 25, 0, 0, 800, 600},
        CopyCase{"CropTallFromTheBottom", 800, 700, asCrop, 0.5, 1, 0, 100, 0, 0, 800, 600},
        CopyCase{"CropWideMiddle", 900, 600, asCrop, 0.5, 0.5, 50, 0, 0, 0, 800, 600},
        CopyCase{"CropWideLeft", 1000, 600, asCrop, 0, 0.5, 0, 0, 0, 0, 800, 600},
        CopyCase{"CropWideRight", 1000, 600, asCrop, 1, 0.5, 200, 0, 0, 0, 800, 600},
        CopyCase{"CropFocusBeyondOneIsOne", 1000, 600, asCrop, 7, 0.5, 200, 0, 0, 0, 800, 600},
        CopyCase{"CropFocusBelowZeroIsZero", 800, 700, asCrop, 0.5, -2, 0, 0, 0, 0, 800, 600},
        CopyCase{"PadLow", 800, 500, asPad, 0.5, 0.5, 0, 0, 0, 50, 800, 500},
        CopyCase{"PadOddBands", 800, 451, asPad, 0.5, 0.5, 0, 0, 0, 74, 800, 451},
        CopyCase{"PadNarrow", 700, 600, asPad, 0.5, 0.5, 0, 0, 50, 0, 700, 600}),
    [](const auto& info) { return info.param.Name; });

TEST(Frame, NearestDoublesEachPixelInto2x2WhenCroppingAHalfSizePicture) {
  TBitmap source, frame;
  Pattern(source, 400, 320);  // s = max(2, 1.875): the width fits, 20 rows are spare
  RenderBackgroundFrame(source, {.Filter = sfNearest, .Aspect = asCrop}, frame);
  // 600 frame rows at scale 2 show 300 source rows, and the default focus splits the 20 spare ones
  // evenly, hence the 10. Frame row 599 therefore reads source row 10 + 299 = 309.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      ASSERT_EQ(Colour(frame, x, y), Colour(source, x / 2, 10 + y / 2)) << x << "," << y;
}

// The box average against its definition, at the scale and origin each
// aspect gives: crop s = max(800 / W, 600 / H) with the part at
// (W - 800 / s) * X, (H - 600 / s) * Y; pad the whole picture in W * s x H * s
// rounded, centred; stretch 800 / W and 604 / H.
struct AreaCase {
  std::string Name;
  int Width, Height;
  TAspect Aspect;
  double FocusX, FocusY;
  // Fractions keep scales such as 266/333 exact, so the expected averages don't inherit a rounded
  // scale.
  TRational Left, Top, ScaleX, ScaleY;  // footprint origin in source pixels, and scale
  int PictureLeft, PictureTop, PictureWidth, PictureHeight;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.Name; }

class FrameAreaTest : public ::testing::TestWithParam<AreaCase> {};

TEST_P(FrameAreaTest, AveragesEachFootprintOfTheAspectsMapping) {
  const AreaCase& c = GetParam();
  TBitmap source, frame;
  Pattern(source, c.Width, c.Height);
  RenderBackgroundFrame(source,
                        {.Filter = sfArea,
                         .Aspect = c.Aspect,
                         .FocusX = c.FocusX,
                         .FocusY = c.FocusY,
                         .PadColor = 0x0000FF},
                        frame);
  // Flattened row by row from the top, the order in which the reference is given its width and
  // height.
  std::vector<uint32_t> pixels;
  for (int y = 0; y < c.Height; ++y)
    for (int x = 0; x < c.Width; ++x) {
      const TRGBQuad q = source.PixelQuad(x, y);
      pixels.push_back(Px(q.rgbBlue, q.rgbGreen, q.rgbRed));
    }
  const std::vector<uint32_t> want =
      ReferenceAreaAverage(pixels, c.Width, c.Height, c.Left, c.ScaleX, c.PictureWidth, c.Top,
                           c.ScaleY, c.PictureHeight);
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < 800; ++x) {
      // Coordinates within the picture; they go negative in a left or upper band, so the range
      // test must come before the index into want.
      const int px = x - c.PictureLeft, py = y - c.PictureTop;
      const bool inside = px >= 0 && px < c.PictureWidth && py >= 0 && py < c.PictureHeight;
      // The low byte of PadColor is red, so 0x0000FF appears as full red, the third argument of
      // Px.
      const uint32_t expected =
          inside ? want[static_cast<std::size_t>(py) * c.PictureWidth + px] : Px(0, 0, 255);
      const TRGBQuad q = frame.PixelQuad(x, y);
      ASSERT_EQ(Px(q.rgbBlue, q.rgbGreen, q.rgbRed), expected) << x << "," << y;
    }
}

// CropWideEnlarged: s = max(1.25, 1.5) = 1.5, the visible width is 800 / 1.5 = 533.33, and 0.3 of
// the spare 106.67 columns gives Left 32. PadWide: s = 0.8 makes 333 rows 266.4, rounded to 266,
// so the vertical scale becomes 266/333 rather than 4/5 and the top is (600 - 266) / 2 = 167.
INSTANTIATE_TEST_SUITE_P(
    Aspects, FrameAreaTest,
    ::testing::Values(
        AreaCase{
            "StretchHalf", 1600, 1208, asStretch, 0.5, 0.5, 0, 0, {1, 2}, {1, 2}, 0, 0, 800, 604},
        AreaCase{"StretchEachAxis",
                 1000,
                 130,
                 asStretch,
                 0.5,
                 0.5,
                 0,
                 0,
                 {4, 5},
                 {604, 130},
                 0,
                 0,
                 800,
                 604},
        AreaCase{"CropTall", 1000, 900, asCrop, 0.5, 0.5, 0, 75, {4, 5}, {4, 5}, 0, 0, 800, 600},
        AreaCase{
            "CropWideEnlarged", 640, 400, asCrop, 0.3, 0.5, 32, 0, {3, 2}, {3, 2}, 0, 0, 800, 600},
        AreaCase{"PadWide", 1000, 333, asPad, 0.5, 0.5, 0, 0, {4, 5}, {266, 333}, 0, 167, 800, 266},
        AreaCase{"PadTall", 300, 500, asPad, 0.5, 0.5, 0, 0, {6, 5}, {6, 5}, 220, 0, 360, 600}),
    [](const auto& info) { return info.param.Name; });

TEST(Frame, APictureWithoutPixelsIsTheDivisionErrorInEveryAspect) {
  TBitmap empty;
  // Only the width is zero; the height of 5 shows that one empty side is enough to fail.
  empty.NewImage(0, 5, pf24bit, false);
  for (const TAspect aspect : {asStretch, asCrop, asPad})
    for (const TScaleFilter filter : kFilters) {
      TBitmap frame;
      // The extra parentheses keep the commas inside the braces from splitting the macro's
      // argument.
      EXPECT_THROW((RenderBackgroundFrame(empty, {.Filter = filter, .Aspect = aspect}, frame)),
                   EZeroDivide)
          << aspect << " " << filter;
    }
}

TEST(Frame, APadOfLessThanHalfAPixelStillShowsOneRow) {
  TBitmap source, frame;
  Pattern(source, 2000, 1);  // 1 * 800 / 2000 rounds to 0
  RenderBackgroundFrame(source, {.Filter = sfNearest, .Aspect = asPad, .PadColor = 0xFFFFFF},
                        frame);
  const TRGBQuad white = {255, 255, 255, 0};
  // The single row sits at (600 - 1) / 2 = 299, rounded down. Source pixel (0, 0) of the pattern
  // is black, so column 0 can't be mistaken for the white band there.
  for (int y = 0; y < 600; ++y) EXPECT_EQ(Colour(frame, 0, y) == white, y != 299) << y;
}

}  // namespace
