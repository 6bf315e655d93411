// Damage a reader works around is told to the picture's OnDamage, once, in
// the reader's or its library's words, by both ways of opening a source
// picture; a handler that raises refuses the picture.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PictureWriters.h"
#include "PictureEncoders.h"
#include "background/SourcePicture.h"
#include "formats/GIFImage.h"
#include "formats/PNGImage.h"
#include "formats/TGA.h"
#include "imaging/iwRows.h"
#include "platform/core/GdiStandIns.h"

namespace {

Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes Joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes PatternJPEG(bool progressive) {
  JPEGParams params;
  params.Width = 48;
  params.Height = 40;
  params.Progressive = progressive;
  return EncodeJPEG(params, PatternSamples(48, 40, 3));
}

// Two bytes of rubbish before the start of the scan, in the header.
Bytes JPEGWithRubbishBeforeTheScan() {
  Bytes jpeg = PatternJPEG(false);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(FindMarker(jpeg, 0xDA)), {0x12, 0x34});
  return jpeg;
}

Bytes PatternPNG(bool interlaced) {
  PNGParams params;
  params.Width = 3;
  params.Height = 2;
  params.Interlaced = interlaced;
  params.SRGB = true;
  return EncodePNG(params, {Bytes(9, 40), Bytes(9, 200)});
}

// A text chunk whose CRC does not match: libpng skips it with a warning.
Bytes PNGWithDamagedText(bool interlaced) {
  return WithChunk(PatternPNG(interlaced), "tEXt", {'a', 0, 'b'}, false);
}

// A PNG chunk: length, type, data, CRC.
Bytes Chunk(const char* type, const Bytes& data) {
  Bytes chunk = BigEndian(static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  return Joined(chunk, BigEndian(static_cast<uint32_t>(
                           crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4)))));
}

constexpr std::size_t kIDATData = 8 + 13 + 12 + 8;  // signature, IHDR chunk, IDAT's head

// A width x height RGB PNG whose image data is deflate's stored blocks: its
// rows lie in the file as they are, so that a cut falls at a known place.
// Row y's bytes are all y + 1.
Bytes StoredPNG(int width, int height) {
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), static_cast<std::size_t>(width) * 3, static_cast<uint8_t>(y + 1));
  }
  Bytes deflated(compressBound(static_cast<uLong>(raw.size())));
  uLongf size = static_cast<uLongf>(deflated.size());
  compress2(deflated.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0);
  deflated.resize(size);
  const Bytes header = Joined(
      Joined(BigEndian(static_cast<uint32_t>(width)), BigEndian(static_cast<uint32_t>(height))),
      {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return Joined(Joined(Joined(signature, Chunk("IHDR", header)), Chunk("IDAT", deflated)),
                Chunk("IEND", {}));
}

Bytes StoredPNG() { return StoredPNG(4, 3); }

// Cut right at the start of the image data.
Bytes PNGCutBeforeItsPixels() { return Cut(StoredPNG(), kIDATData); }
// Every pixel there, the IEND chunk not.
Bytes PNGWithoutIEND() {
  const Bytes png = StoredPNG();
  return Cut(png, png.size() - 12);
}

Bytes PatternGIF(std::vector<GifColorType> colours, int left) {
  GIFFrameSpec frame;
  frame.Left = left;
  frame.Width = 2;
  frame.Height = 2;
  frame.Pixels = {0, 1, 1, 0};
  return EncodeGIF({2, 2, std::move(colours), 0, {frame}});
}

// A 2 x 1 GIF whose pixels, coded with 2-bit codes (clear, 3, 3, end), are
// colour 3, with a global table of two colours or none.
Bytes GIFOfColour3(bool table) {
  const Bytes screen = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, uint8_t(table ? 0x80 : 0), 0, 0};
  const Bytes colours = table ? Bytes{0, 0, 0, 255, 255, 255} : Bytes{};
  return Joined(Joined(screen, colours),
                {',', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0xDC, 0x0A, 0, ';'});
}

Bytes PatternBMP() {
  TBitmap bitmap;
  bitmap.NewImage(4, 3, pf24bit, false);
  bitmap.SetPixelQuad(1, 1, {1, 2, 3, 0});
  return BitmapFileBytes(bitmap);
}

// An 8-bit run-length encoded bitmap of 4 x 3 made of the codes given.
Bytes RLEBMP(const Bytes& codes) {
  TBitmap bitmap;
  bitmap.NewImage(4, 3, pf8bit, false);
  Bytes file = BitmapFileBytes(bitmap);
  file.resize(14 + 40 + 256 * 4);
  file[30] = BI_RLE8;  // biCompression
  return Joined(file, codes);
}

Bytes TGAHeader(uint8_t type) { return {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0}; }

