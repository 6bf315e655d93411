/*
 * Makes small JPEG, PNG and GIF streams in memory for tests, using libjpeg, libpng and giflib, and
 * reads pictures back for comparison. Each encoder sets up its library object, writes the header
 * settings, feeds rows and closes the stream before the collected bytes are complete. PNG and GIF
 * output arrives through callbacks that append to a local Bytes, while libjpeg fills a heap buffer
 * that is copied at the end. RunDjpeg gives an independent decoding: it runs the external program
 * on a file and parses the PNM it leaves at the output path.
 */
#include "PictureEncoders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "TestFiles.h"

std::unique_ptr<TBitmap> Converted(const TGraphic& graphic) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(&graphic);
  return bitmap;
}

Bytes Rows(const TBitmap& bitmap) {
  Bytes out;
  // Rounded up to whole bytes, so 10 pixels at 1 bit give (10 + 7) / 8 = 2 bytes. Unused bits of
  // that last byte are copied as they are, but any row padding after it is left out.
  const std::size_t rowBytes =
      (static_cast<std::size_t>(bitmap.Width()) * BitsPerPixel(bitmap.PixelFormat()) + 7) / 8;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint8_t* row = bitmap.ScanLine(y);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

Bytes EncodeJPEG(const JPEGParams& params, const Bytes& samples) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // Starting from null and 0 makes libjpeg allocate and grow the buffer itself; it then belongs to
  // this function.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(params.Width);
  info.image_height = static_cast<JDIMENSION>(params.Height);
  info.input_components = params.Components;
  info.in_color_space = params.InColorSpace;
  // Defaults depend on in_color_space and overwrite the other settings, so the choices below must
  // follow. jpeg_set_colorspace in turn sets the Adobe marker flag, which is why clearing it comes
  // later, and the progressive scan script depends on the file's colour space.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, params.FileColorSpace);
  if (!params.AdobeMarker) info.write_Adobe_marker = FALSE;
  info.restart_interval = static_cast<unsigned>(params.RestartInterval);
  jpeg_set_quality(&info, params.Quality, TRUE);
  if (params.Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(params.Width) * params.Components;
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The samples must hold stride
  // * Height bytes, as nothing here checks their length.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress. Destroying the compressor does not
  // release the buffer, hence the separate free.
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

Bytes PatternSamples(int width, int height, int components) {
  Bytes samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        // The mask wraps the sum into a byte. In a picture 8 wide, x = 5, y = 0, c = 0 gives 185 +
        // 95 = 280, wrapped to 24, and then 231 because x lies right of the middle.
        int v = (x * 37 + y * 23 + c * 71 + ((x ^ y) & 7) * 19 + (x * y % 13) * 5) & 255;
        if (x > width / 2) v = 255 - v;  // a sharp edge
        samples.push_back(static_cast<uint8_t>(v));
      }
  return samples;
}

std::size_t FindMarker(const Bytes& jpeg, uint8_t marker) {
  // Written as i + 1 < size() because size() - 1 would wrap round for an empty stream. Byte pairs
  // are compared without following segment lengths.
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return std::string::npos;
}

namespace {
void WriteToBytes(png_structp png, png_bytep data, std::size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
// Nothing is buffered outside the Bytes. A null flush function would make libpng use its stdio
// default, which expects a FILE as the io pointer.
void Flush(png_structp) {}
}  // namespace

Bytes EncodePNG(const PNGParams& params, const std::vector<Bytes>& rows) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToBytes, Flush);
  // IHDR settings come first, and the palette, transparency and sRGB settings must all be made
  // before png_write_info, which writes them out.
  png_set_IHDR(png, info, static_cast<png_uint_32>(params.Width),
               static_cast<png_uint_32>(params.Height), params.Depth, params.ColorType,
               params.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!params.Palette.empty())
    png_set_PLTE(png, info, params.Palette.data(), static_cast<int>(params.Palette.size()));
  if (!params.PaletteAlpha.empty())
    png_set_tRNS(png, info, params.PaletteAlpha.data(),
                 static_cast<int>(params.PaletteAlpha.size()), nullptr);
  if (params.TransparentColor) {
    png_color_16 colour = *params.TransparentColor;
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  if (params.SRGB) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  const int passes = png_set_interlace_handling(png);
  // Adam7 takes 7 passes, other images 1. Every pass is given all the full rows, and libpng picks
  // the pixels that belong to it, so rows must hold Height entries.
  for (int pass = 0; pass < passes; ++pass)
    for (const Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes BigEndian(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

Bytes WithChunk(Bytes png, const char* type, const Bytes& data, bool goodCrc) {
  Bytes chunk = BigEndian(static_cast<uint32_t>(data.size()));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // A PNG chunk's CRC covers its type and data but not its length, so it skips the first 4 bytes
  // and spans data.size() + 4.
  uint32_t crc =
      static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4)));
  // One flipped bit is enough to guarantee a mismatch.
  if (!goodCrc) crc ^= 1;
  const Bytes crcBytes = BigEndian(crc);
  chunk.insert(chunk.end(), crcBytes.begin(), crcBytes.end());
  // Signature 8, then IHDR's length 4, type 4, data 13 and CRC 4: 33 bytes, which the given PNG
  // must at least have.
  constexpr std::size_t kAfterIHDR = 8 + 4 + 4 + 13 + 4;
  png.insert(png.begin() + kAfterIHDR, chunk.begin(), chunk.end());
  return png;
}

namespace {
int WriteGIF(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

// Giflib makes a map only for a power of two of colours. It copies them into an object the caller
// must free; null stands for no colour table.
ColorMapObject* MapOf(const std::vector<GifColorType>& colours) {
  if (colours.empty()) return nullptr;
  return GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
}
}  // namespace

Bytes EncodeGIF(const GIFParams& params) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteGIF, &error);
  // True selects GIF89a, the version that defines the graphics control extension used below.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = MapOf(params.GlobalColors);
  EGifPutScreenDesc(gif, params.ScreenWidth, params.ScreenHeight, 8, params.Background, global);
  for (const GIFFrameSpec& frame : params.Frames) {
    if (frame.TransparentIndex >= 0) {
      // The packed flags with the transparency bit set, a delay of 0 in two bytes, and the
      // transparent index. The extension applies to the image that follows, so it must precede the
      // descriptor.
      const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(frame.TransparentIndex)};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    ColorMapObject* local = MapOf(frame.LocalColors);
    EGifPutImageDesc(gif, frame.Left, frame.Top, frame.Width, frame.Height, frame.Interlaced,
                     local);
    // Giflib keeps its own copy of the map, and freeing null does nothing.
    GifFreeMapObject(local);
    std::vector<int> order;
    if (frame.Interlaced) {
      // Giflib writes lines in the order given, so interlacing is done here. A height of 10 gives
      // rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < frame.Height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // EGifPutLine takes a writable line and may mask its pixels, so it gets a copy of the
      // frame's row.
      Bytes line(frame.Pixels.begin() + y * frame.Width,
                 frame.Pixels.begin() + (y + 1) * frame.Width);
      EGifPutLine(gif, line.data(), frame.Width);
    }
  }
  // Closing writes the trailer and frees gif, so out is complete only from here on.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(global);
  return out;
}

