#include "platform/core/BitmapFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/ByteOrder.h"
#include "platform/core/GdiStandIns.h"

namespace {

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t kMaxFileImageBytes = 0xFFFFFFFF;  // what the header's 32-bit fields can address

// Sizes of the information headers that are read.
enum THeaderSize : uint32_t {
  hsCore = 12,    // BITMAPCOREHEADER (OS/2)
  hsInfo = 40,    // BITMAPINFOHEADER
  hsInfoV2 = 52,  // + red, green and blue masks
  hsInfoV3 = 56,  // + alpha mask
  hsV4 = 108,     // BITMAPV4HEADER
  hsV5 = 124,     // BITMAPV5HEADER
};
constexpr std::size_t kMaxHeaderSize = hsV5;

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(Msg::InvalidBitmap); }

// One colour channel of a 16- or 32-bit pixel.
struct TChannel {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;
};

enum TChannelIndex { chRed, chGreen, chBlue, chAlpha, chCount };

struct TDibHeader {
  uint32_t Size = 0;
  int Width = 0;
  int Height = 0;  // rows, always positive
  bool TopDown = false;
  int BitCount = 0;
  DWORD Compression = BI_RGB;
  uint32_t ClrUsed = 0;
  uint32_t Masks[chCount] = {};
};

// How the file's pixels become the bitmap's.
enum class TPixelCopy {
  Raw,       // the file's rows are the bitmap's rows
  Channels,  // 16- or 32-bit pixels through masks into pf24bit / pf32bit
  RLE,       // run-length encoded indices
};

struct TLayout {
  TPixelFormat Format = pf24bit;
  TPixelCopy Copy = TPixelCopy::Raw;
  std::size_t FileStride = 0;  // bytes of one uncompressed row in the file
  TChannel Channels[chCount];
};

TDibHeader ParseCoreHeader(const uint8_t* h) {
  if (Get16(h + 8) != 1) InvalidBitmap();
  TDibHeader header;
  header.Size = hsCore;
  header.Width = Get16(h + 4);
  header.Height = Get16(h + 6);
  header.BitCount = Get16(h + 10);
  switch (header.BitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      break;
    default:
      InvalidBitmap();
  }
  return header;
}

TDibHeader ParseInfoHeader(const uint8_t* h, uint32_t size) {
  if (Get16(h + 12) != 1) InvalidBitmap();
  TDibHeader header;
  header.Size = size;
  header.Width = static_cast<int32_t>(Get32(h + 4));
  const auto height = static_cast<int32_t>(Get32(h + 8));
  if (height == INT32_MIN) InvalidBitmap();
  header.TopDown = height < 0;
  header.Height = header.TopDown ? -height : height;
  header.BitCount = Get16(h + 14);
  header.Compression = Get32(h + 16);
  header.ClrUsed = Get32(h + 32);
  if (size >= hsInfoV2)
    for (int c = chRed; c <= chBlue; ++c) header.Masks[c] = Get32(h + 40 + 4 * c);
  if (size >= hsInfoV3) header.Masks[chAlpha] = Get32(h + 52);

  switch (header.BitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      InvalidBitmap();  // 0 (JPEG/PNG inside) and the 2-bit format among others
  }
  switch (header.Compression) {
    case BI_RGB:
      break;
    case BI_RLE8:
      if (header.BitCount != 8) InvalidBitmap();
      break;
    case BI_RLE4:
      if (header.BitCount != 4) InvalidBitmap();
      break;
    case BI_BITFIELDS:
      if (header.BitCount != 16 && header.BitCount != 32) InvalidBitmap();
      break;
    default:
      InvalidBitmap();  // BI_JPEG, BI_PNG and the rest
  }
  // Compressed bitmaps are always stored bottom-up.
  if (header.TopDown && header.Compression != BI_RGB && header.Compression != BI_BITFIELDS)
    InvalidBitmap();
  return header;
}

