/*
 * Holds bitmap pixels in memory and lets canvases, Windows-style GDI calls and pictures work on
 * them. A bitmap gets its zeroed pixel block and stride from NewImage. Code that needs a row goes
 * through ScanLine, which hides whether rows are stored top-down or bottom-up, and colours pass
 * between formats as blue-green-red quads through PixelQuad and SetPixelQuad. A change of size or
 * format builds a second bitmap, copies the overlap and then takes over its image. Canvas drawing
 * ends in the graphic's own Draw, which for a bitmap of unchanged size is BitBlt. Pictures choose
 * a graphic class by file extension from a shared registry.
 */
#include "platform/core/Graphics.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/BitmapFile.h"
#include "platform/core/GdiStandIns.h"

namespace {
// Windows' classic scheme, the values a fresh system reports.
TColor gSysColors[kSysColorCount] = {
    RGBColor(200, 200, 200), RGBColor(0, 0, 0),       RGBColor(153, 180, 209),
    RGBColor(191, 205, 219), RGBColor(240, 240, 240), RGBColor(255, 255, 255),
    RGBColor(100, 100, 100), RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
    RGBColor(0, 0, 0),       RGBColor(180, 180, 180), RGBColor(244, 247, 252),
    RGBColor(171, 171, 171), RGBColor(51, 153, 255),  RGBColor(255, 255, 255),
    RGBColor(240, 240, 240), RGBColor(160, 160, 160), RGBColor(109, 109, 109),
    RGBColor(0, 0, 0),       RGBColor(67, 78, 84),    RGBColor(255, 255, 255),
    RGBColor(105, 105, 105), RGBColor(227, 227, 227), RGBColor(0, 0, 0),
    RGBColor(255, 255, 225), RGBColor(0, 0, 0),       RGBColor(0, 102, 204),
    RGBColor(185, 209, 234), RGBColor(215, 228, 242), RGBColor(51, 153, 255),
    RGBColor(240, 240, 240)};
}  // namespace

// An index past the table gives 0. The check matters because ColorToRGB passes a whole low byte,
// which can be as high as 255.
TColor SysColorRGB(TSysColor element) {
  const auto index = static_cast<int>(element);
  return index < kSysColorCount ? gSysColors[index] : 0;
}

// The mask keeps stored values to 24 bits and so non-negative. A negative entry would look like
// another system colour to code that tests the sign, as ColorToRGB does.
void SetSysColorRGB(TSysColor element, TColor rgb) {
  const auto index = static_cast<int>(element);
  if (index < kSysColorCount) gSysColors[index] = rgb & 0xFFFFFF;
}

// A negative colour names a system colour by its low byte: one ending in 05 reads entry 5 of the
// table, white unless SetSysColorRGB has changed it. Other values come back as they are, including
// bits above the lowest 24.
TColor ColorToRGB(TColor color) {
  if (color < 0) return SysColorRGB(static_cast<TSysColor>(color & 0xFF));
  return color;
}

// Gives the storage size rather than the number of colour bits: pf15bit fills 16 bits like
// pf16bit, and the device and custom formats are handled as 32-bit pixels throughout.
int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pfDevice:
    case pf32bit:
    case pfCustom: return 32;
  }
  return 32;
}

