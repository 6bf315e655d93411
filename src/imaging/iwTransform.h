// The affine image transform: matrices, their application to a picture, and
// TImageTransform, which composes scale, rotation, skew and offset from its
// published properties.
//
// Matrix elements are floats; each is evaluated in extended precision and
// rounded once. Division by zero, invalid operations and overflow raise
// EZeroDivide, EInvalidOp and EOverflow with the platform's messages.
#pragma once

#include <cstdint>

#include "imaging/iwInterpolate.h"
#include "imaging/iwBuffer.h"

// A point (x, y) maps to (x*M11 + y*M21 + Dx, x*M12 + y*M22 + Dy), in the
// bottom-up pixel frame.
struct TAffineMatrix {
  float M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  bool operator==(const TAffineMatrix&) const = default;
};

// C = A x B: mapping by C is mapping by A, then by B. C may be A or B.
void MatrixMultiply(const TAffineMatrix& A, const TAffineMatrix& B, TAffineMatrix& C);
// B = inverse of A; a determinant of 0 raises the division error. B may be A.
void MatrixInvert(const TAffineMatrix& A, TAffineMatrix& B);
// The rounded images of the picture's outer corners (0,0), (W,0), (W,H), (0,H).
// A corner that cannot be rounded into 32 bits raises EInvalidOp.
void TransformBounds(int32_t W, int32_t H, const TAffineMatrix& M, int32_t& MinX, int32_t& MinY,
                     int32_t& MaxX, int32_t& MaxY);
// The size of the transformed picture; a span beyond 32 bits raises EOutOfMemory.
void TransformedSize(int32_t W, int32_t H, const TAffineMatrix& M, int32_t& Width, int32_t& Height);
// Renders Source through M into Dest (pf32bit, transformed size). False when
// Source yields no pixels (Dest untouched) or the transformed size is empty
// (Dest is then an empty bitmap of that size). The picture's rows come from
// OpenRows: streamed a few at a time where the transform reads them from the
// top down, otherwise its whole working buffer. clDefault as BackColor means
// the transparent colour of a transparent source (magenta for a non-bitmap),
// else black.
bool TransformGraphic(TBitmap& Dest, TGraphic* Source, const TAffineMatrix& M, TResample Resample,
                      TColor BackColor);

class TImageTransform : public TImageBaseProcess {
 public:
  TImageTransform();
  std::string ClassName() const override { return "TImageTransform"; }

  // Takes another TImageTransform's properties with one OnChange at most;
  // anything else raises "Cannot assign a %s to a %s".
  void Assign(const TPersistent* Source) override;
  // Rebuilds Matrix, then notifies.
  void Changed() override;
  std::vector<TPropertyInfo> PublishedProperties() override;

  // Renders Source through Matrix into Dest; see TransformGraphic.
  bool Execute(TBitmap& Dest, TGraphic* Source) const;

  // Setters ignore a value equal to the current one (NaN counts as equal) and
  // call Changed otherwise. A matrix that overflows raises from the setter;
  // the property keeps the new value and Matrix its last one.
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  TResample Resample() const { return FResample; }
  void SetResample(TResample value);  // values outside TResample are ignored
  float OffsetX() const { return FOffsetX; }
  void SetOffsetX(float value);
  float OffsetY() const { return FOffsetY; }
  void SetOffsetY(float value);
  float ScaleX() const { return FScaleX; }
  void SetScaleX(float value);
  float ScaleY() const { return FScaleY; }
  void SetScaleY(float value);
  // Odd multiples of 90 degrees are refused: their tangent does not exist.
  float SkewX() const { return FSkewX; }
  void SetSkewX(float value);
  float SkewY() const { return FSkewY; }
  void SetSkewY(float value);
  float Rotation() const { return FRotation; }
  void SetRotation(float value);

  // The composed forward transform: scale, then rotation, skew and offset.
  const TAffineMatrix& Matrix() const { return FMatrix; }

 private:
  // The component matrices of the properties, and Matrix composed of them.
  void GetOffsetMatrix(TAffineMatrix& M) const;
  void GetScaleMatrix(TAffineMatrix& M) const;
  void GetSkewMatrix(TAffineMatrix& M) const;
  void GetRotationMatrix(TAffineMatrix& M) const;
  void UpdateMatrix();
  bool SetFloat(float& field, float value);

  TColor FBackColor = clDefault;
  TResample FResample = rsBilinear;
  float FOffsetX = 0;
  float FOffsetY = 0;
  float FScaleX = 100;
  float FScaleY = 100;
  float FSkewX = 0;
  float FSkewY = 0;
  float FRotation = 0;
  TAffineMatrix FMatrix;
};
