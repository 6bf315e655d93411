// The source rows of the pixel loops: a whole working buffer, or rows
// streamed from a picture's reader of which only the last few are held.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Graphics.h"

class TSourceRows {
 public:
  // A whole working buffer (see iwMisc.h): every row at any time.
  TSourceRows(const uint8_t* bits, int32_t width, int32_t height);
  // The reader's rows, read as they are asked for and dropped once Keep
  // newer ones have been read; the reader must outlive this object.
  TSourceRows(TScanLineReader& reader, int32_t keep);
  TSourceRows(const TSourceRows&) = delete;
  TSourceRows& operator=(const TSourceRows&) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }

  // Row y of the engine's frame (counted from the bottom), Width pixels. A
  // streamed source reads downwards until it has row y; a row above the
  // rows it still holds raises EInvalidGraphicOperation.
  const uint32_t* Row(int32_t y) {
    if (FReader == nullptr) return FBits + static_cast<std::size_t>(y) * FWidth;
    const int32_t top = FHeight - 1 - y;
    if (top >= FRead) ReadDownTo(top);
    if (top < FRead - FKeep) RaiseGone();
    return FSlots[static_cast<std::size_t>(top % FKeep)];
  }

 private:
  void ReadDownTo(int32_t top);
  [[noreturn]] static void RaiseGone();

  const uint32_t* FBits = nullptr;
  TScanLineReader* FReader = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FKeep = 0;
  int32_t FRead = 0;  // rows read so far, from the top
  std::vector<uint32_t> FStore;
  std::vector<const uint32_t*> FSlots;
};
