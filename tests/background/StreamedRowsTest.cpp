// Pictures streamed row by row through the engine give the very bytes of the
// whole-picture route: each reader's scan lines equal its 32-bit bitmap, and
// every frame of the generation is the same either way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "PictureEncoders.h"
#include "background/Generation.h"
#include "background/SourcePicture.h"
#include "formats/TGA.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwRows.h"
#include "imaging/iwTransform.h"
#include "formats/GIFImage.h"
#include "formats/JPEGImage.h"
#include "formats/PNGImage.h"

namespace {

// The same picture without a row reader: the engine then makes one working
// buffer of the whole picture first, by the route every picture took before
// rows were streamed.
class TWholePicture : public TGraphic {
 public:
  // Only a reference is kept, so the inner picture must outlive the wrapper.
  explicit TWholePicture(TGraphic& inner) : FInner(inner) {}
  int Width() const override { return FInner.Width(); }
  int Height() const override { return FInner.Height(); }
  // The setters, the stream methods and NewInstance are there only to satisfy the interface;
  // calling them here changes and yields nothing.
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool Transparent() const override { return FInner.Transparent(); }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  void Draw(TCanvas& canvas, const TRect& rect) override { FInner.Draw(canvas, rect); }
  std::unique_ptr<TGraphic> NewInstance() const override { return nullptr; }
  void AssignToBitmap32(TBitmap& dest) const override {
    const TGraphicRGB work(&FInner);
    dest.NewImage(Width(), Height(), pf32bit, false);
    // ASSERT_TRUE leaves only this function, not the test: the caller goes on with a bitmap of the
    // right size but without the picture, and the failure is already recorded.
    ASSERT_TRUE(work.Valid());
    // One copy moves the whole image. A bottom-up bitmap has its last row at the lowest address,
    // so the copy starts at ScanLine(Height() - 1), and it relies on the working buffer having the
    // same row order and 32-bit layout. Rows of four-byte pixels need no padding.
    std::memcpy(dest.ScanLine(Height() - 1), work.Bits(), dest.ImageSize());
  }

 private:
  TGraphic& FInner;
};

Bytes Frame(TGraphic& source, const TGenerationOptions& options) {
  TBitmap frame;
  RenderBackgroundFrame(source, options, frame);
  return Rows(frame);
}

// The frames of a and b are the same bytes for every filter and aspect, a
// decoded on one thread or two; base gives the other options.
void ExpectSameFrames(TGraphic& a, TGraphic& b, TGenerationOptions base = {}) {
  // Two thread counts, four filters and three aspects make 24 pairs of frames. Filter and Aspect
  // in base are overwritten on each pass; its other fields reach both frames unchanged.
  for (const int threads : {1, 2})
    for (const TScaleFilter filter : {sfNearest, sfBilinear, sfBicubic, sfArea})
      for (const TAspect aspect : {asStretch, asCrop, asPad}) {
        SCOPED_TRACE(testing::Message()
                     << threads << " threads, filter " << filter << ", aspect " << aspect);
        base.Filter = filter;
        base.Aspect = aspect;
        SetRowThreads(threads);
        const Bytes frame = Frame(a, base);
        // Put back before b is rendered, so the thread count under test applies to a alone and
        // does not carry over into later tests.
        SetRowThreads(0);
        EXPECT_EQ(frame, Frame(b, base));
      }
}

// A bitmap of the pattern in the given format; 32-bit ones get fourth bytes
// of their own, which copies must keep.
std::unique_ptr<TGraphic> PatternBitmap(int width, int height, TPixelFormat format, bool topDown,
                                        std::unique_ptr<TBitmap> bitmap = nullptr) {
  // A caller may pass its own object, which lets a class derived from TBitmap be filled by the
  // same code; the TGA entry below does so.
  if (!bitmap) bitmap = std::make_unique<TBitmap>();
  const Bytes samples = PatternSamples(width, height, 3);
  // An 8-bit picture is first filled as 24-bit, so that pixels can be set by colour, and is
  // converted to a palette at the end.
  bitmap->NewImage(width, height, format == pf8bit ? pf24bit : format, topDown);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* s = &samples[(static_cast<std::size_t>(y) * width + x) * 3];
      // The samples are in the order red, green, blue and the quad starts with blue, hence s[2]
      // first. The fourth byte wraps at 256: x = 40, y = 0 gives 280, stored as 24.
      bitmap->SetPixelQuad(x, y, {s[2], s[1], s[0], static_cast<uint8_t>(x * 7 + y)});
    }
  if (format == pf8bit) bitmap->SetPixelFormat(pf8bit);
  return bitmap;
}