// Reads and checks the information header that follows the file header.
TDibHeader ReadDibHeader(TStream& stream) {
  uint8_t h[kMaxHeaderSize];
  if (stream.Read(h, 4) != 4) InvalidBitmap();
  const uint32_t size = Get32(h);
  switch (size) {
    case hsCore:
    case hsInfo:
    case hsInfoV2:
    case hsInfoV3:
    case hsV4:
    case hsV5:
      break;
    default:
      InvalidBitmap();
  }
  if (stream.Read(h + 4, size - 4) != size - 4) InvalidBitmap();
  TDibHeader header = size == hsCore ? ParseCoreHeader(h) : ParseInfoHeader(h, size);

  if (header.Width <= 0 || header.Height <= 0) InvalidBitmap();
  // The image must be addressable by the header's own 32-bit sizes.
  const uint64_t stride = (static_cast<uint64_t>(header.Width) * header.BitCount + 31) / 32 * 4;
  if (stride > kMaxFileImageBytes / static_cast<uint64_t>(header.Height)) InvalidBitmap();
  return header;
}

// A mask must be one run of bits within the pixel; an empty mask gives 0.
TChannel MakeChannel(uint32_t mask, int bitCount) {
  TChannel channel;
  if (mask == 0) return channel;
  if (bitCount < 32 && (mask >> bitCount) != 0) InvalidBitmap();
  channel.Mask = mask;
  channel.Shift = std::countr_zero(mask);
  channel.Bits = std::popcount(mask);
  if (((uint64_t{mask} >> channel.Shift) + 1) != uint64_t{1} << channel.Bits) InvalidBitmap();
  return channel;
}

// Reads the masks a 40-byte header keeps after itself and decides the bitmap's format.
TLayout ReadLayout(TStream& stream, TDibHeader& header) {
  TLayout layout;
  layout.FileStride = (static_cast<std::size_t>(header.Width) * header.BitCount + 31) / 32 * 4;
  if (header.Compression == BI_RLE8 || header.Compression == BI_RLE4) layout.Copy = TPixelCopy::RLE;
  // Palette and 24-bit pixels are kept as they are.
  for (const TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf24bit})
    if (header.BitCount == BitsPerPixel(format)) {
      layout.Format = format;
      return layout;
    }

  if (header.Compression == BI_RGB) {
    layout.Format = header.BitCount == 16 ? pf15bit : pf32bit;
    return layout;
  }
  if (header.Size == hsInfo) {
    uint8_t masks[12];
    if (stream.Read(masks, sizeof masks) != sizeof masks) InvalidBitmap();
    for (int c = chRed; c <= chBlue; ++c) header.Masks[c] = Get32(masks + 4 * c);
  }
  // The alpha mask only matters where the fourth byte is kept.
  const int channels = header.BitCount == 32 ? chCount : chAlpha;
  for (int c = chRed; c < channels; ++c)
    layout.Channels[c] = MakeChannel(header.Masks[c], header.BitCount);

  const uint32_t r = header.Masks[chRed], g = header.Masks[chGreen], b = header.Masks[chBlue];
  if (header.BitCount == 16) {
    // The two layouts the bitmap keeps as they are; any other becomes 24 bits.
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F)
      layout.Format = pf15bit;
    else if (r == 0xF800 && g == 0x07E0 && b == 0x001F)
      layout.Format = pf16bit;
    else {
      layout.Format = pf24bit;
      layout.Copy = TPixelCopy::Channels;
    }
  } else {
    layout.Format = pf32bit;
    if (r != 0xFF0000 || g != 0x00FF00 || b != 0x0000FF) layout.Copy = TPixelCopy::Channels;
  }
  return layout;
}

// The colour table of the indexed formats: biClrUsed entries (0: all), never
// more than the format holds; the rest stays black. A table cut short by the
// end of the file makes the file invalid.
std::vector<TRGBQuad> ReadPalette(TStream& stream, const TDibHeader& header) {
  if (header.BitCount > 8) return {};
  const std::size_t capacity = std::size_t{1} << header.BitCount;
  const std::size_t count =
      header.ClrUsed == 0 ? capacity : std::min<std::size_t>(header.ClrUsed, capacity);
  const std::size_t entrySize = header.Size == hsCore ? 3 : 4;
  std::vector<uint8_t> bytes(count * entrySize);
  if (stream.Read(bytes.data(), bytes.size()) != bytes.size()) InvalidBitmap();
  std::vector<TRGBQuad> palette(capacity);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes.data() + i * entrySize;
    palette[i] = {e[0], e[1], e[2], 0};
  }
  return palette;
}

