// Common ground of the imaging engine: the 32-bit working buffer of a graphic,
// the base class of image processes, and small helpers.
//
// A working buffer holds Height rows of Width pixels, 4 bytes each (blue,
// green, red, fourth byte), rows back to back with no padding, the bottom row
// of the picture first. Every coordinate of the engine is in that bottom-up
// frame: y grows upwards on screen.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Graphics.h"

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
  uint8_t* Bits() const { return FBits; }
  // True when Bits is a converted copy that this object frees.
  bool OwnsBits() const { return FOwnsBits; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Valid() const { return FValid; }

 private:
  std::unique_ptr<TBitmap> FWorkBitmap;
  uint8_t* FBits = nullptr;
  bool FOwnsBits = false;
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

// The pixels of Bitmap as a working buffer: shared with a pf32bit bitmap whose
// memory runs bottom-up (Owned False), otherwise one GetDIBits copy into a
// malloc block (Owned True; free it with std::free). False, with Bits nullptr,
// when there are no pixels. The bitmap is not changed.
bool GetBitmapBits32(TBitmap& Bitmap, uint8_t*& Bits, bool& Owned);
