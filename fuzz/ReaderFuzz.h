// What every reader's fuzz target does with one input: load it from memory and
// turn it into a 32-bit bitmap, as a source picture reaches the generation.
// Readable errors (Exception) are the expected outcome for bad input; anything
// else (a crash, a sanitizer report, std::bad_alloc, a hang) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/Graphics.h"

// Pictures the target still converts; larger declared sizes are only loaded,
// so that a tiny input cannot spend the run converting a gigabyte.
inline constexpr int64_t kFuzzMaxPixels = int64_t{1} << 18;

// Loads the input into picture from memory; raises what the reader raises.
inline void LoadInput(TGraphic& picture, const uint8_t* data, std::size_t size) {
  TMemoryStream stream;
  stream.Write(data, size);
  stream.SetPosition(0);
  picture.LoadFromStream(stream);
}

// Loads the input into a picture of class T and converts it; raises what the
// reader raises.
template <class T>
void ConvertInput(const uint8_t* data, std::size_t size) {
  T picture;
  // Damage is told in words, never as an empty note.
  picture.OnDamage = [](const std::string& what) {
    if (what.empty()) __builtin_trap();
  };
  LoadInput(picture, data, size);
  if (int64_t{picture.Width()} * picture.Height() > kFuzzMaxPixels) return;
  TBitmap bitmap;
  bitmap.Assign(&picture);
  bitmap.SetPixelFormat(pf32bit);
  // The working image's one-step route must give the very same pixels.
  TBitmap direct;
  static_cast<const TGraphic&>(picture).AssignToBitmap32(direct);
  if (direct.Width() != bitmap.Width() || direct.Height() != bitmap.Height() ||
      direct.PixelFormat() != pf32bit)
    __builtin_trap();
  for (int y = 0; bitmap.Width() > 0 && y < bitmap.Height(); ++y)
    if (std::memcmp(direct.ScanLine(y), bitmap.ScanLine(y), std::size_t{4} * bitmap.Width()) != 0)
      __builtin_trap();
}

template <class T>
void LoadAndConvert(const uint8_t* data, std::size_t size) {
  try {
    ConvertInput<T>(data, size);
  } catch (const Exception&) {
  }
}
