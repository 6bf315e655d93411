#include "imaging/iwBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/iwPixelLoop.h"
#include "platform/core/GdiStandIns.h"

TGraphicRGB::TGraphicRGB(TGraphic* Graphic) {
  if (Graphic == nullptr) return;
  FWidth = Graphic->Width();
  FHeight = Graphic->Height();
  if (auto* bitmap = dynamic_cast<TBitmap*>(Graphic)) {
    FValid = GetBitmapBits32(*bitmap, FBits);
    return;
  }
  FWorkBitmap = std::make_unique<TBitmap>();
  try {
    // Assign and convert to 32 bits; a reader may do both in one pass.
    Graphic->AssignToBitmap32(*FWorkBitmap);
  } catch (const std::exception&) {
    // Not every graphic can convert itself; painting it always works.
    FWorkBitmap->SetWidth(FWidth);
    FWorkBitmap->SetHeight(FHeight);
    FWorkBitmap->Canvas().Draw(0, 0, *Graphic);
  }
  FWorkBitmap->SetPixelFormat(pf32bit);
  FValid = GetBitmapBits32(*FWorkBitmap, FBits);
}

TGraphicRGB::~TGraphicRGB() = default;

void TImageBaseProcess::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0 && FChangePending) {
    FChangePending = false;
    Changed();
  }
}

void TImageBaseProcess::Changed() {
  if (FUpdateCount != 0) {
    FChangePending = true;
    return;
  }
  if (FOnChange) FOnChange(this);
}

float AngleToRadians(float Degrees) {
  if (!std::isfinite(Degrees)) return NAN;
  // Taking whole turns off one at a time stays exact while the angle is below
  // 2^27 degrees, so the exact remainder gives the same value; above that,
  // where single precision can no longer step by 360, the exact remainder is
  // used all the same.
  long double angle = Degrees;
  if (angle > 180) {
    angle = std::fmod(angle, 360.0L);
    if (angle > 180) angle -= 360;
  } else if (angle < -180) {
    angle = std::fmod(angle, 360.0L);
    if (angle < -180) angle += 360;
  }
  const auto degrees = static_cast<float>(angle);
  // pi to 64 bits of mantissa.
  constexpr long double kPi = 0xc.90fdaa22168c235p-2L;
  return static_cast<float>(kPi * degrees / 180);
}

float StoreSingle(long double value, bool nanOperand) {
  const auto single = static_cast<float>(value);
  if (std::isinf(single) && !std::isinf(value)) throw EOverflow(Msg::Overflow);
  if (std::isnan(value) && !nanOperand) throw EInvalidOp(Msg::InvalidOp);
  return single;
}

bool PrepareBitmap32(TBitmap& Bitmap, int32_t Width, int32_t Height, uint8_t*& Bits) {
  // An empty bitmap has no pixels to keep: its memory is made once, in the end
  // format, rather than sized and then converted.
  if (Bitmap.Empty()) Bitmap.NewImage(std::max(Width, 0), std::max(Height, 0), pf32bit, false);
  Bitmap.SetWidth(Width);
  Bitmap.SetHeight(Height);
  Bitmap.SetPixelFormat(pf32bit);
  if (Bitmap.TopDown()) {
    // Already 32-bit at this size but top-down: lay the same pixels out bottom-up.
    TBitmap copy;
    copy.Assign(&Bitmap);
    Bitmap.NewImage(copy.Width(), copy.Height(), pf32bit, false);
    BitBlt(Bitmap.Canvas().Handle(), 0, 0, copy.Width(), copy.Height(), copy.Canvas().Handle(), 0,
           0, SRCCOPY);
  }
  Bits = Bitmap.Empty() ? nullptr : Bitmap.ScanLine(Bitmap.Height() - 1);
  return Bits != nullptr;
}

bool GetBitmapBits32(TBitmap& Bitmap, TBits32& Bits) {
  Bits = TBits32();
  if (Bitmap.PixelFormat() == pf32bit && !Bitmap.TopDown()) {
    if (!Bitmap.Empty()) Bits = TBits32::Borrow(Bitmap.ScanLine(Bitmap.Height() - 1));
    return Bits.Get() != nullptr;
  }
  const int32_t width = Bitmap.Width();
  const int32_t height = Bitmap.Height();
  const int32_t size = BufferSize32(width, height);
  BITMAPINFO info{};  // 44 bytes, all zero
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biSizeImage = static_cast<uint32_t>(size);
  const std::unique_ptr<TDeviceContext, BOOL (*)(HDC)> dc(CreateCompatibleDC(nullptr), DeleteDC);
  TBits32 copy = TBits32::Allocate(static_cast<std::size_t>(size));
  if (GetDIBits(dc.get(), Bitmap.Handle(), 0, static_cast<UINT>(height), copy.Get(), &info,
                DIB_RGB_COLORS) != 0)
    Bits = std::move(copy);
  return Bits.Get() != nullptr;
}