// Bytes of the colour table beyond the entries ReadPalette took (biClrUsed
// may declare more, and 16- to 32-bit files may carry one).
int64_t SkippedPaletteBytes(const TDibHeader& header) {
  if (header.Size == hsCore || header.ClrUsed == 0) return 0;
  const uint64_t read = header.BitCount <= 8 ? uint64_t{1} << header.BitCount : 0;
  return header.ClrUsed > read ? static_cast<int64_t>((header.ClrUsed - read) * 4) : 0;
}

// Buffered reading of the pixel data; past the end of the stream nothing comes.
class TByteReader {
 public:
  explicit TByteReader(TStream& stream)
      : FStream(stream), FBuffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

  // Next byte, or -1 at the end of the data.
  int Get() {
    if (FPosition == FLength && !Fill()) return -1;
    return FBuffer[FPosition++];
  }

  // Copies up to count bytes; returns how many there were.
  std::size_t Read(uint8_t* dest, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      if (FPosition == FLength) {
        if (count - done >= kBufferSize) {
          const std::size_t got = FStream.Read(dest + done, count - done);
          if (got == 0) FAtEnd = true;
          return done + got;
        }
        if (!Fill()) break;
      }
      const std::size_t n = std::min(count - done, FLength - FPosition);
      std::memcpy(dest + done, FBuffer.get() + FPosition, n);
      FPosition += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr std::size_t kBufferSize = 65536;

  bool Fill() {
    if (FAtEnd) return false;
    FLength = FStream.Read(FBuffer.get(), kBufferSize);
    FPosition = 0;
    FAtEnd = FLength == 0;
    return !FAtEnd;
  }

  TStream& FStream;
  std::unique_ptr<uint8_t[]> FBuffer;
  std::size_t FPosition = 0;
  std::size_t FLength = 0;
  bool FAtEnd = false;
};

// round(v × 255 ÷ (2^bits − 1)) for the channel's value in pixel.
uint8_t ScaleChannel(uint32_t pixel, const TChannel& channel) {
  if (channel.Bits == 0) return 0;
  const uint64_t value = (pixel & channel.Mask) >> channel.Shift;
  const uint64_t max = (uint64_t{1} << channel.Bits) - 1;
  return static_cast<uint8_t>((value * 510 + max) / (2 * max));
}

// Pixels of 16 or 32 bits through the layout's channels into 24- or 32-bit ones.
void ConvertPixels(const uint8_t* source, uint8_t* dest, int count, int bitCount,
                   const TLayout& layout) {
  const int destSize = layout.Format == pf32bit ? 4 : 3;
  for (int x = 0; x < count; ++x, dest += destSize) {
    const uint32_t pixel = bitCount == 16 ? Get16(source + 2 * x) : Get32(source + 4 * x);
    dest[0] = ScaleChannel(pixel, layout.Channels[chBlue]);
    dest[1] = ScaleChannel(pixel, layout.Channels[chGreen]);
    dest[2] = ScaleChannel(pixel, layout.Channels[chRed]);
    if (destSize == 4) dest[3] = ScaleChannel(pixel, layout.Channels[chAlpha]);
  }
}

// One file row converted piece by piece, so that no header can make us allocate
// a row buffer. Returns false at the end of the data; missing bytes count as 0.
bool ConvertRow(TByteReader& in, uint8_t* dest, const TDibHeader& header, const TLayout& layout) {
  uint8_t chunk[16384];
  const int pixelSize = header.BitCount / 8;
  const int destSize = layout.Format == pf32bit ? 4 : 3;
  const int perChunk = static_cast<int>(sizeof chunk) / pixelSize;
  for (int x = 0; x < header.Width; x += perChunk) {
    const int count = std::min(perChunk, header.Width - x);
    const std::size_t bytes = static_cast<std::size_t>(count) * pixelSize;
    std::memset(chunk, 0, bytes);
    const std::size_t got = in.Read(chunk, bytes);
    if (got == 0) return false;
    ConvertPixels(chunk, dest + static_cast<std::size_t>(x) * destSize, count, header.BitCount,
                  layout);
    if (got < bytes) return false;
  }
  const std::size_t padding =
      layout.FileStride - static_cast<std::size_t>(header.Width) * pixelSize;
  return in.Read(chunk, padding) == padding;
}

// Uncompressed rows in file order; rows and bytes the file lacks stay zero.
// Returns the rows read complete.
int DecodeRows(TByteReader& in, TBitmap& bitmap, const TDibHeader& header, const TLayout& layout) {
  for (int i = 0; i < header.Height; ++i) {
    uint8_t* dest = bitmap.ScanLine(header.TopDown ? i : header.Height - 1 - i);
    if (layout.Copy == TPixelCopy::Raw) {
      if (in.Read(dest, layout.FileStride) < layout.FileStride) return i;
    } else if (!ConvertRow(in, dest, header, layout)) {
      return i;
    }
  }
  return header.Height;
}

// RLE8 / RLE4 into a bottom-up indexed bitmap. Pixels no code reaches stay 0;
// a run past the end of a row is cut off there; decoding stops at the
// end-of-bitmap code, at the end of the data or on leaving the picture.
// Returns the rows complete: all of them unless the data ends first.
int DecodeRLE(TByteReader& in, TBitmap& bitmap, int bitCount) {
  const int64_t width = bitmap.Width(), height = bitmap.Height();
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  uint8_t* row = bitmap.ScanLine(static_cast<int>(height - 1));
  auto put = [&](int index) {
    if (x < width) {
      if (bitCount == 8) {
        row[x] = static_cast<uint8_t>(index);
      } else {
        uint8_t& b = row[x >> 1];
        b = static_cast<uint8_t>((x & 1) ? (b & 0xF0) | index : (b & 0x0F) | index << 4);
      }
    }
    ++x;
  };
  auto nibble = [](int byte, int64_t i) { return (i & 1) ? byte & 15 : byte >> 4; };

  for (;;) {
    const int count = in.Get();
    const int value = in.Get();
    if (value < 0) return static_cast<int>(y);
    if (count > 0) {
      // Encoded run: one index (RLE4: two alternating indices) count times.
      for (int i = 0; i < count; ++i) put(bitCount == 8 ? value : nibble(value, i));
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return static_cast<int>(height);
      case 2: {  // delta: move right and up
        const int dx = in.Get(), dy = in.Get();
        if (dy < 0) return static_cast<int>(y);
        x += dx;
        y += dy;
        break;
      }
      default: {  // absolute run of value indices, padded to a 16-bit boundary
        const int bytes = bitCount == 8 ? value : (value + 1) / 2;
        int byte = 0;
        for (int i = 0; i < value; ++i) {
          if (bitCount == 8 || (i & 1) == 0) {
            byte = in.Get();
            if (byte < 0) return static_cast<int>(y);
          }
          put(bitCount == 8 ? byte : nibble(byte, i));
        }
        if (bytes & 1) in.Get();
        break;
      }
    }
    if (y >= height) return static_cast<int>(height);
    row = bitmap.ScanLine(static_cast<int>(height - 1 - y));
  }
}

}  // namespace