TempDir::TempDir() { FPath = MakeScratchDir("velvane-readers").string(); }

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(FPath, ignored);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives empty Bytes, not an exception.
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string DjpegPath() {
#ifdef _WIN32
  return {};  // libjpeg-turbo's programs are not built for Windows
#else
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/djpeg";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
#endif
}

PNMImage RunDjpeg(const std::string& arguments, const std::string& jpegPath,
                  const std::string& outputPath) {
  // The paths are quoted to survive spaces; the arguments are left bare so that the shell splits
  // them into separate options.
  const std::string command = DjpegPath() + " " + arguments + " -outfile '" + outputPath + "' '" +
                              jpegPath + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  // djpeg exits with 2 when it only warned about damaged data.
#ifdef _WIN32
  if (status != 0 && status != 2)
#else
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
#endif
    throw std::runtime_error("djpeg failed: " + command);
  const Bytes file = ReadFile(outputPath);
  std::string text(file.begin(), file.end());
  std::istringstream header(text);
  std::string magic;
  int maxValue = 0;
  PNMImage image;
  header >> magic >> image.Width >> image.Height >> maxValue;
  // A maximum of 255 means one byte per sample, which the copy below relies on.
  if ((magic != "P5" && magic != "P6") || maxValue != 255)
    throw std::runtime_error("unexpected djpeg output " + magic);
  image.Channels = magic == "P5" ? 1 : 3;
  // A single whitespace byte separates the maximum from the samples. For "P6\n4 2\n255\n" tellg
  // gives 10 and the samples start at 11; skipping more could swallow samples that look like
  // whitespace.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  image.Samples.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
  return image;
}
