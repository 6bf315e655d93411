/*
 * Assembles TGA files byte by byte, loads them into TTGAImage and compares pixels, flags and error
 * messages; in the other direction it saves images and inspects the bytes. Header makes the 18
 * leading bytes and operator+ appends ids, packets or pixels. Load and Saved go through memory
 * streams, and Rows reads a picture top row first, while files normally store the bottom row
 * first, so expected data often appears in swapped halves. Tests that reuse one image for several
 * files check that facts from an earlier file do not linger.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "TestFiles.h"
#include "formats/TGA.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the header alone: a non-zero idLength only declares an image id, and the caller must
// append those bytes. In the descriptor, 0x20 marks rows stored top first and 0x10 pixels stored
// right to left.
Bytes Header(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor = 0,
             uint8_t idLength = 0, uint8_t colorMapType = 0) {
  // The nine zeros fill the colour map and origin fields, which puts width at bytes 12 and 13,
  // height at 14 and 15, depth at 16 and descriptor at 17. Sizes are stored low byte first.
  return {idLength,
          colorMapType,
          type,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          static_cast<uint8_t>(width),
          static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(height),
          static_cast<uint8_t>(height >> 8),
          depth,
          descriptor};
}

// Takes the left side by value, so chains can start from a shared constant without changing it.
// Both operands are standard library types, so the tests find this operator only through the
// namespace they share with it.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Exceptions from the reader pass straight through and the image is lost, so tests that look at an
// image after an error load it themselves.
std::unique_ptr<TTGAImage> Load(const Bytes& bytes) {
  auto image = std::make_unique<TTGAImage>();
  TMemoryStream stream = StreamOf(bytes);
  image->LoadFromStream(stream);
  return image;
}

// Rows of the picture as displayed, top first, pixel bytes only.
Bytes Rows(const TBitmap& b) {
  Bytes out;
  // Anything but pf32bit counts as 3 bytes per pixel, so this suits 24-bit and 32-bit pictures
  // only.
  const int pixel = b.PixelFormat() == pf32bit ? 4 : 3;
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.ScanLine(y);
    out.insert(out.end(), row, row + b.Width() * pixel);
  }
  return out;
}

Bytes Saved(TTGAImage& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  // Copies the bytes out before the stream that owns them is destroyed.
  return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// 2 x 2 pixels, bottom row first as written.
const Bytes kBottomUp24 = {1, 2, 3, 4, 5, 6, /* top: */ 7, 8, 9, 10, 11, 12};

TEST(TGA, Writes2x2As30BytesBottomRowFirst) {
  TTGAImage image;
  image.SetPixelFormat(pf24bit);
  image.SetSize(2, 2);
  const uint8_t top[6] = {7, 8, 9, 10, 11, 12}, bottom[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(image.ScanLine(0), top, 6);
  std::memcpy(image.ScanLine(1), bottom, 6);
  // Type 2 is uncompressed true colour, 0x18 is 24 bits per pixel and descriptor 0 means bottom
  // row first. 18 header bytes and 4 pixels of 3 bytes make 30.
  const Bytes want = Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0x18, 0} + kBottomUp24;
  EXPECT_EQ(Saved(image), want);
}

TEST(TGA, TileSizesGiveTheExpectedFileLengths) {
  struct Case {
    int w, h;
    std::size_t length;
  };
  // Lengths are 18 + width * height * 3 with no row padding: 32 x 88 gives 8448 + 18 = 8466. If
  // one side is 0 just the header is written, still with the other side's true size.
  for (const Case c : {Case{256, 256, 196626}, Case{32, 256, 24594}, Case{256, 88, 67602},
                       Case{32, 88, 8466}, Case{0, 5, 18}, Case{5, 0, 18}}) {
    TTGAImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(c.w, c.h);
    const Bytes file = Saved(image);
    EXPECT_EQ(file.size(), c.length) << c.w << "x" << c.h;
    // The shift binds tighter than the OR, so this joins low and high byte: 256 is stored as 0, 1.
    EXPECT_EQ(file[12] | file[13] << 8, c.w);
    EXPECT_EQ(file[14] | file[15] << 8, c.h);
  }
}

TEST(TGA, ReadBackEqualsWhatWasWrittenAt24And32Bits) {
  for (const TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    TTGAImage image;
    image.SetPixelFormat(format);
    image.SetSize(5, 3);
    // The fourth value, 200 to 204, is the alpha byte. Rows includes it for pf32bit, so that round
    // trip covers alpha as well as colour.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        image.SetPixelQuad(x, y, {uint8_t(x), uint8_t(y), uint8_t(x * y), uint8_t(200 + x)});
    const Bytes file = Saved(image);
    EXPECT_EQ(file[16], format == pf24bit ? 24 : 32);
    // Zero at both depths: rows are stored bottom first, and no alpha bits are declared even for
    // 32-bit pixels.
    EXPECT_EQ(file[17], 0);
    const auto back = Load(file);
    EXPECT_EQ(back->PixelFormat(), format);
    EXPECT_EQ(back->Width(), 5);
    EXPECT_EQ(back->Height(), 3);
    EXPECT_EQ(Rows(*back), Rows(image));
  }
}