// Gives 2, 16 or 256 entries, one for each index a pixel of that format can hold, and an empty
// palette for direct-colour formats.
std::vector<TRGBQuad> DefaultPalette(TPixelFormat format) {
  std::vector<TRGBQuad> palette;
  auto add = [&](int r, int g, int b) {
    palette.push_back({static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0});
  };
  switch (format) {
    case pf1bit:
      add(0, 0, 0);
      add(255, 255, 255);
      break;
    case pf4bit: {
      static const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                     {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
      for (const auto& c : vga) add(c[0], c[1], c[2]);
      break;
    }
    // Each field is scaled to the range 0 to 255. Index 73 is 010 010 01 in binary, so red and
    // green are 2 * 255 / 7 = 72 and blue is 1 * 255 / 3 = 85.
    case pf8bit:
      // 3-3-2 bits of red, green and blue.
      for (int i = 0; i < 256; ++i)
        add((i >> 5) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
      break;
    default:
      break;
  }
  return palette;
}

std::string PixelDataCutShort(int rows, int height) {
  return Format("pixel data cut short: %d of %d rows complete", rows, height);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

// Goes through the bitmap's Assign and then converts, so it holds a full copy of the image in
// dest.
void TGraphic::AssignToBitmap32(TBitmap& dest) const {
  dest.Assign(this);
  dest.SetPixelFormat(pf32bit);
}

// The base has no row-by-row reading; nullptr tells the caller so, and a class that can deliver
// rows overrides this.
std::unique_ptr<TRowSource> TGraphic::ReadScanLines32() const { return nullptr; }

void TGraphic::SaveToFile(const std::string& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
  // Closed explicitly because the destructor closes silently: a write failure that shows up only
  // at closing would otherwise go unnoticed.
  stream.Close();
}

// Setting the size the graphic already has is accepted, so code that copies dimensions across
// without comparing them first still works.
void TFixedSizeGraphic::SetWidth(int value) {
  if (value != Width()) SizeError();
}

void TFixedSizeGraphic::SetHeight(int value) {
  if (value != Height()) SizeError();
}

void TFixedSizeGraphic::SizeError() const {
  throw EInvalidGraphicOperation(Format("Cannot change the size of %s", FWhat));
}

// Ties a GDI-style handle to its bitmap. A canvas fills in the pointer; a context from
// CreateCompatibleDC leaves it null, which BitBlt answers with 0, while GetDIBits takes its bitmap
// as a separate argument.
struct TDeviceContext {
  TBitmap* Bitmap = nullptr;
};

HDC CreateCompatibleDC(HDC) { return new TDeviceContext; }

// Meant for contexts from CreateCompatibleDC. A canvas owns its context through a unique_ptr, so
// passing a canvas handle here would free it twice.
BOOL DeleteDC(HDC dc) {
  delete dc;
  return dc != nullptr;
}

TCanvas::TCanvas(TBitmap* bitmap)
    : FBitmap(bitmap), FHandle(std::make_unique<TDeviceContext>(TDeviceContext{bitmap})) {}

// Defined here, after TDeviceContext, because destroying the unique_ptr needs the complete type.
TCanvas::~TCanvas() = default;

// Returns -1 outside the bitmap, which no pixel inside can give, so callers can tell the two
// apart.
TColor TCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FBitmap->Width() || y >= FBitmap->Height()) return -1;
  const TRGBQuad q = FBitmap->PixelQuad(x, y);
  return RGBColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Points outside are ignored. The colour is resolved first because a system colour holds an index,
// not red, green and blue; the fourth byte of a 32-bit pixel becomes 0.
void TCanvas::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= FBitmap->Width() || y >= FBitmap->Height()) return;
  color = ColorToRGB(color);
  FBitmap->SetPixelQuad(x, y, {BlueOf(color), GreenOf(color), RedOf(color), 0});
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
  StretchDraw(Rect(x, y, x + graphic.Width(), y + graphic.Height()), graphic);
}

// The graphic does the drawing, so each class decides how it fills the rectangle; Draw above is
// the same call with a rectangle of the graphic's own size.
void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) { graphic.Draw(*this, rect); }

void TCanvas::FillRect(const TRect& rect, TColor color) {
  for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, FBitmap->Height()); ++y)
    for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, FBitmap->Width()); ++x)
      SetPixel(x, y, color);
}

