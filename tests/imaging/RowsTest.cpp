/*
 * Checks the two ways in which a picture's rows reach a consumer: in place from a finished working
 * buffer, or streamed one by one. Working buffers store the bottom row first while row sources
 * hand out the top row first, so the comparisons turn the row number around. OpenRows is tested
 * with a picture that can stream and one that cannot, in both reading orders, against the working
 * buffer built from the same picture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ImagingSupport.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwRows.h"

using namespace imaging_test;

namespace {

TEST(BufferRows, HandsOutAWorkingBuffersRowsFromTheTopInPlace) {
  TBuffer buffer(3, 4);
  // 10 * y + x differs for each pixel, so a mixed-up row or column cannot go unnoticed.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 3; ++x) buffer.At(x, y) = Px(static_cast<uint8_t>(10 * y + x), 1, 2);
  TBufferRows rows(buffer.Bits(), 3, 4);
  EXPECT_TRUE(rows.Whole());
  EXPECT_EQ(rows.Bits(), buffer.Pixels.data());
  uint32_t scratch[3];
  for (uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    // The pointer itself is compared: the row lies in the buffer and the scratch row is not used.
    // Row 0 from the top is buffer row 3.
    EXPECT_EQ(rows.NextRow(scratch), &buffer.At(0, 3 - n));
  }
}

struct TPictureCase {
  std::string Name;
  // A factory, so that each reading order starts with a fresh picture that no earlier read has
  // touched.
  std::function<std::unique_ptr<TGraphic>()> Make;
  bool Streams;  // hands out its rows
};
void PrintTo(const TPictureCase& c, std::ostream* os) { *os << c.Name; }

std::unique_ptr<TGraphic> Bitmap24() {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->NewImage(5, 3, pf24bit, false);
  TBytes bytes(3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bitmap->SetPixelQuad(x, y, {bytes.Byte(), bytes.Byte(), 7, 0});
  return bitmap;
}

std::unique_ptr<TGraphic> Plain() {
  auto plain = std::make_unique<TPlainGraphic>(4, 2);
  TBytes bytes(5);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) plain->At(x, y) = {bytes.Byte(), 9, bytes.Byte(), 0};
  return plain;
}

class OpenRowsTest : public ::testing::TestWithParam<TPictureCase> {};

// Either way the rows are those of the picture's working buffer, top first.
TEST_P(OpenRowsTest, StreamsOnlyTopDownReadsOfPicturesThatHandOutRows) {
  for (const TRowOrder order : {roTopDown, roAnyOrder}) {
    SCOPED_TRACE(order == roTopDown ? "top down" : "any order");
    const std::unique_ptr<TGraphic> picture = GetParam().Make();
    // Built first from the same picture, this buffer is the yardstick for size and pixels.
    const TGraphicRGB work(picture.get());
    ASSERT_TRUE(work.Valid());
    const std::unique_ptr<TRowSource> rows = OpenRows(*picture, order);
    ASSERT_NE(rows, nullptr);
    // Streaming needs both a consumer that reads from the top and a picture that hands out rows;
    // otherwise the whole buffer is expected.
    EXPECT_EQ(rows->Whole(), order == roAnyOrder || !GetParam().Streams);
    ASSERT_EQ(rows->Width(), work.Width());
    ASSERT_EQ(rows->Height(), work.Height());
    const auto* bits = reinterpret_cast<const uint32_t*>(work.Bits());
    std::vector<uint32_t> row(static_cast<std::size_t>(rows->Width()));
    for (int32_t n = 0; n < rows->Height(); ++n) {
      // The row must be read through the returned pointer, since a source may answer with its own
      // memory and leave the scratch row unfilled.
      const uint32_t* got = rows->NextRow(row.data());
      const uint32_t* want = bits + static_cast<std::size_t>(rows->Height() - 1 - n) * row.size();
      EXPECT_EQ(std::vector<uint32_t>(got, got + row.size()),
                std::vector<uint32_t>(want, want + row.size()))
          << "row " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, OpenRowsTest,
                         ::testing::Values(TPictureCase{"Bitmap24", Bitmap24, true},
                                           TPictureCase{"PlainGraphic", Plain, false}),
                         [](const auto& info) { return info.param.Name; });

// A null source is the answer for an empty picture, with no exception, so callers have to test for
// it before they read.
TEST(OpenRows, APictureWithoutPixelsHasNoRows) {
  TBitmap empty;
  TPlainGraphic nothing(0, 0);
  for (const TRowOrder order : {roTopDown, roAnyOrder}) {
    EXPECT_EQ(OpenRows(empty, order), nullptr);
    EXPECT_EQ(OpenRows(nothing, order), nullptr);
  }
}

}  // namespace