TEST(TGA, ReaderVariantsGiveTheSamePicture) {
  const Bytes want = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};  // top row first
  const Bytes topDown = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  // A long id filled with a value absent from the picture: reading it as pixels could not give the
  // expected rows.
  Bytes id(200, 0xAB);
  struct Case {
    const char* name;
    Bytes file;
  };
  // In run-length files a packet byte below 0x80 announces that many pixels plus one, stored in
  // full. 0x03 therefore covers all four pixels, and the last case splits them 1 + 2 + 1, its
  // middle packet crossing from the bottom row into the top one.
  const Case cases[] = {
      {"bottom-up", Header(2, 2, 2, 24) + kBottomUp24},
      {"top-down", Header(2, 2, 2, 24, 0x20) + topDown},
      {"right-to-left bit ignored", Header(2, 2, 2, 24, 0x10) + kBottomUp24},
      {"image id skipped", Header(2, 2, 2, 24, 0, 200) + id + kBottomUp24},
      {"trailing data ignored", Header(2, 2, 2, 24) + kBottomUp24 + Bytes(26, 0xFF)},
      {"rle raw packet across rows", Header(10, 2, 2, 24) + Bytes{0x03} + kBottomUp24},
      {"rle runs",
       Header(10, 2, 2, 24) + Bytes{0x00, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x00, 10, 11, 12}},
  };
  for (const Case& c : cases) {
    const auto image = Load(c.file);
    EXPECT_EQ(image->PixelFormat(), pf24bit) << c.name;
    EXPECT_EQ(Rows(*image), want) << c.name;
  }
}

TEST(TGA, ReportsTheOriginAndRunLengthOfTheFileLastLoaded) {
  struct Case {
    const char* Name;
    Bytes File;
    bool TopDown, RunLength;
  };
  // The last case follows one that sets both flags, so a flag that is set but never cleared fails
  // there. The pixel values play no part in this test.
  const Case cases[] = {
      {"bottom-up", Header(2, 2, 2, 24) + kBottomUp24, false, false},
      {"top-down", Header(2, 2, 2, 24, 0x20) + kBottomUp24, true, false},
      {"right-to-left bit", Header(2, 2, 2, 24, 0x10) + kBottomUp24, false, false},
      {"run-length, top-down", Header(10, 2, 2, 24, 0x20) + Bytes{0x03} + kBottomUp24, true, true},
      {"bottom-up again", Header(2, 2, 2, 24) + kBottomUp24, false, false},
  };
  TTGAImage image;  // one image loading each in turn: the facts are the last file's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream = StreamOf(c.File);
    image.LoadFromStream(stream);
    EXPECT_EQ(image.StoredTopDown(), c.TopDown);
    EXPECT_EQ(image.RunLength(), c.RunLength);
  }
}

TEST(TGA, ReportsAFileThatEndsInsideItsPixelData) {
  struct Case {
    const char* Name;
    Bytes File;
    bool CutShort;
  };
  // A packet byte of 0x80 or more repeats one value. 0x83 needs 3 value bytes and gets 2; 0x81 is
  // complete but covers 2 of 4 pixels. In a 1 x 1 picture, 0x01 promises 6 bytes and has 4, which
  // counts as cut although the picture is full, while 0x85 has its whole value and does not.
  const Case cases[] = {
      {"whole", Header(2, 2, 2, 24) + kBottomUp24, false},
      {"row cut", Header(2, 2, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 7}, true},
      {"image id past the end", Header(2, 2, 2, 24, 0, 200) + Bytes(20, 0), true},
      {"no image", Header(0, 2, 2, 24), false},
      {"rle whole", Header(10, 2, 2, 24) + Bytes{0x03} + kBottomUp24, false},
      {"rle run value cut", Header(10, 2, 2, 24) + Bytes{0x83, 1, 2}, true},
      {"rle packets stop early", Header(10, 2, 2, 24) + Bytes{0x81, 1, 2, 3}, true},
      {"rle raw tail past the picture cut", Header(10, 1, 1, 24) + Bytes{0x01, 1, 2, 3, 4}, true},
      {"rle run past the picture", Header(10, 1, 1, 24) + Bytes{0x85, 1, 2, 3}, false},
      {"whole again", Header(2, 2, 2, 24) + kBottomUp24, false},
  };
  TTGAImage image;  // one image loading each in turn: the fact is the last file's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream = StreamOf(c.File);
    image.LoadFromStream(stream);
    EXPECT_EQ(image.CutShort(), c.CutShort);
  }
}

