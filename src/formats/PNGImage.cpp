#include "formats/PNGImage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/core/ByteOrder.h"
#include "formats/PictureStream.h"

namespace {

constexpr std::size_t kImageDataReadSize = 2048;

// libpng reports a fatal error by calling OnError, which must not return: it
// keeps the message and longjmps back into the Try* function that made the
// failing library call. Those functions hold no C++ objects and the jump only
// crosses libpng's own C frames (and the data callbacks, which hold none
// either), so no destructor is skipped; the caller then raises.
struct TErrorEscape {
  std::jmp_buf Escape{};
  char Message[256] = {};

  // png is what png_create_*_struct returned: nullptr when it ran out of memory.
  [[noreturn]] void Raise(png_const_structrp png) const {
    if (png == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
    throw EPNGError(Message);
  }
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* escape = static_cast<TErrorEscape*>(png_get_error_ptr(png));
  std::snprintf(escape->Message, sizeof escape->Message, "%s", message);
  std::longjmp(escape->Escape, 1);
}

// One read from memory or a stream.
struct Reader : TErrorEscape {
  const uint8_t* Data = nullptr;
  std::size_t Size = 0;
  std::size_t Position = 0;
  TStream* Stream = nullptr;  // read from instead of Data when set
  bool Ended = false;         // a read went past the end of the file
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPendingDamage Warnings;

