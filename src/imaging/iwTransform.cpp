/*
 * Applies a 2x3 affine matrix to a picture and keeps the object that builds such a matrix from
 * scale, rotation, skew and offset. A changed property goes through its setter to Changed, which
 * recomposes the cached matrix before anyone is notified; Execute hands that matrix to
 * TransformGraphic. There the source rows are opened first, the target is sized from the
 * transformed corners, and the pixel loop fills it, in a second pass with random access if the
 * rows cannot be taken top down. Arithmetic runs in long double and is rounded to float once per
 * element, with errors raised as exceptions.
 */
#include "imaging/iwTransform.h"

#include <cmath>
#include <cstdlib>

#include "imaging/iwPixelLoop.h"

using ld = long double;

namespace {

// The result tells StoreSingle and Quotient whether a NaN came in with the operands or arose in
// the calculation itself.
bool HasNaN(const TAffineMatrix& m) {
  return std::isnan(m.M11) || std::isnan(m.M12) || std::isnan(m.M21) || std::isnan(m.M22) ||
         std::isnan(m.Dx) || std::isnan(m.Dy);
}

// numerator / denominator rounded to float, with the FPU's exceptions: x/0
// divides by zero, 0/0 and inf/inf are invalid, inf/0 and NaN/0 pass quietly.
float Quotient(ld numerator, float denominator, bool nanOperand) {
  // A NaN numerator with no NaN operand came from the arithmetic, such as inf - inf, and so counts
  // as invalid.
  if (std::isnan(numerator) && !nanOperand) throw EInvalidOp(Msg::InvalidOp);
  if (denominator == 0 && !std::isnan(numerator) && !std::isinf(numerator)) {
    if (numerator == 0) throw EInvalidOp(Msg::InvalidOp);
    throw EZeroDivide(Msg::ZeroDivide);
  }
  return StoreSingle(numerator / denominator, nanOperand || std::isnan(numerator));
}

// Round to nearest even into 32 bits; anything else is an invalid operation.
int32_t RoundCorner(ld v) {
  // The comparison is negated so that NaN fails it too. The bound also keeps llrint within long
  // long, where its result is defined; the exact 32-bit check follows after rounding, so
  // 2147483647.4 still passes.
  if (!(std::fabs(v) < 0x1p40L)) throw EInvalidOp(Msg::InvalidOp);
  // Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const long long rounded = std::llrint(v);
  if (rounded < INT32_MIN || rounded > INT32_MAX) throw EInvalidOp(Msg::InvalidOp);
  return static_cast<int32_t>(rounded);
}

}  // namespace

void MatrixMultiply(const TAffineMatrix& A, const TAffineMatrix& B, TAffineMatrix& C) {
  const bool nan = HasNaN(A) || HasNaN(B);
  // Built in a local so that C may be A or B, and so that an exception leaves C as it was.
  TAffineMatrix r;
  r.M11 = StoreSingle(static_cast<ld>(A.M11) * B.M11 + static_cast<ld>(A.M12) * B.M21, nan);
  r.M12 = StoreSingle(static_cast<ld>(A.M11) * B.M12 + static_cast<ld>(A.M12) * B.M22, nan);
  r.M21 = StoreSingle(static_cast<ld>(A.M21) * B.M11 + static_cast<ld>(A.M22) * B.M21, nan);
  r.M22 = StoreSingle(static_cast<ld>(A.M21) * B.M12 + static_cast<ld>(A.M22) * B.M22, nan);
  // A's offset passes through B before B's own is added: with A.Dx = 10, B.M11 = 2 and B.Dx = 5
  // the result is 25.
  r.Dx = StoreSingle(static_cast<ld>(A.Dx) * B.M11 + static_cast<ld>(A.Dy) * B.M21 + B.Dx, nan);
  r.Dy = StoreSingle(static_cast<ld>(A.Dx) * B.M12 + static_cast<ld>(A.Dy) * B.M22 + B.Dy, nan);
  C = r;
}