Bytes IntactJPEG() { return PatternJPEG(false); }
Bytes JPEGCutShort() { return Cut(PatternJPEG(false), 700); }
Bytes ProgressiveJPEGCutShort() { return Cut(PatternJPEG(true), 700); }
Bytes IntactPNG() { return PatternPNG(false); }
Bytes PNGChunkDamaged() { return PNGWithDamagedText(false); }
Bytes InterlacedPNGChunkDamaged() { return PNGWithDamagedText(true); }
Bytes IntactGIF() { return PatternGIF({{0, 0, 0}, {9, 9, 9}}, 0); }
Bytes GIFWithoutColours() { return GIFOfColour3(false); }
Bytes GIFColoursBeyondItsTable() { return GIFOfColour3(true); }
Bytes GIFFrameBeyondTheScreen() { return PatternGIF({{0, 0, 0}, {9, 9, 9}}, 1); }
// Cut a few bytes into the image data, inside the first of its passes.
Bytes InterlacedPNGCutShort() {
  const Bytes png = PatternPNG(true);
  const char type[] = "IDAT";
  const auto idat = std::search(png.begin(), png.end(), type, type + 4);
  return Cut(png, static_cast<std::size_t>(idat - png.begin()) + 4 + 3);
}
// A GIF cut right after its frame's LZW code size: no pixel of it is there.
Bytes GIFCutBeforeItsPixels() { return Cut(GIFOfColour3(true), 13 + 6 + 10 + 1); }
// Cut inside the pixel data, before its end block and the trailer.
Bytes GIFCutInsideItsPixels() { return Cut(GIFOfColour3(true), 13 + 6 + 10 + 1 + 2); }
Bytes BMPCutShort() { return Cut(PatternBMP(), 54 + 12 + 5); }
Bytes BMPWithoutPixels() { return Cut(PatternBMP(), 54); }
Bytes RunLengthBMP() { return RLEBMP({4, 1, 0, 0, 4, 0, 0, 1}); }
Bytes RunLengthBMPCutShort() { return RLEBMP({4, 1, 0, 0, 4, 0}); }
Bytes IntactTGA() { return Joined(TGAHeader(2), Bytes(12, 7)); }
Bytes TGACutShort() { return Joined(TGAHeader(2), Bytes(7, 7)); }
Bytes RunLengthTGA() { return Joined(TGAHeader(10), {0x83, 1, 2, 3}); }
Bytes RunLengthTGACutShort() { return Joined(TGAHeader(10), {0x81, 1, 2, 3, 0x81}); }

struct DamageCase {
  const char* Name;
  const char* File;  // its extension chooses the reader
  Bytes (*Make)();
  const char* Notes;  // one a line
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.Name; }

const DamageCase kDamageCases[] = {
    {"IntactJPEG", "a.jpg", IntactJPEG, ""},
    {"JPEGCutShort", "a.jpg", JPEGCutShort,
     "Premature end of JPEG file\nCorrupt JPEG data: premature end of data segment\n"},
    {"ProgressiveJPEGCutShort", "a.jpeg", ProgressiveJPEGCutShort,
     "Premature end of JPEG file\nCorrupt JPEG data: premature end of data segment\n"},
    {"JPEGRubbishInTheHeader", "a.jpg", JPEGWithRubbishBeforeTheScan,
     "Corrupt JPEG data: 2 extraneous bytes before marker 0xda\n"},
    {"IntactPNG", "a.png", IntactPNG, ""},
    {"PNGChunkDamaged", "a.png", PNGChunkDamaged, "tEXt: CRC error\n"},
    {"InterlacedPNGChunkDamaged", "a.png", InterlacedPNGChunkDamaged, "tEXt: CRC error\n"},
    {"PNGCutBeforeItsPixels", "a.png", PNGCutBeforeItsPixels,
     "pixel data cut short: 0 of 3 rows complete\n"},
    {"PNGWithoutIEND", "a.png", PNGWithoutIEND, "the file ends without its IEND chunk\n"},
    {"InterlacedPNGCutShort", "a.png", InterlacedPNGCutShort,
     "pixel data cut short: 0 of 2 rows complete\n"},
    {"IntactGIF", "a.gif", IntactGIF, ""},
    {"GIFCutBeforeItsPixels", "a.gif", GIFCutBeforeItsPixels,
     "pixel data cut short: 0 of 1 rows complete\n"},
    {"GIFCutInsideItsPixels", "a.gif", GIFCutInsideItsPixels,
     "pixel data cut short: 0 of 1 rows complete\n"},
    {"GIFWithoutColours", "a.gif", GIFWithoutColours,
     "the first frame has no colour table; it is black\n"},
    {"GIFColoursBeyondItsTable", "a.gif", GIFColoursBeyondItsTable,
     "the first frame uses colours its colour table lacks; they are black\n"},
    {"GIFFrameBeyondTheScreen", "a.gif", GIFFrameBeyondTheScreen,
     "the first frame reaches beyond the logical screen; that part is cut off\n"},
    {"IntactBMP", "a.bmp", PatternBMP, ""},
    {"BMPCutShort", "a.bmp", BMPCutShort, "pixel data cut short: 1 of 3 rows complete\n"},
    {"BMPWithoutPixels", "a.bmp", BMPWithoutPixels, "pixel data cut short: 0 of 3 rows complete\n"},
    {"RunLengthBMP", "a.bmp", RunLengthBMP, ""},
    {"RunLengthBMPCutShort", "a.bmp", RunLengthBMPCutShort,
     "pixel data cut short: 1 of 3 rows complete\n"},
    {"IntactTGA", "a.tga", IntactTGA, ""},
    {"TGACutShort", "a.tga", TGACutShort, "pixel data cut short: 1 of 2 rows complete\n"},
    {"RunLengthTGA", "a.tga", RunLengthTGA, ""},
    {"RunLengthTGACutShort", "a.tga", RunLengthTGACutShort,
     "pixel data cut short: 1 of 2 rows complete\n"},
};