// Pictures from half a huge page up get their own mapping with transparent
// huge pages: the kernel then hands out zeroed memory in 2 MiB steps instead
// of 4 KiB faults, each of which costs dearly in a virtual machine.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// length bytes (a multiple of kHugePage) starting on a huge-page boundary, or
// nullptr. The block is mapped a huge page longer and trimmed to the boundary;
// kernels that align large mappings themselves leave only the tail to trim.
static uint8_t* MapHugePages(std::size_t length) {
#ifdef _WIN32
  // The C runtime takes large blocks from the system's own zeroed pages.
  return static_cast<uint8_t*>(std::calloc(length, 1));
#else
  // The extra huge page guarantees that an aligned run of length bytes lies somewhere in the
  // mapping, wherever the kernel places it.
  const std::size_t mapped = length + kHugePage;
  void* block = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(block);
  // Distance from the mapping's start to the next boundary. A start 0.5 MiB past one gives a lead
  // of 1.5 MiB and leaves 0.5 MiB to trim at the tail. The outer remainder turns a full page into
  // 0 when the start is already aligned; the lead is thus below a huge page and the tail is never
  // empty.
  const std::size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
  if (lead != 0) ::munmap(start, lead);
  ::munmap(start + lead + length, mapped - lead - length);
  ::madvise(start + lead, length, MADV_HUGEPAGE);
  return start + lead;
#endif
}

// Gives zeroed memory on both paths, which NewImage relies on for blank pixels. Size 0 allocates
// nothing and leaves no block to copy or free.
TPixelMemory::TPixelMemory(std::size_t size) {
  if (size > kMaxImageBytes) throw EOutOfMemory(Msg::OutOfMemory);
  if (size == 0) return;
  if (size >= kHugePage / 2) {
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB. FMapped keeps this rounded length for
    // munmap, while FSize keeps the size asked for.
    const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
    FData = MapHugePages(length);
    if (FData == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
    FMapped = length;
  } else {
    FData = static_cast<uint8_t*>(std::calloc(size, 1));
    if (FData == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
  }
  FSize = size;
}

// The delegated constructor picks the kind of allocation again from the size, so the copy owns its
// own block. An empty source is skipped because there is no memory to copy.
TPixelMemory::TPixelMemory(const TPixelMemory& other) : TPixelMemory(other.FSize) {
  if (FSize != 0) std::memcpy(FData, other.FData, FSize);
}

TPixelMemory& TPixelMemory::operator=(const TPixelMemory& other) {
  // The copy is complete before this object changes, so running out of memory leaves the old
  // pixels in place.
  if (this != &other) *this = TPixelMemory(other);
  return *this;
}

void TPixelMemory::Swap(TPixelMemory& other) noexcept {
  std::swap(FData, other.FData);
  std::swap(FSize, other.FSize);
  std::swap(FMapped, other.FMapped);
}

// A non-zero FMapped marks a block from mmap, which must go back through munmap with its full
// length; free would not accept it. The fields are reset so that a second release does nothing.
void TPixelMemory::Release() noexcept {
#ifdef _WIN32
  std::free(FData);
#else
  if (FMapped != 0) ::munmap(FData, FMapped);
  else std::free(FData);
#endif
  FData = nullptr;
  FSize = 0;
  FMapped = 0;
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

static int StrideFor(int width, TPixelFormat format) {
  const std::size_t bits = CheckedMul(static_cast<std::size_t>(width), BitsPerPixel(format));
  // Rows are padded to 4-byte boundaries, as bitmap files and GDI expect. Five 24-bit pixels take
  // 120 bits, (120 + 31) / 32 = 4 words, so 16 bytes, the last one unused.
  const std::size_t stride = (bits + 31) / 32 * 4;
  if (stride > 0x7FFFFFFF) throw EOutOfMemory(Msg::OutOfMemory);
  return static_cast<int>(stride);
}

// Replaces the image with zeroed pixels; the old content is lost. Size and memory are settled
// before any member changes, so a failure there leaves the bitmap as it was.
void TBitmap::NewImage(int width, int height, TPixelFormat format, bool topDown) {
  if (width < 0 || height < 0) throw EInvalidGraphic(Msg::InvalidBitmap);
  const int stride = StrideFor(width, format);
  const std::size_t size = CheckedMul(static_cast<std::size_t>(stride), static_cast<std::size_t>(height));
  TPixelMemory bits(size);
  FBits = std::move(bits);
  FWidth = width;
  FHeight = height;
  FStride = stride;
  FTopDown = topDown;
  // Compares with the old format, so FPixelFormat must be set after this. Staying in the same
  // indexed format keeps a custom palette; changing to another one loads that format's default.
  if (BitsPerPixel(format) <= 8 && FPixelFormat != format) FPalette = DefaultPalette(format);
  if (BitsPerPixel(format) > 8) FPalette.clear();
  FPixelFormat = format;
}

// Has no effect on direct-colour formats.
void TBitmap::SetPalette(const std::vector<TRGBQuad>& palette) {
  const int bpp = BitsPerPixel(FPixelFormat);
  if (bpp > 8) return;
  FPalette = palette;
  // Pixel reads index the palette without a check, so it must hold an entry for every possible
  // index: 16 for a 4-bit format. Shorter palettes are filled up and longer ones cut.
  FPalette.resize(std::size_t{1} << bpp);
}

uint8_t* TBitmap::ScanLine(int y) {
  return const_cast<uint8_t*>(static_cast<const TBitmap*>(this)->ScanLine(y));
}

// y counts from the top of the picture whatever the storage order. In a bottom-up bitmap of height
// 10, y = 0 is the last row in memory, row 9.
const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= FHeight) throw EInvalidGraphicOperation(Msg::ScanLineRange);
  const int row = FTopDown ? y : FHeight - 1 - y;
  return FBits.data() + static_cast<std::size_t>(row) * FStride;
}

// ScanLine checks y, but x is the caller's duty: an x outside the width reads beyond the row.
TRGBQuad TBitmap::PixelQuad(int x, int y) const {
  const uint8_t* row = ScanLine(y);
  switch (FPixelFormat) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1. In the 4-bit format below,
    // even x likewise takes the high half of the byte.
    case pf1bit: return FPalette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    case pf4bit: return FPalette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    case pf8bit: return FPalette[row[x]];
    case pf15bit: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Repeating the top bits at the bottom stretches 5 bits over the full range: 31 becomes 248
      // | 7 = 255 and 0 stays 0. A plain shift would stop at 248.
      return {static_cast<uint8_t>(b << 3 | b >> 2), static_cast<uint8_t>(g << 3 | g >> 2),
              static_cast<uint8_t>(r << 3 | r >> 2), 0};
    }
    case pf16bit: {
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      // Green has 6 bits here, so it is widened by 2 rather than 3: 63 becomes 252 | 3 = 255.
      const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
      return {static_cast<uint8_t>(b << 3 | b >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
              static_cast<uint8_t>(r << 3 | r >> 2), 0};
    }
    case pf24bit: return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    default: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
  }
}

