// JPEG pictures over libjpeg. Loading keeps the compressed file and reads its
// header; the picture is decoded each time it is drawn or assigned to a bitmap,
// straight into the destination's rows, so a held JPEG costs only its file size.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Graphics.h"

// Raised for errors libjpeg reports: "JPEG error #%d" with the library's
// message number; Reason() is the library's own text of the error.
class EJPEG : public EInvalidGraphic {
 public:
  EJPEG(std::string message, std::string reason)
      : EInvalidGraphic(std::move(message)), FReason(std::move(reason)) {}
  const std::string& Reason() const { return FReason; }

 private:
  std::string FReason;
};

class TJPEGImage : public TFixedSizeGraphic {
 public:
  TJPEGImage() : TFixedSizeGraphic("a JPEG image") {}
  std::string ClassName() const override { return "TJPEGImage"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TJPEGImage>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }

  // Reads the stream from its position to its end and the JPEG header in it.
  // Raises EJPEG for a file libjpeg rejects and EOutOfMemory for a picture
  // too large to decode; the object is unchanged then. libjpeg's warnings
  // about damage go to OnDamage: the header's here, the rest's as the
  // picture is decoded.
  void LoadFromStream(TStream& stream) override;
  // Writes the compressed data as it was loaded.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // Copies another TJPEGImage's data; other sources as TGraphic does.
  void Assign(const TPersistent* Source) override;

  // Decodes into bitmap: full size, float IDCT, smooth chroma upsampling,
  // block smoothing. Colour (three components, and four-component CMYK/YCCK
  // converted to RGB) gives pf24bit; greyscale gives pf8bit quantised by
  // libjpeg's one-pass quantiser onto 236 grey levels with Floyd-Steinberg
  // dithering, the palette being libjpeg's colour map (padded with black).
  // Decodes the whole picture into bitmap; direct32 decodes colour pictures
  // straight into pf32bit rows.
  void DecodeInto(TBitmap& bitmap, bool direct32 = false) const;
  // Decodes as DecodeInto does, scaled down while decoding to the smallest
  // of 1/8, 2/8 ... 8/8 of the picture's size that still gives at least
  // minWidth x minHeight pixels: for showing the picture small.
  void DecodeReduced(TBitmap& bitmap, int minWidth, int minHeight) const;
  // The rows of AssignToBitmap32 decoded one at a time: only libjpeg's own
  // buffers are held, never the whole picture.
  std::unique_ptr<TRowSource> ReadScanLines32() const override;

 protected:
  void AssignTo(TPersistent* Dest) const override;
  void AssignToBitmap32(TBitmap& dest) const override;

 private:
  void DecodeScaled(TBitmap& bitmap, bool direct32, int eighths) const;

  // The file as loaded (a copy: later changes to the file do not reach it);
  // copies of the picture share it, as it never changes.
  std::shared_ptr<const TPixelMemory> FData;
  int FWidth = 0;
  int FHeight = 0;
};