class Damage : public testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override { WriteFile(Path(), GetParam().Make()); }
  std::string Path() const { return Dir.Path(GetParam().File); }

  const TempDir Dir;
};

using TOpen = std::unique_ptr<TGraphic> (*)(const std::string&, const TDamageEvent&);

// Every row of the picture, as the generation reads them.
void ReadAllRows(const TGraphic& picture) {
  if (const std::unique_ptr<TRowSource> rows = picture.ReadScanLines32()) {
    std::vector<uint32_t> row(static_cast<std::size_t>(rows->Width()));
    for (int y = 0; y < rows->Height(); ++y) rows->NextRow(row.data());
    return;
  }
  TBitmap bitmap;
  picture.AssignToBitmap32(bitmap);
}

// The same through OpenRows, decoded ahead on a second thread where the
// picture decodes its rows as they are read.
void ReadAllRowsAhead(TGraphic& picture) {
  SetRowThreads(2);
  if (const std::unique_ptr<TRowSource> rows = OpenRows(picture, roTopDown)) {
    rows->DecodeAhead();
    std::vector<uint32_t> row(static_cast<std::size_t>(rows->Width()));
    for (int y = 0; y < rows->Height(); ++y) rows->NextRow(row.data());
  }
  SetRowThreads(0);
}

TEST_P(Damage, IsToldOnceWhileThePictureIsRead) {
  for (const auto& [name, open] : {std::pair<const char*, TOpen>{"loaded", LoadSourcePictureFile},
                                   {"opened", OpenSourcePictureFile}})
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::string(name) + (ahead ? ", decoded ahead" : ""));
      std::string notes;
      const std::unique_ptr<TGraphic> picture =
          open(Path(), [&](const std::string& what) { notes += what + "\n"; });
      if (ahead)
        ReadAllRowsAhead(*picture);
      else
        ReadAllRows(*picture);
      EXPECT_EQ(notes, GetParam().Notes);
    }
}

TEST_P(Damage, AHandlerThatRaisesRefusesThePicture) {
  const auto refuse = [](const std::string& what) { throw EInvalidGraphic(what); };
  const std::string notes = GetParam().Notes;
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "decoded ahead" : "on this thread");
    try {
      const std::unique_ptr<TGraphic> picture = OpenSourcePictureFile(Path(), refuse);
      if (ahead)
        ReadAllRowsAhead(*picture);
      else
        ReadAllRows(*picture);
      EXPECT_EQ(notes, "") << "not refused";
    } catch (const EInvalidGraphic& e) {
      SetRowThreads(0);
      EXPECT_EQ(e.Message(), notes.substr(0, notes.find('\n')));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Damage, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

namespace {

// A PNG cut inside its pixels keeps the rows before the cut, whether loaded
// whole or read a row at a time; the rows after it are zero, and the damage
// says how many are complete.
TEST(CutPNG, KeepsTheRowsBeforeTheCut) {
  constexpr int kWidth = 64, kHeight = 32;
  const TempDir dir;
  const std::string path = dir.Path("cut.png");
  WriteFile(path, Cut(StoredPNG(kWidth, kHeight), kIDATData + 5000));
  for (const auto& [name, open] : {std::pair<const char*, TOpen>{"loaded", LoadSourcePictureFile},
                                   {"opened", OpenSourcePictureFile}}) {
    SCOPED_TRACE(name);
    std::string notes;
    const std::unique_ptr<TGraphic> picture =
        open(path, [&](const std::string& what) { notes += what; });
    const std::unique_ptr<TRowSource> rows = OpenRows(*picture, roTopDown);
    ASSERT_NE(rows, nullptr);
    std::vector<std::vector<uint32_t>> read;
    for (int y = 0; y < kHeight; ++y) {
      std::vector<uint32_t> row(kWidth);
      const uint32_t* pixels = rows->NextRow(row.data());
      read.emplace_back(pixels, pixels + kWidth);
    }
    int complete = -1;
    ASSERT_EQ(std::sscanf(notes.c_str(), "pixel data cut short: %d of 32 rows complete", &complete),
              1)
        << notes;
    // The cut lies in row 25 of the stored rows: all but the last piece read counts.
    EXPECT_GT(complete, 10);
    EXPECT_LT(complete, 26);
    for (int y = 0; y < kHeight; ++y) {
      const uint32_t grey = y < complete ? (y + 1) * 0x010101u : 0u;
      for (int x = 0; x < kWidth; ++x) ASSERT_EQ(read[y][x] & 0xFFFFFFu, grey) << x << ", " << y;
    }
  }
}

}  // namespace
