// Small files made in the tests with the libraries' own encoders, and the
// helpers the reader tests share.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/core/Graphics.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

using Bytes = std::vector<uint8_t>;

// Loads bytes into a new picture of class T through LoadFromStream.
template <class T>
std::unique_ptr<T> Loaded(const Bytes& bytes) {
  auto picture = std::make_unique<T>();
  TMemoryStream stream = StreamOf(bytes);
  picture->LoadFromStream(stream);
  return picture;
}

// The bitmap a graphic gives when assigned to a TBitmap.
std::unique_ptr<TBitmap> Converted(const TGraphic& graphic);

// Pixel bytes of the rows as displayed, top first, without padding.
Bytes Rows(const TBitmap& bitmap);

struct JPEGParams {
  int Width = 0;
  int Height = 0;
  int Components = 3;  // of the samples given
  J_COLOR_SPACE InColorSpace = JCS_RGB;
  J_COLOR_SPACE FileColorSpace = JCS_YCbCr;
  int Quality = 85;
  bool Progressive = false;
  bool AdobeMarker = true;  // only for CMYK / YCCK files
  int RestartInterval = 0;  // MCUs between restart markers; 0: none
};
// Encodes interleaved samples (Components per pixel, rows top first).
Bytes EncodeJPEG(const JPEGParams& params, const Bytes& samples);
// Deterministic test samples with edges and gradients.
Bytes PatternSamples(int width, int height, int components);

// Offset of the first marker FF <marker> in a JPEG stream; npos when absent.
std::size_t FindMarker(const Bytes& jpeg, uint8_t marker);

struct PNGParams {
  int Width = 0;
  int Height = 0;
  int ColorType = PNG_COLOR_TYPE_RGB;
  int Depth = 8;
  bool Interlaced = false;
  std::vector<png_color> Palette;
  std::vector<uint8_t> PaletteAlpha;             // tRNS of a palette image
  std::optional<png_color_16> TransparentColor;  // tRNS of grey / RGB images
  bool SRGB = false;
};
// Rows as PNG stores them (samples packed, 16-bit big-endian).
Bytes EncodePNG(const PNGParams& params, const std::vector<Bytes>& rows);
// Inserts a chunk right after IHDR, with a correct CRC unless told otherwise.
Bytes WithChunk(Bytes png, const char* type, const Bytes& data, bool goodCrc = true);
Bytes BigEndian(uint32_t value);

struct GIFFrameSpec {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::vector<GifColorType> LocalColors;  // empty: none
  Bytes Pixels;                           // display order, row-major
  int TransparentIndex = -1;
};
struct GIFParams {
  int ScreenWidth = 0, ScreenHeight = 0;
  std::vector<GifColorType> GlobalColors;  // empty: none
  int Background = 0;
  std::vector<GIFFrameSpec> Frames;
};
Bytes EncodeGIF(const GIFParams& params);

// A fresh directory under the test temp folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

// A decoded PNM (P5 grey or P6 RGB) picture.
struct PNMImage {
  int Width = 0, Height = 0, Channels = 0;
  Bytes Samples;
};
// Path of djpeg, or empty when it is not installed.
std::string DjpegPath();
// Runs djpeg with the arguments on the file and returns its PNM output.
PNMImage RunDjpeg(const std::string& arguments, const std::string& jpegPath,
                  const std::string& outputPath);

// The error of a picture too large to hold, written out as a user reads it.
inline std::string TooLargeToHold(int width, int height) {
  return "Out of memory: a picture of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels is larger than the 1024 MiB Velvane holds in memory";
}
