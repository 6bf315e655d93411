// PNG pictures over libpng (zlib inflates the image data). The whole picture,
// interlaced or not, is decoded when the file is loaded and held as a bitmap of
// its colour values. Pictures are written as 8-bit true colour, not
// interlaced, every row filtered as libpng chooses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Graphics.h"

// Raised for a file libpng rejects or a write it fails, with libpng's message.
class EPNGError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TPNGObject : public TFixedSizeGraphic {
 public:
  TPNGObject() : TFixedSizeGraphic("a PNG image") {}
  std::string ClassName() const override { return "TPNGObject"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TPNGObject>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  int Width() const override { return FImage->Width(); }
  int Height() const override { return FImage->Height(); }

  // Reads the stream from its position to its end. Raises EPNGError for a
  // file libpng rejects and EOutOfMemory for a picture too large to hold; the
  // object is unchanged then.
  //
  // The picture keeps colour values only: true colour with or without alpha
  // becomes pf24bit; greyscale and palette images become pf1bit, pf4bit (2-
  // and 4-bit samples, indexes unchanged) or pf8bit with a grey ramp or the
  // file's palette. 16-bit samples keep their high byte; alpha and tRNS are
  // dropped. A gAMA chunk with g != 0 maps every 8-bit colour value v (samples
  // and palette entries) to round(255 * (v / 255) ^ (1 / (g / 100000 * 2.2))).
  // libpng's warnings (damage it works around) go to OnDamage, and so does
  // pixel data that stops before the picture is complete (the rows read are
  // kept, the rest are zero) and a file that ends before its IEND chunk.
  void LoadFromStream(TStream& stream) override;
  // Raises EInvalidGraphicOperation: PNG files are read only.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // Copies another TPNGObject's picture; other sources as TGraphic does.
  void Assign(const TPersistent* Source) override;
  // The held picture's rows, converted one at a time.
  std::unique_ptr<TRowSource> ReadScanLines32() const override { return FImage->ReadScanLines32(); }

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  std::unique_ptr<TBitmap> FImage = std::make_unique<TBitmap>();
};

// The rows of a PNG file as a TPNGObject loaded from stream holds them,
// converted to 32 bits, decoded from the stream a row at a time (the stream
// from its position to its end, as LoadFromStream reads it). Raises what
// LoadFromStream raises, the header's errors at once and the rest when the
// row is read; libpng's warnings go to onDamage likewise. nullptr for an
// interlaced file, whose rows come in passes over the whole picture: load
// that one whole.
std::unique_ptr<TRowSource> ReadPNGScanLines32(std::unique_ptr<TStream> stream,
                                               const TDamageEvent& onDamage = {});

// The 8-bit mapping of a gAMA chunk value (file gamma * 100000), computed in
// extended precision and rounded to nearest, ties to even.
std::vector<uint8_t> PNGGammaTable(uint32_t gamma);

// The PNG file of a pf24bit or pf32bit picture (its colour bytes; a fourth
// byte is dropped). Raises EInvalidGraphic for another pixel format or an
// empty picture, EPNGError when libpng fails, EOutOfMemory when memory runs out.
std::vector<uint8_t> EncodePNG(const TBitmap& picture);