std::vector<GifColorType> GreyRamp(int count) {
  std::vector<GifColorType> colours;
  for (int i = 0; i < count; ++i) {
    // The count must be at least 2, since count - 1 is the divisor. With 16 entries the step is
    // 17, so entry 1 is {17, 238, 8}: the channels differ, and a swap of two of them would show.
    const auto v = static_cast<GifByteType>(i * 255 / (count - 1));
    colours.push_back({v, static_cast<GifByteType>(255 - v), static_cast<GifByteType>(v / 2)});
  }
  return colours;
}

// Make builds a fresh picture of the given size, so one table of formats can be combined with any
// table of sizes.
struct TFormat {
  const char* Name;
  std::function<std::unique_ptr<TGraphic>(int width, int height)> Make;
};
void PrintTo(const TFormat& format, std::ostream* os) { *os << format.Name; }

const TFormat kFormats[] = {
    {"bmp24", [](int w, int h) { return PatternBitmap(w, h, pf24bit, false); }},
    {"bmp32", [](int w, int h) { return PatternBitmap(w, h, pf32bit, false); }},
    {"bmp32topdown", [](int w, int h) { return PatternBitmap(w, h, pf32bit, true); }},
    {"bmp8", [](int w, int h) { return PatternBitmap(w, h, pf8bit, false); }},
    {"tga",
     [](int w, int h) {
       // The object is filled as a bitmap and not read from a TGA file, so only its behaviour as a
       // picture is tested here.
       return PatternBitmap(w, h, pf24bit, false, std::make_unique<TTGAImage>());
     }},
    {"jpeg",
     [](int w, int h) {
       return Loaded<TJPEGImage>(EncodeJPEG({w, h, 3}, PatternSamples(w, h, 3)));
     }},
    {"jpeggrey",
     [](int w, int h) {
       return Loaded<TJPEGImage>(
           EncodeJPEG({w, h, 1, JCS_GRAYSCALE, JCS_GRAYSCALE}, PatternSamples(w, h, 1)));
     }},
    {"jpegcmyk",
     [](int w, int h) {
       return Loaded<TJPEGImage>(
           EncodeJPEG({w, h, 4, JCS_CMYK, JCS_CMYK}, PatternSamples(w, h, 4)));
     }},
    {"png",
     [](int w, int h) {
       const Bytes samples = PatternSamples(w, h, 3);
       std::vector<Bytes> rows;
       // Cuts the sample block into rows of w * 3 bytes, one vector per row, as EncodePNG takes
       // them.
       for (int y = 0; y < h; ++y)
         rows.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(y) * w * 3,
                           samples.begin() + static_cast<std::ptrdiff_t>(y + 1) * w * 3);
       PNGParams params;
       params.Width = w;
       params.Height = h;
       return Loaded<TPNGObject>(EncodePNG(params, rows));
     }},
    {"gifframe",
     [](int w, int h) {
       // A frame one pixel in from the left and top, on a larger screen.
       GIFFrameSpec frame;
       frame.Left = frame.Top = 1;
       frame.Width = w;
       frame.Height = h;
       const Bytes samples = PatternSamples(w, h, 1);
       // The mask keeps each index within the 16 entries of the ramp.
       for (uint8_t v : samples) frame.Pixels.push_back(v & 15);
       // The screen is w + 2 by h + 1, so the frame leaves one column free on each side and one
       // row at the top. Those pixels belong to the picture but not to the frame, and both routes
       // must fill them alike.
       return Loaded<TGIFImage>(EncodeGIF({w + 2, h + 1, GreyRamp(16), 3, {frame}}));
     }},
};

