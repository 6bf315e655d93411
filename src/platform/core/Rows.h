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
// A consumer may hold on to the last kRowsHeld rows it was given: a source
// that hands out its own memory leaves a row unchanged for that many more
// calls. A decoding source may be decoded ahead on a second thread
// (DecodeAhead); the consumer sees the same rows, damage notes and errors,
// each at the row it would meet them without the thread.
//
// The picture readers fill this contract; the imaging engine reads it
// (imaging/iwRows.h opens a picture's rows and decides on second threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The rows a consumer may hold at once: the bicubic sampler's four.
inline constexpr int kRowsHeld = 4;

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
  // Each row costs a decoder's work (rather than a copy): worth reading ahead.
  bool Decodes() const { return FDecodes; }
  // The working buffer of a whole source; nullptr for a streamed one.
  const uint32_t* Bits() const { return FBits; }

  // The next row from the top, Width pixels: either row itself (Width
  // pixels of the caller's), filled here, or memory of the source's that
  // stays unchanged for the next kRowsHeld calls at least. At most Height
  // calls (with SkipRow's); a damaged file raises its reader's error.
  virtual const uint32_t* NextRow(uint32_t* row) = 0;
  // Passes the next row by, for a consumer that will not look at it; row
  // (Width pixels) may be used for it. A decoder still decodes the row.
  virtual void SkipRow(uint32_t* row) { NextRow(row); }
  // Said before the first row by a consumer whose own work on the rows is
  // worth a second thread: a source opened by OpenRows then decodes ahead
  // on one, where SecondThreadFor (imaging/iwRows.h) says so.
  virtual void DecodeAhead() {}
  // Said instead, before the first row, by a consumer whose own work is light
  // next to decoding: a decoder that can split its own work over two threads
  // does so (a source opened by OpenRows only where SecondThreadFor says so).
  virtual void ShareDecoding() {}

  // NextRow in two halves, for a source read ahead: DecodeRow does the
  // decoder's part into raw (RawPixels() pixels) and returns where the
  // decoded row lies; FinishRow makes the row of that, as NextRow would
  // return it (into row, or decoded itself). FinishRow may run on another
  // thread at the same time as DecodeRow, so it reads nothing DecodeRow
  // changes.
  virtual std::size_t RawPixels() const { return static_cast<std::size_t>(FWidth); }
  virtual const uint32_t* DecodeRow(uint32_t* raw) { return NextRow(raw); }
  virtual const uint32_t* FinishRow(const uint32_t* decoded, uint32_t*) const { return decoded; }

 protected:
  // A streamed source; decodes: each row is decoded as it is asked for.
  TRowSource(int32_t width, int32_t height, bool decodes = false)
      : FWidth(width), FHeight(height), FDecodes(decodes) {}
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
  bool FDecodes = false;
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
