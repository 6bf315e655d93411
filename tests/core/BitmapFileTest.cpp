/*
 * Builds BMP files byte by byte in memory, loads them into TBitmap and compares the result with
 * hand-written rows, palettes and colours. An Info value becomes header bytes, a colour table or
 * masks may follow, File puts the file header in front and the pixels behind, and Load runs the
 * reader. Rows then gives the picture top row first, whichever way the file or the memory is
 * ordered. Later tests go the other way, checking written files byte for byte and loading them
 * again. The last test feeds cut and randomly changed files to the reader and accepts either a
 * picture or one of its two errors.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PictureWriters.h"
#include "TestFiles.h"
#include "platform/core/BitmapFile.h"
#include "platform/core/GdiStandIns.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a chain such as header + masks + table grows a copy and
// leaves the named operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Low byte first, and bits above the sixteenth are dropped: 0x7C1F is appended as 0x1F, 0x7C.
void Add16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The low half goes first, so 0x00FF0000 is appended as 0, 0, 0xFF, 0.
void Add32(Bytes& out, uint32_t v) {
  Add16(out, v & 0xFFFF);
  Add16(out, v >> 16);
}

// Pixel rows of 16-bit files are built with this too; a trailing 0 value then serves as the two
// bytes that pad a one-pixel row to 4.
Bytes Le16(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values) Add16(out, v);
  return out;
}

Bytes Le32(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values) Add32(out, v);
  return out;
}

// An information header of any of the read sizes; 12 gives the OS/2 core header.
struct Info {
  // The defaults describe a valid 2 x 2 picture of 24 bits, whose rows take 6 bytes plus 2 of
  // padding, 16 bytes in all. A test sets just the fields it is about.
  int32_t Width = 2;
  // Negative for a top-down file: -2 means two rows with the top one stored first.
  int32_t Height = 2;
  uint16_t BitCount = 24;
  uint32_t Compression = BI_RGB;
  // 0 stands for the full table of the bit count, for example 16 entries at 4 bits.
  uint32_t ClrUsed = 0;
  // Decides both the layout and the length of what Header returns, besides being written as the
  // header's first field.
  uint32_t Size = 40;
  uint16_t Planes = 1;
  uint32_t Masks[4] = {};  // red, green, blue, alpha (headers of 52 bytes and more)
};

// The fixed fields are written at full length first and the result is then brought to info.Size,
// so sizes no real header has can be produced as well.
Bytes Header(const Info& info) {
  Bytes out;
  Add32(out, info.Size);
  // The core layout has 16-bit width and height and no compression, colour count or masks, so
  // those Info fields have no effect when Size is 12.
  if (info.Size == 12) {
    Add16(out, static_cast<uint16_t>(info.Width));
    Add16(out, static_cast<uint16_t>(info.Height));
    Add16(out, info.Planes);
    Add16(out, info.BitCount);
    return out;
  }
  Add32(out, static_cast<uint32_t>(info.Width));
  Add32(out, static_cast<uint32_t>(info.Height));
  Add16(out, info.Planes);
  Add16(out, info.BitCount);
  Add32(out, info.Compression);
  Add32(out, 0);     // image size
  Add32(out, 2835);  // resolution
  Add32(out, 2835);
  Add32(out, info.ClrUsed);
  Add32(out, 0);
  // Writes as many masks as the header has room for: none at 40 bytes, three at 52, four from 56
  // on. Masks for a 40-byte header have to be appended by the caller.
  for (int i = 0; i < 4 && out.size() + 4 <= info.Size; ++i) Add32(out, info.Masks[i]);
  // Pads long headers with zeros (108, 124, the invalid 200) and cuts short ones: Size 16 keeps
  // the first 16 bytes. Size 0 leaves nothing, so the reader then finds the zero pixel bytes where
  // the header size belongs.
  out.resize(info.Size, 0);
  return out;
}

// Colour table entries: 4 bytes each, or 3 for core headers.
Bytes Table(const std::vector<TRGBQuad>& colours, bool core = false) {
  Bytes out;
  for (const TRGBQuad& q : colours) {
    // Entries are stored blue, green, red, the same order as the fields of TRGBQuad.
    out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    // The fourth byte is written as given, not zeroed, which lets a test check that the reader
    // clears it.
    if (!core) out.push_back(q.rgbReserved);
  }
  return out;
}

// File header with the pixels right after dib (header, masks, colour table).
Bytes File(const Bytes& dib, const Bytes& pixels, int64_t offBits = -1) {
  // A negative offBits asks for the true offset, 14 bytes of file header plus dib. Other values go
  // into the file unchanged, including 0, which the reader takes as "right after masks and colour
  // table", and offsets beyond the end.
  Bytes out = {'B', 'M'};
  Add32(out, static_cast<uint32_t>(14 + dib.size() + pixels.size()));
  Add32(out, 0);
  Add32(out, static_cast<uint32_t>(offBits < 0 ? 14 + dib.size() : offBits));
  return out + dib + pixels;
}

uint32_t Get32Le(const Bytes& bytes, std::size_t at) {
  // The top byte is made unsigned before the shift, because a value of 0x80 or more moved up by 24
  // bits does not fit a signed int. There is no bounds check: at + 3 must lie inside bytes.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Errors of the reader pass through to the caller, and the half-used bitmap is released on the
// way. The damaged-file tests depend on seeing those exceptions.
std::unique_ptr<TBitmap> Load(const Bytes& bytes) {
  auto bitmap = std::make_unique<TBitmap>();
  TMemoryStream stream = StreamOf(bytes);
  bitmap->LoadFromStream(stream);
  return bitmap;
}

// Goes through a free function because SaveToStream of a TBitmap throws, as
// BitmapsThemselvesWriteNoFiles checks.
Bytes Saved(const TBitmap& bitmap) { return BitmapFileBytes(bitmap); }

// Every byte of the picture's rows (padding included), top row first.
Bytes Rows(const TBitmap& b) {
  // Asking ScanLine for each row makes the result independent of memory order, so bottom-up and
  // top-down bitmaps can be compared directly. Padding is part of the comparison, so stray bytes
  // there fail a test.
  Bytes out;
  for (int y = 0; y < b.Height(); ++y)
    out.insert(out.end(), b.ScanLine(y), b.ScanLine(y) + b.BytesPerRow());
  return out;
}

// Fills up with zeroed entries, which are black, to the size a loaded palette has: 2, 16 or 256. A
// head longer than size would be cut.
std::vector<TRGBQuad> Colours(std::initializer_list<TRGBQuad> head, std::size_t size) {
  std::vector<TRGBQuad> palette(head);
  palette.resize(size);
  return palette;
}

// The fields run blue, green, red, reserved, so {0, 0, 255, 0} is red.
const TRGBQuad kRed{0, 0, 255, 0}, kBlue{255, 0, 0, 0}, kGreen{0, 128, 0, 0}, kGrey{90, 90, 90, 0};

struct HeaderKind {
  uint32_t Size;
  uint16_t BitCount;
};
// Test names may hold only letters, digits and underscores, hence words and numbers run together,
// as in Size40Bits24.
std::string HeaderKindName(const HeaderKind& kind) {
  return "Size" + std::to_string(kind.Size) + "Bits" + std::to_string(kind.BitCount);
}
// GoogleTest finds this by its name and prints it for a failing parameter; without it the struct
// would appear as raw bytes.
void PrintTo(const HeaderKind& kind, std::ostream* os) { *os << HeaderKindName(kind); }

class BitmapHeaderKinds : public testing::TestWithParam<HeaderKind> {};

// The same 3 x 2 picture, stored under each header kind, reads identically.
TEST_P(BitmapHeaderKinds, GiveTheSamePicture) {
  const HeaderKind kind = GetParam();
  const bool core = kind.Size == 12;
  Info info;
  info.Size = kind.Size;
  info.Width = 3;
  info.BitCount = kind.BitCount;
  Bytes dib = Header(info);
  Bytes pixels;
  if (kind.BitCount == 4) {
    // Core tables always hold 16 entries; the others may be shorter.
    const std::vector<TRGBQuad> colours = {kRed, kBlue, kGreen, kGrey};
    // Core headers have no field for the number of entries, so the table must be complete; the
    // other headers announce the four entries they carry.
    dib = dib + Table(core ? Colours({kRed, kBlue, kGreen, kGrey}, 16) : colours, core);
    // biClrUsed starts at byte 32 of the header: 4 size, 8 width and height, 4 planes and bit
    // count, 16 for compression, image size and resolution. Writing the low byte is enough for 4.
    if (!core) dib[32] = 4;  // biClrUsed
    // The left pixel is the high half of a byte: 0x01, 0x20 holds the indices 0, 1, 2 and an
    // unused 0. The 12 bits take 2 bytes, padded to 4.
    pixels = {0x30, 0x20, 0, 0, /* top: */ 0x01, 0x20, 0, 0};
  } else {
    // Three pixels take 9 bytes and 3 bytes of padding. The bottom row comes first because the
    // height is positive.
    pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9, 0, 0, 0, /* top: */ 11,
              12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  }
  const auto b = Load(File(dib, pixels));
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 2);
  EXPECT_FALSE(b->TopDown());
  if (kind.BitCount == 4) {
    EXPECT_EQ(b->PixelFormat(), pf4bit);
    EXPECT_EQ(Rows(*b), (Bytes{0x01, 0x20, 0, 0, 0x30, 0x20, 0, 0}));
    // The palette has the format's full 16 entries even where the file stored four; the missing
    // ones are black.
    EXPECT_EQ(b->Palette(), Colours({kRed, kBlue, kGreen, kGrey}, 16));
    EXPECT_EQ(b->PixelQuad(1, 0), kBlue);
    EXPECT_EQ(b->PixelQuad(2, 0), kGreen);
    EXPECT_EQ(b->PixelQuad(0, 1), kGrey);
  } else {
    EXPECT_EQ(b->PixelFormat(), pf24bit);
    EXPECT_EQ(Rows(*b), (Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0,
                               1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapHeaderKinds,
                         testing::Values(HeaderKind{12, 4}, HeaderKind{40, 4}, HeaderKind{52, 4},
                                         HeaderKind{56, 4}, HeaderKind{108, 4}, HeaderKind{124, 4},
                                         HeaderKind{12, 24}, HeaderKind{40, 24}, HeaderKind{52, 24},
                                         HeaderKind{56, 24}, HeaderKind{108, 24},
                                         HeaderKind{124, 24}),
                         [](const auto& info) { return HeaderKindName(info.param); });

// One picture of 3 x 2 pixels at one bit depth. The rows are given apart so that DepthFile can
// store them in either order.
struct DepthCase {
  const char* Name;
  uint16_t BitCount;
  // What the reader should report; a 16-bit file without masks counts as pf15bit.
  TPixelFormat Format;
  std::vector<TRGBQuad> Palette;  // the file's colour table
  Bytes TopRow, BottomRow;        // 3 pixels, padded to 4 bytes
  TRGBQuad TopLeft;               // the colour of pixel (0, 0)
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.Name; }

// TopLeft follows from the first bits of TopRow: 0xA0 is 1010 in binary, so the first pixel has
// index 1, blue; 0x00, 0x7C is 0x7C00, five red bits set, shown as 255. Other tests pick entries
// by position ([2] is the 8-bit case, [4] the 24-bit one), so new cases belong at the end.
const DepthCase kDepths[] = {
    {"Bits1", 1, pf1bit, {kRed, kBlue}, {0xA0, 0, 0, 0}, {0x60, 0, 0, 0}, kBlue},
    {"Bits4",
     4,
     pf4bit,
     {kRed, kBlue, kGreen, kGrey},
     {0x12, 0x30, 0, 0},
     {0x01, 0x20, 0, 0},
     kBlue},
    {"Bits8", 8, pf8bit, {kRed, kBlue, kGreen, kGrey}, {3, 2, 1, 0}, {0, 1, 2, 0}, kGrey},
    {"Bits16",
     16,
     pf15bit,
     {},
     {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0},
     {0xFF, 0x7F, 0x21, 0x84, 0x00, 0x00, 0, 0},
     {0, 0, 255, 0}},
    {"Bits24",
     24,
     pf24bit,
     {},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
     {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0},
     {1, 2, 3, 0}},
    {"Bits32",
     32,
     pf32bit,
     {},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
     {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
     {1, 2, 3, 4}},
};

class BitmapDepths : public testing::TestWithParam<DepthCase> {};

// Gives the same picture in both directions: a top-down file has a negative height and its rows
// swapped, and everything else stays equal.
Bytes DepthFile(const DepthCase& c, bool topDown) {
  Info info;
  info.Width = 3;
  info.Height = topDown ? -2 : 2;
  info.BitCount = c.BitCount;
  // Four entries at 8 bits give a short table on purpose; the direct-colour cases have an empty
  // palette and so write 0.
  info.ClrUsed = static_cast<uint32_t>(c.Palette.size());
  const Bytes pixels = topDown ? c.TopRow + c.BottomRow : c.BottomRow + c.TopRow;
  return File(Header(info) + Table(c.Palette), pixels);
}

TEST_P(BitmapDepths, KeepTheFilesFormatRowsAndPalette) {
  const DepthCase& c = GetParam();
  const auto b = Load(DepthFile(c, false));
  EXPECT_EQ(b->PixelFormat(), c.Format);
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 2);
  EXPECT_FALSE(b->TopDown());
  EXPECT_EQ(Rows(*b), c.TopRow + c.BottomRow);
  // Palettes are compared for indexed formats; the file's table is first extended with black to 2,
  // 16 or 256 entries.
  if (c.BitCount <= 8) {
    std::vector<TRGBQuad> palette = c.Palette;
    palette.resize(std::size_t{1} << c.BitCount);
    EXPECT_EQ(b->Palette(), palette);
  }
  EXPECT_EQ(b->PixelQuad(0, 0), c.TopLeft);
}

TEST_P(BitmapDepths, TopDownFilesGiveTheSamePictureInTopDownMemory) {
  const DepthCase& c = GetParam();
  const auto up = Load(DepthFile(c, false));
  const auto down = Load(DepthFile(c, true));
  // The direction of the file is kept in memory, while rows, palette and pixel access must not
  // show any difference.
  EXPECT_TRUE(down->TopDown());
  EXPECT_EQ(down->PixelFormat(), up->PixelFormat());
  EXPECT_EQ(Rows(*down), Rows(*up));
  EXPECT_EQ(down->Palette(), up->Palette());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(down->PixelQuad(x, y), up->PixelQuad(x, y)) << x << "," << y;
  // Top-down memory: the top row lies at the lowest address.
  EXPECT_EQ(down->ScanLine(1) - down->ScanLine(0), down->BytesPerRow());
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapDepths, testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BitmapPalette, ShortTablesLeaveTheRestBlackAndFourthBytesAreCleared) {
  Info info;
  info.Width = 4;
  info.Height = 1;
  info.BitCount = 8;
  info.ClrUsed = 2;
  // The pixels 0 and 1 fall inside the two-entry table, 2 and 255 outside it. Those indices are
  // accepted and show black, and the fourth bytes 99 and 77 come back as 0.
  const auto b = Load(File(Header(info) + Table({{1, 2, 3, 99}, {4, 5, 6, 77}}), {0, 1, 2, 255}));
  EXPECT_EQ(b->Palette(), Colours({{1, 2, 3, 0}, {4, 5, 6, 0}}, 256));
  EXPECT_EQ(b->PixelQuad(1, 0), (TRGBQuad{4, 5, 6, 0}));
  EXPECT_EQ(b->PixelQuad(2, 0), (TRGBQuad{}));
  EXPECT_EQ(b->PixelQuad(3, 0), (TRGBQuad{}));
}

TEST(BitmapPalette, ZeroColoursUsedMeansTheFullTable) {
  Info info;
  info.Width = 1;
  info.Height = 1;
  info.BitCount = 1;
  // ClrUsed stays 0, so at 1 bit the reader must expect two entries before the pixels. 0x80 sets
  // the leftmost pixel to index 1, green.
  const auto b = Load(File(Header(info) + Table({kRed, kGreen}), {0x80, 0, 0, 0}));
  EXPECT_EQ(b->Palette(), (std::vector<TRGBQuad>{kRed, kGreen}));
  EXPECT_EQ(b->PixelQuad(0, 0), kGreen);
}

TEST(BitmapPalette, TablesLongerThanTheFormatHoldsAreCutAndSkipped) {
  // 4 entries declared for 1 bit per pixel; with no offset the pixels follow all 4.
  Info info;
  info.Width = 1;
  info.Height = 1;
  info.BitCount = 1;
  info.ClrUsed = 4;
  // The last argument stores offset 0. The pixel byte therefore lies at 14 + 40 + 16 = 70, after
  // the declared four entries, although the palette keeps two.
  const auto b = Load(File(Header(info) + Table({kRed, kGreen, kBlue, kGrey}), {0x80, 0, 0, 0}, 0));
  EXPECT_EQ(b->Palette(), (std::vector<TRGBQuad>{kRed, kGreen}));
  EXPECT_EQ(b->PixelQuad(0, 0), kGreen);
}

TEST(BitmapRLE, RLE8DecodesRunsEscapesAndClipsAtTheRowEnd) {
  Info info;
  info.Width = 6;
  info.Height = 4;
  info.BitCount = 8;
  info.Compression = BI_RLE8;
  info.ClrUsed = 2;
  // Codes come in pairs of count and value. A count of 0 makes the second byte an escape: 0 ends
  // the line, 1 ends the bitmap, 2 is a move, and 3 or more copies that many literal bytes, padded
  // to an even number.
  const Bytes codes = {
      3, 1,  0, 3, 2,  3,  4, 0, 0, 0,  // bottom row: run, absolute run of 3 (padded), end of line
      2, 5,  0, 2, 1,  0,  1, 6, 0, 0,  // run, delta 1 right, run, end of line
      0, 2,  2, 1,                      // delta 2 right and 1 up: this row stays 0
      0, 4,  8, 9, 10, 11,              // absolute run of 4 from x = 2, reaching the row end
      3, 12,                            // past the row end: cut off
      0, 1,                             // end of bitmap
      5, 13, 0, 0};                     // ignored
  // The table has two colours while the codes use indices up to 11. Indices are stored as they are
  // and not checked against the table.
  const auto b = Load(File(Header(info) + Table({kRed, kBlue}), codes));
  EXPECT_EQ(b->PixelFormat(), pf8bit);
  EXPECT_FALSE(b->TopDown());
  // The picture is 6 wide with a stride of 8, so the last two bytes of each row are padding and
  // must stay 0. Skipped pixels are 0 as well, such as the third one in the row 5, 5, 0, 6.
  EXPECT_EQ(Rows(*b), (Bytes{0, 0, 8, 9, 10, 11, 0, 0,  //
                             0, 0, 0, 0, 0,  0,  0, 0,  //
                             5, 5, 0, 6, 0,  0,  0, 0,  //
                             1, 1, 1, 2, 3,  4,  0, 0}));
  EXPECT_EQ(b->Palette(), Colours({kRed, kBlue}, 256));
}

TEST(BitmapRLE, RLE4DecodesAlternatingRunsAndNibbleAbsoluteRuns) {
  Info info;
  info.Width = 6;
  info.Height = 3;
  info.BitCount = 4;
  info.Compression = BI_RLE4;
  const Bytes codes = {
      5, 0x12, 0,    0,                       // bottom row: 1 2 1 2 1, end of line
      0, 3,    0x34, 0x50,                    // absolute run of 3 in 2 bytes (no padding)
      0, 2,    1,    0,    2,    0x67, 0, 0,  // delta 1 right, run 6 7, end of line
      0, 5,    0x89, 0xAB, 0xC0, 0x05,        // absolute run of 5 in 3 bytes + padding (any value)
      4, 0xDE,                                // D at x = 5, the rest cut off
      0, 1};
  // ClrUsed is 0, so a full table of 16 entries has to stand before the codes.
  const auto b = Load(File(Header(info) + Table(Colours({kRed}, 16)), codes));
  EXPECT_EQ(b->PixelFormat(), pf4bit);
  // Second row: 3, 4, 5 are copied, the move skips x = 3, and 6, 7 land at x = 4 and 5, giving
  // 0x34, 0x50, 0x67. In the last row the run of five ends at x = 5, 0x12, 0x12, 0x10, with the
  // sixth pixel untouched.
  EXPECT_EQ(Rows(*b), (Bytes{0x89, 0xAB, 0xCD, 0,  //
                             0x34, 0x50, 0x67, 0,  //
                             0x12, 0x12, 0x10, 0}));
}

struct DamagedRLE {
  const char* Name;
  Bytes Codes;
  Bytes Rows;  // 3 x 2 pixels of RLE8, top row first, stride 4
};

// Damaged code streams decode what they can and never write outside the picture.
TEST(BitmapRLE, DamagedCodesStopCleanly) {
  // Pixels already decoded stay and the rest is 0. A move to x = 255 does not end decoding: the
  // run after it is dropped, and the next end of line starts a normal row, so the 6 still lands
  // top left. The long run copies three of its 255 bytes, but the reader must step over the others
  // and the padding byte to find the 4 of the next row.
  const DamagedRLE cases[] = {
      {"ends inside a run", {2, 7, 3}, {0, 0, 0, 0, 7, 7, 0, 0}},
      {"no end of bitmap", {2, 7, 0, 0, 1, 8}, {8, 0, 0, 0, 7, 7, 0, 0}},
      {"ends inside an absolute run", {0, 3, 4, 5}, {0, 0, 0, 0, 4, 5, 0, 0}},
      {"ends inside a delta", {1, 3, 0, 2, 1}, {0, 0, 0, 0, 3, 0, 0, 0}},
      {"delta leaves the picture", {1, 3, 0, 2, 0, 5, 1, 9, 0, 1}, {0, 0, 0, 0, 3, 0, 0, 0}},
      {"more lines than rows", {0, 0, 0, 0, 0, 0, 0, 0, 1, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"far right delta then run", {0, 2, 255, 0, 255, 9, 0, 0, 1, 6}, {6, 0, 0, 0, 0, 0, 0, 0}},
      {"long absolute run",
       Bytes{0, 255} + Bytes(256, 2) + Bytes{0, 0, 1, 4},
       {4, 0, 0, 0, 2, 2, 2, 0}},
  };
  for (const DamagedRLE& c : cases) {
    Info info;
    info.Width = 3;
    info.BitCount = 8;
    info.Compression = BI_RLE8;
    // One entry keeps the file small; indices such as 7 or 9 lie beyond it and are still stored.
    info.ClrUsed = 1;
    const auto b = Load(File(Header(info) + Table({kRed}), c.Codes));
    EXPECT_EQ(Rows(*b), c.Rows) << c.Name;
  }
}

// One file of two pixels in one row, with the format and row bytes expected after loading. Masks
// go into a header of 52 bytes or more, or behind a 40-byte one.
struct FieldsCase {
  const char* Name;
  uint32_t HeaderSize;
  uint16_t BitCount;
  uint32_t Compression;
  uint32_t Masks[4];
  Bytes Pixels;  // two pixels, one row
  TPixelFormat Format;
  Bytes Row;
};

// The 5-5-5, 5-6-5 and 8-8-8 layouts keep their bytes; other masks are converted, 16-bit files to
// 24 bits and 32-bit files to 32. Channels are scaled to 0..255 and rounded: in 4-4-4, 0x0F81 has
// red 15, green 8, blue 1, giving 255, 136, 17, stored blue first. With ten bits 512 becomes 512 *
// 255 / 1023 = 127.6, so 128, and the two-bit alpha 1 becomes 85. Without BI_BITFIELDS the masks
// in a V4 header are ignored.
const FieldsCase kFields[] = {
    {"16 without fields is 5-5-5",
     40,
     16,
     BI_RGB,
     {},
     {0xFF, 0x7F, 0x21, 0x84},
     pf15bit,
     {0xFF, 0x7F, 0x21, 0x84}},
    {"16 with 5-5-5 fields",
     40,
     16,
     BI_BITFIELDS,
     {0x7C00, 0x03E0, 0x001F},
     {0xFF, 0x7F, 0x21, 0x04},
     pf15bit,
     {0xFF, 0x7F, 0x21, 0x04}},
    {"16 with 5-6-5 fields",
     40,
     16,
     BI_BITFIELDS,
     {0xF800, 0x07E0, 0x001F},
     {0x00, 0xF8, 0xE0, 0x07},
     pf16bit,
     {0x00, 0xF8, 0xE0, 0x07}},
    {"16 with 5-6-5 in a V4 header",
     108,
     16,
     BI_BITFIELDS,
     {0xF800, 0x07E0, 0x001F},
     {0x1F, 0x00, 0x21, 0x08},
     pf16bit,
     {0x1F, 0x00, 0x21, 0x08}},
    {"16 with 4-4-4 fields",
     40,
     16,
     BI_BITFIELDS,
     {0x0F00, 0x00F0, 0x000F},
     {0x81, 0x0F, 0, 0},
     pf24bit,
     {17, 136, 255, 0, 0, 0, 0, 0}},
    {"16 with 1-5-10 fields",
     52,
     16,
     BI_BITFIELDS,
     {0x0001, 0x003E, 0xFFC0},
     {0xFF, 0xFF, 0x42, 0x00},
     pf24bit,
     {255, 255, 255, 0, 8, 0, 0, 0}},
    {"16 with 4-4-4-4 fields in a V5 header",
     124,
     16,
     BI_BITFIELDS,
     {0x0F00, 0x00F0, 0x000F, 0xF000},
     {0x21, 0xF3, 0, 0},
     pf24bit,
     {17, 34, 51, 0, 0, 0, 0, 0}},
    {"32 without fields keeps the fourth byte",
     40,
     32,
     BI_RGB,
     {},
     {1, 2, 3, 4, 5, 6, 7, 8},
     pf32bit,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"32 with 8-8-8 fields keeps the fourth byte",
     40,
     32,
     BI_BITFIELDS,
     {0xFF0000, 0xFF00, 0xFF},
     {1, 2, 3, 4, 5, 6, 7, 8},
     pf32bit,
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {"32 with swapped fields",
     40,
     32,
     BI_BITFIELDS,
     {0xFF, 0xFF00, 0xFF0000},
     {1, 2, 3, 4, 5, 6, 7, 8},
     pf32bit,
     {3, 2, 1, 0, 7, 6, 5, 0}},
    {"32 with swapped fields and alpha",
     56,
     32,
     BI_BITFIELDS,
     {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
     {1, 2, 3, 4, 5, 6, 7, 8},
     pf32bit,
     {3, 2, 1, 4, 7, 6, 5, 8}},
    {"32 with 10-10-10-2 fields",
     124,
     32,
     BI_BITFIELDS,
     {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
     {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x00, 0x40},
     pf32bit,
     {255, 255, 255, 255, 128, 0, 0, 85}},
    {"32 with fields in a V4 header but BI_RGB",
     108,
     32,
     BI_RGB,
     {0xFF, 0xFF00, 0xFF0000},
     {1, 2, 3, 4, 5, 6, 7, 8},
     pf32bit,
     {1, 2, 3, 4, 5, 6, 7, 8}},
};

TEST(BitmapFields, MasksGiveTheirFormatAndScaledChannels) {
  for (const FieldsCase& c : kFields) {
    Info info;
    info.Size = c.HeaderSize;
    info.Height = 1;
    info.BitCount = c.BitCount;
    info.Compression = c.Compression;
    // Both arrays hold four 32-bit masks; cases that list fewer have zeros for the rest, and a
    // zero alpha mask means no alpha.
    std::memcpy(info.Masks, c.Masks, sizeof info.Masks);
    Bytes dib = Header(info);
    // A 40-byte header keeps the three masks after itself.
    if (c.HeaderSize == 40 && c.Compression == BI_BITFIELDS)
      dib = dib + Le32({c.Masks[0], c.Masks[1], c.Masks[2]});
    const auto b = Load(File(dib, c.Pixels));
    EXPECT_EQ(b->PixelFormat(), c.Format) << c.Name;
    EXPECT_EQ(Rows(*b), c.Row) << c.Name;
  }
}

TEST(BitmapFields, FiveFiveFiveAndFiveSixFiveShowTheirColours) {
  Info info;
  info.Width = 1;
  info.Height = 1;
  info.BitCount = 16;
  info.Compression = BI_BITFIELDS;
  // 0x7C1F has the red and blue bits set and no green, so the full five-bit value 31 must become
  // 255, not 248. The extra 0 pads the row to 4 bytes.
  const auto b555 = Load(File(Header(info) + Le32({0x7C00, 0x03E0, 0x001F}), Le16({0x7C1F, 0})));
  EXPECT_EQ(b555->PixelQuad(0, 0), (TRGBQuad{255, 0, 255, 0}));
  // The same header with other masks: 0x07E0 is now the six green bits, and 63 must become 255.
  const auto b565 = Load(File(Header(info) + Le32({0xF800, 0x07E0, 0x001F}), Le16({0x07E0, 0})));
  EXPECT_EQ(b565->PixelQuad(0, 0), (TRGBQuad{0, 255, 0, 0}));
}

enum class Error { InvalidGraphic, OutOfMemory };

// A file that must not load and the kind of error it must raise. Files with broken contents expect
// EInvalidGraphic; well-formed ones that are too large set OutOfMemory.
struct DamagedCase {
  const char* Name;
  Bytes File;
  Error Expected = Error::InvalidGraphic;
};

// Changes a default header through a captureless lambda. The argument after is placed between
// header and pixels, where masks and colour tables belong; the 16 default pixel bytes fit the
// default 2 x 2 picture.
Bytes WithInfo(void (*change)(Info&), const Bytes& after = {}, const Bytes& pixels = Bytes(16, 0)) {
  Info info;
  change(info);
  return File(Header(info) + after, pixels);
}

std::vector<DamagedCase> DamagedFiles() {
  // An unchanged, valid file, which the truncation and magic cases below cut or alter.
  const Bytes good = WithInfo([](Info&) {});
  Bytes badMagic = good;
  badMagic[1] = 'A';
  Bytes shortCore = File(Header([] {
                           Info i;
                           i.Size = 12;
                           i.BitCount = 8;
                           return i;
                         }()),
                         {});
  // The file so far is 14 + 12 bytes, and growing it adds zeros as the table: 765 bytes, where 256
  // entries of 3 bytes need 768.
  shortCore.resize(14 + 12 + 3 * 255);  // one entry short of the 256 a core table holds
  return {
      {"one byte", {'B'}},
      {"file header cut short", Bytes(good.begin(), good.begin() + 13)},
      {"no information header", Bytes(good.begin(), good.begin() + 14)},
      {"information header cut short", Bytes(good.begin(), good.begin() + 14 + 39)},
      {"bad magic", badMagic},
      {"magic of an icon", Bytes{0, 0, 1, 0} + Bytes(good.begin() + 4, good.end())},
      {"header size 0", WithInfo([](Info& i) { i.Size = 0; })},
      {"header size 16", WithInfo([](Info& i) { i.Size = 16; })},
      {"header size 64", WithInfo([](Info& i) { i.Size = 64; })},
      {"header size 200", WithInfo([](Info& i) { i.Size = 200; })},
      {"width 0", WithInfo([](Info& i) { i.Width = 0; })},
      {"negative width", WithInfo([](Info& i) { i.Width = -2; })},
      {"height 0", WithInfo([](Info& i) { i.Height = 0; })},
      {"core width 0", WithInfo([](Info& i) {
         i.Size = 12;
         i.Width = 0;
       })},
      {"lowest height", WithInfo([](Info& i) { i.Height = INT32_MIN; })},
      {"planes 0", WithInfo([](Info& i) { i.Planes = 0; })},
      {"planes 2", WithInfo([](Info& i) { i.Planes = 2; })},
      {"core planes 3", WithInfo([](Info& i) {
         i.Size = 12;
         i.Planes = 3;
       })},
      {"bit count 0", WithInfo([](Info& i) { i.BitCount = 0; })},
      {"bit count 2", WithInfo([](Info& i) { i.BitCount = 2; })},
      {"bit count 7", WithInfo([](Info& i) { i.BitCount = 7; })},
      {"bit count 48", WithInfo([](Info& i) { i.BitCount = 48; })},
      {"core bit count 16", WithInfo([](Info& i) {
         // Core headers are limited to 1, 4, 8 and 24 bits; 16 and 32 are valid in the longer
         // headers alone.
         i.Size = 12;
         i.BitCount = 16;
       })},
      {"core bit count 32", WithInfo([](Info& i) {
         i.Size = 12;
         i.BitCount = 32;
       })},
      {"JPEG inside", WithInfo([](Info& i) {
         i.BitCount = 0;
         i.Compression = 4;
       })},
      {"PNG inside", WithInfo([](Info& i) {
         i.BitCount = 0;
         i.Compression = 5;
       })},
      {"JPEG compression with 24 bits", WithInfo([](Info& i) { i.Compression = 4; })},
      {"compression 6", WithInfo([](Info& i) {
         i.BitCount = 32;
         i.Compression = 6;
       })},
      {"RLE8 with 4 bits", WithInfo([](Info& i) {
         i.BitCount = 4;
         i.Compression = BI_RLE8;
       })},
      {"RLE4 with 8 bits", WithInfo([](Info& i) {
         i.BitCount = 8;
         i.Compression = BI_RLE4;
       })},
      {"RLE8 with 24 bits", WithInfo([](Info& i) { i.Compression = BI_RLE8; })},
      {"bit fields with 24 bits", WithInfo([](Info& i) { i.Compression = BI_BITFIELDS; })},
      {"bit fields with 8 bits", WithInfo([](Info& i) {
         i.BitCount = 8;
         i.Compression = BI_BITFIELDS;
       })},
      {"top-down RLE8", WithInfo(
                            [](Info& i) {
                              // Run-length codes are defined from the bottom row upwards, so a
                              // negative height cannot go with them. The one-entry table is
                              // present in full, which leaves the direction as the reason for the
                              // error.
                              i.BitCount = 8;
                              i.Height = -2;
                              i.Compression = BI_RLE8;
                              i.ClrUsed = 1;
                            },
                            Bytes(4, 0))},
      {"top-down RLE4", WithInfo(
                            [](Info& i) {
                              i.BitCount = 4;
                              i.Height = -2;
                              i.Compression = BI_RLE4;
                              i.ClrUsed = 1;
                            },
                            Bytes(4, 0))},
      {"colour table cut short", WithInfo(
                                     [](Info& i) {
                                       // Three entries need 12 bytes and 11 are there. Missing
                                       // pixel bytes are tolerated, a missing piece of the table
                                       // is not.
                                       i.BitCount = 8;
                                       i.ClrUsed = 3;
                                     },
                                     Bytes(11, 0), {})},
      {"core colour table cut short", shortCore},
      {"masks cut short", WithInfo(
                              [](Info& i) {
                                // Three masks need 12 bytes; one is missing.
                                i.BitCount = 16;
                                i.Compression = BI_BITFIELDS;
                              },
                              Bytes(11, 0), {})},
      {"mask with a gap", WithInfo(
                              [](Info& i) {
                                // The blue mask 0x15 is 10101 in binary; the bits of a mask must
                                // be adjacent.
                                i.BitCount = 16;
                                i.Compression = BI_BITFIELDS;
                              },
                              Le32({0x7C00, 0x03E0, 0x0015}))},
      {"mask beyond 16 bits", WithInfo(
                                  [](Info& i) {
                                    // The red mask 0x7C0000 is contiguous but lies above the 16
                                    // bits a pixel has.
                                    i.BitCount = 16;
                                    i.Compression = BI_BITFIELDS;
                                  },
                                  Le32({0x7C0000, 0x03E0, 0x001F}))},
      {"V5 mask with a gap", WithInfo([](Info& i) {
         i.Size = 124;
         i.BitCount = 32;
         i.Compression = BI_BITFIELDS;
         i.Masks[0] = 0xFF;
         i.Masks[1] = 0xFF00;
         i.Masks[2] = 0xFF0000;
         // The alpha mask is in two pieces, bits 16 to 19 and 24 to 27, so the fourth mask is
         // checked as well as the colour masks.
         i.Masks[3] = 0x0F0F0000;
       })},
      {"row size beyond 32 bits", WithInfo([](Info& i) {
         // 2147483647 pixels of 4 bytes make a row of about 8.6 billion bytes, which would wrap in
         // 32-bit arithmetic.
         i.Width = INT32_MAX;
         i.Height = 1;
         i.BitCount = 32;
       })},
      {"image size beyond 32 bits", WithInfo(
                                        [](Info& i) {
                                          // 65536 rows of 65536 bytes are exactly 2^32, which
                                          // would wrap to 0 in 32 bits. The full 1024-byte table
                                          // is supplied, so the size is what fails.
                                          i.Width = 65536;
                                          i.Height = -65536;
                                          i.BitCount = 8;
                                        },
                                        Bytes(1024, 0))},
      {"largest core picture",
       WithInfo(
           [](Info& i) {
             // A row of 65535 pixels at 4 bits takes 32768 bytes, and 65535 rows make 2147450880,
             // just under 2^31. The file is therefore valid by its numbers and fails for its size
             // instead.
             i.Size = 12;
             i.Width = 65535;
             i.Height = 65535;
             i.BitCount = 4;
           },
           Table(Colours({}, 16), true)),
       Error::OutOfMemory},
      {"1.6 GB picture", WithInfo([](Info& i) {
         // 20000 * 4 * 20000 is 1.6 billion bytes, which fits 32 bits but goes beyond what the
         // reader will create.
         i.Width = 20000;
         i.Height = 20000;
         i.BitCount = 32;
       }),
       Error::OutOfMemory},
  };
}

TEST(BitmapDamaged, FilesRaiseTheirErrorAndLeaveTheBitmapUnchanged) {
  for (const DamagedCase& c : DamagedFiles()) {
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(2, 1);
    // Gives the bitmap a recognisable content, so that a reader that clears or resizes it before
    // failing is noticed.
    b.ScanLine(0)[1] = 7;
    const Bytes before = Rows(b);
    const std::vector<TRGBQuad> palette = b.Palette();
    TMemoryStream stream = StreamOf(c.File);
    try {
      b.LoadFromStream(stream);
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception of another type is not caught here and fails the test.
      ADD_FAILURE() << c.Name << ": loaded";
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(c.Expected, Error::InvalidGraphic) << c.Name;
      EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    } catch (const EOutOfMemory&) {
      EXPECT_EQ(c.Expected, Error::OutOfMemory) << c.Name;
    }
    // Checked after the error: size, format, pixels and palette must be what they were, so a
    // reader has to finish its checks before it touches the bitmap.
    EXPECT_EQ(b.Width(), 2) << c.Name;
    EXPECT_EQ(b.Height(), 1) << c.Name;
    EXPECT_EQ(b.PixelFormat(), pf8bit) << c.Name;
    EXPECT_EQ(Rows(b), before) << c.Name;
    EXPECT_EQ(b.Palette(), palette) << c.Name;
  }
}

TEST(BitmapTruncated, MissingPixelBytesAreZero) {
  Info info;
  info.Height = 3;
  // Bottom row whole, the middle row's first 4 bytes, nothing of the top row.
  const auto b = Load(File(Header(info), {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10}));
  EXPECT_EQ(b->Width(), 2);
  EXPECT_EQ(b->Height(), 3);
  // The file is bottom-up, so what is missing at its end is the top of the picture. The row that
  // was cut keeps its first 4 bytes.
  EXPECT_EQ(Rows(*b), (Bytes{0, 0, 0, 0,  0, 0, 0, 0,  //
                             7, 8, 9, 10, 0, 0, 0, 0,  //
                             1, 2, 3, 4,  5, 6, 0, 0}));
}

TEST(BitmapTruncated, ConvertedRowsKeepWhatIsThere) {
  Info info;
  info.Height = -2;
  info.BitCount = 16;
  info.Compression = BI_BITFIELDS;
  // 4-4-4 fields; the top row's pixels and the low byte of the next one.
  const auto b =
      Load(File(Header(info) + Le32({0x0F00, 0x00F0, 0x000F}), {0xFF, 0x0F, 0x0F, 0x00, 0x0F}));
  EXPECT_EQ(b->PixelFormat(), pf24bit);
  // The file is top-down, so the cut falls in the lower row. 0x0FFF becomes white and 0x000F blue;
  // the next pixel has only its low byte 0x0F, the missing high byte counts as 0, and it becomes
  // blue too.
  EXPECT_EQ(Rows(*b), (Bytes{255, 255, 255, 255, 0, 0, 0, 0,  //
                             255, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BitmapTruncated, PixelOffsetBeyondTheEndGivesABlackPicture) {
  Info info;
  info.BitCount = 8;
  info.ClrUsed = 1;
  // The file is 66 bytes long, so offset 1000 finds no pixels. That is no error: both 4-byte rows
  // stay 0.
  const auto b = Load(File(Header(info) + Table({kRed}), {1, 1, 1, 1, 1, 1, 1, 1}, 1000));
  EXPECT_EQ(Rows(*b), Bytes(8, 0));
  info.Compression = BI_RLE8;
  // With no codes to read the run-length decoder also leaves the picture at 0.
  const auto rle = Load(File(Header(info) + Table({kRed}), {2, 1, 0, 1}, 1000));
  EXPECT_EQ(Rows(*rle), Bytes(8, 0));
}

TEST(BitmapOffsets, PixelsAreFoundByTheOffsetFromTheFilesStart) {
  Info info;
  info.Width = 1;
  info.Height = 1;
  info.BitCount = 8;
  info.ClrUsed = 2;
  // Header and table take 48 bytes, so the offset stored below is 14 + 48 + 2 = 64. A reader that
  // went on right after the table would take the 9 as the pixel.
  const Bytes dib = Header(info) + Table({kRed, kBlue});
  // Two bytes of padding between the table and the pixels.
  const Bytes file = File(dib, {9, 9, 1, 0, 0, 0}, 14 + dib.size() + 2);
  // The file sits after 5 other bytes in the stream.
  TMemoryStream stream = StreamOf(Bytes(5, 0xEE) + file);
  // The offset counts from where loading starts, not from the start of the stream: the pixel lies
  // at 5 + 64 = 69.
  stream.SetPosition(5);
  TBitmap b;
  b.LoadFromStream(stream);
  EXPECT_EQ(b.ScanLine(0)[0], 1);
  EXPECT_EQ(b.PixelQuad(0, 0), kBlue);
  // Offset 0: the pixels follow the colour table.
  const auto follow = Load(File(dib, {1, 0, 0, 0}, 0));
  EXPECT_EQ(follow->ScanLine(0)[0], 1);
}

TEST(BitmapOffsets, OffsetZeroSkipsMasksAndTablesOfDirectColourFiles) {
  Info info;
  info.Width = 1;
  info.Height = 1;
  info.BitCount = 16;
  info.Compression = BI_BITFIELDS;
  // A colour table is allowed in a direct-colour file, where it does not define the pixels. It
  // must still be stepped over: 14 + 40 + 12 bytes of masks + 8 bytes of table put the pixel at
  // 74.
  info.ClrUsed = 2;
  const auto b = Load(File(Header(info) + Le32({0xF800, 0x07E0, 0x001F}) + Table({kRed, kBlue}),
                           {0x34, 0x12, 0, 0}, 0));
  EXPECT_EQ(b->PixelFormat(), pf16bit);
  EXPECT_EQ(Rows(*b), (Bytes{0x34, 0x12, 0, 0}));
}

TEST(BitmapWriter, WritesInfoHeaderPaletteAndBottomUpRows) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(3, 2);
  // Two of 256 entries are set, one with a fourth byte of 4. The file must hold the full table
  // with the rest black and that byte cleared.
  b.SetPalette({kRed, {1, 2, 3, 4}});
  b.ScanLine(0)[0] = 1;  // top left
  b.ScanLine(1)[2] = 1;  // bottom right
  const Bytes file = Saved(b);
  Bytes want = {'B', 'M'};
  // File header, information header, 256 entries of 4 bytes, and two rows of 3 pixels padded to 4.
  Add32(want, 14 + 40 + 1024 + 8);
  // The five values before the planes are the reserved field, the pixel offset 1078, the header
  // size, width and height. After the compression come the image size 8 and four zeros:
  // resolution, colours used and important colours.
  want = want + Le32({0, 14 + 40 + 1024, 40, 3, 2}) + Le16({1, 8}) + Le32({BI_RGB, 8, 0, 0, 0, 0});
  want = want + Table(Colours({kRed, {1, 2, 3, 0}}, 256));
  // Bottom row first: its third pixel is 1, then the top row with its first pixel 1.
  want = want + Bytes{0, 0, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(file, want);
}

TEST(BitmapWriter, SixteenBitsWriteFieldsOnlyFor565) {
  for (const TPixelFormat format : {pf15bit, pf16bit}) {
    TBitmap b;
    b.SetPixelFormat(format);
    b.SetSize(1, 1);
    b.ScanLine(0)[0] = 0x21;
    b.ScanLine(0)[1] = 0x84;
    const Bytes file = Saved(b);
    Bytes want = {'B', 'M'};
    // 14 + 40 = 54, and 5-6-5 files have 12 more bytes for the three masks. 5-5-5 is what BI_RGB
    // means at 16 bits, so it needs none.
    const uint32_t offBits = format == pf16bit ? 66 : 54;
    // One pixel of 2 bytes is padded to a row of 4, hence offBits + 4 as the file size.
    want = want + Le32({offBits + 4, 0, offBits, 40, 1, 1}) + Le16({1, 16});
    want = want + Le32({format == pf16bit ? BI_BITFIELDS : BI_RGB, 4, 0, 0, 0, 0});
    if (format == pf16bit) want = want + Le32({0xF800, 0x07E0, 0x001F});
    want = want + Bytes{0x21, 0x84, 0, 0};
    EXPECT_EQ(file, want) << format;
  }
}

// The format saved and the one the reader gives back. They differ for pfDevice, which is stored as
// 32 bits and so returns as pf32bit.
struct RoundTrip {
  TPixelFormat Format;
  TPixelFormat ReadBack;
};
std::string RoundTripName(const RoundTrip& c) {
  // Indexed by the value of TPixelFormat, so the names must stay in the order of the enumeration.
  const char* const names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                               "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
  return std::string(names[c.Format]) + "ReadsAs" + names[c.ReadBack];
}
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << RoundTripName(c); }

class BitmapRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(BitmapRoundTrip, GivesTheSameFormatPixelsAndPalette) {
  const RoundTrip c = GetParam();
  TBitmap b;
  b.SetPixelFormat(c.Format);
  b.SetSize(5, 3);
  // Every pixel byte different; padding stays zero.
  const int used = (5 * BitsPerPixel(c.Format) + 7) / 8;
  // At 1 bit the five pixels use one byte, and its three spare bits are filled as well: the first
  // row holds 1, a bit outside the picture that must survive too.
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < used; ++i) b.ScanLine(y)[i] = static_cast<uint8_t>(37 * y + 11 * i + 1);
  // The entries differ from one another so that swapped or shifted ones show. Their fourth byte is
  // 0, since the file does not keep another value.
  if (BitsPerPixel(c.Format) <= 8) {
    std::vector<TRGBQuad> palette(std::size_t{1} << BitsPerPixel(c.Format));
    for (std::size_t i = 0; i < palette.size(); ++i)
      palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>(i * 7), 0};
    b.SetPalette(palette);
  }
  const Bytes file = Saved(b);
  // The size field at byte 2 must agree with the real length.
  EXPECT_EQ(file.size(), Get32Le(file, 2));
  const auto back = Load(file);
  EXPECT_EQ(back->PixelFormat(), c.ReadBack);
  EXPECT_EQ(back->Width(), 5);
  EXPECT_EQ(back->Height(), 3);
  EXPECT_FALSE(back->TopDown());
  EXPECT_EQ(Rows(*back), Rows(b));
  EXPECT_EQ(back->Palette(), b.Palette());
  // Saving the loaded bitmap again gives the same bytes, for pfDevice too, because its file
  // already is a 32-bit one.
  EXPECT_EQ(Saved(*back), file);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapRoundTrip,
                         testing::Values(RoundTrip{pfDevice, pf32bit}, RoundTrip{pf1bit, pf1bit},
                                         RoundTrip{pf4bit, pf4bit}, RoundTrip{pf8bit, pf8bit},
                                         RoundTrip{pf15bit, pf15bit}, RoundTrip{pf16bit, pf16bit},
                                         RoundTrip{pf24bit, pf24bit}, RoundTrip{pf32bit, pf32bit}),
                         [](const auto& info) { return RoundTripName(info.param); });

TEST(BitmapWriter, TopDownBitmapsAreWrittenBottomUp) {
  const auto down = Load(DepthFile(kDepths[4], true));
  ASSERT_TRUE(down->TopDown());
  const Bytes file = Saved(*down);
  EXPECT_EQ(file, Saved(*Load(DepthFile(kDepths[4], false))));
  const auto back = Load(file);
  EXPECT_FALSE(back->TopDown());
  EXPECT_EQ(Rows(*back), Rows(*down));
  // A 24-bit file has no table, so the pixels start at 14 + 40 = 54; the bottom row must come
  // first although it lies last in memory.
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), kDepths[4].BottomRow + kDepths[4].TopRow);
}

TEST(BitmapWriter, BitmapsThemselvesWriteNoFiles) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  TMemoryStream stream;
  EXPECT_THROW(b.SaveToStream(stream), EInvalidGraphicOperation);
  // The refusal must come before anything is written.
  EXPECT_EQ(stream.Size(), 0);
}

TEST(BitmapWriter, EmptyBitmapsAreNoBytesAndNoBytesAnEmptyBitmap) {
  TBitmap empty;
  EXPECT_TRUE(Saved(empty).empty());
  empty.SetPixelFormat(pf24bit);
  // A width without a height still counts as empty and is written as no bytes.
  empty.SetSize(4, 0);
  EXPECT_TRUE(Saved(empty).empty());
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  TMemoryStream stream;
  // Loading an empty stream is not an error and clears the 2 x 2 picture, whereas a stream of a
  // single byte is rejected as a damaged file.
  b.LoadFromStream(stream);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
}

TEST(BitmapWriter, FilesLoadThroughThePictureRegistry) {
  // The process id keeps test programs running at the same time from using the same file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("velvane-bitmap-" + std::to_string(::getpid()) + ".bmp");
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(2, 2);
  b.SetPixelQuad(1, 0, kRed);
  {
    // The inner block closes the file before the picture opens it for reading.
    TFileStream file(path.string(), fmCreate);
    WriteBitmapFile(b, file);
  }
  TPicture picture;
  picture.LoadFromFile(path.string());
  // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
  // the file behind.
  std::filesystem::remove(path);
  // Null if the registry chose another graphic class for the extension. The object is still the
  // picture's, so it is not deleted here.
  auto* loaded = dynamic_cast<TBitmap*>(picture.Graphic());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->PixelQuad(1, 0), kRed);
  EXPECT_EQ(Rows(*loaded), Rows(b));
}

// Every prefix and many byte changes of valid files either load or raise one
// of the reader's errors; none reads or writes outside its buffers.
TEST(BitmapRobustness, CutAndChangedFilesNeverEscape) {
  Info rle8;
  rle8.Width = 5;
  rle8.Height = 4;
  rle8.BitCount = 8;
  rle8.Compression = BI_RLE8;
  rle8.ClrUsed = 3;
  Info rle4 = rle8;
  rle4.BitCount = 4;
  rle4.Compression = BI_RLE4;
  // Used for both run-length depths. It mixes runs, a literal run of 3, a line end and a move, so
  // that changed bytes reach these branches of the decoder.
  const Bytes codes = {3, 1, 0, 3, 2, 1, 2, 0, 0, 0, 2, 1, 1, 4, 0x12, 0, 0, 0, 1};
  Info v5;
  v5.Size = 124;
  v5.Height = -2;
  v5.BitCount = 32;
  v5.Compression = BI_BITFIELDS;
  // These 10-10-10-2 masks force the conversion path, and the negative height adds top-down rows.
  v5.Masks[0] = 0x3FF00000;
  v5.Masks[1] = 0xFFC00;
  v5.Masks[2] = 0x3FF;
  v5.Masks[3] = 0xC0000000;
  Info core;
  core.Size = 12;
  core.Width = 3;
  core.BitCount = 1;
  const Bytes fixtures[] = {
      File(Header(rle8) + Table({kRed, kBlue, kGreen}), codes),
      File(Header(rle4) + Table({kRed, kBlue, kGreen}), codes),
      File(Header(v5), Bytes(16, 0x5A)),
      File(Header(core) + Table({kRed, kBlue}, true), {0xA0, 0, 0, 0, 0x40, 0, 0, 0}),
      DepthFile(kDepths[2], false),
  };
  uint32_t seed = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same changes in each run, so a failure
  // can be repeated. Callers shift the result first, because the low bits of such a generator
  // repeat after short cycles.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // The two expected errors are swallowed and a successful load is dropped. Another exception
  // leaves the lambda and fails the test; a stray memory access shows as a crash or in a memory
  // checker.
  auto tryLoad = [](const Bytes& bytes) {
    try {
      Load(bytes);
    } catch (const EInvalidGraphic&) {
    } catch (const EOutOfMemory&) {
    }
  };
  for (const Bytes& fixture : fixtures) {
    // Runs from the empty file up to and including the whole fixture.
    for (std::size_t n = 0; n <= fixture.size(); ++n)
      tryLoad(Bytes(fixture.begin(), fixture.begin() + n));
    for (int round = 0; round < 3000; ++round) {
      // Starts from the valid file again in each round, so damage does not add up: between one and
      // three bytes are written per attempt.
      Bytes changed = fixture;
      // Keep the magic mostly intact so that the header checks get exercised.
      for (int k = 0, count = 1 + (next() >> 16) % 3; k < count; ++k)
        changed[2 + (next() >> 8) % (changed.size() - 2)] = static_cast<uint8_t>(next() >> 24);
      tryLoad(changed);
    }
  }
}

}  // namespace
