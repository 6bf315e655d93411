#include "formats/TGA.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/ByteOrder.h"

namespace {

constexpr std::size_t kHeaderSize = kTGAHeaderSize;
constexpr int kMaxSide = 65535;

enum TGAImageType : uint8_t { tgaNoImage = 0, tgaTrueColor = 2, tgaTrueColorRLE = 10 };

struct TGAHeader {
  uint8_t IdLength;
  uint8_t ColorMapType;
  uint8_t ImageType;
  uint16_t Width;
  uint16_t Height;
  uint8_t Depth;
  uint8_t Descriptor;
};

TGAHeader ParseHeader(const uint8_t (&bytes)[kHeaderSize]) {
  return {bytes[0], bytes[1], bytes[2], Get16(bytes + 12), Get16(bytes + 14), bytes[16], bytes[17]};
}

// Reads up to count bytes; what the stream does not deliver stays as it was.
// False when it delivers less.
bool ReadAvailable(TStream& stream, uint8_t* buffer, std::size_t count) {
  return count == 0 || stream.Read(buffer, count) == count;  // a 0-wide picture has no row memory
}

// What run-length decoding filled, and whether the stream ended inside a
// packet it declared.
struct TRLEResult {
  std::size_t Filled = 0;
  bool CutShort = false;
};

// Decodes run-length packets into buffer until it is full or the stream ends.
// A packet's part that would run past the buffer's end is dropped.
TRLEResult DecodeRLE(TStream& stream, uint8_t* buffer, std::size_t size, std::size_t pixelSize) {
  TRLEResult result;
  std::size_t& position = result.Filled;
  const auto cut = [&result] {
    result.CutShort = true;
    return result;
  };
  uint8_t pixel[4];
  while (position < size) {
    uint8_t header;
    if (stream.Read(&header, 1) != 1) return cut();
    const std::size_t count = (header & 0x7F) + 1u;
    const std::size_t room = (size - position) / pixelSize;
    const std::size_t stored = count < room ? count : room;
    if (header & 0x80) {
      if (stream.Read(pixel, pixelSize) != pixelSize) return cut();
      for (std::size_t i = 0; i < stored; ++i, position += pixelSize)
        std::memcpy(buffer + position, pixel, pixelSize);
    } else {
      const std::size_t bytes = stored * pixelSize;
      const std::size_t got = stream.Read(buffer + position, bytes);
      position += got;
      if (got != bytes) return cut();
      // Skip the dropped tail of a raw packet that reaches past the end.
      for (std::size_t i = stored; i < count; ++i)
        if (stream.Read(pixel, pixelSize) != pixelSize) return cut();
    }
    if (stored < count) return result;
  }
  return result;
}

// Bitmap row that file row i belongs to.
int TargetRow(int fileRow, int height, bool bottomUp) {
  return bottomUp ? height - 1 - fileRow : fileRow;
}

}  // namespace

void TTGAImage::LoadFromStream(TStream& stream) {
  uint8_t bytes[kHeaderSize];
  if (stream.Read(bytes, kHeaderSize) != kHeaderSize)
    throw ETGAException("TGA header is incomplete");
  const TGAHeader header = ParseHeader(bytes);
  FStoredTopDown = (header.Descriptor & 0x20) != 0;
  FRunLength = header.ImageType == tgaTrueColorRLE;
  FCutShort = false;

  if (header.ColorMapType != 0) throw ETGAException("ColorMapped TGA unsupported");
  TPixelFormat format;
  if (header.Depth == 24)
    format = pf24bit;
  else if (header.Depth == 32)
    format = pf32bit;
  else
    throw ETGAException("Unsupported TGA ImageType");

  const bool supported = header.ImageType == tgaNoImage || header.ImageType == tgaTrueColor ||
                         header.ImageType == tgaTrueColorRLE;
  if (!supported) {
    // An unknown type still takes the header's format and size where they can
    // be held; the type's own message goes out whatever size is declared.
    try {
      NewImage(header.Width, header.Height, format, false);
    } catch (const EOutOfMemory&) {
    }
    throw ETGAException(Format("Unsupported TGA ImageType %u", header.ImageType));
  }
  if (header.IdLength != 0) stream.Seek(header.IdLength, soCurrent);
  if (header.ImageType == tgaNoImage) {
    NewImage(0, 0, format, false);
    return;
  }

  // The new memory starts black, so pixels a short file lacks stay black.
  NewImage(header.Width, header.Height, format, false);
  const std::size_t pixelSize = header.Depth / 8u;
  const std::size_t rowSize = static_cast<std::size_t>(Width()) * pixelSize;
  const bool bottomUp = !FStoredTopDown;
  if (header.ImageType == tgaTrueColor) {
    for (int i = 0; i < Height(); ++i) {
      if (!ReadAvailable(stream, ScanLine(TargetRow(i, Height(), bottomUp)), rowSize)) {
        FCutShort = true;
        ReportDamage(PixelDataCutShort(i, Height()));
        return;
      }
    }
    return;
  }
  // Zeroed lazily, and only the rows the data reached are copied: a short file
  // declaring a huge picture does not touch memory it never fills.
  const TPixelMemory buffer(CheckedMul(rowSize, static_cast<std::size_t>(Height())));
  const TRLEResult decoded = DecodeRLE(stream, buffer.data(), buffer.size(), pixelSize);
  const std::size_t filled = decoded.Filled;
  FCutShort = decoded.CutShort;
  const std::size_t rows = rowSize != 0 ? (filled + rowSize - 1) / rowSize : 0;
  for (int i = 0; i < static_cast<int>(rows); ++i)
    std::memcpy(ScanLine(TargetRow(i, Height(), bottomUp)), buffer.data() + i * rowSize, rowSize);
  if (filled < buffer.size())
    ReportDamage(PixelDataCutShort(static_cast<int>(filled / rowSize), Height()));
}