struct TSize {
  const char* Name;
  int Width, Height;
};
void PrintTo(const TSize& size, std::ostream* os) { *os << size.Name; }

// 27 x 29 puts the first sample of both axes of the stretch a little below 0.
const TSize kSizes[] = {{"1x1", 1, 1}, {"3001x17", 3001, 17}, {"37x5", 37, 5}, {"27x29", 27, 29}};

// Ten formats by four sizes give 40 instances of each test written for this class.
class StreamedRows : public testing::TestWithParam<std::tuple<TFormat, TSize>> {};

TEST_P(StreamedRows, ScanLinesAreTheBitmapOfAssignToBitmap32) {
  const auto& [format, size] = GetParam();
  const std::unique_ptr<TGraphic> picture = format.Make(size.Width, size.Height);
  TBitmap whole;
  picture->AssignToBitmap32(whole);
  const std::unique_ptr<TRowSource> reader = picture->ReadScanLines32();
  // Every format in the table must offer a row reader; a null one would send the picture down the
  // route it is meant to be compared with.
  ASSERT_NE(reader, nullptr);
  // Compared with the bitmap and not with the size parameter, because the GIF picture is larger
  // than the frame size it was made from.
  ASSERT_EQ(reader->Width(), whole.Width());
  ASSERT_EQ(reader->Height(), whole.Height());
  std::vector<uint32_t> row(static_cast<std::size_t>(whole.Width()));
  for (int y = 0; y < whole.Height(); ++y) {
    // The returned pointer is what counts: the reader may fill the buffer it is given or point to
    // memory of its own, so the test must not look at row directly. Calls deliver the rows from
    // the top down, matching ScanLine(y) even for bottom-up bitmaps.
    const uint32_t* got = reader->NextRow(row.data());
    // Four bytes per pixel are compared, so the fourth byte has to agree as well.
    ASSERT_EQ(std::memcmp(got, whole.ScanLine(y), row.size() * 4), 0) << "row " << y;
  }
}

TEST_P(StreamedRows, FramesEqualTheWholePictureRoute) {
  const auto& [format, size] = GetParam();
  const std::unique_ptr<TGraphic> picture = format.Make(size.Width, size.Height);
  // The wrapper refers to the same object, so both routes start from identical pixels, and
  // rendering by one must not disturb the other.
  TWholePicture whole(*picture);
  TGenerationOptions options;
  options.FocusX = 0.3;
  // Three different channel values let a swapped channel in the padding show.
  options.PadColor = RGBColor(10, 200, 30);
  ExpectSameFrames(*picture, whole, options);
}

// A JPEG large enough for its decoding to be shared between two threads.
TEST(StreamedRows, LargeJPEGFramesEqualTheWholePictureRoute) {
  const int width = 1700, height = 1200;
  const auto picture =
      Loaded<TJPEGImage>(EncodeJPEG({width, height, 3}, PatternSamples(width, height, 3)));
  TWholePicture whole(*picture);
  ExpectSameFrames(*picture, whole);
}

// Transforms whose rows are not met from the top down read the whole picture.
TEST_P(StreamedRows, TransformsThatTurnOrMirrorEqualTheWholePictureRoute) {
  const auto& [format, size] = GetParam();
  const std::unique_ptr<TGraphic> picture = format.Make(size.Width, size.Height);
  TWholePicture whole(*picture);
  struct TTurn {
    float Rotation, ScaleX, ScaleY, SkewX;
  };
  // A quarter turn, a vertical flip, a horizontal mirror and a skew, each with every sampler. The
  // negative scale factors are what mirrors the picture.
  for (const TTurn turn : {TTurn{90, 150, 80, 0}, TTurn{0, 130, -70, 0}, TTurn{0, -90, 110, 0},
                           TTurn{0, 100, 100, 20}})
    for (const TResample resample : {rsNearestNeighbor, rsBilinear, rsBicubic}) {
      SCOPED_TRACE(testing::Message()
                   << "rotation " << turn.Rotation << ", scale " << turn.ScaleX << " x "
                   << turn.ScaleY << ", skew " << turn.SkewX << ", sampler " << resample);
      TImageTransform transform;
      transform.SetRotation(turn.Rotation);
      transform.SetScaleX(turn.ScaleX);
      transform.SetScaleY(turn.ScaleY);
      transform.SetSkewX(turn.SkewX);
      transform.SetResample(resample);
      TBitmap streamed, reference;
      // One transform object serves both calls, so the first run must leave its settings untouched
      // for the second.
      ASSERT_TRUE(transform.Execute(streamed, picture.get()));
      ASSERT_TRUE(transform.Execute(reference, &whole));
      EXPECT_EQ(Rows(streamed), Rows(reference));
    }
}

