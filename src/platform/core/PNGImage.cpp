#include "platform/core/PNGImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/PictureStream.h"

namespace {

// One read from memory. libpng reports a fatal error by calling OnError, which
// must not return: it keeps the message and longjmps back into the Try*
// function that made the failing library call. Those functions hold no C++
// objects and the jump only crosses libpng's own C frames (and ReadData, which
// holds none either), so no destructor is skipped; the caller then raises.
struct Reader {
  const uint8_t* Data = nullptr;
  std::size_t Size = 0;
  std::size_t Position = 0;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  std::jmp_buf Escape{};
  char Message[256] = {};

  Reader(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  ~Reader() { png_destroy_read_struct(&Png, &Info, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  [[noreturn]] void RaiseError() const {
    if (Png == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
    throw EPNGError(Message);
  }
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::snprintf(reader->Message, sizeof reader->Message, "%s", message);
  std::longjmp(reader->Escape, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep out, std::size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (count > reader->Size - reader->Position) png_error(png, "Unexpected end of PNG data");
  std::memcpy(out, reader->Data + reader->Position, count);
  reader->Position += count;
}

[[gnu::noinline]] bool TryOpen(Reader& r) {
  if (setjmp(r.Escape)) return false;
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
  if (r.Png == nullptr) return false;
  r.Info = png_create_info_struct(r.Png);
  if (r.Info == nullptr) png_error(r.Png, "Out of memory");
  png_set_read_fn(r.Png, &r, ReadData);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated inputs would hardly ever get past the checksums.
  png_set_crc_action(r.Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(r.Png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(r.Png, r.Info);
  return true;
}

[[gnu::noinline]] bool TryUpdateInfo(Reader& r) {
  if (setjmp(r.Escape)) return false;
  png_set_interlace_handling(r.Png);
  png_read_update_info(r.Png, r.Info);
  return true;
}

[[gnu::noinline]] bool TryReadImage(Reader& r, png_bytepp rows) {
  if (setjmp(r.Escape)) return false;
  png_read_image(r.Png, rows);
  return true;
}

// Greyscale and palette pictures stay indexed; 2-bit samples widen to 4 bits.
TPixelFormat FormatFor(int colorType, int depth) {
  if ((colorType & PNG_COLOR_MASK_COLOR) != 0 && colorType != PNG_COLOR_TYPE_PALETTE)
    return pf24bit;
  if (depth == 1) return pf1bit;
  if (depth <= 4) return pf4bit;
  return pf8bit;
}

std::vector<TRGBQuad> GreyPalette(int depth) {
  const int levels = 1 << std::min(depth, 8);
  std::vector<TRGBQuad> palette(static_cast<std::size_t>(levels));
  for (int i = 0; i < levels; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
    palette[static_cast<std::size_t>(i)] = {v, v, v, 0};
  }
  return palette;
}

std::vector<TRGBQuad> FilePalette(const Reader& r) {
  png_colorp colors = nullptr;
  int count = 0;
  std::vector<TRGBQuad> palette;
  if (png_get_PLTE(r.Png, r.Info, &colors, &count) == 0) return palette;
  for (int i = 0; i < count; ++i)
    palette.push_back({colors[i].blue, colors[i].green, colors[i].red, 0});
  return palette;
}

// Widens a row of 2-bit samples, read into the start of a 4-bit row, in place.
// Going from the right, each nibble written covers only samples already read.
void WidenTwoBitRow(uint8_t* row, int width) {
  for (int x = width - 1; x >= 0; --x) {
    const auto v = static_cast<uint8_t>((row[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    uint8_t& out = row[x >> 1];
    out = static_cast<uint8_t>((x & 1) ? (out & 0xF0) | v : (out & 0x0F) | (v << 4));
  }
}

// The value of the first intact gAMA chunk before the image data, 0 when there
// is none. Read from the chunks themselves: libpng would also report the gamma
// an sRGB chunk implies, and only an explicit gAMA chunk counts here.
uint32_t FindGamma(const std::vector<uint8_t>& data) {
  std::size_t position = 8;  // past the signature
  while (data.size() - position >= 12) {
    const uint8_t* chunk = data.data() + position;
    const uint32_t length = GetBigEndian32(chunk);
    if (length > data.size() - position - 12) return 0;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0) return 0;
    if (std::memcmp(chunk + 4, "gAMA", 4) == 0 && length == 4) {
      const uLong crc = crc32(crc32(0, nullptr, 0), chunk + 4, 8);
      if (crc == GetBigEndian32(chunk + 12)) return GetBigEndian32(chunk + 8);
    }
    position += 12 + std::size_t{length};
  }
  return 0;
}

void ApplyGamma(TBitmap& image, uint32_t gamma) {
  const std::vector<uint8_t> table = PNGGammaTable(gamma);
  if (image.PixelFormat() == pf24bit) {
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.ScanLine(y);
      for (int i = 0; i < image.Width() * 3; ++i) row[i] = table[row[i]];
    }
    return;
  }
  std::vector<TRGBQuad> palette = image.Palette();
  for (TRGBQuad& entry : palette) {
    entry.rgbBlue = table[entry.rgbBlue];
    entry.rgbGreen = table[entry.rgbGreen];
    entry.rgbRed = table[entry.rgbRed];
  }
  image.SetPalette(palette);
}

void Decode(const std::vector<uint8_t>& data, TBitmap& image) {
  Reader r(data.data(), data.size());
  if (!TryOpen(r)) r.RaiseError();

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(r.Png, r.Info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  const TPixelFormat format = FormatFor(colorType, depth);
  CheckBitmapSize(width, height, BitsPerPixel(format));

  // Colour values only, 8 bits each, in the bitmap's byte order; tRNS is
  // never expanded, so it is simply ignored.
  if (depth == 16) png_set_strip_16(r.Png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(r.Png);
  if (format == pf24bit) png_set_bgr(r.Png);
  if (!TryUpdateInfo(r)) r.RaiseError();

  image.NewImage(static_cast<int>(width), static_cast<int>(height), format, false);
  if (png_get_rowbytes(r.Png, r.Info) > static_cast<std::size_t>(image.BytesPerRow()))
    throw EPNGError("Unsupported PNG pixel layout");
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.ScanLine(static_cast<int>(y));
  if (!TryReadImage(r, rows.data())) r.RaiseError();

  if (depth == 2)
    for (png_bytep row : rows) WidenTwoBitRow(row, static_cast<int>(width));
  if (format != pf24bit)
    image.SetPalette(colorType == PNG_COLOR_TYPE_PALETTE ? FilePalette(r) : GreyPalette(depth));
  if (const uint32_t gamma = FindGamma(data); gamma != 0) ApplyGamma(image, gamma);
}

}  // namespace

std::vector<uint8_t> PNGGammaTable(uint32_t gamma) {
  std::vector<uint8_t> table(256);
  const long double exponent = 1.0L / (gamma / 100000.0L * 2.2L);
  for (int v = 0; v < 256; ++v)
    table[static_cast<std::size_t>(v)] =
        static_cast<uint8_t>(std::nearbyint(255.0L * std::pow(v / 255.0L, exponent)));
  return table;
}

void TPNGObject::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadRestOfStream(stream);
  auto image = std::make_unique<TBitmap>();
  Decode(data, *image);
  FImage = std::move(image);
}

void TPNGObject::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Saving PNG images is not supported");
}

void TPNGObject::Draw(TCanvas& canvas, const TRect& rect) { FImage->Draw(canvas, rect); }

void TPNGObject::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(FImage.get());
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TPNGObject::Assign(const TPersistent* Source) {
  if (const auto* png = dynamic_cast<const TPNGObject*>(Source)) {
    if (png != this) FImage->Assign(png->FImage.get());
    return;
  }
  TGraphic::Assign(Source);
}
