// TIcon: .ico files of 16 x 16 and 32 x 32 images in 8 and 24 bits, the
// system handle made from them, and the files it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "PictureWriters.h"
#include "platform/core/GdiStandIns.h"
#include "platform/core/Icon.h"

namespace {

// A picture with a transparent corner; colours stay within 256 for the 8-bit images.
TIconImage MakeImage(int size, int bits) {
  TIconImage image;
  image.Width = image.Height = size;
  image.BitCount = bits;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool transparent = x < 3 && y < 3;
      // At size 32 x / 4 and y / 4 have 8 values each and (x + y) % 4 has 4, so there are at most
      // 8 * 8 * 4 = 256 colours. The largest parts, 7 * 30 = 210 and 3 * 60 = 180, fit a byte.
      const uint32_t rgb = (static_cast<uint32_t>(x / 4 * 30) << 16) |
                           (static_cast<uint32_t>(y / 4 * 30) << 8) |
                           static_cast<uint32_t>((x + y) % 4 * 60);
      image.Pixels.push_back(transparent ? 0 : 0xFF000000u | rgb);
    }
  return image;
}

std::vector<TIconImage> FourImages() {
  return {MakeImage(16, 8), MakeImage(16, 24), MakeImage(32, 8), MakeImage(32, 24)};
}

// Transparent pixels come back black: a mask keeps no colour.
std::vector<TIconImage> AsRead(std::vector<TIconImage> images) {
  // Images from MakeImage pass unchanged, as their transparent pixels are 0 already.
  for (TIconImage& image : images)
    for (uint32_t& pixel : image.Pixels)
      if ((pixel >> 24) == 0) pixel = 0;
  return images;
}

// An icon without images gives an empty vector.
std::vector<uint8_t> Bytes(TIcon& icon) {
  TMemoryStream stream;
  icon.SaveToStream(stream);
  return {stream.Memory(), stream.Memory() + stream.Size()};
}

void Load(TIcon& icon, const std::vector<uint8_t>& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end; without the rewind LoadFromStream would find nothing
  // to read.
  stream.SetPosition(0);
  icon.LoadFromStream(stream);
}

TEST(IconTest, FourImagesRoundTripThroughAFile) {
  TIcon icon;
  LoadIconFromImages(icon, FourImages());
  const std::vector<uint8_t> file = Bytes(icon);
  TIcon read;
  Load(read, file);
  EXPECT_EQ(read.Images(), AsRead(FourImages()));
  EXPECT_EQ(read.Width(), 16);
  EXPECT_EQ(read.Height(), 16);
  EXPECT_EQ(Bytes(read), file);  // written back as read
}

TEST(IconTest, FileLayoutOfAnEightBitImage) {
  TIcon icon;
  LoadIconFromImages(icon, {MakeImage(16, 8)});
  const std::vector<uint8_t> file = Bytes(icon);
  // Directory: reserved 0, type 1, one entry of 16 x 16, 8 bits, data after the directory.
  const std::vector<uint8_t> head = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 8, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin()));
  // Header 40, 256 palette entries of 4 bytes, 16 rows of 16 index bytes, and 16 mask rows whose 2
  // bytes are padded to 4: 40 + 1024 + 256 + 64 = 1384.
  const uint32_t size = 40 + 256 * 4 + 16 * 16 + 16 * 4;
  EXPECT_EQ(file.size(), 22 + size);
  // Two of the four size bytes are enough, as 1384 is 0x0568: 0x68 at 14 and 0x05 at 15.
  EXPECT_EQ(file[14] | (file[15] << 8), static_cast<int>(size));
  // The image data starts right after the 6-byte directory head and its single 16-byte entry.
  EXPECT_EQ(file[18], 22);
}

TEST(IconTest, TooManyColoursForEightBitsAreRefused) {
  TIconImage image;
  image.Width = image.Height = 32;
  image.BitCount = 8;
  // Every pixel has its own colour, 1024 in all, against the 256 that a palette of 8 bits can
  // hold.
  for (uint32_t i = 0; i < 32 * 32; ++i) image.Pixels.push_back(0xFF000000u | i);
  TIcon icon;
  EXPECT_THROW(LoadIconFromImages(icon, {image}), EInvalidGraphic);
  EXPECT_TRUE(icon.Empty());
}

