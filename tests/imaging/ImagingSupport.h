// Fixtures of the imaging tests: small buffers and bitmaps built from bytes,
// and a graphic class that is not a bitmap.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "platform/core/Graphics.h"

namespace imaging_test {

// Pixel bytes blue, green, red, fourth as a buffer value.
inline uint32_t Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 0) {
  return b | (g << 8) | (r << 16) | (static_cast<uint32_t>(a) << 24);
}

// A working buffer, bottom row first.
struct TBuffer {
  uint32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  TBuffer(uint32_t w, uint32_t h, uint32_t fill = 0) : Width(w), Height(h), Pixels(w * h, fill) {}
  uint32_t& At(uint32_t x, uint32_t y) { return Pixels[y * Width + x]; }
  const uint8_t* Bits() const { return reinterpret_cast<const uint8_t*>(Pixels.data()); }
};

// Pixels listed top row first, streamed a row at a time as a decoder hands
// them out: each row is copied into the caller's. Read counts the rows read.
class TListedRows : public TRowSource {
 public:
  TListedRows(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
      : TRowSource(width, height), FPixels(pixels) {}
  const uint32_t* NextRow(uint32_t* row) override {
    if (Read >= Height()) throw std::logic_error("read past the last row");
    std::copy_n(FPixels.data() + static_cast<std::size_t>(Read++) * Width(), Width(), row);
    return row;
  }
  int32_t Read = 0;

 private:
  const std::vector<uint32_t>& FPixels;
};

// A deterministic pseudo-random byte sequence.
class TBytes {
 public:
  explicit TBytes(uint32_t seed) : FState(seed) {}
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    return FState >> 8;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }

 private:
  uint32_t FState;
};

// A pf32bit bottom-up bitmap whose pixel (x, y), y from the bottom row, is
// pixel(x, y).
template <class F>
void Fill32(TBitmap& bitmap, int w, int h, F pixel) {
  bitmap.NewImage(w, h, pf32bit, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixel(x, y);
      std::memcpy(bitmap.ScanLine(h - 1 - y) + 4 * x, &v, 4);
    }
}

// The pixel (x, y), y from the bottom row, of a pf32bit bitmap.
inline uint32_t Pixel32(TBitmap& bitmap, int x, int y) {
  uint32_t v;
  std::memcpy(&v, bitmap.ScanLine(bitmap.Height() - 1 - y) + 4 * x, 4);
  return v;
}

// A picture class of its own: paints itself pixel by pixel and, unless told
// otherwise, converts itself into a bitmap when assigned to one.
class TPlainGraphic : public TGraphic {
 public:
  TPlainGraphic(int w, int h, bool canAssign = true)
      : FWidth(w), FHeight(h), FCanAssign(canAssign), FPixels(static_cast<std::size_t>(w) * h) {}
  std::string ClassName() const override { return "TPlainGraphic"; }

  // (x, y) counted from the top-left, as the canvas counts.
  TRGBQuad& At(int x, int y) { return FPixels[static_cast<std::size_t>(y) * FWidth + x]; }
  int DrawCount = 0;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream&) override { throw EInvalidGraphic("no stream format"); }
  void SaveToStream(TStream&) override { throw EInvalidGraphic("no stream format"); }
  std::unique_ptr<TGraphic> NewInstance() const override {
    return std::make_unique<TPlainGraphic>(0, 0, FCanAssign);
  }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    ++DrawCount;
    TBitmap& dest = *canvas.Bitmap();
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        if (rect.Left + x < dest.Width() && rect.Top + y < dest.Height())
          dest.SetPixelQuad(rect.Left + x, rect.Top + y, At(x, y));
  }

 protected:
  void AssignTo(TPersistent* Dest) const override {
    auto* bitmap = dynamic_cast<TBitmap*>(Dest);
    if (!FCanAssign || bitmap == nullptr) {
      TGraphic::AssignTo(Dest);
      return;
    }
    bitmap->NewImage(FWidth, FHeight, pf24bit, false);
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        bitmap->SetPixelQuad(x, y, FPixels[static_cast<std::size_t>(y) * FWidth + x]);
  }

 private:
  int FWidth, FHeight;
  bool FCanAssign;
  std::vector<TRGBQuad> FPixels;
};