void MatrixInvert(const TAffineMatrix& A, TAffineMatrix& B) {
  const bool nan = HasNaN(A);
  // The determinant is rounded to float before the divisions, so a product too small for a float
  // ends up as division by zero.
  const float det =
      StoreSingle(static_cast<ld>(A.M11) * A.M22 - static_cast<ld>(A.M12) * A.M21, nan);
  TAffineMatrix r;
  r.M11 = Quotient(A.M22, det, nan);
  r.M12 = Quotient(-static_cast<ld>(A.M12), det, nan);
  r.M21 = Quotient(-static_cast<ld>(A.M21), det, nan);
  r.M22 = Quotient(A.M11, det, nan);
  // The offset is undone after the linear part. For M11 = 2, M22 = 4, Dx = 6 the determinant is 8
  // and Dx becomes (0 - 24) / 8 = -3; x = 1 maps to 8, and 8 * 0.5 - 3 gives 1 again.
  r.Dx = Quotient(static_cast<ld>(A.Dy) * A.M21 - static_cast<ld>(A.Dx) * A.M22, det, nan);
  r.Dy = Quotient(static_cast<ld>(A.Dx) * A.M12 - static_cast<ld>(A.Dy) * A.M11, det, nan);
  B = r;
}

void TransformBounds(int32_t W, int32_t H, const TAffineMatrix& M, int32_t& MinX, int32_t& MinY,
                     int32_t& MaxX, int32_t& MaxY) {
  MinX = MinY = 2147483647;
  MaxX = MaxY = -2147483647;
  const int32_t xs[4] = {0, W, W, 0};
  const int32_t ys[4] = {0, 0, H, H};
  // An affine map takes the rectangle to a parallelogram, so the four corners are enough to bound
  // it. With M12 = 1, M21 = -1 and zeros elsewhere, 100x50 yields x from -50 to 0 and y from 0 to
  // 100.
  for (int k = 0; k < 4; ++k) {
    const ld x = xs[k], y = ys[k];
    const int32_t tx = RoundCorner(x * M.M11 + y * M.M21 + M.Dx);
    const int32_t ty = RoundCorner(x * M.M12 + y * M.M22 + M.Dy);
    if (tx < MinX) MinX = tx;
    if (tx > MaxX) MaxX = tx;
    if (ty < MinY) MinY = ty;
    if (ty > MaxY) MaxY = ty;
  }
}

void TransformedSize(int32_t W, int32_t H, const TAffineMatrix& M, int32_t& Width,
                     int32_t& Height) {
  int32_t minX, minY, maxX, maxY;
  TransformBounds(W, H, M, minX, minY, maxX, maxY);
  // Widened first, because two valid corners can lie further apart than 32 bits hold: -2000000000
  // to 2000000000 spans 4000000000.
  const int64_t width = std::llabs(static_cast<int64_t>(maxX) - minX);
  const int64_t height = std::llabs(static_cast<int64_t>(maxY) - minY);
  if (width > INT32_MAX || height > INT32_MAX) throw EOutOfMemory(Msg::OutOfMemory);
  Width = static_cast<int32_t>(width);
  Height = static_cast<int32_t>(height);
}

bool TransformGraphic(TBitmap& Dest, TGraphic* Source, const TAffineMatrix& M, TResample Resample,
                      TColor BackColor) {
  // Resample indexes the Samplers table below, so it is checked before anything else happens.
  if (Resample < rsNearestNeighbor || Resample > rsBicubic) throw EInvalidOp(Msg::InvalidOp);
  if (Source == nullptr) return false;
  // The source may share its memory with Dest, which preparing Dest would
  // replace: a bitmap rendered into itself is read from a copy.
  std::unique_ptr<TBitmap> ownCopy;
  if (Source == &Dest) {
    ownCopy = std::make_unique<TBitmap>();
    ownCopy->Assign(&Dest);
    Source = ownCopy.get();
  }
  // Opened before Dest is touched, so a source without pixels leaves Dest as it was. ownCopy is
  // declared earlier and is therefore destroyed after rows, which need their picture alive.
  std::unique_ptr<TRowSource> rows = OpenRows(*Source, roTopDown);
  if (rows == nullptr) return false;
  if (BackColor == clDefault) {
    if (!Source->Transparent())
      BackColor = clBlack;
    else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source))
      BackColor = bitmap->TransparentColor();
    else
      BackColor = clFuchsia;
  }
  const uint32_t fill = ColorToPixel32(BackColor);
  int32_t width, height;
  TransformedSize(rows->Width(), rows->Height(), M, width, height);
  uint8_t* destBits = nullptr;
  if (!PrepareBitmap32(Dest, width, height, destBits)) return false;
  const TSampleFunc sampler = Samplers[Resample];
  // A false result means that this matrix cannot be served by rows read from the top down. Dest is
  // already prepared, and destBits is used again by the second attempt.
  if (TransformRows(*rows, M, sampler, fill, destBits, width, height)) return true;
  // Turned, skewed or mirrored upwards: the rows are read in any order.
  rows.reset();
  // The streamed rows are released before the whole working buffer is asked for.
  rows = OpenRows(*Source, roAnyOrder);
  if (rows == nullptr) return false;
  TransformRows(*rows, M, sampler, fill, destBits, width, height);
  return true;
}

