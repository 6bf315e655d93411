// What the picture readers share: their byte source (they decode from memory),
// size checks, and the damage a C library reports from its callbacks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/core/Graphics.h"

// The bytes from the stream's position to its end. Files larger than any
// picture we could hold are refused with EOutOfMemory before reading.
inline std::size_t RestOfStreamSize(TStream& stream) {
  const int64_t position = stream.Position();
  const int64_t size = stream.Size();
  if (position < 0 || size < position) throw EReadError(Msg::ReadError);
  if (static_cast<uint64_t>(size - position) > kMaxImageBytes) throw EOutOfMemory(Msg::OutOfMemory);
  return static_cast<std::size_t>(size - position);
}

// Reads the stream from its position to its end.
inline std::vector<uint8_t> ReadRestOfStream(TStream& stream) {
  std::vector<uint8_t> data(RestOfStreamSize(stream));
  stream.ReadBuffer(data.data(), data.size());
  return data;
}

// The same into pixel memory, for a reader that keeps the file: one read into
// memory that no pass clears first, on huge pages when it is large.
inline TPixelMemory ReadRestOfStreamMemory(TStream& stream) {
  TPixelMemory data(RestOfStreamSize(stream));
  stream.ReadBuffer(data.data(), data.size());
  return data;
}

// Bytes of a bitmap of this size and bit depth; raises EOutOfMemory when they
// exceed what TBitmap would allocate, so readers can refuse a header early.
// The message names the picture's size and the limit.
inline std::size_t CheckBitmapSize(uint64_t width, uint64_t height, unsigned bitsPerPixel) {
  const uint64_t limit = kMaxImageBytes;
  const uint64_t stride = width > limit ? 0 : (width * bitsPerPixel + 31) / 32 * 4;
  if (width > limit || height > limit || (height != 0 && stride > limit / height))
    throw EOutOfMemory(
        Format("%s: a picture of %llux%llu pixels is larger than the %zu MiB "
               "Velvane holds in memory",
               Msg::OutOfMemory, static_cast<unsigned long long>(width),
               static_cast<unsigned long long>(height), kMaxImageBytes >> 20));
  return static_cast<std::size_t>(stride * height);
}

// Damage a C library reports through a callback, where nothing may be
// allocated or raised: the first few notes are kept in fixed buffers and
// handed on once the library call has returned.
class TPendingDamage {
 public:
  static constexpr std::size_t kLength = 200;  // libjpeg's JMSG_LENGTH_MAX
  static constexpr int kCapacity = 4;          // notes kept from one library call

  bool HasRoom() const { return FCount < kCapacity; }
  void Add(const char* what) {
    if (FCount < kCapacity) std::snprintf(FNotes[FCount++], kLength, "%s", what);
  }
  void Clear() { FCount = 0; }
  void HandOn(const TDamageEvent& onDamage) {
    const int count = FCount;
    FCount = 0;
    if (onDamage)
      for (int i = 0; i < count; ++i) onDamage(FNotes[i]);
  }

 private:
  char FNotes[kCapacity][kLength] = {};
  int FCount = 0;
};
