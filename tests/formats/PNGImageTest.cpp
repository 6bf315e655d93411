/*
 * Builds small PNG files in memory, loads them through TPNGObject and compares the resulting
 * bitmap with values worked out again from the same formula. Sample supplies the picture,
 * StoredSample fits it to the palette, PackRow lays it out as PNG bits, and TestPNG hands header
 * fields and rows to EncodePNG. The format checks recompute their expected pixels, so a change to
 * Sample moves both sides together. Gamma tests and several error tests start from a finished file
 * and add or swap a chunk, which isolates the effect of that chunk.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "PictureEncoders.h"
#include "formats/GIFImage.h"
#include "formats/PNGImage.h"

namespace {

// Neither side is a multiple of 8, so rows below 8 bits end in a partly used byte: 13 pixels at 1
// bit take 2 bytes with 3 bits left over. Both sides exceed 8, which gives each Adam7 interlace
// pass some pixels.
constexpr int kWidth = 13, kHeight = 11;

// The sample a test picture holds at x, y in channel c.
unsigned Sample(int x, int y, int c, int depth) {
  // The large steps make both bytes of a sample vary, so taking the wrong byte shows: x 1, y 0, c
  // 0 gives 7919, which is 0x1EEF.
  if (depth == 16) return static_cast<unsigned>(x * 7919 + y * 10473 + c * 3571) & 0xFFFF;
  // The x * y term makes the step between neighbouring pixels depend on the row. At depth 4, x 3,
  // y 2, c 0 gives 15 + 6 + 0 + 6 = 27, stored as 11.
  return static_cast<unsigned>(x * 5 + y * 3 + c * 7 + x * y) % (1u << depth);
}

// Grey and palette pictures both fall to the default: one sample per pixel.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Packs samples as PNG stores them: MSB first below 8 bits, big-endian at 16.
Bytes PackRow(const std::vector<unsigned>& samples, int depth) {
  Bytes row;
  if (depth == 16) {
    for (unsigned s : samples)
      row.insert(row.end(), {static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s)});
    return row;
  }
  // Rounded up to whole bytes, and zeroed because the loop below only ORs bits in; unused bits at
  // the end stay 0.
  row.assign((samples.size() * depth + 7) / 8, 0);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t bit = i * depth;
    // Depths 1, 2, 4 and 8 divide a byte, so a sample never straddles two. At depth 2 the second
    // sample starts at bit 2 and shifts left by 8 - 2 - 2 = 4. Samples must be below 1 << depth,
    // or they spill into the neighbour on their left.
    row[bit / 8] |= static_cast<uint8_t>(samples[i] << (8 - depth - bit % 8));
  }
  return row;
}

// The three colours of an entry follow different rules so that swapped channels show up. The casts
// wrap: entry 37 has blue 259 - 256 = 3.
std::vector<png_color> TestPalette(int count) {
  std::vector<png_color> palette;
  for (int i = 0; i < count; ++i)
    palette.push_back({static_cast<png_byte>(i * 3), static_cast<png_byte>(255 - i),
                       static_cast<png_byte>(i * 7)});
  return palette;
}

// Entries a palette image of this depth uses: all but one slot at 8 bits, so
// the bitmap's palette shows the black padding.
int PaletteSize(int depth) { return depth == 8 ? 200 : 1 << depth; }

PNGParams SpecFor(int colorType, int depth, bool interlaced = false) {
  PNGParams params;
  params.Width = kWidth;
  params.Height = kHeight;
  params.ColorType = colorType;
  params.Depth = depth;
  params.Interlaced = interlaced;
  if (colorType == PNG_COLOR_TYPE_PALETTE) params.Palette = TestPalette(PaletteSize(depth));
  return params;
}

// Keeps palette indexes inside the palette. At 8 bits the sample at x 12, y 10 is 210, past the
// 200 entries, and is stored as 10; at lower depths the palette covers the full range and the
// modulo changes nothing.
unsigned StoredSample(int x, int y, int c, int colorType, int depth) {
  const unsigned s = Sample(x, y, c, depth);
  return colorType == PNG_COLOR_TYPE_PALETTE ? s % PaletteSize(depth) : s;
}

// Samples are interleaved pixel by pixel and rows run top first. The rows are the same for
// interlaced files; only the flag given to EncodePNG differs.
std::vector<Bytes> TestRows(int colorType, int depth) {
  std::vector<Bytes> rows;
  for (int y = 0; y < kHeight; ++y) {
    std::vector<unsigned> samples;
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < Channels(colorType); ++c)
        samples.push_back(StoredSample(x, y, c, colorType, depth));
    rows.push_back(PackRow(samples, depth));
  }
  return rows;
}

Bytes TestPNG(int colorType, int depth, bool interlaced = false) {
  return EncodePNG(SpecFor(colorType, depth, interlaced), TestRows(colorType, depth));
}

// The palette index of an indexed bitmap's pixel.
unsigned IndexAt(const TBitmap& bitmap, int x, int y) {
  // The leftmost pixel sits in the highest bits. At 1 bit, x 9 is bit 6 of byte 1; at 4 bits, an
  // odd x takes the low half of its byte.
  const uint8_t* row = bitmap.ScanLine(y);
  switch (bitmap.PixelFormat()) {
    case pf1bit:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case pf4bit:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default:
      return row[x];
  }
}

// Depth is the bits per sample in the file, while Format is what the converted bitmap must have;
// the two differ at 2 and 16 bits.
struct FormatCase {
  const char* Name;
  int ColorType;
  int Depth;
  TPixelFormat Format;
};

const FormatCase kFormatCases[] = {
    {"Grey1", PNG_COLOR_TYPE_GRAY, 1, pf1bit},
    {"Grey2", PNG_COLOR_TYPE_GRAY, 2, pf4bit},
    {"Grey4", PNG_COLOR_TYPE_GRAY, 4, pf4bit},
    {"Grey8", PNG_COLOR_TYPE_GRAY, 8, pf8bit},
    {"Grey16", PNG_COLOR_TYPE_GRAY, 16, pf8bit},
    {"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, pf8bit},
    {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, pf8bit},
    {"Palette1", PNG_COLOR_TYPE_PALETTE, 1, pf1bit},
    {"Palette2", PNG_COLOR_TYPE_PALETTE, 2, pf4bit},
    {"Palette4", PNG_COLOR_TYPE_PALETTE, 4, pf4bit},
    {"Palette8", PNG_COLOR_TYPE_PALETTE, 8, pf8bit},
    {"RGB8", PNG_COLOR_TYPE_RGB, 8, pf24bit},
    {"RGB16", PNG_COLOR_TYPE_RGB, 16, pf24bit},
    {"RGBA8", PNG_COLOR_TYPE_RGB_ALPHA, 8, pf24bit},
    {"RGBA16", PNG_COLOR_TYPE_RGB_ALPHA, 16, pf24bit},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures in place of
// the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.Name; }

class PNGFormats : public testing::TestWithParam<std::tuple<FormatCase, bool>> {};

// Runs one file layout through load and conversion. True-colour cases check pixels and return
// early; indexed cases go on to check the indexes and then the whole palette. Alpha samples are
// written to the file but must leave no trace in the bitmap.
TEST_P(PNGFormats, GiveTheColourValuesOnly) {
  const auto& [c, interlaced] = GetParam();
  const auto png = Loaded<TPNGObject>(TestPNG(c.ColorType, c.Depth, interlaced));
  EXPECT_EQ(png->Width(), kWidth);
  EXPECT_EQ(png->Height(), kHeight);
  const auto bitmap = Converted(*png);
  ASSERT_EQ(bitmap->PixelFormat(), c.Format);
  ASSERT_EQ(bitmap->Width(), kWidth);
  // 16-bit samples are expected to be cut to their high byte, 0x1EEF to 0x1E; shallower samples
  // are compared as they are, without scaling.
  const auto high = [&](unsigned s) { return c.Depth == 16 ? s >> 8 : s; };

  if (c.Format == pf24bit) {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Bitmap pixels are stored blue, green, red, so channel 0, red, is found at offset 2.
        const uint8_t* pixel = bitmap->ScanLine(y) + 3 * x;
        for (int channel = 0; channel < 3; ++channel)
          ASSERT_EQ(pixel[2 - channel], high(Sample(x, y, channel, c.Depth))) << x << "," << y;
      }
    return;
  }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(IndexAt(*bitmap, x, y), high(StoredSample(x, y, 0, c.ColorType, c.Depth)))
          << x << "," << y;

  const std::vector<TRGBQuad>& palette = bitmap->Palette();
  // The palette must have a slot for every index the bitmap format can hold, not just those the
  // file uses: a 2-bit grey file gives 16 entries.
  ASSERT_EQ(palette.size(), std::size_t{1} << BitsPerPixel(c.Format));
  const int bits = std::min(c.Depth, 8);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    // Slots the file does not define stay black, such as 200 to 255 for the 8-bit palette and 4 to
    // 15 for 2-bit grey.
    TRGBQuad expected{};
    if (c.ColorType == PNG_COLOR_TYPE_PALETTE) {
      if (i < static_cast<std::size_t>(PaletteSize(c.Depth))) {
        const png_color p = TestPalette(PaletteSize(c.Depth))[i];
        expected = {p.blue, p.green, p.red, 0};
      }
    } else if (i < (1u << bits)) {
      // Spreads the grey levels evenly from 0 to 255: at 2 bits, level 1 is 255 / 3 = 85. 16-bit
      // grey uses the 8-bit ramp, since its indexes are high bytes.
      const auto v = static_cast<uint8_t>(i * 255 / ((1u << bits) - 1));
      expected = {v, v, v, 0};
    }
    EXPECT_EQ(palette[i], expected) << i;
  }
}

// Pairs the 15 layouts with both interlace settings, 30 tests in all.
INSTANTIATE_TEST_SUITE_P(Files, PNGFormats,
                         testing::Combine(testing::ValuesIn(kFormatCases), testing::Bool()),
                         [](const auto& info) {
                           // Test names within a suite must be unique, so the suffix separates the
                           // two runs of each layout.
                           return std::string(std::get<0>(info.param).Name) +
                                  (std::get<1>(info.param) ? "Interlaced" : "");
                         });

TEST(PNG, TwoBitSamplesBecomeFourBitWithTheirValues) {
  PNGParams params = SpecFor(PNG_COLOR_TYPE_GRAY, 2);
  params.Width = 7;
  params.Height = 1;
  const auto bitmap =
      Converted(*Loaded<TPNGObject>(EncodePNG(params, {PackRow({0, 1, 2, 3, 3, 2, 1}, 2)})));
  ASSERT_EQ(bitmap->PixelFormat(), pf4bit);
  // Each 2-bit sample takes a half byte with its value unchanged, not scaled to 15; brightness
  // comes from the palette instead. The seventh pixel leaves the last half byte at 0.
  EXPECT_EQ(Rows(*bitmap), (Bytes{0x01, 0x23, 0x32, 0x10}));
  const std::vector<TRGBQuad>& palette = bitmap->Palette();
  EXPECT_EQ(palette[1], (TRGBQuad{85, 85, 85, 0}));
  EXPECT_EQ(palette[2], (TRGBQuad{170, 170, 170, 0}));
  EXPECT_EQ(palette[3], (TRGBQuad{255, 255, 255, 0}));
  EXPECT_EQ(palette[4], (TRGBQuad{0, 0, 0, 0}));
}

TEST(PNG, SixteenBitSamplesKeepTheirHighByte) {
  PNGParams params = SpecFor(PNG_COLOR_TYPE_RGB_ALPHA, 16);
  params.Width = 2;
  params.Height = 1;
  // The second pixel tells cutting from rounding: green 0x00FF must become 0x00, where scaling to
  // 8 bits would round it to 1. The first pixel's zero alpha must not darken its colour.
  const Bytes row = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00,  // alpha 0
                     0xFF, 0x00, 0x00, 0xFF, 0x80, 0x80, 0xFF, 0xFF};
  const auto bitmap = Converted(*Loaded<TPNGObject>(EncodePNG(params, {row})));
  EXPECT_EQ(Rows(*bitmap), (Bytes{0x9A, 0x56, 0x12, 0x80, 0x00, 0xFF}));
}

TEST(PNG, TransparencyEntriesAreIgnored) {
  struct Case {
    const char* Name;
    int ColorType;
    int Depth;
  };
  for (const Case& c : {Case{"Palette", PNG_COLOR_TYPE_PALETTE, 4},
                        Case{"Grey", PNG_COLOR_TYPE_GRAY, 8}, Case{"RGB", PNG_COLOR_TYPE_RGB, 8}}) {
    SCOPED_TRACE(c.Name);
    PNGParams params = SpecFor(c.ColorType, c.Depth);
    // A palette file lists alpha per entry, here for the first five of 16. Other types name one
    // colour instead: png_color_16 holds index, red, green, blue and grey, so grey files use the
    // last 5, which the picture contains at x 1, y 0.
    if (c.ColorType == PNG_COLOR_TYPE_PALETTE)
      params.PaletteAlpha = {0, 0, 128, 0, 0};
    else
      params.TransparentColor = png_color_16{0, 5, 8, 11, 5};
    const auto transparent =
        Converted(*Loaded<TPNGObject>(EncodePNG(params, TestRows(c.ColorType, c.Depth))));
    const auto plain = Converted(*Loaded<TPNGObject>(TestPNG(c.ColorType, c.Depth)));
    EXPECT_EQ(Rows(*transparent), Rows(*plain));
    EXPECT_EQ(transparent->Palette(), plain->Palette());
  }
}

// The expected values fit 255 * (v / 255) ^ (100000 / (2.2 * gamma)), rounded. Gamma 45455 makes
// the exponent almost 1, so values stay put; for gamma 100000, 64 becomes 136. Gamma 1 gives so
// large an exponent that everything listed below 255 drops to 0.
TEST(PNG, GammaTableFollowsTheFormula) {
  struct Case {
    uint32_t Gamma;
    uint8_t Expected[8];  // for 0, 1, 2, 64, 128, 191, 254, 255
  };
  const uint8_t values[8] = {0, 1, 2, 64, 128, 191, 254, 255};
  const Case cases[] = {
      {45455, {0, 1, 2, 64, 128, 191, 254, 255}},
      {100000, {0, 21, 28, 136, 186, 224, 255, 255}},
      {50000, {0, 2, 3, 73, 136, 196, 254, 255}},
      {220000, {0, 81, 94, 192, 221, 240, 255, 255}},
      {1, {0, 0, 0, 0, 0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> table = PNGGammaTable(c.Gamma);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(table[values[i]], c.Expected[i]) << c.Gamma << " " << int(values[i]);
  }
}

// A gAMA chunk holds gamma times 100000 as four big-endian bytes, so 50000 stands for 0.5.
Bytes WithGamma(const Bytes& png, uint32_t gamma) {
  return WithChunk(png, "gAMA", BigEndian(gamma));
}

TEST(PNG, GammaMapsSamplesAndPaletteEntries) {
  const std::vector<uint8_t> table = PNGGammaTable(50000);
  const auto map = [&](TRGBQuad q) {
    return TRGBQuad{table[q.rgbBlue], table[q.rgbGreen], table[q.rgbRed], 0};
  };
  // Gamma must be applied once: to the pixel bytes of true-colour bitmaps, but to the palette
  // alone for indexed ones. Mapping indexes as well would point pixels at the wrong entries.
  // Unused black slots pass too, because the table maps 0 to 0.
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.Name);
    const Bytes file = TestPNG(c.ColorType, c.Depth);
    const auto plain = Converted(*Loaded<TPNGObject>(file));
    const auto mapped = Converted(*Loaded<TPNGObject>(WithGamma(file, 50000)));
    ASSERT_EQ(mapped->PixelFormat(), plain->PixelFormat());
    if (c.Format == pf24bit) {
      Bytes expected = Rows(*plain);
      for (uint8_t& v : expected) v = table[v];
      EXPECT_EQ(Rows(*mapped), expected);
    } else {
      EXPECT_EQ(Rows(*mapped), Rows(*plain));  // indexes unchanged
      for (std::size_t i = 0; i < plain->Palette().size(); ++i)
        EXPECT_EQ(mapped->Palette()[i], map(plain->Palette()[i])) << i;
    }
  }
}

TEST(PNG, ValuesPassUnchangedWithoutAUsableGammaChunk) {
  const Bytes file = TestPNG(PNG_COLOR_TYPE_RGB, 8);
  PNGParams srgb = SpecFor(PNG_COLOR_TYPE_RGB, 8);
  srgb.SRGB = true;
  // Zero cannot serve as a divisor in the gamma formula, and an sRGB chunk by itself must not
  // trigger mapping. ShortGamma carries the first three of the four bytes of 50000, which is
  // 0x0000C350.
  const struct {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"GammaZero", WithGamma(file, 0)},
      {"SRGBOnly", EncodePNG(srgb, TestRows(PNG_COLOR_TYPE_RGB, 8))},
      {"DamagedGamma", WithChunk(file, "gAMA", BigEndian(50000), false)},
      {"ShortGamma", WithChunk(file, "gAMA", {0, 0, 0xC3})},
  };
  const Bytes plain = Rows(*Converted(*Loaded<TPNGObject>(file)));
  for (const auto& c : cases)
    EXPECT_EQ(Rows(*Converted(*Loaded<TPNGObject>(c.File))), plain) << c.Name;
}

// Takes a copy, so the caller's file stays intact, and at() throws if the offset is past the end.
Bytes Flipped(Bytes bytes, std::size_t offset) {
  bytes.at(offset) ^= 0xFF;
  return bytes;
}

// IHDR with new fields and a correct CRC.
Bytes WithHeader(const Bytes& png, uint32_t width, uint32_t height, uint8_t depth,
                 uint8_t colorType) {
  Bytes data = BigEndian(width);
  const Bytes h = BigEndian(height);
  data.insert(data.end(), h.begin(), h.end());
  // The three zeros are compression, filter and interlace, so the result declares no interlacing
  // even when the source file was interlaced.
  data.insert(data.end(), {depth, colorType, 0, 0, 0});
  // The signature takes 8 bytes and the old chunk 25: length 4, type 4, data 13 and CRC 4. The
  // file must therefore begin with the signature and IHDR, or the wrong bytes are erased.
  Bytes out = WithChunk(png, "IHDR", data);
  // The new IHDR went in after the old one; drop the old one.
  out.erase(out.begin() + 8, out.begin() + 8 + 25);
  return out;
}

TEST(PNG, ErrorsRaiseTheReadersMessageAndKeepThePicture) {
  const Bytes good = TestPNG(PNG_COLOR_TYPE_RGB, 8);
  const Bytes rgb = TestPNG(PNG_COLOR_TYPE_RGB, 8, true);
  // Offset 29 in HeaderCRC is the first CRC byte: 8 signature bytes, 8 for length and type, then
  // 13 of data. The 2000000 width is over libpng's default limit of one million.
  const struct {
    const char* Name;
    Bytes File;
    std::string Message;
  } cases[] = {
      {"Empty", {}, "Unexpected end of PNG data"},
      {"NotPNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, "Not a PNG file"},
      {"HeaderCRC", Flipped(rgb, 29), "IHDR: CRC error"},
      // A file cut inside its image data is damage, not an error: DamageTest.
      {"BadDepth", WithHeader(rgb, kWidth, kHeight, 3, PNG_COLOR_TYPE_RGB), "Invalid IHDR data"},
      {"PaletteMissing", WithHeader(rgb, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE),
       "IDAT: Missing PLTE before IDAT"},
      {"TooLargeToHold", WithHeader(rgb, 60000, 60000, 8, PNG_COLOR_TYPE_RGB),
       TooLargeToHold(60000, 60000)},
      {"BeyondLibpngsLimit", WithHeader(rgb, 2000000, 1, 8, PNG_COLOR_TYPE_RGB),
       "Invalid IHDR data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A good picture is loaded first in each case, so the check after the failure can tell whether
    // the old picture survived.
    const auto png = Loaded<TPNGObject>(good);
    TMemoryStream stream = StreamOf(c.File);
    // Either exception class passes; the message is what tells the cases apart. Another type
    // escapes and fails the test.
    try {
      png->LoadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), c.Message);
    } catch (const EPNGError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(Rows(*Converted(*png)), Rows(*Converted(*Loaded<TPNGObject>(good))));
  }
}

TEST(PNG, AssignCopiesThePicture) {
  const auto source = Loaded<TPNGObject>(TestPNG(PNG_COLOR_TYPE_PALETTE, 4));
  TPNGObject copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.Width(), kWidth);
  EXPECT_EQ(Rows(*Converted(copy)), Rows(*Converted(*source)));
  // Rows gives only indexes for this picture, so the colours need their own comparison.
  EXPECT_EQ(Converted(copy)->Palette(), Converted(*source)->Palette());
  EXPECT_EQ(copy.ClassName(), "TPNGObject");
}

TEST(PNG, AssignFromAnotherPictureClassIsRefused) {
  TGIFImage gif;
  TPNGObject png;
  try {
    png.Assign(&gif);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TGIFImage to a TPNGObject");
  }
}

TEST(PNG, SavingIsNotSupported) {
  // A loaded picture rules out emptiness as the cause of the exception.
  const auto png = Loaded<TPNGObject>(TestPNG(PNG_COLOR_TYPE_RGB, 8));
  TMemoryStream stream;
  EXPECT_THROW(png->SaveToStream(stream), EInvalidGraphicOperation);
}

TEST(PNG, DrawStretchesIntoTheCanvas) {
  PNGParams params = SpecFor(PNG_COLOR_TYPE_RGB, 8);
  params.Width = 2;
  params.Height = 1;
  const auto png = Loaded<TPNGObject>(EncodePNG(params, {{10, 20, 30, 40, 50, 60}}));
  TBitmap canvas;
  canvas.NewImage(4, 2, pf24bit, false);
  canvas.Canvas().StretchDraw(Rect(0, 0, 4, 2), *png);
  // Doubling both sides turns each source pixel into a 2 x 2 block with no blending at the border,
  // and red, green, blue 10, 20, 30 appears as 30, 20, 10.
  EXPECT_EQ(Rows(canvas), (Bytes{30, 20, 10, 30, 20, 10, 60, 50, 40, 60, 50, 40,
                                 30, 20, 10, 30, 20, 10, 60, 50, 40, 60, 50, 40}));
}

}  // namespace
