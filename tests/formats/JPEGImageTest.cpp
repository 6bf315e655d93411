/*
 * Checks that TJPEGImage gives exactly the pixels, damage reports and errors expected, against the
 * djpeg program, libjpeg called directly, and values worked out in the tests. Files are encoded in
 * memory from samples, cut or patched where a case needs damage, then loaded and decoded whole,
 * reduced or row by row. Another group decodes the same file with and without a second entropy
 * thread and requires the same events in the same order. Exact comparison holds only while the
 * references use the reader's decoding options, such as the float DCT. Cases needing djpeg or the
 * entropy thread skip themselves where it is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "PictureEncoders.h"
#include "formats/JPEGEntropyThread.h"
#include "formats/JPEGImage.h"

// clang-format off
#include <jerror.h>
// clang-format on

namespace {

// An EJPEG's message carries libjpeg's error number; the readable text is checked separately
// through Reason().
std::string JPEGError(int code) { return Format(Msg::JPEGError, code); }

Bytes ColourJPEG(int width, int height, bool progressive = false, int quality = 85) {
  JPEGParams params;
  params.Width = width;
  params.Height = height;
  params.Quality = quality;
  params.Progressive = progressive;
  return EncodeJPEG(params, PatternSamples(width, height, 3));
}

Bytes GreyJPEG(int width, int height, bool progressive = false) {
  JPEGParams params;
  params.Width = width;
  params.Height = height;
  // The component count and both colour spaces have to agree, since libjpeg refuses a greyscale
  // space with any count but one.
  params.Components = 1;
  params.InColorSpace = JCS_GRAYSCALE;
  params.FileColorSpace = JCS_GRAYSCALE;
  params.Progressive = progressive;
  return EncodeJPEG(params, PatternSamples(width, height, 1));
}

// The picture as djpeg writes it: RGB triples, or grey values for a grey palette.
Bytes AsPNMSamples(const TBitmap& bitmap) {
  Bytes out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TRGBQuad q = bitmap.PixelQuad(x, y);
      if (bitmap.PixelFormat() == pf8bit) {
        // Only one channel is kept for a palette picture, so the other two are checked first; a
        // tinted palette entry would otherwise pass unseen.
        EXPECT_TRUE(q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue);
        out.push_back(q.rgbRed);
      } else {
        out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
      }
    }
  return out;
}

struct DjpegCase {
  const char* Name;
  int Width, Height;
  bool Grey;
  bool Progressive;
  // Reaches the encoder for colour files only; GreyJPEG takes no quality, so the value in the grey
  // cases has no effect.
  int Quality;
  double Kept;  // share of the file kept; less than 1 leaves damage libjpeg only warns about
};

// GoogleTest calls this to show a parameter, which gives the case's name in place of a dump of its
// bytes.
void PrintTo(const DjpegCase& c, std::ostream* os) { *os << c.Name; }

class JPEGAgainstDjpeg : public testing::TestWithParam<DjpegCase> {};

TEST_P(JPEGAgainstDjpeg, GivesTheLibrarysBytes) {
  if (DjpegPath().empty()) GTEST_SKIP() << "djpeg is not installed (package libjpeg-turbo-progs)";
  const DjpegCase& c = GetParam();
  Bytes file = c.Grey ? GreyJPEG(c.Width, c.Height, c.Progressive)
                      : ColourJPEG(c.Width, c.Height, c.Progressive, c.Quality);
  // The product is cut down to whole bytes: 0.6 of 1001 bytes keeps 600. A share of 1.0 leaves the
  // file as it was.
  file.resize(static_cast<std::size_t>(file.size() * c.Kept));
  TempDir dir;
  WriteFile(dir.Path("in.jpg"), file);
  // The samples are compared byte for byte, so djpeg has to run with matching options. Grey files
  // need its one-pass reduction to 236 colours with Floyd-Steinberg dithering as well, because the
  // bitmap is dithered to a palette of that size.
  const PNMImage reference =
      RunDjpeg(c.Grey ? "-dct float -colors 236 -dither fs -onepass" : "-dct float",
               dir.Path("in.jpg"), dir.Path("out.pnm"));

  const auto jpeg = Loaded<TJPEGImage>(file);
  const auto bitmap = Converted(*jpeg);
  // Format and size are asserted first, because samples of differently shaped pictures would
  // differ throughout and hide the real cause.
  ASSERT_EQ(bitmap->PixelFormat(), c.Grey ? pf8bit : pf24bit);
  ASSERT_EQ(bitmap->Width(), reference.Width);
  ASSERT_EQ(bitmap->Height(), reference.Height);
  EXPECT_EQ(AsPNMSamples(*bitmap), reference.Samples);
}

// Sizes such as 37 by 29 and 41 by 23 are not multiples of eight, so the last blocks reach past
// the right and bottom edges and must be cropped. The truncated files check that the part after
// the cut is filled just as djpeg fills it.
INSTANTIATE_TEST_SUITE_P(
    Files, JPEGAgainstDjpeg,
    testing::Values(DjpegCase{"Colour", 37, 29, false, false, 85, 1.0},
                    DjpegCase{"ColourBest", 16, 16, false, false, 100, 1.0},
                    DjpegCase{"ColourProgressive", 41, 23, false, true, 75, 1.0},
                    DjpegCase{"ColourOnePixel", 1, 1, false, false, 85, 1.0},
                    DjpegCase{"ColourTruncated", 37, 29, false, false, 85, 0.6},
                    DjpegCase{"ColourProgressiveTruncated", 41, 23, false, true, 75, 0.7},
                    DjpegCase{"Grey", 37, 29, true, false, 85, 1.0},
                    DjpegCase{"GreyProgressive", 41, 23, true, true, 85, 1.0},
                    DjpegCase{"GreyTruncated", 37, 29, true, false, 85, 0.5}),
    [](const auto& info) { return std::string(info.param.Name); });

// A picture decoded small for showing: the least of libjpeg's eighths that
// keeps the size asked for, decoded as djpeg decodes at that scale.
struct ReducedCase {
  const char* Name;
  int Width, Height;
  int MinWidth, MinHeight;
  bool Grey;
  int Eighths;  // the scale expected
};

void PrintTo(const ReducedCase& c, std::ostream* os) { *os << c.Name; }

class JPEGReduced : public testing::TestWithParam<ReducedCase> {};

TEST_P(JPEGReduced, DecodesAtTheLeastEighthThatKeepsTheSize) {
  if (DjpegPath().empty()) GTEST_SKIP() << "djpeg is not installed (package libjpeg-turbo-progs)";
  const ReducedCase& c = GetParam();
  const Bytes file = c.Grey ? GreyJPEG(c.Width, c.Height) : ColourJPEG(c.Width, c.Height);
  TempDir dir;
  WriteFile(dir.Path("in.jpg"), file);
  // The scale keeps the denominator 8 even for a half, written 4/8, so the expected number of
  // eighths can be used directly.
  const std::string scale = " -scale " + std::to_string(c.Eighths) + "/8";
  const PNMImage reference =
      RunDjpeg((c.Grey ? "-dct float -colors 236 -dither fs -onepass" : "-dct float") + scale,
               dir.Path("in.jpg"), dir.Path("out.pnm"));

  TBitmap bitmap;
  Loaded<TJPEGImage>(file)->DecodeReduced(bitmap, c.MinWidth, c.MinHeight);
  ASSERT_EQ(bitmap.PixelFormat(), c.Grey ? pf8bit : pf24bit);
  // Reduced sizes round up: 401 pixels at one eighth give (401 + 7) / 8 = 51, where rounding down
  // would give 50.
  EXPECT_EQ(bitmap.Width(), (c.Width * c.Eighths + 7) / 8);
  EXPECT_EQ(bitmap.Height(), (c.Height * c.Eighths + 7) / 8);
  ASSERT_EQ(bitmap.Width(), reference.Width);
  ASSERT_EQ(bitmap.Height(), reference.Height);
  EXPECT_EQ(AsPNMSamples(bitmap), reference.Samples);
}

// Both sides have to reach the size asked for. From 400 by 300, one eighth gives 50 by 38, enough
// for 50 by 37, but a width of 51 needs two eighths. From 160 by 640, one eighth is 20 by 80, so a
// height of 81 forces two. From 170 by 150, seven eighths gives a width of 149, short of 160, so
// the full size is used. A picture smaller than the request is not enlarged.
INSTANTIATE_TEST_SUITE_P(
    Files, JPEGReduced,
    testing::Values(ReducedCase{"AnEighth", 400, 300, 50, 37, false, 1},
                    ReducedCase{"AnEighthRoundedUp", 401, 297, 51, 38, false, 1},
                    ReducedCase{"TwoEighthsForOnePixelMore", 400, 300, 51, 37, false, 2},
                    ReducedCase{"TheHeightDecides", 160, 640, 20, 81, false, 2},
                    ReducedCase{"ThreeEighths", 400, 300, 150, 100, false, 3},
                    ReducedCase{"Half", 320, 290, 160, 145, false, 4},
                    ReducedCase{"SevenEighths", 200, 100, 170, 80, false, 7},
                    ReducedCase{"FullSizeWhenNothingSmallerKeepsIt", 170, 150, 160, 145, false, 8},
                    ReducedCase{"FullSizeForASmallPicture", 37, 29, 160, 145, false, 8},
                    ReducedCase{"GreyAnEighth", 400, 300, 50, 37, true, 1},
                    ReducedCase{"GreyHalf", 320, 290, 160, 145, true, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JPEG, GreyscaleGives236EvenGreyLevelsPaddedWithBlack) {
  const auto bitmap = Converted(*Loaded<TJPEGImage>(GreyJPEG(20, 10)));
  ASSERT_EQ(bitmap->PixelFormat(), pf8bit);
  const std::vector<TRGBQuad>& palette = bitmap->Palette();
  ASSERT_EQ(palette.size(), 256u);
  for (int j = 0; j < 256; ++j) {
    // The levels spread 0 to 255 over 236 steps, and adding 117, half of 235, rounds to the
    // nearest. Entry 100 is (25500 + 117) / 235 = 109, and entry 235 is exactly 255. Entries from
    // 236 on are padding.
    const auto level = static_cast<uint8_t>(j < 236 ? (j * 255 + 117) / 235 : 0);
    EXPECT_EQ(palette[j], (TRGBQuad{level, level, level, 0})) << j;
  }
  EXPECT_EQ(palette[0].rgbRed, 0);
  EXPECT_EQ(palette[235].rgbRed, 255);
  // An index of 236 or more would point into the black padding and show as a stray dark pixel.
  for (uint8_t index : Rows(*bitmap)) EXPECT_LT(index, 236);
}

TEST(JPEG, SizeComesFromTheHeaderAtLoad) {
  // Nothing is converted here, so the size has to be known from the load alone.
  const auto jpeg = Loaded<TJPEGImage>(ColourJPEG(37, 29));
  EXPECT_EQ(jpeg->Width(), 37);
  EXPECT_EQ(jpeg->Height(), 29);
  EXPECT_FALSE(jpeg->Empty());
  EXPECT_EQ(jpeg->ClassName(), "TJPEGImage");
}

TEST(JPEG, LoadsFromTheStreamsPosition) {
  Bytes bytes = {'j', 'u', 'n', 'k'};
  const Bytes file = ColourJPEG(8, 8);
  bytes.insert(bytes.end(), file.begin(), file.end());
  TMemoryStream stream = StreamOf(bytes);
  // Loading starts behind the four junk bytes. The saved bytes must equal the JPEG alone, which
  // shows both that the junk was left out and that saving does not encode the picture again.
  stream.SetPosition(4);
  TJPEGImage jpeg;
  jpeg.LoadFromStream(stream);
  TMemoryStream saved;
  jpeg.SaveToStream(saved);
  EXPECT_EQ(Bytes(saved.Memory(), saved.Memory() + saved.Size()), file);
}

TEST(JPEG, DrawAtFullSizeGivesTheConvertedPixels) {
  const auto jpeg = Loaded<TJPEGImage>(GreyJPEG(12, 9));
  TBitmap canvas;
  canvas.NewImage(12, 9, pf24bit, false);
  // The picture is grey with a palette and the canvas is 24-bit, so drawing has to go through the
  // palette and still give the converted colours.
  canvas.Canvas().Draw(0, 0, *jpeg);
  const auto bitmap = Converted(*jpeg);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.PixelQuad(x, y), bitmap->PixelQuad(x, y));
}

TEST(JPEG, AssignCopiesTheCompressedData) {
  const auto source = Loaded<TJPEGImage>(ColourJPEG(10, 6));
  TJPEGImage copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.Width(), 10);
  EXPECT_EQ(copy.Height(), 6);
  EXPECT_EQ(Rows(*Converted(copy)), Rows(*Converted(*source)));
}

TEST(JPEG, AssignFromABitmapIsRefused) {
  TBitmap bitmap;
  TJPEGImage jpeg;
  try {
    jpeg.Assign(&bitmap);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TBitmap to a TJPEGImage");
  }
}

TEST(JPEG, SizeCannotBeChanged) {
  const auto jpeg = Loaded<TJPEGImage>(ColourJPEG(10, 6));
  // A refused change must also leave the size untouched, which the width check afterwards
  // confirms.
  EXPECT_THROW(jpeg->SetWidth(11), EInvalidGraphicOperation);
  EXPECT_THROW(jpeg->SetHeight(7), EInvalidGraphicOperation);
  EXPECT_EQ(jpeg->Width(), 10);
}

TEST(JPEG, AnEmptyPictureGivesAnEmptyBitmap) {
  TJPEGImage jpeg;
  EXPECT_TRUE(jpeg.Empty());
  EXPECT_TRUE(Converted(jpeg)->Empty());
}

struct CMYKCase {
  const char* Name;
  J_COLOR_SPACE FileColorSpace;
  // Whether the file carries the Adobe marker, which decides how its ink values are read: with it
  // 255 means no ink, without it 0 does.
  bool Adobe;
};

void PrintTo(const CMYKCase& c, std::ostream* os) { *os << c.Name; }

class JPEGFourComponents : public testing::TestWithParam<CMYKCase> {};

// libjpeg's own decompression of a valid file, its header read.
struct TLibJPEG {
  jpeg_decompress_struct Info{};
  jpeg_error_mgr Error{};
  // libjpeg keeps a pointer to the file's bytes, so the file must outlive this object. The
  // standard error handler ends the process on a fatal error, which is why only valid files may be
  // passed.
  explicit TLibJPEG(const Bytes& file) {
    // The error manager has to be in place before jpeg_create_decompress, which already reports
    // its own failures through it.
    Info.err = jpeg_std_error(&Error);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, file.data(), file.size());
    jpeg_read_header(&Info, TRUE);
  }
  ~TLibJPEG() { jpeg_destroy_decompress(&Info); }
  // A copy would have Info.err pointing into the other object's Error, and both destructors would
  // release the same libjpeg memory.
  TLibJPEG(const TLibJPEG&) = delete;
  TLibJPEG& operator=(const TLibJPEG&) = delete;
};

// libjpeg's own CMYK output for the file, with the reader's decoding options.
Bytes DecodeCMYK(const Bytes& file, bool* sawAdobe) {
  TLibJPEG decoder(file);
  jpeg_decompress_struct& info = decoder.Info;
  // Options take effect only when set after the header is read, which fills in defaults, and
  // before decompression starts. Asking for CMYK also makes libjpeg turn YCCK files into CMYK, so
  // one formula serves both.
  info.dct_method = JDCT_FLOAT;
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  Bytes samples(static_cast<std::size_t>(info.output_width) * info.output_height * 4);
  // Each call reads one row and moves output_scanline on by one, so the row's address has to be
  // taken again every time round.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row =
        samples.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  *sawAdobe = info.saw_Adobe_marker;
  jpeg_finish_decompress(&info);
  return samples;
}

TEST_P(JPEGFourComponents, GiveRGBFromInk) {
  const CMYKCase& c = GetParam();
  JPEGParams params;
  params.Width = 19;
  params.Height = 13;
  params.Components = 4;
  params.InColorSpace = JCS_CMYK;
  params.FileColorSpace = c.FileColorSpace;
  params.AdobeMarker = c.Adobe;
  const Bytes file = EncodeJPEG(params, PatternSamples(19, 13, 4));
  bool sawAdobe = false;
  const Bytes cmyk = DecodeCMYK(file, &sawAdobe);
  // The formula below is chosen by c.Adobe, so the encoded file must really have, or lack, the
  // marker.
  ASSERT_EQ(sawAdobe, c.Adobe);

  // Adobe files store ink inverted (255 = none); others store ink (0 = none).
  Bytes expected;
  // Both kinds of file are first turned into light, where 255 means no ink. The result is light
  // times black's light over 255, rounded to nearest: 150 and 100 give (30000 + 255) / 510 = 59. A
  // plain file reaches the same values with inks of 105 and 155. Cyan, magenta and yellow hold
  // back red, green and blue, so the channels are taken backwards for a bitmap that stores blue
  // first.
  for (std::size_t i = 0; i < cmyk.size(); i += 4) {
    const int k = c.Adobe ? cmyk[i + 3] : 255 - cmyk[i + 3];
    for (int channel = 2; channel >= 0; --channel) {  // blue, green, red
      const int light = c.Adobe ? cmyk[i + channel] : 255 - cmyk[i + channel];
      expected.push_back(static_cast<uint8_t>((2 * light * k + 255) / 510));
    }
  }
  const auto bitmap = Converted(*Loaded<TJPEGImage>(file));
  ASSERT_EQ(bitmap->PixelFormat(), pf24bit);
  EXPECT_EQ(Rows(*bitmap), expected);
}

// There is no YCCK case without the marker, because libjpeg takes an unmarked four-component file
// to be CMYK.
INSTANTIATE_TEST_SUITE_P(Files, JPEGFourComponents,
                         testing::Values(CMYKCase{"AdobeCMYK", JCS_CMYK, true},
                                         CMYKCase{"PlainCMYK", JCS_CMYK, false},
                                         CMYKCase{"AdobeYCCK", JCS_YCCK, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(JPEG, FlatInkGivesExactColours) {
  struct Flat {
    bool Adobe;
    uint8_t C, M, Y, K;
    TRGBQuad Expected;
  };
  // Expected colours are written out in blue, green, red order, independent of the rounding
  // formula above. Full cyan ink is 255, 0, 0, 0 in a plain file and 0, 255, 255, 255 in an Adobe
  // one, and both leave blue and green at 255 with no red.
  const Flat cases[] = {
      {false, 0, 0, 0, 0, {255, 255, 255, 0}}, {true, 255, 255, 255, 255, {255, 255, 255, 0}},
      {false, 255, 0, 0, 0, {255, 255, 0, 0}}, {true, 0, 255, 255, 255, {255, 255, 0, 0}},
      {false, 0, 0, 0, 255, {0, 0, 0, 0}},     {true, 255, 255, 0, 255, {0, 255, 255, 0}},
  };
  for (const Flat& f : cases) {
    JPEGParams params;
    params.Width = 8;
    params.Height = 8;
    params.Components = 4;
    params.InColorSpace = JCS_CMYK;
    params.FileColorSpace = JCS_CMYK;
    params.AdobeMarker = f.Adobe;
    // A block of one flat colour at the highest quality loses nothing to quantisation, so the
    // comparison can be exact.
    params.Quality = 100;
    Bytes samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {f.C, f.M, f.Y, f.K});
    const auto bitmap = Converted(*Loaded<TJPEGImage>(EncodeJPEG(params, samples)));
    EXPECT_EQ(bitmap->PixelQuad(3, 4), f.Expected)
        << int(f.C) << "," << int(f.M) << "," << int(f.Y);
  }
}

// Works on a copy and overwrites in place, so the length and all later offsets stay valid. An
// offset past the end throws from at().
Bytes Patched(Bytes bytes, std::size_t offset, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes.at(offset++) = v;
  return bytes;
}

// Start of the SOF0 segment's fields: precision, height, width, components.
std::size_t SOF(const Bytes& jpeg) { return FindMarker(jpeg, 0xC0) + 4; }

struct LoadErrorCase {
  const char* Name;
  Bytes File;
  std::string Message;
  std::string Reason;  // libjpeg's text
};

std::vector<LoadErrorCase> LoadErrorCases() {
  const Bytes grey = GreyJPEG(16, 16);
  const std::size_t sof = SOF(grey);
  // Each file gets further through the header than the one before fails. The cut at sof + 3 keeps
  // precision and height but loses the width. A width of 65535 exceeds libjpeg's limit of 65500,
  // while 0x7530, or 30000, each way is within it, so that last refusal carries no libjpeg text;
  // at 24 bits a pixel the picture would need 2.7 billion bytes.
  return {
      {"Empty", {}, JPEGError(JERR_INPUT_EMPTY), "Empty input file"},
      {"NotJPEG",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0},
       JPEGError(JERR_NO_SOI),
       "Not a JPEG file: starts with 0x47 0x49"},
      {"OnlySOI", {0xFF, 0xD8}, JPEGError(JERR_NO_IMAGE), "JPEG datastream contains no image"},
      {"HeaderCut", Bytes(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(sof + 3)),
       JPEGError(JERR_BAD_LENGTH), "Bogus marker length"},
      {"ZeroWidth", Patched(grey, sof + 3, {0, 0}), JPEGError(JERR_EMPTY_IMAGE),
       "Empty JPEG image (DNL not supported)"},
      {"BeyondLibjpegsLimit", Patched(grey, sof + 3, {0xFF, 0xFF}), JPEGError(JERR_IMAGE_TOO_BIG),
       "Maximum supported image dimension is 65500 pixels"},
      {"TooLargeToHold",
       Patched(ColourJPEG(16, 16), SOF(ColourJPEG(16, 16)) + 1, {0x75, 0x30, 0x75, 0x30}),
       TooLargeToHold(30000, 30000), ""},
  };
}

TEST(JPEG, LoadErrorsRaiseAndKeepThePicture) {
  for (const LoadErrorCase& c : LoadErrorCases()) {
    SCOPED_TRACE(c.Name);
    const Bytes good = ColourJPEG(5, 4);
    // A good picture is loaded before each bad file, so that a load which discards the old data
    // before the new header is accepted would be caught below.
    const auto jpeg = Loaded<TJPEGImage>(good);
    TMemoryStream stream = StreamOf(c.File);
    try {
      jpeg->LoadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), c.Message);
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.Reason(), c.Reason);
    }
    EXPECT_EQ(jpeg->Width(), 5);
    EXPECT_EQ(Rows(*Converted(*jpeg)), Rows(*Converted(*Loaded<TJPEGImage>(good))));
  }
}

TEST(JPEG, DamageBeyondTheHeaderFailsWhenConverted) {
  struct Case {
    const char* Name;
    Bytes File;
    int Code;
    const char* Reason;
  };
  const Bytes grey = GreyJPEG(16, 8);
  JPEGParams twoComponents;
  twoComponents.Width = 8;
  twoComponents.Height = 8;
  twoComponents.Components = 2;
  // An unknown colour space stores the two components unconverted. The header is still valid, so
  // loading succeeds, but libjpeg has no conversion from it to the output asked for.
  twoComponents.InColorSpace = JCS_UNKNOWN;
  twoComponents.FileColorSpace = JCS_UNKNOWN;
  const Case cases[] = {
      // The component's quantisation table is only looked up when decoding starts.
      {"MissingQuantTable", Patched(grey, SOF(grey) + 8, {3}), JERR_NO_QUANT_TABLE,
       "Quantization table 0x03 was not defined"},
      {"TwoComponents", EncodeJPEG(twoComponents, PatternSamples(8, 8, 2)), JERR_CONVERSION_NOTIMPL,
       "Unsupported color conversion request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto jpeg = Loaded<TJPEGImage>(c.File);
    // Loading has to succeed with the header's size known; the error belongs to the conversion
    // that follows.
    EXPECT_EQ(jpeg->Height(), 8);
    TBitmap bitmap;
    try {
      bitmap.Assign(jpeg.get());
      ADD_FAILURE() << "no error";
    } catch (const EJPEG& e) {
      EXPECT_EQ(e.Message(), JPEGError(c.Code));
      EXPECT_EQ(e.Reason(), c.Reason);
    }
    TBitmap canvas;
    canvas.NewImage(4, 4, pf24bit, false);
    // Drawing decodes too, so it must raise the error rather than leave the canvas unpainted
    // without a word.
    EXPECT_THROW(canvas.Canvas().StretchDraw(Rect(0, 0, 4, 4), *jpeg), EJPEG);
  }
}

// A file's rows streamed, decoded on one thread or shared between two: what
// the consumer meets, in order (each row, the damage told before it, the
// error that ends the rows), and the rows' pixels.
struct TStreamed {
  std::vector<std::string> Events;
  Bytes Pixels;
};

// Runs a file through ReadScanLines32 and records what happens as text, so that two runs can be
// compared as plain lists. An EJPEG ends the list and keeps the rows before it; other exceptions
// pass through.
TStreamed Streamed(const Bytes& file, bool share, int rows = INT_MAX) {
  TStreamed out;
  const auto jpeg = Loaded<TJPEGImage>(file);
  // The callback writes to out by reference. It is set before the source is made, so damage told
  // from then on is recorded, and out is declared first, so it outlives both the picture and the
  // source.
  jpeg->OnDamage = [&out](const std::string& what) { out.Events.push_back("damage: " + what); };
  const std::unique_ptr<TRowSource> source = jpeg->ReadScanLines32();
  // Sharing is asked for before the first row is read, so the whole run is decoded in the chosen
  // way.
  if (share) source->ShareDecoding();
  std::vector<uint32_t> row(static_cast<std::size_t>(source->Width()));
  try {
    for (int y = 0; y < std::min(rows, source->Height()); ++y) {
      // The row is read through the returned pointer, not from the buffer handed in, so the source
      // may answer with memory of its own. Each pixel is four bytes.
      const auto* pixels = reinterpret_cast<const uint8_t*>(source->NextRow(row.data()));
      out.Pixels.insert(out.Pixels.end(), pixels, pixels + row.size() * 4);
      out.Events.push_back("row " + std::to_string(y));
    }
  } catch (const EJPEG& e) {
    out.Events.push_back("error: " + e.Message() + " / " + e.Reason());
  }
  return out;
}

struct SharedCase {
  const char* Name;
  // A function rather than the bytes, so a file is encoded when its test runs and not while the
  // cases are being registered.
  Bytes (*File)();
  int Rows;     // the consumer stops after these
  bool Damage;  // whether it meets damage
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.Name; }

Bytes Encoded(int width, int height, int components, int restarts = 0,
              J_COLOR_SPACE file = JCS_YCbCr) {
  JPEGParams params;
  params.Width = width;
  params.Height = height;
  params.Components = components;
  // The file's colour space applies to three and four components only; grey overrides it. A
  // four-component caller has to pass CMYK or YCCK, as the default suits RGB samples.
  params.InColorSpace = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  params.FileColorSpace = components == 1 ? JCS_GRAYSCALE : file;
  params.RestartInterval = restarts;
  return EncodeJPEG(params, PatternSamples(width, height, components));
}

// Bytes of the entropy-coded data from share of its length on flipped, and
// a restart marker where none belongs after them.
Bytes Scrambled(Bytes file, double share, std::size_t count) {
  // A scan header for three components takes 14 bytes from its marker, so 20 lands just inside the
  // entropy-coded data. With 1000 bytes from there on, a share of 0.4 and a count of 40 flip bytes
  // 400 to 439 and put the marker at 440 and 441. The share must leave room for count + 2 bytes.
  const std::size_t start = FindMarker(file, 0xDA) + 20;
  const auto at =
      start + static_cast<std::size_t>(static_cast<double>(file.size() - start) * share);
  for (std::size_t i = at; i < at + count; ++i) file[i] ^= 0x5A;
  file[at + count] = 0xFF;
  file[at + count + 1] = 0xD5;
  return file;
}

// Bytes flipped right after every restart marker: damage in each interval,
// many notes an MCU row.
Bytes DamagedAfterEachRestart(Bytes file) {
  // The bound of eight keeps the four flipped bytes within the file and clear of its end marker.
  for (std::size_t i = FindMarker(file, 0xDA); i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) {
      for (std::size_t k = i + 2; k < i + 6; ++k) file[k] ^= 0xA5;
      // Skips the bytes just flipped, since one of them may have become 0xFF and look like the
      // start of another marker.
      i += 6;
    }
  return file;
}

// Where this build has no entropy thread, or it failed its check, both ways
// are one thread: nothing to compare.
void SkipWithoutEntropyThread() {
  // GTEST_SKIP and ASSERT_TRUE return from this helper only, so a caller has to test IsSkipped()
  // and HasFatalFailure() itself before going on.
  if (!EntropyThreadBuilt())
    GTEST_SKIP() << "the JPEG entropy thread is not built against this libjpeg";
  ASSERT_TRUE(EntropyThreadWorks()) << "the entropy thread failed its known-answer check";
}

class JPEGSharedDecoding : public testing::TestWithParam<SharedCase> {};

// Entropy decoding on a second thread gives the rows, damage and errors of
// one thread, in the same order, however the ring of blocks wraps.
TEST_P(JPEGSharedDecoding, MeetsWhatOneThreadMeets) {
  SkipWithoutEntropyThread();
  if (IsSkipped() || HasFatalFailure()) return;
  const SharedCase& c = GetParam();
  const Bytes file = c.File();
  const TStreamed alone = Streamed(file, false, c.Rows);
  const TStreamed shared = Streamed(file, true, c.Rows);
  EXPECT_EQ(shared.Events, alone.Events);
  // Compared as a plain truth value, because a mismatch would otherwise print the pixels,
  // 1,760,000 bytes for the 11000 by 40 case.
  EXPECT_TRUE(shared.Pixels == alone.Pixels);
  // Confirms that the case does what it is meant to: without this, a scramble that happened to do
  // no harm would still pass as two equal runs.
  EXPECT_EQ(std::ranges::any_of(
                alone.Events, [](const std::string& event) { return event.starts_with("damage"); }),
            c.Damage);
}

// The tall and wide files hold many more blocks than the small ones, which gives the ring a chance
// to wrap. StoppedBeforeDamage reads 60 of 700 rows, about 9 percent, while its damage starts 15
// percent into the data, so the consumer must not hear of what the thread ahead has met.
INSTANTIATE_TEST_SUITE_P(
    Files, JPEGSharedDecoding,
    testing::Values(
        SharedCase{"Colour", [] { return Encoded(37, 29, 3); }, INT_MAX, false},
        SharedCase{"OnePixel", [] { return Encoded(1, 1, 3); }, INT_MAX, false},
        SharedCase{"ColourTall", [] { return Encoded(70, 700, 3); }, INT_MAX, false},
        SharedCase{"ColourVeryWide", [] { return Encoded(11000, 40, 3); }, INT_MAX, false},
        SharedCase{"GreyTall", [] { return Encoded(40, 900, 1); }, INT_MAX, false},
        SharedCase{"CMYK", [] { return Encoded(19, 130, 4, 0, JCS_CMYK); }, INT_MAX, false},
        SharedCase{"YCCK", [] { return Encoded(19, 130, 4, 0, JCS_YCCK); }, INT_MAX, false},
        SharedCase{"Restarts", [] { return Encoded(70, 300, 3, 3); }, INT_MAX, false},
        SharedCase{"Progressive", [] { return ColourJPEG(70, 300, true); }, INT_MAX, false},
        SharedCase{"CutShort",
                   [] {
                     Bytes file = Encoded(70, 700, 3);
                     // Multiplying before dividing matters in whole numbers, as 6 / 10 alone would
                     // be 0 and leave an empty file.
                     file.resize(file.size() * 6 / 10);
                     return file;
                   },
                   INT_MAX, true},
        SharedCase{"Scrambled", [] { return Scrambled(Encoded(70, 700, 3), 0.4, 40); }, INT_MAX,
                   true},
        SharedCase{"ScrambledWithRestarts",
                   [] { return Scrambled(Encoded(70, 700, 3, 5), 0.3, 200); }, INT_MAX, true},
        // More notes in each MCU row than a row keeps, in every row.
        SharedCase{"DamageInEveryRestartInterval",
                   [] { return DamagedAfterEachRestart(Encoded(300, 700, 3, 2)); }, INT_MAX, true},
        SharedCase{"GreyDamageInEveryRestartInterval",
                   [] { return DamagedAfterEachRestart(Encoded(300, 200, 1, 1)); }, INT_MAX, true},
        // The reader is ahead when the consumer stops, or far ahead of damage
        // the consumer never reaches.
        SharedCase{"StoppedEarly", [] { return Encoded(70, 700, 3); }, 5, false},
        SharedCase{"StoppedBeforeDamage", [] { return Scrambled(Encoded(70, 700, 3), 0.15, 40); },
                   60, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Inputs the fuzz target once found the threads disagreeing on.
TEST(JPEGSharedDecoding, FormerFindingsMeetWhatOneThreadMeets) {
  SkipWithoutEntropyThread();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string folder = std::string(VELVANE_READERS_DATA) + "/crashers/jpeg";
  // Counts the files actually compared, so that a folder which is empty, or whose files are all
  // refused at loading, fails the test instead of passing with nothing checked.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const Bytes file = ReadFile(entry.path().string());
    try {
      Loaded<TJPEGImage>(file);
    } catch (const Exception&) {
      continue;  // refused as it is loaded: no rows to compare
    }
    const TStreamed alone = Streamed(file, false), shared = Streamed(file, true);
    EXPECT_EQ(shared.Events, alone.Events);
    EXPECT_TRUE(shared.Pixels == alone.Pixels);
    ++files;
  }
  EXPECT_GT(files, 0);
}

// Skips where the thread is not built, but fails where it is built and gives a wrong answer, a
// state the other tests also refuse to run in.
TEST(JPEGEntropyThread, PassesItsKnownAnswerCheckWhereBuilt) { SkipWithoutEntropyThread(); }

// A decompression of consumerFile started as the reader starts its own; the
// thread asked to read data for it.
bool StartsOn(const Bytes& consumerFile, const Bytes& data) {
  // The consumer's decompression has to be started first, because the thread's layout is compared
  // with the one held in its Info.
  TLibJPEG consumer(consumerFile);
  jpeg_start_decompress(&consumer.Info);
  // A null result means the thread declined the file, and the caller is then left to decode alone.
  return StartEntropyThread(data.data(), data.size(), consumer.Info, 4) != nullptr;
}

// The thread runs only on what it was checked on: sequential Huffman-coded
// 8-bit files of one scan, whose blocks its raw decompression lays out as
// the consumer's.
TEST(JPEGEntropyThread, StartsOnlyOnWhatItWasCheckedOn) {
  SkipWithoutEntropyThread();
  if (IsSkipped() || HasFatalFailure()) return;
  struct Case {
    const char* Name;
    Bytes Consumer, Data;
    bool Starts;
  };
  const Bytes colour = Encoded(64, 48, 3);
  // SOF() points four bytes past the start of the marker, so three back is the marker's second
  // byte. Changing it relabels the frame as lossless (0xC3) or arithmetic-coded (0xC9) and leaves
  // the rest alone.
  const auto withFrame = [&](uint8_t marker) { return Patched(colour, SOF(colour) - 3, {marker}); };
  const Bytes twelveBit = Patched(colour, SOF(colour), {12});
  // The patched bytes go only to the thread. The consumer gets a valid file each time, because
  // libjpeg's standard handler would end the test process on a bad one. OtherLayout pairs a
  // three-component consumer with one-component data.
  const Case cases[] = {
      {"Baseline", colour, colour, true},
      {"Grey", Encoded(64, 48, 1), Encoded(64, 48, 1), true},
      {"Progressive", ColourJPEG(64, 48, true), ColourJPEG(64, 48, true), false},
      {"LosslessFrame", colour, withFrame(0xC3), false},
      {"ArithmeticFrame", colour, withFrame(0xC9), false},
      {"TwelveBit", colour, twelveBit, false},
      {"OtherLayout", colour, Encoded(64, 48, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(StartsOn(c.Consumer, c.Data), c.Starts);
  }
}

// A progressive file with its last scan repeated until it has `scans` scans.
Bytes WithScans(const Bytes& progressive, int scans) {
  std::vector<std::size_t> starts;
  // Entropy-coded data follows each 0xFF with a zero or a restart code, so 0xFF 0xDA does not
  // occur inside a scan and marks the start of one.
  for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) starts.push_back(i);
  const std::size_t last = starts.back(), end = progressive.size() - 2;  // before EOI
  Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
  // Adds only the scans still lacking: a file with 6 scans gets 994 copies to reach 1000, and one
  // that already has enough gets none. The copies go before the end marker, which is written back
  // last.
  for (int n = static_cast<int>(starts.size()); n < scans; ++n)
    out.insert(out.end(), progressive.begin() + static_cast<std::ptrdiff_t>(last),
               progressive.begin() + static_cast<std::ptrdiff_t>(end));
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(JPEG, ScansBeyondAThousandAreRefused) {
  const Bytes file = GreyJPEG(8, 8, true);
  // Exactly 1000 scans still convert, so the limit is inclusive. One more is accepted at loading,
  // where only the header is read, and refused on conversion.
  EXPECT_EQ(Converted(*Loaded<TJPEGImage>(WithScans(file, 1000)))->Width(), 8);
  const auto tooMany = Loaded<TJPEGImage>(WithScans(file, 1001));
  try {
    Converted(*tooMany);
    FAIL();
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message(), "JPEG image has more than 1000 scans");
  }
}

}  // namespace