// The joined names, such as bmp24_1x1, become part of the test names, where GoogleTest allows only
// letters, digits and underscores. New table entries must keep to that.
INSTANTIATE_TEST_SUITE_P(Formats, StreamedRows,
                         testing::Combine(testing::ValuesIn(kFormats), testing::ValuesIn(kSizes)),
                         [](const testing::TestParamInfo<StreamedRows::ParamType>& info) {
                           return std::string(std::get<0>(info.param).Name) + "_" +
                                  std::get<1>(info.param).Name;
                         });

struct TPNGFile {
  const char* Name;
  int ColorType, Depth;
  bool Interlaced = false;
  // PNG stores the gamma value times 100000, so 45455 in the table below means 0.45455 and 100000
  // means 1.
  uint32_t Gamma = 0;  // gAMA chunk, 0 for none
};
void PrintTo(const TPNGFile& file, std::ostream* os) { *os << file.Name; }

Bytes PatternPNG(const TPNGFile& c, int width, int height) {
  PNGParams params;
  params.Width = width;
  params.Height = height;
  params.ColorType = c.ColorType;
  params.Depth = c.Depth;
  params.Interlaced = c.Interlaced;
  // A palette picture falls under the last case: its single channel is the index.
  const int channels = c.ColorType == PNG_COLOR_TYPE_RGB          ? 3
                       : c.ColorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : c.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                  : 1;
  // One entry for each index the depth can express, 16 for a depth of 4, so no pixel can point
  // past the palette.
  if (c.ColorType == PNG_COLOR_TYPE_PALETTE)
    for (int i = 0; i < (1 << c.Depth); ++i)
      params.Palette.push_back({static_cast<png_byte>(i * 5), static_cast<png_byte>(255 - i),
                                static_cast<png_byte>(i * 3)});
  const Bytes samples = PatternSamples(width, height, channels);
  const int sampleBytes = c.Depth == 16 ? 2 : 1;
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    // The bits of a row are rounded up to whole bytes: 45 pixels of 2 bits are 90 bits, and (90 +
    // 7) / 8 = 12 bytes. The extra sampleBytes are spare room and are cut off again after the
    // loop, since a row must have exactly the size its format requires.
    Bytes row((static_cast<std::size_t>(width) * channels * c.Depth + 7) / 8 + sampleBytes, 0);
    for (int i = 0; i < width * channels; ++i) {
      const unsigned v = samples[static_cast<std::size_t>(y) * width * channels + i];
      if (c.Depth == 16) {
        // PNG puts the high byte of a 16-bit sample first. The low byte is v * 3 modulo 256, for
        // example 44 for v = 100, so that mixing up the two bytes changes the picture.
        row[2 * i] = static_cast<uint8_t>(v);
        row[2 * i + 1] = static_cast<uint8_t>(v * 3);
      } else {
        const int bit = i * c.Depth;
        // Samples are packed from the highest bit down. At depth 2, sample 5 starts at bit 10,
        // which is byte 1 with a shift of 8 - 2 - 2 = 4. At depth 8 the shift is 0 and the modulo
        // changes nothing.
        row[bit / 8] |= static_cast<uint8_t>((v % (1u << c.Depth)) << (8 - c.Depth - bit % 8));
      }
    }
    row.resize(row.size() - sampleBytes);
    rows.push_back(row);
  }
  Bytes file = EncodePNG(params, rows);
  if (c.Gamma != 0) file = WithChunk(file, "gAMA", BigEndian(c.Gamma));
  return file;
}

class StreamedPNGFiles : public testing::TestWithParam<TPNGFile> {};