// Picks the smallest squared distance over blue, green and red; the fourth byte does not count.
// Among equal entries the lowest index wins, and an empty palette gives 0. The result fits a byte
// because the palettes here have at most 256 entries.
uint8_t NearestPaletteIndex(const std::vector<TRGBQuad>& palette, TRGBQuad colour) {
  std::size_t best = 0;
  long bestDistance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long db = palette[i].rgbBlue - colour.rgbBlue, dg = palette[i].rgbGreen - colour.rgbGreen,
               dr = palette[i].rgbRed - colour.rgbRed;
    const long distance = db * db + dg * dg + dr * dr;
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

// The inverse of PixelQuad, with the same rule that x must be within the width. Indexed formats
// store the nearest palette colour, found by a search for each pixel, so large copies into them
// are slow.
void TBitmap::SetPixelQuad(int x, int y, TRGBQuad q) {
  uint8_t* row = ScanLine(y);
  switch (FPixelFormat) {
    case pf1bit: {
      const int bit = 7 - (x & 7);
      // Clears the pixel's own bit before setting it, as the byte also holds seven neighbours.
      row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << bit)) |
                                         (NearestPaletteIndex(FPalette, q) << bit));
      break;
    }
    case pf4bit: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) |
                                         (NearestPaletteIndex(FPalette, q) << shift));
      break;
    }
    case pf8bit:
      row[x] = NearestPaletteIndex(FPalette, q);
      break;
    case pf15bit: {
      // Drops the low bits of each channel and stores the low byte first: pure red gives 31 << 10
      // = 0x7C00, written as 00 7C.
      const unsigned v = ((q.rgbRed >> 3) << 10) | ((q.rgbGreen >> 3) << 5) | (q.rgbBlue >> 3);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf16bit: {
      const unsigned v = ((q.rgbRed >> 3) << 11) | ((q.rgbGreen >> 2) << 5) | (q.rgbBlue >> 3);
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case pf24bit:
      row[3 * x] = q.rgbBlue;
      row[3 * x + 1] = q.rgbGreen;
      row[3 * x + 2] = q.rgbRed;
      break;
    // Stores the fourth byte along with the colour, so callers that do not want it carried over
    // must clear it in q.
    default: std::memcpy(row + 4 * x, &q, 4); break;
  }
}

