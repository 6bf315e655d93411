/*
 * Checks the groundwork of the imaging code: turning angles into radians, packing colours, sizing
 * buffers, bundling change notices, and bringing pictures of differing kinds to 32-bit pixels with
 * the bottom row first. The bitmap tests write known pixels, let the code under test wrap, convert
 * or prepare the picture, then compare addresses, ownership and bytes. Whether memory is shared or
 * copied matters as much as the pixel values. The pictures are tiny, with distinct values where
 * position counts, so a swapped row or channel shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ImagingSupport.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwPixelLoop.h"
#include "imaging/iwTransform.h"

using namespace imaging_test;

namespace {

constexpr float kPi = 3.14159274f;  // pi as a float

struct AngleCase {
  float Degrees;
  float Radians;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AngleCase.
void PrintTo(const AngleCase& c, std::ostream* os) { *os << c.Degrees << " degrees"; }

class AngleToRadiansTest : public testing::TestWithParam<AngleCase> {};

TEST_P(AngleToRadiansTest, NormalisesByWholeTurnsThenConverts) {
  EXPECT_EQ(AngleToRadians(GetParam().Degrees), GetParam().Radians) << GetParam().Degrees;
}

// Half turns keep their sign, so both ends of the range occur: 540 - 360 = 180 gives kPi, while
// -900 + 720 = -180 gives -kPi. The comparison is exact, which is why the expected values are
// written out to float precision.
INSTANTIATE_TEST_SUITE_P(Angles, AngleToRadiansTest,
                         testing::Values(AngleCase{540, kPi}, AngleCase{-540, -kPi},
                                         AngleCase{180, kPi}, AngleCase{-180, -kPi},
                                         AngleCase{720, 0}, AngleCase{0, 0},
                                         AngleCase{90, 1.57079637f}, AngleCase{-900, -kPi},
                                         AngleCase{45, 0.785398185f}));

TEST(AngleToRadians, EqualAnglesGiveEqualValues) {
  EXPECT_EQ(AngleToRadians(190), AngleToRadians(-170));
  EXPECT_EQ(AngleToRadians(-190), AngleToRadians(170));
  // 180.5 + 3600 = 3780.5, and eleven turns less (3960) leave -179.5; a float holds these values
  // exactly, so equality may be asked for.
  EXPECT_EQ(AngleToRadians(180.5f + 3600), AngleToRadians(-179.5f));
}

TEST(AngleToRadians, HugeAnglesEndAndNonFiniteOnesGiveNaN) {
  // Single precision cannot step by 360 here; the exact remainder is used.
  const float huge = AngleToRadians(1e30f);
  EXPECT_TRUE(huge >= -kPi && huge <= kPi);
  // This product is a whole number of turns and exact as a float, so the remainder is precisely 0.
  EXPECT_EQ(AngleToRadians(16777216.0f * 360), 0);
  EXPECT_TRUE(std::isnan(AngleToRadians(INFINITY)));
  EXPECT_TRUE(std::isnan(AngleToRadians(-INFINITY)));
  EXPECT_TRUE(std::isnan(AngleToRadians(NAN)));
}

TEST(ColorToPixel32, GivesBlueGreenRedAndZero) {
  // Copies the value out in memory order, so the lists below read blue, green, red, fourth byte on
  // a little-endian machine.
  auto bytes = [](uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return std::vector<int>(b, b + 4);
  };
  EXPECT_EQ(bytes(ColorToPixel32(clRed)), (std::vector<int>{0, 0, 255, 0}));
  EXPECT_EQ(bytes(ColorToPixel32(RGBColor(1, 2, 3))), (std::vector<int>{3, 2, 1, 0}));
  // The top byte (here the transparency mark of TransparentColor) is dropped.
  EXPECT_EQ(bytes(ColorToPixel32(0x02FF0000)), (std::vector<int>{255, 0, 0, 0}));
  // System colours are shared by the whole process, so the old one is put back at the end. The
  // check in between is an EXPECT, which carries on after a failure; an ASSERT would return before
  // the restoring line.
  const TColor saved = SysColorRGB(TSysColor::BtnFace);
  SetSysColorRGB(TSysColor::BtnFace, RGBColor(10, 20, 30));
  EXPECT_EQ(bytes(ColorToPixel32(clBtnFace)), (std::vector<int>{30, 20, 10, 0}));
  SetSysColorRGB(TSysColor::BtnFace, saved);
}

TEST(BufferSize32, IsFourBytesAPixelAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(BufferSize32(3, 2), 24);
  EXPECT_EQ(BufferSize32(0, 5), 0);
  // The largest height that fits at this width: 32768 * 16383 * 4 stays below 2^31, while one more
  // row makes exactly 2^31, one too many for a signed 32-bit size.
  EXPECT_EQ(BufferSize32(32768, 16383), 2147352576);
  EXPECT_THROW(BufferSize32(32768, 16384), EOutOfMemory);
  EXPECT_THROW(BufferSize32(-1, 4), EOutOfMemory);
}

TEST(ImageBaseProcess, ChangedNotifiesAtOnceWithTheProcessAsSender) {
  TImageBaseProcess process;
  std::vector<TPersistent*> senders;
  process.SetOnChange([&](TPersistent* sender) { senders.push_back(sender); });
  process.Changed();
  process.Changed();
  EXPECT_EQ(senders, (std::vector<TPersistent*>{&process, &process}));
}

TEST(ImageBaseProcess, NestedBracketsCollapseChangesIntoOneCall) {
  TImageTransform process;
  int calls = 0;
  process.SetOnChange([&](TPersistent*) { ++calls; });
  process.BeginUpdate();
  process.BeginUpdate();
  process.SetScaleX(50);
  process.SetRotation(10);
  process.SetOffsetX(3);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(process.ChangePending());
  // Closes only the inner bracket; the count is still 1, so the pending change has to wait for the
  // outer one.
  process.EndUpdate();
  EXPECT_EQ(calls, 0);
  process.EndUpdate();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(process.ChangePending());
  EXPECT_EQ(process.UpdateCount(), 0);
}

TEST(ImageBaseProcess, BracketWithoutChangeCallsNothing) {
  TImageBaseProcess process;
  int calls = 0;
  process.SetOnChange([&](TPersistent*) { ++calls; });
  process.BeginUpdate();
  process.EndUpdate();
  EXPECT_EQ(calls, 0);
  // An unpaired EndUpdate does not unbalance later brackets.
  process.EndUpdate();
  // A count of -1 would be lifted only to 0 by the next BeginUpdate, as if no bracket were open.
  EXPECT_EQ(process.UpdateCount(), 0);
  process.Changed();
  EXPECT_EQ(calls, 1);
}

// A 3 x 2 picture: pixel (x, y), y from the bottom, has blue 10x + y + 1,
// green + 100, red + 200 and fourth byte 0x50 + x.
uint32_t Pattern(int x, int y) {
  // At most 10 * 2 + 1 + 1 = 22 in a 3 x 2 picture, so even red, 222, fits a byte and the casts
  // lose nothing.
  const auto v = static_cast<uint8_t>(10 * x + y + 1);
  return Px(v, static_cast<uint8_t>(v + 100), static_cast<uint8_t>(v + 200),
            static_cast<uint8_t>(0x50 + x));
}

TEST(GraphicRGB, SharesTheMemoryOfABottomUp32BitBitmap) {
  TBitmap bitmap;
  Fill32(bitmap, 3, 2, Pattern);
  {
    // The inner block destroys the wrapper before the pixels are compared, so its destructor is
    // covered by the check too.
    TGraphicRGB work(&bitmap);
    ASSERT_TRUE(work.Valid());
    // ScanLine counts from the top, so in a picture two rows high row 1 is the bottom one, where
    // bottom-up memory begins.
    EXPECT_EQ(work.Bits(), bitmap.ScanLine(1));
    EXPECT_FALSE(work.OwnsBits());
    EXPECT_EQ(work.WorkBitmap(), nullptr);
    EXPECT_EQ(work.Width(), 3);
    EXPECT_EQ(work.Height(), 2);
  }
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Pixel32(bitmap, x, y), Pattern(x, y));
}

TEST(GraphicRGB, CopiesATopDown32BitBitmapIntoBottomUpRows) {
  TBitmap bitmap;
  bitmap.NewImage(3, 2, pf32bit, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = Pattern(x, y);
      // 1 - y turns a row counted from the bottom into one counted from the top, whichever way the
      // bitmap stores its rows.
      std::memcpy(bitmap.ScanLine(1 - y) + 4 * x, &v, 4);
    }
  TGraphicRGB work(&bitmap);
  ASSERT_TRUE(work.Valid());
  EXPECT_TRUE(work.OwnsBits());
  EXPECT_NE(work.Bits(), bitmap.ScanLine(0));
  EXPECT_NE(work.Bits(), bitmap.ScanLine(1));
  std::vector<uint32_t> buffer(6);
  std::memcpy(buffer.data(), work.Bits(), 24);
  EXPECT_EQ(buffer, (std::vector<uint32_t>{Pattern(0, 0), Pattern(1, 0), Pattern(2, 0),
                                           Pattern(0, 1), Pattern(1, 1), Pattern(2, 1)}));
  EXPECT_TRUE(bitmap.TopDown());
}

TEST(GraphicRGB, Converts24BitBitmapsAndLeavesThemAsTheyAre) {
  TBitmap bitmap;
  bitmap.NewImage(3, 2, pf24bit, false);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = Pattern(x, y);
      // Copies just the low three bytes, blue, green and red. The pattern's fourth byte is lost
      // here, hence the 0 expected for it below.
      std::memcpy(bitmap.ScanLine(1 - y) + 3 * x, &v, 3);
    }
  TGraphicRGB work(&bitmap);
  ASSERT_TRUE(work.Valid());
  EXPECT_TRUE(work.OwnsBits());
  const std::vector<uint8_t> bytes(work.Bits(), work.Bits() + 24);
  std::vector<uint8_t> expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint32_t v = Pattern(x, y);
      expected.insert(expected.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v >> 16), 0});
    }
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
}

TEST(GraphicRGB, DeviceFormatBitmapsTakeTheConversionRoute) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  ASSERT_EQ(bitmap.PixelFormat(), pfDevice);
  bitmap.SetPixelQuad(1, 0, {7, 8, 9, 0});
  TGraphicRGB work(&bitmap);
  ASSERT_TRUE(work.Valid());
  EXPECT_TRUE(work.OwnsBits());
  uint32_t topRight;
  // Byte 12 is pixel 3: the bottom row holds pixels 0 and 1, the top row 2 and 3, so this is the
  // one set at (1, 0) from the top.
  std::memcpy(&topRight, work.Bits() + 12, 4);
  EXPECT_EQ(topRight, Px(7, 8, 9));
}

TEST(GraphicRGB, ConvertsOtherGraphicsThroughAWorkBitmap) {
  TPlainGraphic graphic(2, 2);
  graphic.At(0, 0) = {1, 2, 3, 0};  // top left
  graphic.At(1, 1) = {4, 5, 6, 0};  // bottom right
  TGraphicRGB work(&graphic);
  ASSERT_TRUE(work.Valid());
  ASSERT_NE(work.WorkBitmap(), nullptr);
  EXPECT_EQ(work.WorkBitmap()->PixelFormat(), pf32bit);
  // The pixels belong to the work bitmap, so the wrapper has no separate buffer to own.
  EXPECT_FALSE(work.OwnsBits());
  EXPECT_EQ(work.Bits(), work.WorkBitmap()->ScanLine(1));
  // No drawing took place, so the pixels came through the graphic's AssignTo.
  EXPECT_EQ(graphic.DrawCount, 0);
  std::vector<uint32_t> buffer(4);
  std::memcpy(buffer.data(), work.Bits(), 16);
  EXPECT_EQ(buffer, (std::vector<uint32_t>{0, Px(4, 5, 6), Px(1, 2, 3), 0}));
}

TEST(GraphicRGB, PaintsAGraphicThatCannotConvertItself) {
  // With canAssign false, AssignTo falls back to the base class, leaving Draw as the way to get
  // the pixels; the untouched middle pixel must come out as 0.
  TPlainGraphic graphic(3, 1, /*canAssign=*/false);
  graphic.At(0, 0) = {9, 9, 9, 0};
  graphic.At(2, 0) = {1, 2, 3, 0};
  TGraphicRGB work(&graphic);
  ASSERT_TRUE(work.Valid());
  EXPECT_EQ(graphic.DrawCount, 1);
  std::vector<uint32_t> buffer(3);
  std::memcpy(buffer.data(), work.Bits(), 12);
  EXPECT_EQ(buffer, (std::vector<uint32_t>{Px(9, 9, 9), 0, Px(1, 2, 3)}));
}