// Calls UpdateMatrix and not Changed, so construction notifies nobody. With the default properties
// the matrix is the identity.
TImageTransform::TImageTransform() { UpdateMatrix(); }

void TImageTransform::Assign(const TPersistent* Source) {
  // A null Source fails the cast as well and goes to the base class like a foreign type.
  const auto* other = dynamic_cast<const TImageTransform*>(Source);
  if (other == nullptr) {
    TImageBaseProcess::Assign(Source);
    return;
  }
  // Each setter that changes something still rebuilds the matrix; the bracket only gathers the
  // notifications. EndUpdate has to run on the exception path too, or the object would stay in its
  // updating state.
  BeginUpdate();
  try {
    SetResample(other->FResample);
    SetBackColor(other->FBackColor);
    SetOffsetX(other->FOffsetX);
    SetOffsetY(other->FOffsetY);
    SetScaleX(other->FScaleX);
    SetScaleY(other->FScaleY);
    SetSkewX(other->FSkewX);
    SetSkewY(other->FSkewY);
    SetRotation(other->FRotation);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The matrix comes first, so listeners see the new one. If composing it raises, the base class is
// not reached.
void TImageTransform::Changed() {
  UpdateMatrix();
  TImageBaseProcess::Changed();
}

// The accessors capture this, so the list must not be used after the object is gone. Writes go
// through the setters and obey their checks, and the defaults repeat the field initialisers.
std::vector<TPropertyInfo> TImageTransform::PublishedProperties() {
  auto floatProperty = [this](const char* name, float (TImageTransform::*get)() const,
                              void (TImageTransform::*set)(float), float defaultValue) {
    return FloatProperty(
        name, [this, get] { return (this->*get)(); }, [this, set](float v) { (this->*set)(v); },
        defaultValue);
  };
  return {
      IntProperty(
          "BackColor", [this] { return int64_t{FBackColor}; },
          [this](int64_t v) {
            // Checked in 64 bits, before the cast could silently cut the value down to another
            // colour.
            if (v < INT32_MIN || v > INT32_MAX)
              throw EConvertError(
                  Format("Invalid property value '%lld'", static_cast<long long>(v)));
            SetBackColor(static_cast<TColor>(v));
          },
          clDefault),
      EnumProperty(
          "Resample", {"rsNearestNeighbor", "rsBilinear", "rsBicubic"},
          [this] { return static_cast<int>(FResample); },
          [this](int v) { SetResample(static_cast<TResample>(v)); }, rsBilinear),
      floatProperty("OffsetX", &TImageTransform::OffsetX, &TImageTransform::SetOffsetX, 0),
      floatProperty("OffsetY", &TImageTransform::OffsetY, &TImageTransform::SetOffsetY, 0),
      floatProperty("ScaleX", &TImageTransform::ScaleX, &TImageTransform::SetScaleX, 100),
      floatProperty("ScaleY", &TImageTransform::ScaleY, &TImageTransform::SetScaleY, 100),
      floatProperty("SkewX", &TImageTransform::SkewX, &TImageTransform::SetSkewX, 0),
      floatProperty("SkewY", &TImageTransform::SkewY, &TImageTransform::SetSkewY, 0),
      floatProperty("Rotation", &TImageTransform::Rotation, &TImageTransform::SetRotation, 0),
  };
}

bool TImageTransform::Execute(TBitmap& Dest, TGraphic* Source) const {
  return TransformGraphic(Dest, Source, FMatrix, FResample, FBackColor);
}

bool TImageTransform::SetFloat(float& field, float value) {
  // A NaN compares unordered, which counts as equal.
  if (value == field || std::isnan(value)) return false;
  // Stored before Changed, because UpdateMatrix reads the fields.
  field = value;
  Changed();
  return true;
}

void TImageTransform::SetBackColor(TColor value) {
  if (value == FBackColor) return;
  FBackColor = value;
  Changed();
}

void TImageTransform::SetResample(TResample value) {
  if (value == FResample || value < rsNearestNeighbor || value > rsBicubic) return;
  FResample = value;
  Changed();
}

void TImageTransform::SetOffsetX(float value) { SetFloat(FOffsetX, value); }
void TImageTransform::SetOffsetY(float value) { SetFloat(FOffsetY, value); }
void TImageTransform::SetScaleX(float value) { SetFloat(FScaleX, value); }
void TImageTransform::SetScaleY(float value) { SetFloat(FScaleY, value); }
void TImageTransform::SetRotation(float value) { SetFloat(FRotation, value); }

// An angle whose quotient by 90, as a float, is an odd whole number.
static bool IsOddRightAngle(float degrees) {
  const auto q = static_cast<float>(static_cast<ld>(degrees) / 90);
  // 270 gives 3 and -90 gives -1, both odd; 180 gives 2 and 45 gives 0.5, which are not. Without
  // the finite test infinity would count as odd, since its fmod is NaN and compares unequal to 0.
  return std::isfinite(q) && q == std::trunc(q) && std::fmod(q, 2.0f) != 0;
}

void TImageTransform::SetSkewX(float value) {
  if (IsOddRightAngle(value)) return;
  SetFloat(FSkewX, value);
}

void TImageTransform::SetSkewY(float value) {
  if (IsOddRightAngle(value)) return;
  SetFloat(FSkewY, value);
}

void TImageTransform::GetOffsetMatrix(TAffineMatrix& M) const {
  M = TAffineMatrix{1, 0, 0, 1, FOffsetX, FOffsetY};
}

void TImageTransform::GetScaleMatrix(TAffineMatrix& M) const {
  // Scales are percentages: 150 becomes a factor of 1.5.
  M = TAffineMatrix{StoreSingle(static_cast<ld>(FScaleX) / 100), 0, 0,
                    StoreSingle(static_cast<ld>(FScaleY) / 100), 0, 0};
}

void TImageTransform::GetSkewMatrix(TAffineMatrix& M) const {
  const float x = AngleToRadians(FSkewX), y = AngleToRadians(FSkewY);
  // SkewX sits in M21, so x shifts in proportion to y: at 45 degrees (0, 10) maps to about (10,
  // 10). SkewY does the same for y through M12.
  M = TAffineMatrix{1,
                    StoreSingle(std::tan(static_cast<ld>(y)), std::isnan(y)),
                    StoreSingle(std::tan(static_cast<ld>(x)), std::isnan(x)),
                    1,
                    0,
                    0};
}

void TImageTransform::GetRotationMatrix(TAffineMatrix& M) const {
  const float a = AngleToRadians(FRotation);
  const bool nan = std::isnan(a);
  const float c = StoreSingle(std::cos(static_cast<ld>(a)), nan);
  const float s = StoreSingle(std::sin(static_cast<ld>(a)), nan);
  // Maps (1, 0) to (c, s) and (0, 1) to (-s, c).
  M = TAffineMatrix{c, s, -s, c, 0, 0};
}

void TImageTransform::UpdateMatrix() {
  // Both start as the identity, so a property group at its neutral value can be skipped. Every
  // further factor multiplies on the right and thus acts after the earlier ones: scale 200 and
  // offset 10 take x = 5 to 20, where the reverse order would give 30.
  TAffineMatrix matrix, factor;
  if (FScaleX != 100 || FScaleY != 100) {
    GetScaleMatrix(factor);
    MatrixMultiply(matrix, factor, matrix);
  }
  if (FRotation != 0) {
    GetRotationMatrix(factor);
    MatrixMultiply(matrix, factor, matrix);
  }
  if (FSkewX != 0 || FSkewY != 0) {
    GetSkewMatrix(factor);
    MatrixMultiply(matrix, factor, matrix);
  }
  if (FOffsetX != 0 || FOffsetY != 0) {
    GetOffsetMatrix(factor);
    MatrixMultiply(matrix, factor, matrix);
  }
  // Assigned only once all factors are in, so an exception on the way keeps the previous matrix.
  FMatrix = matrix;
}