TEST(IconTest, HandleFollowsTheImages) {
  TIcon icon;
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Handle(), nullptr);
  EXPECT_FALSE(icon.HandleAllocated());
  LoadIconFromImages(icon, FourImages());
  HICON handle = icon.Handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(icon.HandleAllocated());
  EXPECT_EQ(handle->Images, icon.Images());

  // Released: the caller owns the handle, the icon keeps its file.
  EXPECT_EQ(icon.ReleaseHandle(), handle);
  EXPECT_FALSE(icon.HandleAllocated());
  EXPECT_FALSE(icon.Empty());
  // After the release the handle is the test's to destroy.
  DestroyIcon(handle);

  // Cleared: empty.
  icon.SetHandle(nullptr);
  EXPECT_TRUE(icon.Empty());
  EXPECT_EQ(icon.Width(), 0);
  EXPECT_TRUE(Bytes(icon).empty());
}

TEST(IconTest, IconMadeFromAHandleHasNoFileToWrite) {
  TIcon icon;
  icon.SetHandle(new TIconHandle{{MakeImage(16, 24)}});
  EXPECT_EQ(icon.Width(), 16);
  EXPECT_EQ(icon.Images()[0].Pixels, MakeImage(16, 24).Pixels);
  TMemoryStream stream;
  // The refusal must come before any byte is written, which the size check below confirms.
  EXPECT_THROW(icon.SaveToStream(stream), EInvalidGraphicOperation);
  EXPECT_EQ(stream.Size(), 0);
  // Released, a handle-only icon has nothing left.
  DestroyIcon(icon.ReleaseHandle());
  EXPECT_TRUE(icon.Empty());
}

TEST(IconTest, AssignCopiesAnotherIcon) {
  TIcon source, copy;
  LoadIconFromImages(source, FourImages());
  copy.Assign(&source);
  EXPECT_EQ(copy.Images(), source.Images());
  // The copy makes a handle of its own, so destroying one icon's handle leaves the other's alone.
  EXPECT_NE(copy.Handle(), source.Handle());
  TIcon fromHandle;
  fromHandle.SetHandle(new TIconHandle{{MakeImage(32, 32)}});
  copy.Assign(&fromHandle);
  EXPECT_EQ(copy.Images(), fromHandle.Images());
  TBitmap bitmap;
  try {
    copy.Assign(&bitmap);
    // Reached when Assign accepts the bitmap; FAIL records the failure and returns from the test.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TBitmap to a TIcon");
  }
}

TEST(IconTest, SizeCannotChange) {
  TIcon icon;
  LoadIconFromImages(icon, {MakeImage(16, 24)});
  // Setting the size the icon already has is no change and is accepted.
  EXPECT_NO_THROW(icon.SetWidth(16));
  try {
    icon.SetHeight(32);
    FAIL();
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot change the size of an icon");
  }
}