  Reader(const uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  explicit Reader(TStream& stream) : Stream(&stream) {}
  ~Reader() { png_destroy_read_struct(&Png, &Info, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  [[noreturn]] void RaiseError() const { Raise(Png); }
};

// libpng's warnings are damage it works around (a damaged ancillary chunk,
// extra image data); kept in its words for the caller to hand on.
void OnWarning(png_structp png, png_const_charp message) {
  static_cast<Reader*>(static_cast<TErrorEscape*>(png_get_error_ptr(png)))->Warnings.Add(message);
}

void ReadData(png_structp png, png_bytep out, std::size_t count) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->Stream != nullptr) {
    if (reader->Stream->Read(out, count) == count) return;
    reader->Ended = true;
    png_error(png, "Unexpected end of PNG data");
  }
  if (count > reader->Size - reader->Position) {
    reader->Ended = true;
    png_error(png, "Unexpected end of PNG data");
  }
  std::memcpy(out, reader->Data + reader->Position, count);
  reader->Position += count;
}

[[gnu::noinline]] bool TryOpen(Reader& r) {
  if (setjmp(r.Escape)) return false;
  r.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<TErrorEscape*>(&r), OnError,
                                 OnWarning);
  if (r.Png == nullptr) return false;
  r.Info = png_create_info_struct(r.Png);
  if (r.Info == nullptr) png_error(r.Png, "Out of memory");
  png_set_read_fn(r.Png, &r, ReadData);
  // The image data is read this much at a time: a file cut inside it keeps
  // the rows decoded from all but the last, short, piece.
  png_set_compression_buffer_size(r.Png, kImageDataReadSize);
  // The chunks that say nothing about the colour values are skipped unread
  // (their CRCs are still checked); gAMA is found by FindGamma.
  png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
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

[[gnu::noinline]] bool TryReadRow(Reader& r, png_bytep row) {
  if (setjmp(r.Escape)) return false;
  png_read_row(r.Png, row, nullptr);
  return true;
}

[[gnu::noinline]] bool TryReadEnd(Reader& r) {
  if (setjmp(r.Escape)) return false;
  png_read_end(r.Png, nullptr);
  return true;
}

// Whether libpng's error means the pixel data stops early: the file ends, or
// the image data does before the picture is complete.
bool PixelDataEnded(const Reader& r) {
  return r.Ended || std::strcmp(r.Message, "Not enough image data") == 0;
}

// After the last row: the chunks up to IEND. Their damage (a file cut after
// the pixels, a broken chunk there) leaves the picture whole and is told.
void FinishReading(Reader& r) {
  if (TryReadEnd(r)) return;
  char note[TPendingDamage::kLength];
  std::snprintf(note, sizeof note, "%.*s", static_cast<int>(sizeof note - 1), r.Message);
  r.Warnings.Add(r.Ended ? "the file ends without its IEND chunk" : note);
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

// Reads count bytes at position of the file; false when it ends before.
using TFileBytes = std::function<bool(std::size_t position, uint8_t* out, std::size_t count)>;

// The value of the first intact gAMA chunk before the image data, 0 when there
// is none, in a file of size bytes. Read from the chunks themselves: libpng
// would also report the gamma an sRGB chunk implies, and only an explicit
// gAMA chunk counts here.
uint32_t FindGamma(std::size_t size, const TFileBytes& read) {
  std::size_t position = 8;  // past the signature
  while (size - position >= 12) {
    uint8_t chunk[16];
    if (!read(position, chunk, 8)) return 0;
    const uint32_t length = GetBigEndian32(chunk);
    if (length > size - position - 12) return 0;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0) return 0;
    if (std::memcmp(chunk + 4, "gAMA", 4) == 0 && length == 4) {
      if (!read(position, chunk, 16)) return 0;
      const uLong crc = crc32(crc32(0, nullptr, 0), chunk + 4, 8);
      if (crc == GetBigEndian32(chunk + 12)) return GetBigEndian32(chunk + 8);
    }
    position += 12 + std::size_t{length};
  }
  return 0;
}

uint32_t FindGamma(const std::vector<uint8_t>& data) {
  return FindGamma(data.size(), [&](std::size_t position, uint8_t* out, std::size_t count) {
    std::memcpy(out, data.data() + position, count);
    return true;
  });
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

// Reads the header and sets libpng up to deliver colour values only, 8 bits
// each, in the bitmap's byte order; tRNS is never expanded, so it is simply
// ignored. Returns the bitmap format of the rows.
TPixelFormat Start(Reader& r, png_uint_32& width, png_uint_32& height, int& depth, int& colorType,
                   int& interlace) {
  if (!TryOpen(r)) r.RaiseError();
  png_get_IHDR(r.Png, r.Info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  const TPixelFormat format = FormatFor(colorType, depth);
  CheckBitmapSize(width, height, BitsPerPixel(format));
  if (depth == 16) png_set_strip_16(r.Png);
  if ((colorType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(r.Png);
  if (format == pf24bit) png_set_bgr(r.Png);
  if (!TryUpdateInfo(r)) r.RaiseError();
  return format;
}

// An empty picture of the format, the palette set, refusing rows wider than its own.
void NewPicture(Reader& r, TBitmap& image, int width, int height, TPixelFormat format, int depth,
                int colorType) {
  image.NewImage(width, height, format, false);
  if (png_get_rowbytes(r.Png, r.Info) > static_cast<std::size_t>(image.BytesPerRow()))
    throw EPNGError("Unsupported PNG pixel layout");
  if (format != pf24bit)
    image.SetPalette(colorType == PNG_COLOR_TYPE_PALETTE ? FilePalette(r) : GreyPalette(depth));
}

// Decodes the whole picture into image; libpng's warnings go to onDamage once
// it is decoded.
void Decode(const std::vector<uint8_t>& data, TBitmap& image, const TDamageEvent& onDamage) {
  Reader r(data.data(), data.size());
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  const TPixelFormat format = Start(r, width, height, depth, colorType, interlace);
  NewPicture(r, image, static_cast<int>(width), static_cast<int>(height), format, depth, colorType);
  // Interlaced pictures come in passes over every row; the rows a pass
  // completes before the pixel data stops are kept, the rest stay zero.
  const int passes = interlace != PNG_INTERLACE_NONE ? PNG_INTERLACE_ADAM7_PASSES : 1;
  png_uint_32 complete = height;
  png_uint_32 written = height;  // the rows any pass wrote into; those below stay zero
  for (int pass = 0; pass < passes && complete == height; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      if (!TryReadRow(r, image.ScanLine(static_cast<int>(y)))) {
        if (!PixelDataEnded(r)) r.RaiseError();
        complete = pass + 1 == passes ? y : 0;
        if (pass == 0) written = y + 1;  // the row it stopped in may hold a part
        r.Warnings.Add(
            PixelDataCutShort(static_cast<int>(complete), static_cast<int>(height)).c_str());
        break;
      }
  if (complete == height) FinishReading(r);
  // Zero stays zero when widened: a picture cut short costs only the rows it has.
  if (depth == 2)
    for (png_uint_32 y = 0; y < written; ++y)
      WidenTwoBitRow(image.ScanLine(static_cast<int>(y)), static_cast<int>(width));
  if (const uint32_t gamma = FindGamma(data); gamma != 0) ApplyGamma(image, gamma);
  r.Warnings.HandOn(onDamage);
}

// The rows of Decode one at a time, each converted to 32 bits through a
// one-row bitmap of the picture's format; the gamma mapping goes into that
// bitmap's palette, or over each true-colour row as it is read. libpng's
// warnings go to onDamage as they come.
class TScanLines : public TRowSource {
 public:
  TScanLines(std::unique_ptr<TStream> stream, std::unique_ptr<Reader> reader, int width, int height,
             TPixelFormat format, int depth, int colorType, uint32_t gamma, TDamageEvent onDamage)
      : TRowSource(width, height, true),
        FStream(std::move(stream)),
        FReader(std::move(reader)),
        FDepth(depth),
        FOnDamage(std::move(onDamage)) {
    NewPicture(*FReader, FRow, width, 1, format, depth, colorType);
    if (gamma != 0) {
      FGamma = PNGGammaTable(gamma);
      if (format != pf24bit) ApplyGamma(FRow, gamma);
    }
  }

  const uint32_t* NextRow(uint32_t* row) override {
    uint8_t* line = FRow.ScanLine(0);
    // Once the pixel data has stopped, the rows left are zero, as a picture
    // loaded whole keeps them.
    if (FCut || !TryReadRow(*FReader, line)) {
      if (!FCut && !PixelDataEnded(*FReader)) FReader->RaiseError();
      if (!FCut) FReader->Warnings.Add(PixelDataCutShort(FRowsRead, Height()).c_str());
      FCut = true;
      std::memset(line, 0, static_cast<std::size_t>(FRow.BytesPerRow()));
      FRow.ScanLine32(0, reinterpret_cast<uint8_t*>(row));
      FReader->Warnings.HandOn(FOnDamage);
      return row;
    }
    if (++FRowsRead == Height()) FinishReading(*FReader);
    FReader->Warnings.HandOn(FOnDamage);
    if (FDepth == 2) WidenTwoBitRow(line, Width());
    if (!FGamma.empty() && FRow.PixelFormat() == pf24bit)
      for (int i = 0; i < Width() * 3; ++i) line[i] = FGamma[line[i]];
    FRow.ScanLine32(0, reinterpret_cast<uint8_t*>(row));
    return row;
  }

 private:
  std::unique_ptr<TStream> FStream;
  std::unique_ptr<Reader> FReader;  // libpng's jump buffer must not move
  int FDepth;
  int FRowsRead = 0;
  bool FCut = false;
  TDamageEvent FOnDamage;
  TBitmap FRow;
  std::vector<uint8_t> FGamma;
};

// One write into memory. The output grows in a malloc block so that nothing
// throws inside libpng.
struct Writer : TErrorEscape {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  uint8_t* Data = nullptr;
  std::size_t Size = 0, Capacity = 0;

  Writer() = default;
  ~Writer() {
    png_destroy_write_struct(&Png, &Info);
    std::free(Data);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
};

void IgnoreWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, std::size_t count) {
  auto* w = static_cast<Writer*>(png_get_io_ptr(png));
  if (count > w->Capacity - w->Size) {
    std::size_t capacity = w->Capacity != 0 ? w->Capacity : 65536;
    while (count > capacity - w->Size) {
      if (capacity > SIZE_MAX / 2) png_error(png, "Out of memory");
      capacity *= 2;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(w->Data, capacity));
    if (grown == nullptr) png_error(png, "Out of memory");
    w->Data = grown;
    w->Capacity = capacity;
  }
  std::memcpy(w->Data + w->Size, data, count);
  w->Size += count;
}

void FlushData(png_structp) {}

[[gnu::noinline]] bool TryWrite(Writer& w, png_uint_32 width, png_uint_32 height, bool filler,
                                png_bytepp rows) {
  if (setjmp(w.Escape)) return false;
  w.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, static_cast<TErrorEscape*>(&w), OnError,
                                  IgnoreWarning);
  if (w.Png == nullptr) return false;
  w.Info = png_create_info_struct(w.Png);
  if (w.Info == nullptr) png_error(w.Png, "Out of memory");
  png_set_write_fn(w.Png, &w, WriteData, FlushData);
  png_set_IHDR(w.Png, w.Info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(w.Png, w.Info);
  // The bitmap's rows are blue, green, red (and a fourth byte at 32 bits).
  png_set_bgr(w.Png);
  if (filler) png_set_filler(w.Png, 0, PNG_FILLER_AFTER);
  png_write_image(w.Png, rows);
  png_write_end(w.Png, nullptr);
  return true;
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

std::unique_ptr<TRowSource> ReadPNGScanLines32(std::unique_ptr<TStream> stream,
                                               const TDamageEvent& onDamage) {
  const int64_t start = stream->Position();
  const int64_t end = stream->Size();
  if (start < 0 || end < start) throw EReadError(Msg::ReadError);
  const auto size = static_cast<std::size_t>(end - start);
  TStream& bytes = *stream;
  const uint32_t gamma =
      FindGamma(size, [&](std::size_t position, uint8_t* out, std::size_t count) {
        bytes.SetPosition(start + static_cast<int64_t>(position));
        return bytes.Read(out, count) == count;
      });
  bytes.SetPosition(start);
  auto reader = std::make_unique<Reader>(bytes);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  const TPixelFormat format = Start(*reader, width, height, depth, colorType, interlace);
  if (interlace != PNG_INTERLACE_NONE) return nullptr;
  reader->Warnings.HandOn(onDamage);
  return std::make_unique<TScanLines>(std::move(stream), std::move(reader), static_cast<int>(width),
                                      static_cast<int>(height), format, depth, colorType, gamma,
                                      onDamage);
}

std::vector<uint8_t> EncodePNG(const TBitmap& picture) {
  if ((picture.PixelFormat() != pf24bit && picture.PixelFormat() != pf32bit) || picture.Empty())
    throw EInvalidGraphic(Msg::InvalidBitmap);
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(picture.ScanLine(y));
  Writer w;
  if (!TryWrite(w, static_cast<png_uint_32>(picture.Width()),
                static_cast<png_uint_32>(picture.Height()), picture.PixelFormat() == pf32bit,
                rows.data())) {
    w.Raise(w.Png);
  }
  return std::vector<uint8_t>(w.Data, w.Data + w.Size);
}

void TPNGObject::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadRestOfStream(stream);
  auto image = std::make_unique<TBitmap>();
  Decode(data, *image, OnDamage);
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
  if (const TPNGObject* png = OwnKindSource<TPNGObject, TGraphic>(this, Source))
    FImage->Assign(png->FImage.get());
}