int ReadBitmapFile(TBitmap& bitmap, TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t fileHeader[kFileHeaderSize];
  const std::size_t got = stream.Read(fileHeader, kFileHeaderSize);
  // An empty bitmap is stored as no bytes at all.
  if (got == 0) {
    bitmap.NewImage(0, 0, pfDevice, false);
    return 0;
  }
  if (got != kFileHeaderSize || Get16(fileHeader) != kBitmapMagic) InvalidBitmap();
  const uint32_t offBits = Get32(fileHeader + 10);

  // Everything that can make the file invalid is checked before the bitmap changes.
  TDibHeader header = ReadDibHeader(stream);
  const TLayout layout = ReadLayout(stream, header);
  const std::vector<TRGBQuad> palette = ReadPalette(stream, header);
  if (offBits != 0)
    stream.SetPosition(start + offBits);
  else
    stream.Seek(SkippedPaletteBytes(header), soCurrent);

  bitmap.NewImage(header.Width, header.Height, layout.Format, header.TopDown);
  if (!palette.empty()) bitmap.SetPalette(palette);
  TByteReader in(stream);
  if (layout.Copy == TPixelCopy::RLE) return DecodeRLE(in, bitmap, header.BitCount);
  return DecodeRows(in, bitmap, header, layout);
}