// count 24-bit pixels as 32-bit ones, their fourth bytes 0.
static void WidenPixels(const uint8_t* from, uint8_t* to, int count) {
  for (int i = 0; i < count; ++i, from += 3, to += 4) {
    std::memcpy(to, from, 3);
    to[3] = 0;
  }
}

// count 32-bit pixels as 24-bit ones.
static void NarrowPixels(const uint8_t* from, uint8_t* to, int count) {
  for (int i = 0; i < count; ++i, from += 4, to += 3) std::memcpy(to, from, 3);
}

// Copies the overlapping pixels of source into dest at the given offsets,
// converting through colour quads unless both share a direct-colour format.
static void CopyPixels(TBitmap& dest, int dx, int dy, const TBitmap& source, int sx, int sy,
                       int width, int height, bool keepFourth) {
  const TPixelFormat df = dest.PixelFormat(), sf = source.PixelFormat();
  // Whole rows can be copied when both sides are 24-bit or both are 32-bit, since the 32-bit
  // formats share one layout. Indexed bitmaps never qualify, even in the same format, because
  // their palettes may differ. On this path the fourth byte is copied whatever keepFourth says.
  const bool same = BitsPerPixel(df) == BitsPerPixel(sf) && BitsPerPixel(df) >= 24 &&
                    (df == sf || BitsPerPixel(df) == 32);
  if (width <= 0) return;  // 0-wide rows have no memory to copy into
  for (int j = 0; j < height; ++j) {
    if (same) {
      const int bpp = BitsPerPixel(df) / 8;
      std::memcpy(dest.ScanLine(dy + j) + dx * bpp, source.ScanLine(sy + j) + sx * bpp,
                  static_cast<std::size_t>(width) * bpp);
      continue;
    }
    if (BitsPerPixel(df) == 32 && sf == pf24bit) {
      WidenPixels(source.ScanLine(sy + j) + sx * 3, dest.ScanLine(dy + j) + dx * 4, width);
      continue;
    }
    if (BitsPerPixel(df) == 24 && BitsPerPixel(sf) == 32) {
      NarrowPixels(source.ScanLine(sy + j) + sx * 4, dest.ScanLine(dy + j) + dx * 3, width);
      continue;
    }
    // The general path converts pixel by pixel. Callers must have clipped the rectangle, as the
    // columns are not checked anywhere below.
    for (int i = 0; i < width; ++i) {
      TRGBQuad q = source.PixelQuad(sx + i, sy + j);
      if (!keepFourth) q.rgbReserved = 0;
      dest.SetPixelQuad(dx + i, dy + j, q);
    }
  }
}

// Keeps the top left part that fits and leaves new area at zero bytes, which is palette entry 0 in
// indexed formats. Negative sizes count as 0, and the result is stored bottom-up.
void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  TBitmap fresh;
  // Set before NewImage so that no default palette is built. The real palette must then be in
  // place before CopyPixels, which matches colours against it.
  fresh.FPixelFormat = FPixelFormat;
  fresh.NewImage(width, height, FPixelFormat, false);
  fresh.FPalette = FPalette;
  CopyPixels(fresh, 0, 0, *this, 0, 0, std::min(width, FWidth), std::min(height, FHeight), true);
  TakeImage(fresh);
}