TEST(GraphicRGB, NothingToConvertIsNotValid) {
  EXPECT_FALSE(TGraphicRGB(nullptr).Valid());
  TPlainGraphic empty(0, 0);
  TGraphicRGB fromEmpty(&empty);
  EXPECT_FALSE(fromEmpty.Valid());
  EXPECT_EQ(fromEmpty.Bits(), nullptr);
  for (TPixelFormat format : {pf32bit, pf24bit, pf8bit}) {
    TBitmap bitmap;
    bitmap.NewImage(0, 3, format, false);
    TGraphicRGB work(&bitmap);
    EXPECT_FALSE(work.Valid()) << format;
    EXPECT_FALSE(work.OwnsBits()) << format;
  }
}

TEST(PrepareBitmap32, SizesAndFormatsAndHandsOutTheBottomRow) {
  TBitmap bitmap;
  bitmap.NewImage(2, 2, pf24bit, false);
  uint8_t* bits = nullptr;
  ASSERT_TRUE(PrepareBitmap32(bitmap, 5, 3, bits));
  EXPECT_EQ(bitmap.Width(), 5);
  EXPECT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  EXPECT_EQ(bits, bitmap.ScanLine(2));
  // The top row lies last in memory, two rows of 5 * 4 bytes after the bottom one.
  EXPECT_EQ(bitmap.ScanLine(0) - bits, 40);

  // A refused size still takes effect on the bitmap, and the pointer from the call before is
  // cleared rather than left dangling.
  EXPECT_FALSE(PrepareBitmap32(bitmap, 0, 3, bits));
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 3);
}