void MakeTGAHeader(int width, int height, int bitsPerPixel, uint8_t (&header)[kTGAHeaderSize]) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) throw ETGAException("Unsupported Bitmap format");
  // The header's 16-bit fields cannot describe a larger picture.
  if (width > kMaxSide || height > kMaxSide)
    throw ETGAException(
        Format("TGA image cannot be larger than %d x %d pixels", kMaxSide, kMaxSide));
  std::memset(header, 0, kTGAHeaderSize);
  header[2] = tgaTrueColor;
  Set16(header + 12, static_cast<uint32_t>(width));
  Set16(header + 14, static_cast<uint32_t>(height));
  header[16] = static_cast<uint8_t>(bitsPerPixel);
}

namespace {

// The colour bytes of count 32-bit pixels, three a pixel; four pixels a step.
void PackColourBytes(const uint8_t* pixels, int count, uint8_t* out) {
  int x = 0;
  for (; x + 4 <= count; x += 4, pixels += 16, out += 12) {
    uint64_t first, second;  // pixels 0-1 and 2-3, little-endian
    std::memcpy(&first, pixels, 8);
    std::memcpy(&second, pixels + 8, 8);
    const uint64_t low = (first & 0xFFFFFF) | ((first >> 8) & 0xFFFFFF000000) | (second << 48);
    const auto high =
        static_cast<uint32_t>(((second >> 16) & 0xFF) | ((second >> 24) & 0xFFFFFF00));
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
  }
  for (; x < count; ++x, pixels += 4, out += 3) std::memcpy(out, pixels, 3);
}

}  // namespace

std::size_t PackTGA24(const TBitmap& bitmap, int x, int y, int width, int height, uint8_t* bytes) {
  uint8_t header[kTGAHeaderSize];
  MakeTGAHeader(width, height, 24, header);
  std::memcpy(bytes, header, kTGAHeaderSize);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  uint8_t* out = bytes + kTGAHeaderSize;
  const int64_t left = std::max(x, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + width, bitmap.Width());
  for (int64_t row = int64_t{y} + height - 1; row >= y; --row, out += rowBytes) {
    if (row < 0 || row >= bitmap.Height() || left >= right) {
      std::memset(out, 0, rowBytes);
      continue;
    }
    const std::size_t before = static_cast<std::size_t>(left - x) * 3;
    const std::size_t inside = static_cast<std::size_t>(right - left) * 3;
    std::memset(out, 0, before);
    PackColourBytes(bitmap.ScanLine(static_cast<int>(row)) + static_cast<std::size_t>(left) * 4,
                    static_cast<int>(right - left), out + before);
    std::memset(out + before + inside, 0, rowBytes - before - inside);
  }
  return static_cast<std::size_t>(out - bytes);
}

void TTGAImage::SaveToStream(TStream& stream) {
  uint8_t header[kHeaderSize];
  const TPixelFormat format = PixelFormat();
  MakeTGAHeader(Width(), Height(), format == pf24bit ? 24 : format == pf32bit ? 32 : 0, header);
  // Every block must be taken whole: a short write (a full disk) is an error.
  stream.WriteBuffer(header, kHeaderSize);
  const std::size_t rowSize = static_cast<std::size_t>(Width()) * (header[16] / 8u);
  for (int i = 0; i < Height(); ++i) stream.WriteBuffer(ScanLine(Height() - 1 - i), rowSize);
}

namespace {
struct TGARegistration {
  TGARegistration() { TPicture::RegisterFileFormat("tga", "Targa", &TTGAImage::New); }
  ~TGARegistration() { TPicture::UnregisterGraphicClass(&TTGAImage::New); }
};
}  // namespace

void RegisterTGAFormat() { static TGARegistration registration; }