// Converts through a new bitmap with the new format's default palette, if it has one. Going to
// fewer bits loses colour for good: returning to the old format does not restore it.
void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  TBitmap fresh;
  fresh.NewImage(FWidth, FHeight, format, false);
  // A change between 32-bit formats keeps the fourth byte; others start it at 0.
  CopyPixels(fresh, 0, 0, *this, 0, 0, FWidth, FHeight, BitsPerPixel(FPixelFormat) == 32);
  TakeImage(fresh);
}

// Takes over size, format, pixels and palette and leaves other without its pixels. The transparent
// colour and the canvas stay, so a canvas obtained before a resize still draws on this bitmap.
void TBitmap::TakeImage(TBitmap& other) {
  FWidth = other.FWidth;
  FHeight = other.FHeight;
  FPixelFormat = other.FPixelFormat;
  FTopDown = other.FTopDown;
  FStride = other.FStride;
  FBits = std::move(other.FBits);
  FPalette = std::move(other.FPalette);
}

// Created on first use and owned by the bitmap; the reference is valid as long as the bitmap
// lives.
TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>(this);
  return *FCanvas;
}

// With clDefault the bottom left pixel decides, so the answer can change when the image does; an
// empty bitmap gives black. The result carries the extra bit 0x02000000, so it does not equal a
// plain RGB value: white comes back as 0x02FFFFFF.
TColor TBitmap::TransparentColor() const {
  TColor color;
  if (FTransparentColor == clDefault) {
    if (FWidth == 0 || FHeight == 0) {
      color = 0;
    } else {
      const TRGBQuad q = PixelQuad(0, FHeight - 1);
      color = RGBColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
  } else {
    color = ColorToRGB(FTransparentColor);
  }
  return color | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor color) { FTransparentColor = color; }

void TBitmap::Assign(const TPersistent* Source) {
  const TBitmap* bitmap = OwnKindSource<TBitmap, TGraphic>(this, Source);
  if (bitmap == nullptr) return;
  // Copied before any member changes, so that failing to get the memory leaves this bitmap whole.
  // Unlike TakeImage, Assign also takes over the transparency settings.
  TPixelMemory bits = bitmap->FBits;
  FWidth = bitmap->FWidth;
  FHeight = bitmap->FHeight;
  FPixelFormat = bitmap->FPixelFormat;
  FTopDown = bitmap->FTopDown;
  FStride = bitmap->FStride;
  FBits = std::move(bits);
  FPalette = bitmap->FPalette;
  FTransparentColor = bitmap->FTransparentColor;
  SetTransparent(bitmap->Transparent());
}

namespace {

// Hands out rows from the top down. It refers to the bitmap without copying it, so the bitmap must
// outlive the reader and keep its image meanwhile.
class TBitmapRows : public TRowSource {
 public:
  explicit TBitmapRows(const TBitmap& bitmap)
      : TRowSource(bitmap.Width(), bitmap.Height()), FBitmap(bitmap) {}
  // Callers must use the returned pointer, not their buffer: for 32-bit bitmaps it points into the
  // bitmap itself and row is left untouched. Asking for more rows than the height raises
  // ScanLine's range error.
  const uint32_t* NextRow(uint32_t* row) override {
    const int y = FNext++;
    if (BitsPerPixel(FBitmap.PixelFormat()) == 32)
      return reinterpret_cast<const uint32_t*>(FBitmap.ScanLine(y));
    FBitmap.ScanLine32(y, reinterpret_cast<uint8_t*>(row));
    return row;
  }

 private:
  const TBitmap& FBitmap;
  int FNext = 0;
};

}  // namespace

std::unique_ptr<TRowSource> TBitmap::ReadScanLines32() const {
  if (Empty()) return nullptr;
  return std::make_unique<TBitmapRows>(*this);
}

// row must have room for 4 bytes per pixel. 32-bit sources keep their fourth byte; other formats
// give 0 there.
void TBitmap::ScanLine32(int y, uint8_t* row) const {
  const uint8_t* s = ScanLine(y);
  if (BitsPerPixel(FPixelFormat) == 32) {
    std::memcpy(row, s, static_cast<std::size_t>(FWidth) * 4);
    return;
  }
  switch (FPixelFormat) {
    case pf24bit:
      WidenPixels(s, row, FWidth);
      return;
    case pf8bit:
      for (int x = 0; x < FWidth; ++x, row += 4) {
        TRGBQuad q = FPalette[s[x]];
        q.rgbReserved = 0;
        std::memcpy(row, &q, 4);
      }
      return;
    default:
      for (int x = 0; x < FWidth; ++x, row += 4) {
        TRGBQuad q = PixelQuad(x, y);
        q.rgbReserved = 0;
        std::memcpy(row, &q, 4);
      }
  }
}

void TBitmap::LoadFromStream(TStream& stream) {
  // Height() is read after loading, so the count is compared with the new image's height. With 7
  // rows of 10 the report says "7 of 10 rows complete".
  if (const int rows = ReadBitmapFile(*this, stream); rows < Height())
    ReportDamage(PixelDataCutShort(rows, Height()));
}

void TBitmap::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Saving bitmap files is not supported");
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  TBitmap& dest = *canvas.Bitmap();
  if (Empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  // At the original size whole rows can be copied, and BitBlt does the clipping.
  if (rect.Width() == FWidth && rect.Height() == FHeight) {
    BitBlt(canvas.Handle(), rect.Left, rect.Top, FWidth, FHeight, Canvas().Handle(), 0, 0, SRCCOPY);
    return;
  }
  // Stretched: nearest source pixel for each destination pixel.
  for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, dest.Height()); ++y) {
    // Offsets count from the rectangle's own edge, not the clipped one, so a partly hidden picture
    // keeps its scale. Four rows drawn over 8 give source rows 0, 0, 1, 1, 2, 2, 3, 3. The product
    // is formed in 64 bits because it can exceed an int.
    const int sy = static_cast<int>(static_cast<int64_t>(y - rect.Top) * FHeight / rect.Height());
    for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, dest.Width()); ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x - rect.Left) * FWidth / rect.Width());
      TRGBQuad q = PixelQuad(sx, sy);
      // Stretched pixels get a fourth byte of 0, unlike those copied by BitBlt.
      q.rgbReserved = 0;
      dest.SetPixelQuad(x, y, q);
    }
  }
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (dest == nullptr || source == nullptr || rop != SRCCOPY) return 0;
  TBitmap* d = dest->Bitmap;
  TBitmap* s = source->Bitmap;
  if (d == nullptr || s == nullptr) return 0;
  // Clip against the source, then against the destination.
  if (sx < 0) { x -= sx; width += sx; sx = 0; }
  if (sy < 0) { y -= sy; height += sy; sy = 0; }
  // Cutting off the left moves the source start by the same amount: x = -3 with width 10 and sx =
  // 0 becomes x = 0, width 7, sx = 3. sx can only grow here, so the source clipping done before
  // stays valid.
  if (x < 0) { sx -= x; width += x; x = 0; }
  if (y < 0) { sy -= y; height += y; y = 0; }
  // The right and bottom limits come last, as they depend on the adjusted start points. The width
  // or height may end up zero or negative; nothing is copied then, and the call still returns 1.
  width = std::min({width, s->Width() - sx, d->Width() - x});
  height = std::min({height, s->Height() - sy, d->Height() - y});
  if (width > 0 && height > 0) CopyPixels(*d, x, y, *s, sx, sy, width, height, true);
  return 1;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits,
              BITMAPINFO* info, UINT) {
  if (dc == nullptr || bitmap == nullptr || info == nullptr || bits == nullptr) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // There is no scaling: the header must name the bitmap's exact width and height, where a
  // negative height asks for top-down rows.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB ||
      (h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth != bitmap->Width() ||
      (h.biHeight != bitmap->Height() && h.biHeight != -bitmap->Height()) || bitmap->Empty())
    return 0;
  const int height = bitmap->Height();
  const bool bottomUp = h.biHeight > 0;
  const std::size_t pixelBytes = h.biBitCount / 8;
  // Rows in the buffer are padded to 4 bytes as in StrideFor. The caller's buffer must hold this
  // many bytes for each line returned.
  const std::size_t stride = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  if (startScan >= static_cast<UINT>(height)) return 0;
  const UINT lines = std::min<UINT>(scanLines, height - startScan);
  auto* out = static_cast<uint8_t*>(bits);
  for (UINT n = 0; n < lines; ++n) {
    // Scan lines count in the buffer's own order from its first row.
    const int line = static_cast<int>(startScan + n);
    // For height 10 and a bottom-up buffer, startScan = 2 begins at y = 7. That line goes to the
    // start of bits, not two rows in.
    const int y = bottomUp ? height - 1 - line : line;
    uint8_t* row = out + n * stride;
    if (pixelBytes == 4) {
      bitmap->ScanLine32(y, row);
      continue;
    }
    for (int x = 0; x < h.biWidth; ++x) {
      TRGBQuad q = bitmap->PixelQuad(x, y);
      if (BitsPerPixel(bitmap->PixelFormat()) != 32) q.rgbReserved = 0;
      std::memcpy(row + x * pixelBytes, &q, pixelBytes);
    }
  }
  return static_cast<int>(lines);
}

