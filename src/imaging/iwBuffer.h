// Common ground of the imaging engine: the 32-bit working buffer of a graphic
// (its layout is stated in iwRows.h), the base class of image processes, and
// small helpers.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Graphics.h"

// The memory of a working buffer: borrowed from a bitmap that keeps it, or
// owned and freed with this object.
class TBits32 {
 public:
  TBits32() = default;
  TBits32(TBits32&&) = default;
  TBits32& operator=(TBits32&&) = default;
  static TBits32 Borrow(uint8_t* bits) {
    TBits32 result;
    result.FBits = bits;
    return result;
  }
  // Zeroed memory of size bytes; EOutOfMemory when it cannot be had.
  static TBits32 Allocate(std::size_t size) {
    TBits32 result;
    result.FMemory = TPixelMemory(size != 0 ? size : 1);
    result.FBits = result.FMemory.data();
    return result;
  }
  uint8_t* Get() const { return FBits; }
  bool Owned() const { return FBits != nullptr && FBits == FMemory.data(); }

 private:
  TPixelMemory FMemory;
  uint8_t* FBits = nullptr;
};

// A graphic's pixels as a working buffer: the memory of a 32-bit bottom-up
// bitmap is shared, anything else is converted. Made for one operation; while
// it lives the graphic must be neither changed nor freed.
class TGraphicRGB {
 public:
  // Never raises for a graphic that cannot be converted: Valid() says.
  explicit TGraphicRGB(TGraphic* Graphic);
  ~TGraphicRGB();
  TGraphicRGB(const TGraphicRGB&) = delete;
  TGraphicRGB& operator=(const TGraphicRGB&) = delete;

  // The intermediate bitmap made for a graphic that is not a TBitmap.
  TBitmap* WorkBitmap() const { return FWorkBitmap.get(); }
  // First byte of the buffer (the bottom row); nullptr when there is none.
  uint8_t* Bits() const { return FBits.Get(); }
  // True when Bits is a converted copy that this object frees.
  bool OwnsBits() const { return FBits.Owned(); }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Valid() const { return FValid; }

 private:
  std::unique_ptr<TBitmap> FWorkBitmap;
  TBits32 FBits;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  bool FValid = false;
};

// Base of image processes: change notification that BeginUpdate/EndUpdate
// brackets collapse into one call.
class TImageBaseProcess : public TPersistent {
 public:
  std::string ClassName() const override { return "TImageBaseProcess"; }

  void BeginUpdate() { ++FUpdateCount; }
  // The last EndUpdate of a bracket reports a change made inside it. An
  // EndUpdate without a matching BeginUpdate is ignored.
  void EndUpdate();
  // Notifies OnChange at once, or marks the change while updates are suspended.
  virtual void Changed();

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }
  bool ChangePending() const { return FChangePending; }
  int32_t UpdateCount() const { return FUpdateCount; }

 private:
  TNotifyEvent FOnChange;
  bool FChangePending = false;
  int32_t FUpdateCount = 0;
};

// The angle brought into -180..180 degrees by whole turns (both ends kept as
// they are), in radians: pi * Degrees / 180 in extended precision, rounded
// once. An angle that is not finite gives NaN.
float AngleToRadians(float Degrees);

// Rounds an extended-precision result once to float, as a store does: a
// finite value too large for float raises EOverflow, and a NaN raises
// EInvalidOp unless it came from a NaN operand (nanOperand).
float StoreSingle(long double value, bool nanOperand = false);

// Sizes Bitmap (width, then height), makes it pf32bit with bottom-up memory
// and hands out its bottom row. False, with Bits nullptr, when it is empty.
// The pixels are not cleared.
bool PrepareBitmap32(TBitmap& Bitmap, int32_t Width, int32_t Height, uint8_t*& Bits);

// The pixels of Bitmap as a working buffer: borrowed from a pf32bit bitmap
// whose memory runs bottom-up, otherwise one GetDIBits copy into memory that
// Bits owns. False, with Bits empty, when there are no pixels. The bitmap is
// not changed.
bool GetBitmapBits32(TBitmap& Bitmap, TBits32& Bits);
