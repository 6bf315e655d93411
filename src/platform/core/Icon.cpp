/*
 * Decodes Windows icon files into 32-bit pixels and backs an icon graphic that can be loaded,
 * assigned, shared through a handle and drawn. Loading collects the whole file from the stream,
 * and each directory entry is decoded as a PNG or a bitmap into top-down 0xAARRGGBB words. The
 * icon holds the file's bytes, the decoded images and an owned handle; decoded images win over the
 * handle's, and a handle is built from them only when asked for. Malformed data raises
 * EInvalidGraphic through one helper, before the icon's old contents are dropped.
 */
#include "platform/core/Icon.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/core/ByteOrder.h"
#include "platform/core/GdiStandIns.h"

namespace {

// Icons larger than this are not icons of any program we deal with.
constexpr int kMaxIconSide = 256;
// Bounds the directory too: at most 6 + 64 * 16 = 1030 bytes are read before any image is looked
// at.
constexpr int kMaxIconImages = 64;

[[noreturn]] void InvalidIcon() { throw EInvalidGraphic(Msg::InvalidIcon); }

// Bitmap rows are padded to whole 4-byte words: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8
// bytes.
std::size_t RowBytes(int width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

TIconImage ReadPngEntry(const uint8_t* data, std::size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) InvalidIcon();
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide ||
      image.height > kMaxIconSide) {
    // InvalidIcon throws, so libpng's read state has to be freed first.
    png_image_free(&image);
    InvalidIcon();
  }
  image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
  TIconImage result;
  result.Width = static_cast<int>(image.width);
  result.Height = static_cast<int>(image.height);
  // 0 marks an image that came from a PNG; Draw ranks it as 32 bits deep.
  result.BitCount = 0;
  result.Pixels.resize(static_cast<std::size_t>(result.Width) * result.Height);
  if (!png_image_finish_read(&image, nullptr, result.Pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    InvalidIcon();
  }
  // libpng wrote the bytes B, G, R, A; reading them as a file word gives 0xAARRGGBB whatever the
  // machine's byte order.
  for (uint32_t& pixel : result.Pixels) {
    const auto* b = reinterpret_cast<const uint8_t*>(&pixel);
    pixel = Get32(b);
  }
  return result;
}

// A device-independent bitmap entry: header, palette, colour rows, mask rows,
// all bottom-up; the header's height counts both the colours and the mask.
TIconImage ReadDibEntry(const uint8_t* data, std::size_t size) {
  // The fields read below reach up to byte 35, so the size is tested before any of them is
  // touched.
  if (size < 40) InvalidIcon();
  const uint32_t headerSize = Get32(data);
  const auto width = static_cast<int32_t>(Get32(data + 4));
  const auto doubleHeight = static_cast<int32_t>(Get32(data + 8));
  const uint16_t planes = Get16(data + 12);
  const uint16_t bits = Get16(data + 14);
  const uint32_t compression = Get32(data + 16);
  uint32_t colors = Get32(data + 32);
  if (headerSize < 40 || headerSize > size) InvalidIcon();
  if (width <= 0 || width > kMaxIconSide || doubleHeight <= 0 || doubleHeight % 2 != 0 ||
      doubleHeight / 2 > kMaxIconSide)
    InvalidIcon();
  if (planes != 1 || compression != 0) InvalidIcon();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) InvalidIcon();
  const int height = doubleHeight / 2;
  if (bits <= 8) {
    // A count of 0 means the full palette, 16 entries for 4 bits. A smaller count is accepted,
    // which is why each pixel's index is checked later.
    if (colors == 0) colors = 1u << bits;
    if (colors > (1u << bits)) InvalidIcon();
  } else {
    colors = 0;
  }
  const std::size_t paletteAt = headerSize;
  const std::size_t pixelsAt = paletteAt + std::size_t{colors} * 4;
  const std::size_t colorStride = RowBytes(width, bits);
  const std::size_t maskStride = RowBytes(width, 1);
  // For 32 x 32 pixels of 4 bits with a 40-byte header: pixels at 40 + 64 = 104, mask at 104 + 16
  // * 32 = 616, end at 616 + 4 * 32 = 744. The size tests that follow are what keep the row loops
  // inside the data.
  const std::size_t maskAt = pixelsAt + colorStride * height;
  const bool hasMask = maskAt + maskStride * height <= size;
  // Only a 32-bit image may leave its mask out: its alpha says it all.
  if (maskAt > size || (!hasMask && bits != 32)) InvalidIcon();