// The low seven bits of a packet byte plus one give the count, so 0x82 is a run of three. In the 2
// x 2 case the bottom row is filled first: 9, 9, 9 and one run pixel, then the other two run
// pixels become the top row, which Rows lists first.
TEST(TGA, RunLengthPackets) {
  // 3 x 1: one run of three; a raw packet of three.
  EXPECT_EQ(Rows(*Load(Header(10, 3, 1, 24) + Bytes{0x82, 1, 2, 3})),
            (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  // A run that continues past the end of a row fills the start of the next.
  EXPECT_EQ(Rows(*Load(Header(10, 2, 2, 24) + Bytes{0x00, 9, 9, 9, 0x82, 1, 2, 3})),
            (Bytes{1, 2, 3, 1, 2, 3, 9, 9, 9, 1, 2, 3}));
  // A run longer than the picture stops at its end; what follows is not read.
  TMemoryStream stream = StreamOf(Header(10, 2, 1, 32) + Bytes{0xFF, 1, 2, 3, 4, 0xEE});
  TTGAImage image;
  image.LoadFromStream(stream);
  EXPECT_EQ(Rows(image), (Bytes{1, 2, 3, 4, 1, 2, 3, 4}));
  // 0xFF is a run of 128 on a picture of two pixels. Reading must stop after the 18 header bytes,
  // the packet byte and its 4 value bytes, leaving 0xEE unread.
  EXPECT_EQ(stream.Position(), 18 + 5);
}

TEST(TGA, EmptyAndTruncatedFilesLoadAtTheirDeclaredSize) {
  // Type 0 means no image, so the declared 40 x 30 is dropped and the size becomes 0 x 0, but the
  // depth still sets the pixel format.
  for (const uint8_t depth : {24, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << int(depth));
    const auto empty = Load(Header(0, 40, 30, depth));
    EXPECT_EQ(empty->Width(), 0);
    EXPECT_EQ(empty->Height(), 0);
    EXPECT_EQ(empty->PixelFormat(), depth == 24 ? pf24bit : pf32bit);
  }
  EXPECT_TRUE(Load(Header(2, 0, 7, 24))->Empty());
  EXPECT_TRUE(Load(Header(10, 7, 0, 24))->Empty());
  // Cut inside the pixels: declared size, missing pixels black.
  const auto cut = Load(Header(2, 2, 2, 24) + Bytes{1, 2, 3, 4, 5, 6, 7});
  // Six of the seven bytes fill the bottom row. The seventh is kept as the first byte of the top
  // row even though its pixel is incomplete.
  EXPECT_EQ(Rows(*cut), (Bytes{7, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  // RLE cut inside a packet.
  const auto rleCut = Load(Header(10, 2, 2, 24) + Bytes{0x83, 1, 2});
  // Unlike the raw case, an incomplete run value is discarded whole: neither 1 nor 2 reaches the
  // picture.
  EXPECT_EQ(Rows(*rleCut), Bytes(12, 0));
}

TEST(TGA, ReaderErrorsAndWhatTheyLeave) {
  struct Case {
    Bytes file;
    const char* message;
  };
  // The plain message belongs to the unsupported depths, even for type 0, which loads at 24 bits.
  // The message with a number needs an accepted depth and no colour map. The last file has 5 of
  // the 18 header bytes.
  const Case cases[] = {
      {Header(1, 2, 2, 24, 0, 0, 1), "ColorMapped TGA unsupported"},
      {Header(9, 2, 2, 24, 0, 0, 1), "ColorMapped TGA unsupported"},
      {Header(0, 2, 2, 8), "Unsupported TGA ImageType"},
      {Header(2, 2, 2, 16), "Unsupported TGA ImageType"},
      {Header(2, 2, 2, 8), "Unsupported TGA ImageType"},
      {Header(1, 2, 2, 24), "Unsupported TGA ImageType 1"},
      {Header(3, 2, 2, 24), "Unsupported TGA ImageType 3"},
      {Header(11, 2, 2, 24), "Unsupported TGA ImageType 11"},
      {Bytes{0, 0, 2, 0, 0}, "TGA header is incomplete"},
  };
  for (const Case& c : cases) {
    TTGAImage image;
    // Starting at 1 x 1 and 32 bits, unlike the 2 x 2 and 24 bits in the headers with a numbered
    // message, shows which side an error left in place.
    image.SetPixelFormat(pf32bit);
    image.SetSize(1, 1);
    TMemoryStream stream = StreamOf(c.file);
    try {
      image.LoadFromStream(stream);
      ADD_FAILURE() << c.message;
    } catch (const ETGAException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // The trailing space matters: it matches only messages that go on to give the type number.
    const bool typeError = std::string(c.message).starts_with("Unsupported TGA ImageType ");
    // An unknown type keeps the header's format and size; the others change nothing.
    EXPECT_EQ(image.Width(), typeError ? 2 : 1) << c.message;
    EXPECT_EQ(image.PixelFormat(), typeError ? pf24bit : pf32bit) << c.message;
  }
}

TEST(TGA, OversizedHeaderIsAClearOutOfMemoryError) {
  TTGAImage image;
  // The declared pixels would need 65535 * 65535 * 4 bytes, about 17 GB, while the stream holds
  // just the header.
  TMemoryStream stream = StreamOf(Header(10, 65535, 65535, 32));
  EXPECT_THROW(image.LoadFromStream(stream), EOutOfMemory);
}

// The type is looked at before any pixel memory is taken.
TEST(TGA, HugeDeclaredSizesOfTypesWithoutPixelsNeedNoMemory) {
  TTGAImage empty;
  TMemoryStream stream = StreamOf(Header(0, 65535, 65535, 32));
  empty.LoadFromStream(stream);
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  TTGAImage unknown;
  // Only the message is compared here; the size an unknown type leaves behind is covered by
  // ReaderErrorsAndWhatTheyLeave.
  stream = StreamOf(Header(3, 65535, 65535, 32));
  try {
    unknown.LoadFromStream(stream);
    ADD_FAILURE();
  } catch (const ETGAException& e) {
    EXPECT_EQ(e.Message(), "Unsupported TGA ImageType 3");
  }
}

TEST(TGA, WriterRefusesPicturesTheHeaderCannotDescribe) {
  // 65536 is the first size that does not fit the 16-bit header fields; its low 16 bits are 0. The
  // other side is 1, which keeps each picture under 200 KB.
  for (const auto& [width, height] : {std::pair{65536, 1}, {1, 65536}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    TTGAImage image;
    image.SetPixelFormat(pf24bit);
    image.SetSize(width, height);
    TMemoryStream stream;
    try {
      image.SaveToStream(stream);
      ADD_FAILURE() << width << "x" << height;
    } catch (const ETGAException& e) {
      EXPECT_EQ(e.Message(), "TGA image cannot be larger than 65535 x 65535 pixels");
    }
    // An empty stream shows that the size is checked before the header goes out, so a refused save
    // leaves no partial file.
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST(TGA, WriterRefusesOtherFormatsAndWritesNothing) {
  for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pfDevice}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    TTGAImage image;
    image.SetPixelFormat(format);
    // The size is small and valid, so the pixel format is the only ground for refusal.
    image.SetSize(2, 2);
    TMemoryStream stream;
    try {
      image.SaveToStream(stream);
      ADD_FAILURE();
    } catch (const ETGAException& e) {
      EXPECT_EQ(e.Message(), "Unsupported Bitmap format");
    }
    EXPECT_EQ(stream.Size(), 0);
  }
}

TEST(TGA, SavingIntoAFullDeviceFails) {
  TTGAImage image;
  image.SetPixelFormat(pf24bit);
  image.SetSize(4, 4);
  // On Linux, /dev/full can be opened but fails writes as if the disk were full, so the expected
  // error comes from writing rather than opening.
  EXPECT_THROW(
      {
        TFileStream full("/dev/full", fmOpenWrite);
        image.SaveToStream(full);
      },
      EWriteError);
}

TEST(TGA, RegisteredAsTargaAndLoadsThroughPicture) {
  // Registration has to come first, since TPicture is asked below for the class that belongs to
  // the extension.
  RegisterTGAFormat();
  EXPECT_EQ(TPicture::GraphicClassForExtension("tga"), &TTGAImage::New);
  const std::filesystem::path dir = MakeScratchDir("velvane-tga");
  const auto path = dir / "picture.tga";
  const auto image = Load(Header(2, 2, 2, 24) + kBottomUp24);
  // Goes through a real file because LoadFromFile is given nothing but a path, whose tga extension
  // matches the registered one.
  image->SaveToFile(path.string());
  TPicture picture;
  picture.LoadFromFile(path.string());
  // Stops the test on a null graphic, which the lines below dereference.
  ASSERT_NE(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Graphic()->ClassName(), "TTGAImage");
  EXPECT_EQ(Rows(static_cast<TBitmap&>(*picture.Graphic())), Rows(*image));
  std::filesystem::remove_all(dir);
}

}  // namespace