namespace {
// A local static is built on first use, so formats can be registered during the static
// initialisation of other sources.
std::vector<TPicture::FileFormat>& Registry() {
  static std::vector<TPicture::FileFormat> formats = {{"bmp", "Bitmaps", &TBitmap::New}};
  return formats;
}

}  // namespace

// The extension is expected without its dot, since lookups by file name strip it. Earlier entries
// for the same extension stay in the list, hidden behind the new one.
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  TGraphicFactory graphicClass) {
  Registry().push_back({LowerCaseAscii(extension), description, graphicClass});
}

// Removes every extension registered for this class. An older registration that was hidden takes
// effect again.
void TPicture::UnregisterGraphicClass(TGraphicFactory graphicClass) {
  auto& formats = Registry();
  formats.erase(std::remove_if(formats.begin(), formats.end(),
                               [&](const FileFormat& f) { return f.GraphicClass == graphicClass; }),
                formats.end());
}

TGraphicFactory TPicture::GraphicClassForExtension(const std::string& extension) {
  const std::string wanted = LowerCaseAscii(extension);
  const auto& formats = Registry();
  // The latest registration of an extension wins.
  for (auto it = formats.rbegin(); it != formats.rend(); ++it)
    if (it->Extension == wanted) return it->GraphicClass;
  return nullptr;
}