TEST(PrepareBitmap32, GivesATopDownBitmapBottomUpMemoryWithItsPixels) {
  TBitmap bitmap;
  bitmap.NewImage(3, 2, pf32bit, true);
  bitmap.SetPixelQuad(2, 0, {1, 2, 3, 4});
  uint8_t* bits = nullptr;
  // Size and format match already, so only the row order is left to change; a shortcut that
  // compared just those two would miss it.
  ASSERT_TRUE(PrepareBitmap32(bitmap, 3, 2, bits));
  EXPECT_FALSE(bitmap.TopDown());
  EXPECT_EQ(bits, bitmap.ScanLine(1));
  EXPECT_EQ(bitmap.PixelQuad(2, 0), (TRGBQuad{1, 2, 3, 4}));
}

TEST(GetBitmapBits32, EmptyBitmapsYieldNoBuffer) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  // Starts from a non-null borrowed pointer, for which the bitmap's address is merely handy, so
  // that the null below proves the call reset it.
  TBits32 bits = TBits32::Borrow(reinterpret_cast<uint8_t*>(&bitmap));
  EXPECT_FALSE(GetBitmapBits32(bitmap, bits));
  EXPECT_EQ(bits.Get(), nullptr);
  EXPECT_FALSE(bits.Owned());
}

}  // namespace