  TIconImage image;
  image.Width = width;
  image.Height = height;
  image.BitCount = bits;
  image.Pixels.resize(static_cast<std::size_t>(width) * height);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Row 0 of the result is the last one stored, which turns the bottom-up file into top-down
    // pixels.
    const uint8_t* row = data + pixelsAt + colorStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint8_t b = 0, g = 0, r = 0, a = 255;
      if (bits <= 8) {
        const int perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = 8 - bits * (x % perByte + 1);
        const uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        if (index >= colors) InvalidIcon();
        const uint8_t* entry = data + paletteAt + index * 4;
        b = entry[0], g = entry[1], r = entry[2];
      } else {
        const uint8_t* p = row + x * (bits / 8);
        b = p[0], g = p[1], r = p[2];
        if (bits == 32) {
          a = p[3];
          anyAlpha = anyAlpha || a != 0;
        }
      }
      image.Pixels[static_cast<std::size_t>(y) * width + x] =
          (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }
  }
  // A 32-bit image whose alpha is all zero is an old-style one: the mask counts.
  const bool useMask = bits != 32 || !anyAlpha;
  if (!useMask) return image;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = data + maskAt + maskStride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      // Without a mask, possible only at 32 bits, every pixel becomes opaque; otherwise an
      // all-zero alpha would leave the image invisible.
      const bool transparent = hasMask && ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
      uint32_t& pixel = image.Pixels[static_cast<std::size_t>(y) * width + x];
      pixel = (pixel & 0x00FFFFFF) | (transparent ? 0u : 0xFF000000u);
    }
  }
  return image;
}

// Images() returns a reference, so the empty case needs a vector that outlives the call.
const std::vector<TIconImage>& NoImages() {
  static const std::vector<TIconImage> none;
  return none;
}

}  // namespace

// The copy is a separate object that the caller must destroy; null gives null.
HICON CopyIcon(HICON icon) { return icon != nullptr ? new TIconHandle(*icon) : nullptr; }

BOOL DestroyIcon(HICON icon) {
  delete icon;
  return icon != nullptr;
}

// Parses a whole file in memory: a 6-byte header, 16 bytes per directory entry, then the images at
// the offsets given there. One bad image refuses the entire file.
std::vector<TIconImage> ReadIconFile(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 6) InvalidIcon();
  const uint16_t reserved = Get16(data), type = Get16(data + 2), count = Get16(data + 4);
  if (reserved != 0 || type != 1 || count == 0 || count > kMaxIconImages) InvalidIcon();
  if (6 + std::size_t{count} * 16 > size) InvalidIcon();
  std::vector<TIconImage> images;
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + i * 16;
    const uint32_t bytes = Get32(entry + 8), offset = Get32(entry + 12);
    // Subtracting after the offset test avoids adding two 32-bit values, whose sum could wrap and
    // pass.
    if (bytes == 0 || offset > size || bytes > size - offset) InvalidIcon();
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = bytes >= 8 && std::memcmp(data + offset, kPngSignature, 8) == 0;
    images.push_back(png ? ReadPngEntry(data + offset, bytes) : ReadDibEntry(data + offset, bytes));
  }
  return images;
}

TIcon::~TIcon() { DestroyIcon(FHandle); }

void TIcon::Clear() {
  DestroyIcon(FHandle);
  FHandle = nullptr;
  FData.clear();
  FImages.clear();
}

const std::vector<TIconImage>& TIcon::Images() const {
  if (!FImages.empty()) return FImages;
  return FHandle != nullptr ? FHandle->Images : NoImages();
}

int TIcon::Width() const { return Images().empty() ? 0 : Images().front().Width; }
int TIcon::Height() const { return Images().empty() ? 0 : Images().front().Height; }

bool TIcon::Empty() const { return Images().empty(); }

// The handle gets its own copy of the images and stays owned by the icon; callers who want to keep
// it use ReleaseHandle.
TIconHandle* TIcon::Handle() {
  if (FHandle == nullptr && !FImages.empty()) FHandle = new TIconHandle{FImages};
  return FHandle;
}

void TIcon::SetHandle(TIconHandle* handle) {
  // Setting the handle already held must do nothing, as Clear would delete it. Any other value,
  // null included, discards the current contents, and the icon then owns the new handle.
  if (handle != nullptr && handle == FHandle) return;
  Clear();
  FHandle = handle;
}

// Passes ownership to the caller. An icon loaded from a file keeps its images and can build
// another handle; one that had only the handle becomes empty.
TIconHandle* TIcon::ReleaseHandle() {
  HICON handle = Handle();
  FHandle = nullptr;
  if (FData.empty()) FImages.clear();  // the images lived in the handle only
  return handle;
}

