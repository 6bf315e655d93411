// GIF pictures over giflib. Only the first frame is used: it is decoded when
// the file is loaded and placed on the logical screen when the picture is
// assigned to a bitmap.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Graphics.h"

// Raised for a file giflib rejects, with giflib's message (GifErrorString).
class EGIFError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

class TGIFImage : public TFixedSizeGraphic {
 public:
  TGIFImage() : TFixedSizeGraphic("a GIF image") {}
  std::string ClassName() const override { return "TGIFImage"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TGIFImage>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  // The logical screen's size.
  int Width() const override { return FScreen.Width; }
  int Height() const override { return FScreen.Height; }

  // Reads the stream from its position to its end and decodes the first frame
  // (de-interlaced). Raises EGIFError for a file giflib rejects or one without
  // a frame, EOutOfMemory for a frame too large to hold; the object is
  // unchanged then. Later frames are not read. Colours the frame's table
  // lacks, a frame reaching beyond the screen, and a file ending inside the
  // frame's pixels (the rows read are kept, the rest are index 0) are told
  // to OnDamage.
  void LoadFromStream(TStream& stream) override;
  // Raises EInvalidGraphicOperation: GIF files are read only.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // Copies another TGIFImage's picture; other sources as TGraphic does.
  void Assign(const TPersistent* Source) override;

  // The first frame on a pf8bit bitmap, palettes padded with black to 256
  // entries, transparency not applied. A frame covering the screen exactly
  // gives its own picture and colour table (local, else global). Otherwise the
  // bitmap has the screen's size and the global table (else the frame's),
  // starts as the screen's background index, and gets the frame at its
  // position, clipped; a frame with a local table beside a global one has its
  // colours matched to the nearest global entries.
  void Render(TBitmap& bitmap) const;
  // The rows of Render, each converted to 32 bits as it is laid out.
  std::unique_ptr<TRowSource> ReadScanLines32() const override;

 protected:
  void AssignTo(TPersistent* Dest) const override;

 private:
  class TScanLines;
  bool FrameIsScreen() const;
  // The screen's palette and the frame's index for each of its own indexes.
  std::vector<TRGBQuad> ScreenPalette(uint8_t map[256]) const;
  // Screen row y: the background index, and the frame's pixels where it lies.
  void RenderRow(int y, const uint8_t map[256], uint8_t* row) const;

  // What the file says beside the frame's pixels.
  struct TScreen {
    int Width = 0;
    int Height = 0;
    uint8_t Background = 0;
    std::vector<TRGBQuad> GlobalPalette;  // empty without a global table
    int FrameLeft = 0;
    int FrameTop = 0;
    bool FrameHasLocalPalette = false;
  } FScreen;
  std::unique_ptr<TBitmap> FFrame = std::make_unique<TBitmap>();  // pf8bit, own table
};