// The rules written out in extended precision, for comparison with the
// sampler's faster arithmetic. Results beyond 0..255 are clamped.
inline bool ReferenceBilinear(const TBuffer& buffer, float X, float Y, uint32_t& pixel) {
  using ld = long double;
  if (!(X > -1 && X < buffer.Width && Y > -1 && Y < buffer.Height)) return false;
  const auto ix = static_cast<uint32_t>(std::trunc(X));
  const auto iy = static_cast<uint32_t>(std::trunc(Y));
  const auto fx = static_cast<float>(static_cast<ld>(X) - std::trunc(X));
  const auto fy = static_cast<float>(static_cast<ld>(Y) - std::trunc(Y));
  auto at = [&](uint32_t x, uint32_t y) { return buffer.Pixels[y * buffer.Width + x]; };
  const uint32_t p = at(ix, iy);
  if (fx == 0 && fy == 0) {
    pixel = p;
    return true;
  }
  const uint32_t qx = ix + 1 < buffer.Width ? ix + 1 : ix;
  const uint32_t ry = iy + 1 < buffer.Height ? iy + 1 : iy;
  const uint32_t q = at(qx, iy), r = at(ix, ry), s = at(qx, ry);
  uint32_t out = pixel & 0xFF000000;
  for (int c = 0; c < 3; ++c) {
    auto ch = [c](uint32_t v) { return static_cast<int>((v >> (8 * c)) & 0xFF); };
    long long v;
    if (fx == 0) {
      v = ch(p) + std::llrint(static_cast<ld>(ch(r) - ch(p)) * fy);
    } else if (fy == 0) {
      v = ch(p) + std::llrint(static_cast<ld>(ch(q) - ch(p)) * fx);
    } else {
      const auto t = static_cast<float>(static_cast<ld>(ch(q) - ch(p)) * fx + ch(p));
      const auto b = static_cast<float>(static_cast<ld>(ch(s) - ch(r)) * fx + ch(r));
      v = std::llrint((static_cast<ld>(b) - t) * fy + t);
    }
    out |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * c);
  }
  pixel = out;
  return true;
}

}  // namespace imaging_test

namespace imaging_test {

// An exact fraction n / d with d > 0, for reference computations.
struct TRational {
  int64_t N = 0, D = 1;
  TRational(int64_t n = 0, int64_t d = 1) : N(n), D(d) {
    if (D < 0) N = -N, D = -D;
    const int64_t g = std::gcd(N < 0 ? -N : N, D);
    if (g > 1) N /= g, D /= g;
  }
  friend TRational operator+(TRational a, TRational b) {
    return {a.N * b.D + b.N * a.D, a.D * b.D};
  }
  friend TRational operator-(TRational a, TRational b) {
    return {a.N * b.D - b.N * a.D, a.D * b.D};
  }
  friend TRational operator*(TRational a, TRational b) { return {a.N * b.N, a.D * b.D}; }
  friend TRational operator/(TRational a, TRational b) { return {a.N * b.D, a.D * b.N}; }
  friend bool operator<(TRational a, TRational b) { return a.N * b.D < b.N * a.D; }
};

inline TRational Min(TRational a, TRational b) { return b < a ? b : a; }
inline TRational Max(TRational a, TRational b) { return a < b ? b : a; }

// A non-negative fraction rounded to the nearest integer, ties to even.
inline int64_t RoundHalfEven(TRational v) {
  const int64_t floor = v.N / v.D;
  const TRational rest = v - TRational(floor);
  const TRational half(1, 2);
  if (half < rest || (!(rest < half) && floor % 2 != 0)) return floor + 1;
  return floor;
}

// The box average as defined, pixel by pixel: output pixel (i, n) is the
// mean of the source rectangle [left + i / sx, left + (i + 1) / sx) x
// [top + n / sy, top + (n + 1) / sy), every source pixel (k, j), which covers
// [k, k + 1) x [j, j + 1), weighed by the area it shares with it; each colour
// channel rounded half to even, the fourth byte 0. Rows are counted in the
// order they are given, both in source and output.
inline std::vector<uint32_t> ReferenceAreaAverage(const std::vector<uint32_t>& source, int w, int h,
                                                  TRational left, TRational sx, int outW,
                                                  TRational top, TRational sy, int outH) {
  std::vector<uint32_t> out(static_cast<std::size_t>(outW) * outH);
  const TRational area = TRational(1) / sx * (TRational(1) / sy);
  for (int n = 0; n < outH; ++n)
    for (int i = 0; i < outW; ++i) {
      const TRational x0 = left + TRational(i) / sx, x1 = left + TRational(i + 1) / sx;
      const TRational y0 = top + TRational(n) / sy, y1 = top + TRational(n + 1) / sy;
      TRational sums[3];
      // Only the pixels from floor(x0) to ceil(x1) can share any area.
      const auto from = [](TRational v) { return static_cast<int>(v.N / v.D); };
      const auto to = [](TRational v, int size) {
        return std::min(size, static_cast<int>((v.N + v.D - 1) / v.D));
      };
      for (int j = from(y0); j < to(y1, h); ++j)
        for (int k = from(x0); k < to(x1, w); ++k) {
          const TRational ox = Min(x1, TRational(k + 1)) - Max(x0, TRational(k));
          const TRational oy = Min(y1, TRational(j + 1)) - Max(y0, TRational(j));
          if (!(TRational(0) < ox) || !(TRational(0) < oy)) continue;
          const uint32_t p = source[static_cast<std::size_t>(j) * w + k];
          for (int c = 0; c < 3; ++c)
            sums[c] = sums[c] + ox * oy * TRational((p >> (8 * c)) & 0xFF);
        }
      uint32_t pixel = 0;
      for (int c = 0; c < 3; ++c)
        pixel |= static_cast<uint32_t>(RoundHalfEven(sums[c] / area)) << (8 * c);
      out[static_cast<std::size_t>(n) * outW + i] = pixel;
    }
  return out;
}

}  // namespace imaging_test
