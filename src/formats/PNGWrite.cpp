#include "formats/PNGWrite.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/PNGImage.h"

namespace {

// One write into memory. libpng reports a fatal error through OnError, which
// keeps the message and longjmps back into TryWrite; only libpng's C frames
// and WriteData (which holds no C++ objects) lie between, so no destructor is
// skipped. The output grows in a malloc block so that nothing throws inside.
struct Writer {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  uint8_t* Data = nullptr;
  std::size_t Size = 0, Capacity = 0;
  std::jmp_buf Escape{};
  char Message[256] = {};

  Writer() = default;
  ~Writer() {
    png_destroy_write_struct(&Png, &Info);
    std::free(Data);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* writer = static_cast<Writer*>(png_get_error_ptr(png));
  std::snprintf(writer->Message, sizeof writer->Message, "%s", message);
  std::longjmp(writer->Escape, 1);
}

void OnWarning(png_structp, png_const_charp) {}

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
  w.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, OnError, OnWarning);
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
    if (w.Png == nullptr) throw EOutOfMemory(Msg::OutOfMemory);
    throw EPNGError(w.Message);
  }
  return std::vector<uint8_t>(w.Data, w.Data + w.Size);
}
