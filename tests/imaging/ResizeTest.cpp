/*
 * Checks how a picture is resized: the exact fractions that describe an axis, the sampling
 * positions derived from them, the sampling grid and the averaging over areas. An axis places the
 * footprint of output n at (Origin + n * Span) / Unit with the length Span / Unit, in source
 * pixels, so nothing is rounded before the pixel arithmetic. MakeResizeAxis checks and reduces
 * these numbers first; SamplePositions or AreaResize then work from the result. Area sources are
 * listed from the top row, while the output is a working buffer that starts with the bottom row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagingSupport.h"
#include "imaging/iwInterpolate.h"
#include "imaging/iwPixelLoop.h"
#include "imaging/iwResize.h"

using namespace imaging_test;

namespace {

TEST(ResizeAxis, IsReducedToLowestTerms) {
  // Footprints start at 4/2 = 2 and are 4/2 = 2 pixels long, so four of them end exactly at 10.
  // Dividing by the common factor 2 leaves 2, 2 and 1.
  const TResizeAxis axis = MakeResizeAxis(10, 4, 4, 4, 2);
  EXPECT_EQ(axis.Length, 10);
  EXPECT_EQ(axis.Count, 4);
  EXPECT_EQ(axis.Origin, 2);
  EXPECT_EQ(axis.Span, 2);
  EXPECT_EQ(axis.Unit, 1);
  // 1024 and 800 share the factor 32, which leaves footprints of 32/25 source pixels.
  const TResizeAxis stretch = MakeResizeAxis(1024, 800, 0, 1024, 800);
  EXPECT_EQ(stretch.Origin, 0);
  EXPECT_EQ(stretch.Span, 32);
  EXPECT_EQ(stretch.Unit, 25);
}

// The end of the last footprint is (Origin + Count * Span) / Unit. With origin 4 it is (4 + 36) /
// 4 = 10, the source's length; with origin 5 it is 10.25 and refused. For the span INT64_MAX the
// product with 4 does not fit 64 bits; wrapped around it would be -4 and pass as inside, so the
// check has to notice the overflow.
TEST(ResizeAxis, FootprintsOffTheSourceOrEmptyValuesAreRefused) {
  struct Case {
    int32_t Length, Count;
    int64_t Origin, Span, Unit;
  };
  // The last footprint may end exactly at the source's end, not beyond.
  EXPECT_NO_THROW(MakeResizeAxis(10, 4, 4, 9, 4));
  for (const Case c : {Case{10, 4, 5, 9, 4}, Case{10, 11, 0, 1, 1}, Case{10, 4, -1, 1, 1},
                       Case{0, 1, 0, 1, 1}, Case{10, 0, 0, 1, 1}, Case{10, 4, 0, 0, 1},
                       Case{10, 4, 0, 1, 0}, Case{10, 4, 0, INT64_MAX, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.Length << " " << c.Count << " " << c.Origin << " "
                                      << c.Span << " " << c.Unit);
    EXPECT_THROW(MakeResizeAxis(c.Length, c.Count, c.Origin, c.Span, c.Unit), EInvalidGraphic);
  }
}

struct PositionCase {
  std::string Name;
  TResizeAxis Axis;  // Length, Count, Origin, Span, Unit
  bool Reversed;
  std::vector<float> Positions;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.Name; }

class SamplePositionsTest : public ::testing::TestWithParam<PositionCase> {};

// A position is (Origin + (n + 1/2) * Span) / Unit - 1/2, held between 0 and Length - 1. Doubling
// two pixels gives -0.25, 0.25, 0.75 and 1.25, of which the outer two become 0 and 1. The floats
// are compared exactly.
TEST_P(SamplePositionsTest, AreFootprintCentresLessHalfAPixelHeldOnThePicture) {
  EXPECT_EQ(SamplePositions(GetParam().Axis, GetParam().Reversed), GetParam().Positions);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, SamplePositionsTest,
    ::testing::Values(
        // At a scale of 1 from a whole pixel the positions are the pixels.
        PositionCase{"OneToOneFromPixel2", {10, 4, 2, 1, 1}, false, {2, 3, 4, 5}},
        // Reversed: from the far end, last output first.
        PositionCase{"OneToOneReversed", {10, 4, 2, 1, 1}, true, {4, 5, 6, 7}},
        PositionCase{"Half", {8, 4, 0, 2, 1}, false, {0.5f, 2.5f, 4.5f, 6.5f}},
        // Enlarged, the outer positions would lie beyond the end pixels' centres.
        PositionCase{"Double", {2, 4, 0, 1, 2}, false, {0, 0.25f, 0.75f, 1}},
        PositionCase{"DoubleReversed", {2, 4, 0, 1, 2}, true, {0, 0.25f, 0.75f, 1}},
        // A quarter-pixel origin at a scale of 1: (1 + n) + 1/4.
        PositionCase{"QuarterOrigin", {4, 2, 5, 4, 4}, false, {1.25f, 2.25f}}),
    [](const auto& info) { return info.param.Name; });

TEST(SamplePixelGrid, GivesWhatTheSamplerGivesAtEachPositionAndFillOffThePicture) {
  TBuffer source(5, 4);
  TBytes bytes(7);
  for (uint32_t& p : source.Pixels) p = bytes.Next() | 0x7F000000u;
  // The last two columns, -2 and 5.5, are off a picture of width 5, and so is row 7 below; 4 and 3
  // are the last column and row.
  const std::vector<float> xs = {0, 0.5f, 1.25f, 3.75f, 4, -2, 5.5f};
  const std::vector<float> ys = {3, 0, 1.5f, 2.2f, 7};
  const uint32_t fill = Px(1, 2, 3, 4);
  // Counts through the samplers, which relies on the enumerators being consecutive.
  for (int resample = rsNearestNeighbor; resample <= rsBicubic; ++resample) {
    SCOPED_TRACE(resample);
    std::vector<uint32_t> grid(xs.size() * ys.size());
    // The grid is written row by row in the order of the given ys, which need not be sorted.
    SamplePixelGrid(source.Bits(), 5, 4, xs, ys, Samplers[resample], fill,
                    reinterpret_cast<uint8_t*>(grid.data()));
    for (std::size_t j = 0; j < ys.size(); ++j)
      for (std::size_t i = 0; i < xs.size(); ++i) {
        // A blended pixel keeps the destination's former fourth byte.
        uint32_t want = grid[j * xs.size() + i] & 0xFF000000u;
        // A refused position leaves the sampler's pixel alone, so the fill colour has to be put in
        // here, just as the grid is expected to do it, with all four bytes.
        if (!Samplers[resample](source.Bits(), 5, 4, xs[i], ys[j], want)) want = fill;
        EXPECT_EQ(grid[j * xs.size() + i], want) << xs[i] << "," << ys[j];
      }
  }
}

struct AreaCase {
  std::string Name;
  int Width, Height;
  TResizeAxis Across, Down;  // Length, Count, Origin, Span, Unit
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.Name; }

class AreaResizeTest : public ::testing::TestWithParam<AreaCase> {};

// Compares the averages with a reference that works in rational numbers, so the expected pixels
// carry no rounding error from the footprints' edges.
TEST_P(AreaResizeTest, EqualsTheAverageOverEachFootprint) {
  const AreaCase& c = GetParam();
  std::vector<uint32_t> source(static_cast<std::size_t>(c.Width) * c.Height);
  // Seeded from the size, so each case has its own picture and shows the same one on every run.
  TBytes bytes(static_cast<uint32_t>(c.Width * 31 + c.Height));
  for (uint32_t& p : source) p = bytes.Next() | 0xAB000000u;
  // The table's numbers pass through MakeResizeAxis, as in the other area tests, so the resizer
  // receives a checked axis in lowest terms.
  const TResizeAxis across = MakeResizeAxis(c.Across.Length, c.Across.Count, c.Across.Origin,
                                            c.Across.Span, c.Across.Unit);
  const TResizeAxis down =
      MakeResizeAxis(c.Down.Length, c.Down.Count, c.Down.Origin, c.Down.Span, c.Down.Unit);

  TListedRows rows(source, c.Width, c.Height);
  // Prefilled, so that an output pixel that was never written stands out.
  std::vector<uint32_t> out(static_cast<std::size_t>(across.Count) * down.Count, 0xDEADBEEFu);
  AreaResize(across, down, rows, reinterpret_cast<uint8_t*>(out.data()));

  // The output is a working buffer: its rows from the bottom.
  std::vector<uint32_t> topDown;
  // Counts from the last row in memory, which is the top one, down to row 0, and so turns the
  // output into the reference's order.
  for (int32_t n = down.Count; n-- > 0;)
    topDown.insert(topDown.end(), out.begin() + static_cast<std::ptrdiff_t>(n) * across.Count,
                   out.begin() + static_cast<std::ptrdiff_t>(n + 1) * across.Count);
  // The reference takes the scale as outputs per source pixel, the inverse of a footprint's
  // length: a span of 4 with a unit of 3 is the scale 3/4.
  const std::vector<uint32_t> want = ReferenceAreaAverage(
      source, c.Width, c.Height, TRational(c.Across.Origin, c.Across.Unit),
      TRational(c.Across.Unit, c.Across.Span), c.Across.Count,
      TRational(c.Down.Origin, c.Down.Unit), TRational(c.Down.Unit, c.Down.Span), c.Down.Count);
  EXPECT_EQ(topDown, want);

  // The rows are read from the top, each once, down to the last row a
  // footprint touches and no further.
  const auto end = static_cast<int32_t>(
      (c.Down.Origin + c.Down.Count * c.Down.Span + c.Down.Unit - 1) / c.Down.Unit);
  // For FromAnOrigin this is (3 + 3 * 5 + 2 - 1) / 2 = 9. Rows above the origin count as well,
  // because the source can only be walked from its top.
  EXPECT_EQ(rows.Read, end);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AreaResizeTest,
    ::testing::Values(AreaCase{"OneToOne", 4, 3, {4, 4, 0, 1, 1}, {3, 3, 0, 1, 1}},
                      AreaCase{"Half", 6, 4, {6, 3, 0, 2, 1}, {4, 2, 0, 2, 1}},
                      AreaCase{"Fifth", 10, 10, {10, 2, 0, 5, 1}, {10, 2, 0, 5, 1}},
                      AreaCase{"ThreeQuarters", 8, 8, {8, 6, 0, 4, 3}, {8, 6, 0, 4, 3}},
                      AreaCase{"EachAxisItsOwn", 13, 7, {13, 5, 0, 13, 5}, {7, 4, 0, 7, 4}},
                      AreaCase{"Enlarged", 3, 2, {3, 7, 0, 3, 7}, {2, 5, 0, 2, 5}},
                      AreaCase{"OnePixelEverywhere", 1, 1, {1, 5, 0, 1, 5}, {1, 3, 0, 1, 3}},
                      AreaCase{"FromAnOrigin", 9, 9, {9, 4, 5, 7, 4}, {9, 3, 3, 5, 2}},
                      AreaCase{"LongRow", 40, 1, {40, 3, 0, 40, 3}, {1, 2, 0, 1, 2}}),
    [](const auto& info) { return info.param.Name; });

TEST(AreaResize, AtHalfSizeIsTheMeanOfEach2x2BlockRoundedHalfToEven) {
  // Blue values of four 2 x 2 blocks (rows top first): means 1.75, 0.5, 1.5, 2.5.
  const uint8_t blue[2][8] = {{1, 2, 0, 0, 1, 1, 3, 3}, {2, 2, 1, 1, 2, 2, 2, 2}};
  std::vector<uint32_t> source;
  // Green 255 must come through the average unchanged; the fourth byte 9 must not, as the expected
  // pixels have 0 there.
  for (const auto& row : blue)
    for (const uint8_t b : row) source.push_back(Px(b, 255, 0, 9));
  std::vector<uint32_t> out(4);
  TListedRows rows(source, 8, 2);
  AreaResize(MakeResizeAxis(8, 4, 0, 2, 1), MakeResizeAxis(2, 1, 0, 2, 1), rows,
             reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(out,
            (std::vector<uint32_t>{Px(2, 255, 0), Px(0, 255, 0), Px(2, 255, 0), Px(2, 255, 0)}));
}

TEST(AreaResize, WritesAWorkingBufferBottomRowFirst) {
  // Source rows top first; the first output row goes last in memory.
  const std::vector<uint32_t> source = {Px(10, 0, 0), Px(20, 0, 0), Px(30, 0, 0), Px(40, 0, 0)};
  std::vector<uint32_t> out(2);
  TListedRows rows(source, 1, 4);
  AreaResize(MakeResizeAxis(1, 1, 0, 1, 1), MakeResizeAxis(4, 2, 0, 2, 1), rows,
             reinterpret_cast<uint8_t*>(out.data()));
  // The upper pair, 10 and 20, gives 15 and stands last; the lower pair, 30 and 40, gives 35 and
  // stands first.
  EXPECT_EQ(out, (std::vector<uint32_t>{Px(35, 0, 0), Px(15, 0, 0)}));
}

TEST(AreaResize, ASourceOfAnotherSizeThanTheAxesIsRefused) {
  const std::vector<uint32_t> source(6);
  std::vector<uint32_t> out(1);
  // Both shapes have six pixels, so one list serves for either, and only the width or the height
  // disagrees with the 2 x 2 axes.
  for (const auto& [width, height] : {std::pair{3, 2}, std::pair{2, 3}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TListedRows rows(source, width, height);
    EXPECT_THROW(AreaResize(MakeResizeAxis(2, 1, 0, 2, 1), MakeResizeAxis(2, 1, 0, 2, 1), rows,
                            reinterpret_cast<uint8_t*>(out.data())),
                 EInvalidGraphic);
    // The sizes have to be compared before the first row is taken: a row source cannot be rewound
    // after a refusal.
    EXPECT_EQ(rows.Read, 0);
  }
}

}  // namespace
