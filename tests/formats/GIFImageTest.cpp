/*
 * Checks how TGIFImage turns a GIF into an indexed bitmap, using GIFs encoded in memory so that
 * the index expected at each pixel is known beforehand. A typical case goes through EncodeGIF,
 * Loaded and Converted, then compares the bitmap's index rows and its 256-entry palette. The
 * helpers fill colour tables and frames by simple formulas, which lets expected values be worked
 * out by hand. Some error cases overwrite encoded bytes at fixed offsets, so they depend on the
 * GIF header's layout and on a global table of four entries.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PictureEncoders.h"
#include "formats/GIFImage.h"

namespace {

// Each channel steps at its own rate, so swapped channels or a shifted entry change the result:
// entry 9 is red 45, green 228, blue 99. Blue wraps from entry 24 on, where 264 is stored as 8,
// but red still tells apart the 32 entries used at most here.
std::vector<GifColorType> GlobalColours(int count) {
  std::vector<GifColorType> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back({static_cast<GifByteType>(i * 5), static_cast<GifByteType>(255 - i * 3),
                       static_cast<GifByteType>(i * 11)});
  return colours;
}

// Differs from GlobalColours at every index: the reds are 11i + 1 and 5i, an odd distance apart,
// so they cannot meet even after wrapping to a byte. A palette taken from the wrong table
// therefore fails the comparison.
std::vector<GifColorType> LocalColours(int count) {
  std::vector<GifColorType> colours;
  for (int i = 0; i < count; ++i)
    colours.push_back({static_cast<GifByteType>(i * 11 + 1), static_cast<GifByteType>(i * 2),
                       static_cast<GifByteType>(200 - i)});
  return colours;
}

// A 256-entry palette from a colour table, padded with black.
std::vector<TRGBQuad> PaletteOf(const std::vector<GifColorType>& colours) {
  std::vector<TRGBQuad> palette(256);
  for (std::size_t i = 0; i < colours.size(); ++i)
    palette[i] = {colours[i].Blue, colours[i].Green, colours[i].Red, 0};
  return palette;
}

GIFFrameSpec Frame(int left, int top, int width, int height, int colours) {
  GIFFrameSpec frame;
  frame.Left = left;
  frame.Top = top;
  frame.Width = width;
  frame.Height = height;
  // Rows start three indexes apart, so a row put in the wrong place shows. With four colours a 3
  // by 2 frame holds 0 1 2, then 3 0 1. The remainder keeps indexes below colours, which must not
  // be zero.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.Pixels.push_back(static_cast<uint8_t>((x + 3 * y) % colours));
  return frame;
}

// Rows of index bytes, top first.
Bytes Indexes(const TBitmap& bitmap) { return Rows(bitmap); }

TEST(GIF, AFrameCoveringTheScreenGivesItsOwnPictureAndTable) {
  const struct {
    const char* Name;
    bool Local;
  } cases[] = {{"LocalTable", true}, {"GlobalTable", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    GIFParams params{6, 4, GlobalColours(4), 1, {Frame(0, 0, 6, 4, 4)}};
    // The local table has eight entries while the pixels use four, so the palette has to carry the
    // unused entries as well.
    if (c.Local) params.Frames[0].LocalColors = LocalColours(8);
    const auto gif = Loaded<TGIFImage>(EncodeGIF(params));
    EXPECT_EQ(gif->Width(), 6);
    EXPECT_EQ(gif->Height(), 4);
    const auto bitmap = Converted(*gif);
    ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(Indexes(*bitmap), params.Frames[0].Pixels);
    EXPECT_EQ(bitmap->Palette(), PaletteOf(c.Local ? LocalColours(8) : GlobalColours(4)));
  }
}

TEST(GIF, InterlacedFramesAreDeinterlaced) {
  // Nineteen rows give each of the four interlace passes at least two rows: 0, 8, 16, then 4, 12,
  // then 2, 6, 10, 14, 18, then the odd ones. With 32 colours no two rows start with the same
  // index, so any row left in file order is noticed.
  GIFParams params{5, 19, GlobalColours(32), 0, {Frame(0, 0, 5, 19, 32)}};
  params.Frames[0].Interlaced = true;
  const auto bitmap = Converted(*Loaded<TGIFImage>(EncodeGIF(params)));
  EXPECT_EQ(Indexes(*bitmap), params.Frames[0].Pixels);
}

TEST(GIF, ASmallerFrameIsPlacedOnTheScreensBackground) {
  // Background 9 lies inside the 16-entry table but outside the frame's own indexes 0 to 3, so the
  // two cannot be confused.
  const GIFParams params{6, 4, GlobalColours(16), 9, {Frame(2, 1, 3, 2, 4)}};
  const auto bitmap = Converted(*Loaded<TGIFImage>(EncodeGIF(params)));
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  EXPECT_EQ(Indexes(*bitmap), (Bytes{9, 9, 9, 9, 9, 9,  //
                                     9, 9, 0, 1, 2, 9,  //
                                     9, 9, 3, 0, 1, 9,  //
                                     9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(bitmap->Palette(), PaletteOf(GlobalColours(16)));
}

TEST(GIF, FramesReachingOffTheScreenAreClipped) {
  const struct {
    const char* Name;
    GIFFrameSpec Frame;
    Bytes Expected;
  } cases[] = {
      {"RightBottom", Frame(3, 2, 4, 3, 8), {5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                             5, 5, 5, 0, 1, 5, 5, 5, 3, 4}},
      {"SameSizeShifted", Frame(1, 0, 5, 4, 8), {5, 0, 1, 2, 3, 5, 3, 4, 5, 6,
                                                 5, 6, 7, 0, 1, 5, 1, 2, 3, 4}},
  };
  // At (3, 2) only the frame's first two columns and rows fit a 5 by 4 screen, leaving 0 1 and 3
  // 4. The shifted frame has the screen's size but starts at column 1, so equal size alone must
  // not count as covering the screen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const GIFParams params{5, 4, GlobalColours(8), 5, {c.Frame}};
    EXPECT_EQ(Indexes(*Converted(*Loaded<TGIFImage>(EncodeGIF(params)))), c.Expected);
  }
}

TEST(GIF, ALocalTableBesideTheGlobalOneIsMatchedToItsColours) {
  // Local entry i is global entry 15 - i.
  std::vector<GifColorType> local = GlobalColours(16);
  std::reverse(local.begin(), local.end());
  GIFParams params{4, 3, GlobalColours(16), 0, {Frame(1, 1, 2, 2, 16)}};
  params.Frames[0].LocalColors = local;
  const auto bitmap = Converted(*Loaded<TGIFImage>(EncodeGIF(params)));
  // The frame holds 0 1 and 3 4, which become 15 14 and 12 11 because colours, not index numbers,
  // are carried over to the global palette.
  EXPECT_EQ(Indexes(*bitmap), (Bytes{0, 0, 0, 0, 0, 15, 14, 0, 0, 12, 11, 0}));
  EXPECT_EQ(bitmap->Palette(), PaletteOf(GlobalColours(16)));
}

TEST(GIF, WithoutAGlobalTableTheFramesTableIsUsed) {
  // With no global table the background index 2 is kept as it is and refers to the frame's own
  // table.
  GIFParams params{4, 3, {}, 2, {Frame(1, 1, 2, 2, 4)}};
  params.Frames[0].LocalColors = LocalColours(4);
  const auto bitmap = Converted(*Loaded<TGIFImage>(EncodeGIF(params)));
  EXPECT_EQ(Indexes(*bitmap), (Bytes{2, 2, 2, 2, 2, 0, 1, 2, 2, 3, 0, 2}));
  EXPECT_EQ(bitmap->Palette(), PaletteOf(LocalColours(4)));
}

TEST(GIF, OnlyTheFirstFrameCountsAndTransparencyIsNotApplied) {
  GIFFrameSpec first = Frame(0, 0, 4, 2, 4);
  // Index 2 occurs in both rows of the first frame, so treating it as transparent would alter
  // pixels or the palette entry checked below. The second frame is all 3 and would replace the
  // whole picture if it were drawn.
  first.TransparentIndex = 2;
  GIFFrameSpec second = Frame(0, 0, 4, 2, 4);
  second.Pixels.assign(8, 3);
  const GIFParams params{4, 2, GlobalColours(4), 0, {first, second}};
  const auto bitmap = Converted(*Loaded<TGIFImage>(EncodeGIF(params)));
  EXPECT_EQ(Indexes(*bitmap), first.Pixels);
  EXPECT_EQ(bitmap->Palette()[2], PaletteOf(GlobalColours(4))[2]);
}

std::string GifMessage(int code) { return GifErrorString(code); }

// The screen's width and height follow the six signature bytes, low byte first. The frame's
// descriptor keeps its old size, so only the screen's size is put to the test.
Bytes WithScreenSize(Bytes gif, uint16_t width, uint16_t height) {
  gif.at(6) = static_cast<uint8_t>(width);
  gif.at(7) = static_cast<uint8_t>(width >> 8);
  gif.at(8) = static_cast<uint8_t>(height);
  gif.at(9) = static_cast<uint8_t>(height >> 8);
  return gif;
}

TEST(GIF, ErrorsRaiseGiflibsMessageAndKeepThePicture) {
  const Bytes good = EncodeGIF({4, 3, GlobalColours(4), 0, {Frame(0, 0, 4, 3, 4)}});
  const Bytes big = EncodeGIF({40, 30, GlobalColours(4), 0, {Frame(0, 0, 40, 30, 4)}});
  // Global table of 4 entries: the image descriptor starts at 13 + 12.
  Bytes hugeFrame = big;
  // Width and height start five bytes into the image descriptor, after its separator, left and
  // top. The bytes 0x40, 0x9C read low first are 0x9C40, or 40000, while the screen stays 40 by
  // 30.
  hugeFrame.at(25 + 5) = 0x40;
  hugeFrame.at(25 + 6) = 0x9C;
  hugeFrame.at(25 + 7) = 0x40;
  hugeFrame.at(25 + 8) = 0x9C;
  const struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"Empty", {}, GifMessage(D_GIF_ERR_READ_FAILED)},
      {"NotGIF",
       {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 0, 0},
       GifMessage(D_GIF_ERR_NOT_GIF_FILE)},
      {"ScreenCut", Bytes(good.begin(), good.begin() + 9), GifMessage(D_GIF_ERR_NO_SCRN_DSCR)},
      // A file cut inside its pixels is damage, not an error: DamageTest.
      {"WrongRecord", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 'x'},
       GifMessage(D_GIF_ERR_WRONG_RECORD)},
      {"NoFrame", EncodeGIF({4, 3, GlobalColours(4), 0, {}}), "GIF image contains no frames"},
      {"ScreenTooLargeToHold", WithScreenSize(good, 0xFFFF, 0xFFFF), TooLargeToHold(65535, 65535)},
      {"FrameTooLargeToHold", hugeFrame, TooLargeToHold(40000, 40000)},
  };
  // Every case starts from a loaded picture, so a failed load that cleared or half replaced it
  // would show in the checks after the catch. An exception of another class escapes and fails the
  // test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto gif = Loaded<TGIFImage>(good);
    TMemoryStream stream = StreamOf(c.File);
    try {
      gif->LoadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), c.Message);
    } catch (const EGIFError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(gif->Width(), 4);
    EXPECT_EQ(Indexes(*Converted(*gif)), Indexes(*Converted(*Loaded<TGIFImage>(good))));
  }
}

TEST(GIF, AssignCopiesThePicture) {
  const auto source =
      Loaded<TGIFImage>(EncodeGIF({6, 5, GlobalColours(8), 7, {Frame(1, 1, 3, 3, 8)}}));
  TGIFImage copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.Width(), 6);
  EXPECT_EQ(copy.Height(), 5);
  EXPECT_EQ(Indexes(*Converted(copy)), Indexes(*Converted(*source)));
  EXPECT_EQ(Converted(copy)->Palette(), Converted(*source)->Palette());
  EXPECT_EQ(copy.ClassName(), "TGIFImage");
}

TEST(GIF, SavingIsNotSupportedAndAnEmptyPictureConvertsEmpty) {
  TGIFImage gif;
  TMemoryStream stream;
  EXPECT_THROW(gif.SaveToStream(stream), EInvalidGraphicOperation);
  EXPECT_TRUE(gif.Empty());
  EXPECT_TRUE(Converted(gif)->Empty());
}

TEST(GIF, DrawAtFullSizeGivesTheConvertedColours) {
  const auto gif =
      Loaded<TGIFImage>(EncodeGIF({5, 4, GlobalColours(8), 6, {Frame(1, 1, 3, 2, 8)}}));
  TBitmap canvas;
  canvas.NewImage(5, 4, pf24bit, false);
  // The canvas holds 24-bit pixels, so this compares colours after the palette lookup, background
  // included, rather than indexes.
  canvas.Canvas().Draw(0, 0, *gif);
  const auto bitmap = Converted(*gif);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(canvas.PixelQuad(x, y), bitmap->PixelQuad(x, y));
}

}  // namespace