// Returns a copy, so later registrations do not disturb a caller going through the list.
std::vector<TPicture::FileFormat> TPicture::FileFormats() { return Registry(); }

TGraphicFactory TPicture::GraphicClassForFile(const std::string& fileName) {
  const std::string extension = ExtractFileExt(fileName);
  const std::string name = extension.empty() ? extension : extension.substr(1);
  const TGraphicFactory graphicClass = GraphicClassForExtension(name);
  if (graphicClass == nullptr)
    throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", name.c_str()));
  return graphicClass;
}

// The new graphic replaces the old one only after it has loaded; if the extension is unknown or
// loading raises, the current picture stays.
void TPicture::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> graphic = GraphicClassForFile(fileName)();
  graphic->LoadFromFile(fileName);
  FGraphic = std::move(graphic);
}

// Null clears the picture, and so does a picture that holds no graphic, through the nested call.
void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    FGraphic.reset();
    return;
  }
  if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    Assign(picture->Graphic());
    return;
  }
  if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    // The copy has the source's own class and is finished before the old graphic is released.
    // Assigning a picture its own graphic therefore works, and an error in copying changes
    // nothing.
    std::unique_ptr<TGraphic> copy = graphic->NewInstance();
    copy->Assign(graphic);
    FGraphic = std::move(copy);
    return;
  }
  TPersistent::Assign(Source);
}
