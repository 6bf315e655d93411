/*
 * Serialises bitmaps and icon images into .bmp and .ico bytes, field by field in little-endian
 * order, so the result does not depend on struct layout or the host's byte order. Bitmap output
 * goes straight to a stream: one block of headers and palette, then the rows from the bottom up.
 * Icon output is built in two stages, because the directory at the front needs the size of each
 * encoded image. WriteIconFile checks every image before WriteDibEntry indexes its pixels, and
 * LoadIconFromImages feeds the finished bytes to the icon's own reader.
 */
#include "PictureWriters.h"

#include <map>

#include "platform/core/BitmapFile.h"
#include "platform/core/GdiStandIns.h"

namespace {

// Low byte first; bits above the lower 16 are dropped.
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t hsInfo = 40;                      // BITMAPINFOHEADER
constexpr uint32_t kMaxFileImageBytes = 0xFFFFFFFF;  // what the header's 32-bit fields can address
constexpr std::size_t kMaxIconImages = 64;
constexpr int kMaxIconSide = 256;

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic(Msg::InvalidIcon); }

// Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes.
std::size_t RowBytes(int width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// Appends one image as an info header, palette, colour rows and 1-bit mask. It relies on the
// checks in WriteIconFile: a supported bit count and exactly width * height pixels.
void WriteDibEntry(const TIconImage& image, std::vector<uint8_t>& out) {
  const int bits = image.BitCount;
  const int width = image.Width, height = image.Height;
  std::vector<uint32_t> palette;
  std::map<uint32_t, uint32_t> indexOf;
  if (bits <= 8) {
    for (const uint32_t pixel : image.Pixels) {
      // Alpha is masked off, so pixels that differ only in alpha share a palette entry. Indices
      // follow the order of first appearance.
      const uint32_t rgb = pixel & 0xFFFFFF;
      if (indexOf.count(rgb)) continue;
      // Tested only for a colour not seen before: a 1-bit image may use two colours any number of
      // times, and a third is refused.
      if (palette.size() == (std::size_t{1} << bits)) InvalidIcon();
      indexOf[rgb] = static_cast<uint32_t>(palette.size());
      palette.push_back(rgb);
    }
    // Padded with black to the full table, so its length matches the count written in the header.
    palette.resize(std::size_t{1} << bits, 0);
  }
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // An icon's header counts the colour and mask rows together, so a 32 pixel high image states 64.
  Put32(out, static_cast<uint32_t>(height * 2));
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(bits));
  Put32(out, 0);
  const std::size_t colorStride = RowBytes(width, bits), maskStride = RowBytes(width, 1);
  Put32(out, static_cast<uint32_t>((colorStride + maskStride) * height));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, bits <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
  Put32(out, 0);
  for (const uint32_t rgb : palette) Put32(out, rgb);  // blue, green, red, 0
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(colorStride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = image.Pixels[static_cast<std::size_t>(y) * width + x];
      if (bits <= 8) {
        const int perByte = 8 / bits;
        // The leftmost pixel takes the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by 0;
        // at 1 bit, x = 2 shifts by 5.
        const int shift = 8 - bits * (x % perByte + 1);
        row[x / perByte] |= static_cast<uint8_t>(indexOf[pixel & 0xFFFFFF] << shift);
      } else {
        uint8_t* p = row.data() + x * (bits / 8);
        p[0] = static_cast<uint8_t>(pixel);
        p[1] = static_cast<uint8_t>(pixel >> 8);
        p[2] = static_cast<uint8_t>(pixel >> 16);
        if (bits == 32) p[3] = static_cast<uint8_t>(pixel >> 24);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t alpha = image.Pixels[static_cast<std::size_t>(y) * width + x] >> 24;
      // A set bit means transparent, leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1.
      // The mask is written for 32-bit images too.
      if (alpha < 128) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

}  // namespace

void WriteBitmapFile(const TBitmap& bitmap, TStream& stream) {
  if (bitmap.Empty()) return;
  const TPixelFormat format = bitmap.PixelFormat();
  const int bitCount = BitsPerPixel(format);  // pfDevice memory is 32 bits a pixel
  const std::size_t paletteEntries = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
  const std::size_t maskBytes = format == pf16bit ? 12 : 0;
  // The pixels start after everything in head. An 8-bit bitmap gives 14 + 40 + 4 * 256 = 1078, a
  // 16-bit one 14 + 40 + 12 = 66.
  const std::size_t offBits = kFileHeaderSize + hsInfo + maskBytes + 4 * paletteEntries;
  const std::size_t stride = static_cast<std::size_t>(bitmap.BytesPerRow());
  const std::size_t imageSize = CheckedMul(stride, static_cast<std::size_t>(bitmap.Height()));
  // Subtracting offBits from the limit keeps the test itself from overflowing, and ensures that
  // the total file size below fits its 32-bit field.
  if (imageSize > kMaxFileImageBytes - offBits) throw EOutOfMemory(Msg::OutOfMemory);

  std::vector<uint8_t> head;
  head.reserve(offBits);
  Put16(head, kBitmapMagic);
  Put32(head, static_cast<uint32_t>(offBits + imageSize));
  Put32(head, 0);  // reserved
  Put32(head, static_cast<uint32_t>(offBits));
  Put32(head, hsInfo);
  Put32(head, static_cast<uint32_t>(bitmap.Width()));
  Put32(head, static_cast<uint32_t>(bitmap.Height()));  // positive: bottom-up rows
  Put16(head, 1);                                       // planes
  Put16(head, static_cast<uint32_t>(bitCount));
  Put32(head, maskBytes != 0 ? BI_BITFIELDS : BI_RGB);
  Put32(head, static_cast<uint32_t>(imageSize));
  Put32(head, 0);  // horizontal resolution
  Put32(head, 0);  // vertical resolution
  Put32(head, 0);  // colours used: all the format holds
  Put32(head, 0);  // colours important: all
  if (maskBytes != 0) {
    // Red, green and blue masks of a 5-6-5 pixel. BI_RGB at 16 bits would mean 5-5-5, so the masks
    // are needed.
    Put32(head, 0xF800);
    Put32(head, 0x07E0);
    Put32(head, 0x001F);
  }
  const std::vector<TRGBQuad>& palette = bitmap.Palette();
  for (std::size_t i = 0; i < paletteEntries; ++i) {
    // A palette shorter than the format allows is filled up with black, keeping the table at the
    // length offBits was computed from.
    const TRGBQuad q = i < palette.size() ? palette[i] : TRGBQuad{};
    head.insert(head.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  }

  // Every block must be taken whole: a short write (a full disk) is an error.
  stream.WriteBuffer(head.data(), head.size());
  for (int y = bitmap.Height() - 1; y >= 0; --y) stream.WriteBuffer(bitmap.ScanLine(y), stride);
}

std::vector<uint8_t> BitmapFileBytes(const TBitmap& bitmap) {
  TMemoryStream stream;
  WriteBitmapFile(bitmap, stream);
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

std::vector<uint8_t> WriteIconFile(const std::vector<TIconImage>& images) {
  if (images.empty() || images.size() > kMaxIconImages) InvalidIcon();
  std::vector<std::vector<uint8_t>> entries;
  for (const TIconImage& image : images) {
    const int bits = image.BitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) InvalidIcon();
    // The pixel count must match exactly, since WriteDibEntry indexes by y * width + x with no
    // checks of its own.
    if (image.Width <= 0 || image.Height <= 0 || image.Width > kMaxIconSide ||
        image.Height > kMaxIconSide ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height)
      InvalidIcon();
    entries.emplace_back();
    WriteDibEntry(image, entries.back());
  }
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(images.size()));
  // The first image follows the 6-byte header and 16 bytes per directory entry, so with two images
  // it starts at 38. Each later offset adds the sizes before it.
  std::size_t offset = 6 + 16 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const TIconImage& image = images[i];
    const int bits = image.BitCount;
    out.push_back(static_cast<uint8_t>(image.Width & 0xFF));  // 256 is written as 0
    out.push_back(static_cast<uint8_t>(image.Height & 0xFF));
    // The colour count of small palettes, 2 or 16. It is 0 from 8 bits up, as 256 does not fit in
    // a byte.
    out.push_back(bits < 8 ? static_cast<uint8_t>(1u << bits) : 0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, static_cast<uint32_t>(entries[i].size()));
    Put32(out, static_cast<uint32_t>(offset));
    offset += entries[i].size();
  }
  // Must keep the order of the directory, whose offsets assume it.
  for (const auto& entry : entries) out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

void LoadIconFromImages(TIcon& icon, const std::vector<TIconImage>& images) {
  const std::vector<uint8_t> data = WriteIconFile(images);
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), data.size());
  // Writing left the position at the end, where the reader would find nothing.
  stream.SetPosition(0);
  icon.LoadFromStream(stream);
}