TEST_P(StreamedPNGFiles, FramesEqualTheLoadedPicture) {
  // Declared before the pictures and so destroyed after them: an opened picture may still need its
  // file when its rows are read.
  TempDir dir;
  const std::string path = dir.Path("picture.png");
  WriteFile(path, PatternPNG(GetParam(), 45, 31));
  const std::unique_ptr<TGraphic> loaded = LoadSourcePictureFile(path);
  const std::unique_ptr<TGraphic> opened = OpenSourcePictureFile(path);
  TBitmap whole, read;
  loaded->AssignToBitmap32(whole);
  opened->AssignToBitmap32(read);
  EXPECT_EQ(Rows(read), Rows(whole));
  // The opened picture has already been converted once and is rendered 24 more times here, so
  // reading its rows must not use it up.
  ExpectSameFrames(*opened, *loaded);
}

// Covers the sample layouts that need unpacking or conversion, two files with a gamma chunk, and
// an interlaced one, whose passes do not deliver complete rows from the top down.
const TPNGFile kPNGFiles[] = {
    {"RGB", PNG_COLOR_TYPE_RGB, 8},
    {"RGBAlpha16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"Grey2", PNG_COLOR_TYPE_GRAY, 2},
    {"GreyAlpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"Palette4", PNG_COLOR_TYPE_PALETTE, 4},
    {"Palette1Gamma", PNG_COLOR_TYPE_PALETTE, 1, false, 45455},
    {"RGBGamma", PNG_COLOR_TYPE_RGB, 8, false, 100000},
    {"Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
};
INSTANTIATE_TEST_SUITE_P(Files, StreamedPNGFiles, testing::ValuesIn(kPNGFiles),
                         [](const testing::TestParamInfo<TPNGFile>& info) {
                           return std::string(info.param.Name);
                         });

// Turns the outcome of a job into text, so that two routes can be compared whether they fail or
// not.
std::string ErrorOf(const std::function<void()>& job) {
  try {
    job();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// A file that ends in its header fails at once, as the loader fails; one
// that ends inside its image data gives the rows the loader keeps, with the
// same damage told, when its rows are read.
TEST(StreamedPNGFiles, CutFilesGiveWhatTheLoaderGives) {
  const Bytes file = PatternPNG({"RGB", PNG_COLOR_TYPE_RGB, 8}, 45, 31);
  // The PNG signature and the header chunk take 8 + 25 = 33 bytes. A cut at 20 falls inside the
  // header, while the two longer cuts must leave enough to yield a picture.
  for (const std::size_t keep : {std::size_t{20}, std::size_t{60}, file.size() / 2}) {
    SCOPED_TRACE(testing::Message() << keep << " bytes");
    TempDir dir;
    const std::string path = dir.Path("picture.png");
    WriteFile(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)));
    std::string loadedNotes, streamedNotes;
    TBitmap loadedFrame, streamedFrame;
    // Loading and rendering sit in one job because the routes may meet the damage at different
    // moments; only the final error and the collected notes have to agree.
    const std::string loaded = ErrorOf([&] {
      RenderBackgroundFrame(*LoadSourcePictureFile(
                                path, [&](const std::string& what) { loadedNotes += what + "\n"; }),
                            {}, loadedFrame);
    });
    const std::string streamed = ErrorOf([&] {
      RenderBackgroundFrame(
          *OpenSourcePictureFile(path,
                                 [&](const std::string& what) { streamedNotes += what + "\n"; }),
          {}, streamedFrame);
    });
    EXPECT_EQ(streamed, loaded);
    EXPECT_EQ(streamedNotes, loadedNotes);
    // Without a readable header neither route has a picture, so there are no frames to compare.
    if (keep == 20) {
      EXPECT_NE(loaded, "no error");
      continue;
    }
    EXPECT_EQ(loaded, "no error");
    // rfind with position 0 tests for a prefix; the rest of the note is left open here but has
    // already been compared between the two routes.
    EXPECT_EQ(loadedNotes.rfind("pixel data cut short: ", 0), 0u) << loadedNotes;
    EXPECT_EQ(Rows(streamedFrame), Rows(loadedFrame));
  }
}

}  // namespace