void TIcon::Assign(const TPersistent* Source) {
  const TIcon* icon = OwnKindSource<TIcon, TGraphic>(this, Source);
  if (icon == nullptr) return;
  // Everything is copied before Clear, so the source's data is still there even if it is this
  // icon. The handle is copied only when it alone holds the images; otherwise Handle() rebuilds
  // one on demand.
  std::vector<uint8_t> data = icon->FData;
  std::vector<TIconImage> images = icon->FImages;
  HICON handle = icon->FImages.empty() ? CopyIcon(icon->FHandle) : nullptr;
  Clear();
  FData = std::move(data);
  FImages = std::move(images);
  FHandle = handle;
}

void TIcon::LoadFromStream(TStream& stream) {
  uint8_t header[6];
  if (stream.Read(header, sizeof header) != sizeof header) InvalidIcon();
  const uint16_t count = Get16(header + 4);
  if (Get16(header) != 0 || Get16(header + 2) != 1 || count == 0 || count > kMaxIconImages)
    InvalidIcon();
  std::vector<uint8_t> data(header, header + sizeof header);
  data.resize(6 + std::size_t{count} * 16);
  if (stream.Read(data.data() + 6, data.size() - 6) != data.size() - 6) InvalidIcon();
  // The file ends where its last image ends.
  std::size_t end = data.size();
  for (int i = 0; i < count; ++i) {
    const uint8_t* entry = data.data() + 6 + i * 16;
    // Widened before adding, since offset plus length may exceed 32 bits. The maximum is taken
    // because images need not lie in directory order.
    end = std::max<std::size_t>(end, std::size_t{Get32(entry + 12)} + Get32(entry + 8));
  }
  // The directory's figures are unverified here, so the limit of 16 MiB comes before the buffer
  // grows to match them.
  if (end > (std::size_t{1} << 24)) InvalidIcon();
  const std::size_t known = data.size();
  data.resize(end);
  if (stream.Read(data.data() + known, end - known) != end - known) InvalidIcon();
  // Decoding finishes before Clear, so a file that is refused leaves the icon as it was.
  std::vector<TIconImage> images = ReadIconFile(data.data(), data.size());
  Clear();
  FData = std::move(data);
  FImages = std::move(images);
}

// Writes back the exact bytes that were loaded, with no encoding. An empty icon writes nothing.
void TIcon::SaveToStream(TStream& stream) {
  if (!FData.empty()) {
    stream.WriteBuffer(FData.data(), FData.size());
    return;
  }
  if (!Empty())
    throw EInvalidGraphicOperation("Saving an icon made from a handle is not supported");
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) {
  const std::vector<TIconImage>& images = Images();
  if (images.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  // The image closest in size; among equals the deepest colours.
  const TIconImage* best = &images.front();
  // Sum of the differences in width and height: for a 20 x 20 target a 16 x 16 image scores 8 and
  // a 32 x 32 one 24, so the smaller is stretched.
  auto distance = [&](const TIconImage& i) {
    return std::abs(i.Width - rect.Width()) + std::abs(i.Height - rect.Height());
  };
  for (const TIconImage& image : images) {
    const int d = distance(image), bestD = distance(*best);
    const int depth = image.BitCount == 0 ? 32 : image.BitCount;
    const int bestDepth = best->BitCount == 0 ? 32 : best->BitCount;
    if (d < bestD || (d == bestD && depth > bestDepth)) best = &image;
  }
  TBitmap& dest = *canvas.Bitmap();
  // The loops are clipped to the bitmap, but source positions count from the unclipped rect, so a
  // partly hidden icon isn't shifted. Sampling takes the nearest lower pixel: row 31 of 32 from a
  // 16-row image is 31 * 16 / 32 = 15.
  for (int y = std::max(rect.Top, 0); y < std::min(rect.Bottom, dest.Height()); ++y) {
    const int sy =
        static_cast<int>(static_cast<int64_t>(y - rect.Top) * best->Height / rect.Height());
    for (int x = std::max(rect.Left, 0); x < std::min(rect.Right, dest.Width()); ++x) {
      const int sx =
          static_cast<int>(static_cast<int64_t>(x - rect.Left) * best->Width / rect.Width());
      const uint32_t pixel = best->Pixels[static_cast<std::size_t>(sy) * best->Width + sx];
      const uint32_t alpha = pixel >> 24;
      if (alpha == 0) continue;
      const TRGBQuad under = dest.PixelQuad(x, y);
      // Mixes by alpha, with 127 added to round to nearest: 255 over 0 at alpha 128 gives (32640 +
      // 127) / 255 = 128.
      auto blend = [alpha](uint32_t over, uint32_t below) {
        return static_cast<uint8_t>((over * alpha + below * (255 - alpha) + 127) / 255);
      };
      dest.SetPixelQuad(
          x, y,
          {blend(pixel & 0xFF, under.rgbBlue), blend((pixel >> 8) & 0xFF, under.rgbGreen),
           blend((pixel >> 16) & 0xFF, under.rgbRed), under.rgbReserved});
    }
  }
}
