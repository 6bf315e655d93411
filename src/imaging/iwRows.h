// How pixels lie in memory, and the one way a picture hands out its rows.
//
// A pixel is 4 bytes: blue, green, red, then a fourth byte, which the engine
// copies where it copies a whole pixel and otherwise leaves alone; read as a
// uint32_t, blue is the low byte. A row is Width pixels back to back.
//
// A working buffer (TGraphicRGB, a bitmap readied by PrepareBitmap32: what
// the samplers read and every render writes) holds Height rows back to back
// with no padding, the bottom row of the picture first: the pixel at column x
// and row y counted from the bottom lies at pixel y * Width + x. Every
// coordinate of the engine (samplers, matrices) is in that bottom-up frame:
// y grows upwards on screen.
//
// A row source hands out rows from the top, as decoders produce them: its
// first row is the top row of the picture, row Height - 1 of the working
// buffer of the same picture.
//
// This header uses the standard library only: the picture readers, which sit
// below the engine, implement TRowSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TGraphic;

// A picture's rows, pulled one at a time from the top down. A source either
// holds the whole picture as a working buffer (Whole: every row at hand at
// any time) or streams it (a decoder, a picture converted a row at a time):
// each row then comes once, in order, and the consumer keeps what it needs.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  TRowSource(const TRowSource&) = delete;
  TRowSource& operator=(const TRowSource&) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Whole() const { return FWhole; }
  // The working buffer of a whole source; nullptr for a streamed one.
  const uint32_t* Bits() const { return FBits; }

  // The next row from the top, Width pixels: either row itself (Width
  // pixels of the caller's), filled here, or memory that stays unchanged
  // while the source lives. At most Height calls; a damaged file raises its
  // reader's error.
  virtual const uint32_t* NextRow(uint32_t* row) = 0;

 protected:
  // A streamed source.
  TRowSource(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}
  // A whole source over a working buffer, which must outlive it.
  TRowSource(const uint8_t* bits, int32_t width, int32_t height)
      : FBits(reinterpret_cast<const uint32_t*>(bits)),
        FWidth(width),
        FHeight(height),
        FWhole(true) {}

 private:
  const uint32_t* FBits = nullptr;
  int32_t FWidth, FHeight;
  bool FWhole = false;
};

// A working buffer as a whole row source; nothing is copied.
class TBufferRows : public TRowSource {
 public:
  TBufferRows(const uint8_t* bits, int32_t width, int32_t height)
      : TRowSource(bits, width, height) {}
  const uint32_t* NextRow(uint32_t*) override {
    return Bits() + static_cast<std::ptrdiff_t>(Height() - 1 - FNext++) * Width();
  }

 private:
  int32_t FNext = 0;
};

// How a render reads the source's rows.
enum TRowOrder {
  roTopDown,  // each row once, from the top down
  roAnyOrder
};

// The rows of a picture for one render: streamed from the picture
// (ReadScanLines32), so that no 32-bit copy of the whole picture is made,
// where the render reads them from the top down and the picture hands them
// out; otherwise the picture's whole working buffer (TGraphicRGB). nullptr
// when the picture yields no pixels. The picture must outlive the rows and
// stay unchanged meanwhile.
std::unique_ptr<TRowSource> OpenRows(TGraphic& picture, TRowOrder order);