TEST(IconTest, DrawBlendsOverTheCanvas) {
  TIcon icon;
  LoadIconFromImages(icon, {MakeImage(16, 24), MakeImage(32, 24)});
  TBitmap target;
  target.NewImage(32, 32, pf24bit, false);
  target.Canvas().FillRect(Rect(0, 0, 32, 32), clWhite);
  target.Canvas().Draw(0, 0, icon);                 // 16 x 16: the 16-pixel image
  EXPECT_EQ(target.Canvas().Pixel(1, 1), clWhite);  // transparent corner
  // Pixels are stored row by row, so this is x 7, y 5: red 1 * 30, green 1 * 30, blue 12 % 4 * 60
  // = 0. It lies outside the transparent corner.
  const uint32_t pixel = MakeImage(16, 24).Pixels[5 * 16 + 7];
  EXPECT_EQ(target.Canvas().Pixel(7, 5),
            RGBColor((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
  // Had the 32-pixel image been drawn, this point would be coloured.
  EXPECT_EQ(target.Canvas().Pixel(20, 20), clWhite);
}

// A valid one-image file to damage: 2 x 2, 4 bits, two palette entries.
std::vector<uint8_t> SmallFile() {
  // The entry gives 64 bytes of data, 40 + 8 + 8 + 8, at offset 22. In the whole file the header
  // starts at 22, the palette at 62, the colour rows at 70 and the mask at 78; the offsets in the
  // damage table depend on this.
  std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0,  // directory
                               2, 2, 2, 0, 1, 0, 4, 0, 64, 0, 0, 0, 22, 0, 0, 0};
  // The height field holds 4 for a 2-pixel image because it counts colour and mask rows together.
  const uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0, 0, 0,
                              0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  file.insert(file.end(), header, header + 40);
  file.insert(file.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // palette: black, white
  // Rows run from the bottom up, padded to 4 bytes, with one pixel in each half byte: 0x01 is
  // black, white for the bottom row and 0x10 is white, black for the top.
  file.insert(file.end(), {0x01, 0, 0, 0, 0x10, 0, 0, 0});  // colour rows
  // The highest bit is the leftmost pixel, so 0x40 makes the second pixel of the bottom row
  // transparent. It keeps its white with alpha 0, 0x00FFFFFF.
  file.insert(file.end(), {0x40, 0, 0, 0, 0x00, 0, 0, 0});  // mask rows
  return file;
}

TEST(IconTest, SmallFileReads) {
  TIcon icon;
  const std::vector<uint8_t> file = SmallFile();
  ASSERT_EQ(file.size(), 22u + 64u);
  Load(icon, file);
  ASSERT_EQ(icon.Images().size(), 1u);
  // Top row: white, black; bottom row: black, white with its mask bit set.
  EXPECT_EQ(icon.Images()[0].Pixels,
            (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0x00FFFFFF}));
  EXPECT_EQ(icon.Images()[0].BitCount, 4);
}

// One byte to overwrite in SmallFile: its offset from the start of the file and the new value.
struct TDamage {
  const char* Name;
  std::size_t Offset;
  uint8_t Value;
};
void PrintTo(const TDamage& c, std::ostream* os) { *os << c.Name; }

class IconDamageTest : public testing::TestWithParam<TDamage> {};

TEST_P(IconDamageTest, IsRefused) {
  std::vector<uint8_t> file = SmallFile();
  file[GetParam().Offset] = GetParam().Value;
  TIcon icon;
  // Loaded first, so that a refused file can be shown to leave the previous image in place.
  LoadIconFromImages(icon, {MakeImage(16, 24)});
  try {
    Load(icon, file);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Icon image is not valid");
  }
  EXPECT_EQ(icon.Width(), 16);  // unchanged
}

// Each value breaks one rule, often by the smallest step. A size of 65 or an offset of 23 ends at
// 87 in a file of 86 bytes; 17 palette entries exceed the 16 that 4 bits can index; 0x03 uses
// index 3 where the palette has two entries.
INSTANTIATE_TEST_SUITE_P(
    Damages, IconDamageTest,
    testing::Values(TDamage{"Reserved", 0, 1}, TDamage{"CursorType", 2, 2},
                    TDamage{"NoImages", 4, 0}, TDamage{"SizeBeyondEnd", 14, 65},
                    TDamage{"OffsetBeyondEnd", 18, 23}, TDamage{"OddHeight", 30, 5},
                    TDamage{"TwoPlanes", 34, 2}, TDamage{"SixteenBits", 36, 16},
                    TDamage{"Compressed", 38, 1}, TDamage{"PaletteTooLong", 54, 17},
                    TDamage{"IndexBeyondPalette", 70, 0x03}, TDamage{"ZeroWidth", 26, 0}),
    [](const testing::TestParamInfo<TDamage>& info) { return info.param.Name; });

TEST(IconTest, TruncatedStreamIsRefused) {
  std::vector<uint8_t> file = SmallFile();
  // The cuts fall at nothing at all, inside the directory head, one byte before the end of the
  // entry, inside the image header, and one byte before the end of the mask.
  for (std::size_t size : {0, 5, 21, 40, 85}) {
    TIcon icon;
    EXPECT_THROW(Load(icon, std::vector<uint8_t>(file.begin(), file.begin() + size)),
                 EInvalidGraphic)
        << size;
  }
}

}  // namespace
