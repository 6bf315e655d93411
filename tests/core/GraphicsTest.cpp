/*
 * Checks bitmaps, colours, the GDI calls and the picture class registry against exact pixel and
 * byte values. Many of the tests fill a 3 x 2 bitmap with a pattern in which no two pixels are
 * alike, run one operation and compare with numbers worked out by hand, so a swapped channel, row
 * or column shows. ScanLine is read where the layout in memory matters, PixelQuad where only the
 * colour does. System colours and registered formats outlive a single test, so a test that changes
 * them puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/core/GdiStandIns.h"
#include "platform/core/Graphics.h"

namespace {

// A 3 x 2 bitmap whose pixel (x, y) has blue 10x+y+1, green +100, red +200.
void FillPattern(TBitmap& b, TPixelFormat format) {
  b.SetPixelFormat(format);
  b.SetSize(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // The largest value is 22, at (2, 1), so even v + 200 = 222 fits in a byte.
      const auto v = static_cast<uint8_t>(10 * x + y + 1);
      // The fourth byte 0x5A is a marker: it survives only where four bytes are stored, and a
      // 24-bit bitmap reads back 0 there.
      b.SetPixelQuad(x, y, {v, static_cast<uint8_t>(v + 100), static_cast<uint8_t>(v + 200), 0x5A});
    }
}

TEST(Bitmap, NewBitmapIsEmptyDeviceFormatAndRowsArePadded) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), pfDevice);
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  // Three pixels of 3 bytes take 9, rounded up to a multiple of 4.
  EXPECT_EQ(b.BytesPerRow(), 12);
  EXPECT_FALSE(b.TopDown());
  // Bottom-up: the top row lies at the higher address.
  EXPECT_EQ(b.ScanLine(0) - b.ScanLine(1), 12);
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
}

TEST(Bitmap, ResizeKeepsTopLeftPixelsAndBlackensNewOnes) {
  TBitmap b;
  FillPattern(b, pf24bit);
  b.SetWidth(4);
  b.SetHeight(3);
  // Pixel (2, 1) has blue 20 + 1 + 1 = 22. Both dimensions grew, so column 3 and row 2 are new.
  EXPECT_EQ(b.PixelQuad(2, 1), (TRGBQuad{22, 122, 222, 0}));
  EXPECT_EQ(b.PixelQuad(3, 0), (TRGBQuad{}));
  EXPECT_EQ(b.PixelQuad(0, 2), (TRGBQuad{}));
}

TEST(Bitmap, PixelFormatConversionsKeepColours) {
  for (const TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(testing::Message() << "from format " << format);
    TBitmap b;
    FillPattern(b, format);
    // The first target can equal the starting format, so setting the same format again is covered
    // too.
    for (const TPixelFormat target : {pf32bit, pf24bit, pf32bit}) {
      SCOPED_TRACE(testing::Message() << "to format " << target);
      b.SetPixelFormat(target);
      EXPECT_EQ(b.PixelQuad(1, 1).rgbRed, 212);
      EXPECT_EQ(b.PixelQuad(2, 0).rgbBlue, 21);
    }
  }
  TBitmap b;
  FillPattern(b, pf32bit);
  // The trip through 24 bits drops the 0x5A marker.
  b.SetPixelFormat(pf24bit);
  b.SetPixelFormat(pf32bit);
  EXPECT_EQ(b.PixelQuad(0, 0).rgbReserved, 0) << "24 to 32 bits starts the fourth byte at 0";
}

TEST(Bitmap, AssignCopiesEverythingAndIsIndependent) {
  TBitmap a;
  FillPattern(a, pf32bit);
  TBitmap b;
  b.Assign(&a);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(b.Width(), 3);
  // Rows lie bottom-up, so the last row has the lowest address and 24 bytes from there (2 rows x 3
  // pixels x 4) span the whole image.
  EXPECT_EQ(std::memcmp(a.ScanLine(1), b.ScanLine(1), 24), 0);
  b.ScanLine(0)[0] = 99;
  EXPECT_NE(a.ScanLine(0)[0], 99);
}

TEST(Bitmap, TransparentColorIsBottomLeftPixelUnlessFixed) {
  TBitmap b;
  FillPattern(b, pf24bit);
  // The bottom-left pixel is (0, 1): blue 0 + 1 + 1 = 2, green 102, red 202.
  EXPECT_EQ(b.TransparentColor(), 0x02000000 | RGBColor(202, 102, 2));
  b.SetTransparentColor(clRed);
  EXPECT_EQ(b.TransparentColor(), 0x02000000 | clRed);
  // A system colour comes back resolved to its current RGB value.
  b.SetTransparentColor(clBtnFace);
  EXPECT_EQ(b.TransparentColor(), 0x02000000 | SysColorRGB(TSysColor::BtnFace));
}

TEST(Colors, ColorToRGBResolvesSystemColours) {
  EXPECT_EQ(ColorToRGB(clRed), clRed);
  EXPECT_EQ(ColorToRGB(clDefault), clDefault);
  const TColor saved = SysColorRGB(TSysColor::BtnFace);
  SetSysColorRGB(TSysColor::BtnFace, RGBColor(1, 2, 3));
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(1, 2, 3));
  SetSysColorRGB(TSysColor::BtnFace, saved);
}

TEST(Gdi, BitBlt32To24KeepsBlueGreenRedAndClips) {
  TBitmap source;
  FillPattern(source, pf32bit);
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetSize(2, 2);
  // Two 24-bit pixels take 6 bytes, padded to 8. The 0xEE fill reveals each byte a blit touches,
  // padding included.
  std::memset(tile.ScanLine(0), 0xEE, 8);
  std::memset(tile.ScanLine(1), 0xEE, 8);
  // From (2, 1): only one source pixel lies inside; the rest of the tile stays.
  ASSERT_TRUE(BitBlt(tile.Canvas().Handle(), 0, 0, 2, 2, source.Canvas().Handle(), 2, 1, SRCCOPY));
  const uint8_t row0[8] = {22, 122, 222, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(tile.ScanLine(0), row0, 8), 0);
  const uint8_t row1[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(tile.ScanLine(1), row1, 8), 0);

  // From (1, 0) the whole 2 x 2 square lies inside the source: 11 and 21 above 12 and 22. The
  // padding keeps 0xEE.
  ASSERT_TRUE(BitBlt(tile.Canvas().Handle(), 0, 0, 2, 2, source.Canvas().Handle(), 1, 0, SRCCOPY));
  const uint8_t full0[8] = {11, 111, 211, 21, 121, 221, 0xEE, 0xEE};
  const uint8_t full1[8] = {12, 112, 212, 22, 122, 222, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(tile.ScanLine(0), full0, 8), 0);
  EXPECT_EQ(std::memcmp(tile.ScanLine(1), full1, 8), 0);
  EXPECT_FALSE(BitBlt(tile.Canvas().Handle(), 0, 0, 1, 1, source.Canvas().Handle(), 0, 0, 0x00EE0086));
}

std::vector<uint8_t> DIBits32(TBitmap& b) {
  BITMAPINFO info{};
  // A positive height asks for bottom-up rows. At 32 bits a row needs no padding, so width x
  // height x 4 bytes suffice, and 0xCC left in the result marks bytes never written.
  info.bmiHeader = {40, b.Width(), b.Height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bits(static_cast<std::size_t>(b.Width()) * b.Height() * 4, 0xCC);
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines = GetDIBits(dc, b.Handle(), 0, b.Height(), bits.data(), &info, DIB_RGB_COLORS);
  DeleteDC(dc);
  EXPECT_EQ(lines, b.Height());
  return bits;
}

TEST(Gdi, GetDIBitsGivesBottomUp32BitRowsFromEveryFormat) {
  TBitmap b24;
  FillPattern(b24, pf24bit);
  // Bottom row (y = 1) first; fourth byte 0.
  const std::vector<uint8_t> want24 = {2, 102, 202, 0, 12, 112, 212, 0, 22, 122, 222, 0,
                                       1, 101, 201, 0, 11, 111, 211, 0, 21, 121, 221, 0};
  EXPECT_EQ(DIBits32(b24), want24);

  TBitmap b8;
  b8.SetPixelFormat(pf8bit);
  b8.SetSize(2, 1);
  std::vector<TRGBQuad> palette(256);
  // Palette entries are in blue, green, red order, the order of the bytes expected below.
  palette[7] = {1, 2, 3, 0};
  palette[9] = {4, 5, 6, 0};
  b8.SetPalette(palette);
  b8.ScanLine(0)[0] = 7;
  b8.ScanLine(0)[1] = 9;
  EXPECT_EQ(DIBits32(b8), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));

  TBitmap b16;
  b16.SetPixelFormat(pf16bit);
  b16.SetSize(2, 1);
  // 5-6-5: pure red 0xF800 and a mid value r=16, g=32, b=8.
  const uint16_t px[2] = {0xF800, static_cast<uint16_t>(16 << 11 | 32 << 5 | 8)};
  std::memcpy(b16.ScanLine(0), px, 4);
  // Expected bytes repeat the top bits in the low ones: r = 16 gives 16 << 3 | 16 >> 2 = 132, g =
  // 32 gives 32 << 2 | 32 >> 4 = 130, b = 8 gives 66.
  EXPECT_EQ(DIBits32(b16), (std::vector<uint8_t>{0, 0, 255, 0, 66, 130, 132, 0}));
}

TEST(Gdi, GetDIBitsFailsWithZeroOnMismatchedRequests) {
  TBitmap b;
  FillPattern(b, pf24bit);
  BITMAPINFO info{};
  // The header says 4 pixels wide, the bitmap has 3.
  info.bmiHeader = {40, 4, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint8_t> bits(64);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDIBits(dc, b.Handle(), 0, 2, bits.data(), &info, DIB_RGB_COLORS), 0);
  // Here the header matches the empty bitmap's size, yet the answer is still 0.
  TBitmap empty;
  info.bmiHeader.biWidth = 0;
  info.bmiHeader.biHeight = 0;
  EXPECT_EQ(GetDIBits(dc, empty.Handle(), 0, 0, bits.data(), &info, DIB_RGB_COLORS), 0);
  DeleteDC(dc);
}

TEST(Picture, RegistryFindsClassesByExtensionAndForgetsUnregistered) {
  // The registry identifies a class by the address of its New function, so the fake needs one of
  // its own.
  struct TFake : TBitmap {
    static std::unique_ptr<TGraphic> New() { return std::make_unique<TFake>(); }
  };
  EXPECT_EQ(TPicture::GraphicClassForExtension("BMP"), &TBitmap::New);
  EXPECT_EQ(TPicture::GraphicClassForExtension("fake"), nullptr);
  TPicture::RegisterFileFormat("fake", "Fake pictures", &TFake::New);
  EXPECT_EQ(TPicture::GraphicClassForExtension("Fake"), &TFake::New);
  TPicture::UnregisterGraphicClass(&TFake::New);
  EXPECT_EQ(TPicture::GraphicClassForExtension("fake"), nullptr);
}

TEST(Picture, AssignMakesAnIndependentCopyOfTheGraphic) {
  TBitmap b;
  FillPattern(b, pf24bit);
  TPicture picture;
  picture.Assign(&b);
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_NE(picture.Graphic(), &b);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TBitmap");
}

}  // namespace
