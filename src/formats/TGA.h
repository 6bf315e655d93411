// Truevision TGA pictures: reads true-colour files (types 0, 2 and 10 at 24 or
// 32 bits) and writes uncompressed ones (type 2).
#pragma once

#include "platform/core/Graphics.h"

class ETGAException : public Exception {
 public:
  using Exception::Exception;
};

class TTGAImage : public TBitmap {
 public:
  std::string ClassName() const override { return "TTGAImage"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TTGAImage>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // Facts of the file last loaded: its rows were stored from the top down
  // (the origin bit; the picture is turned upright), its pixels run-length
  // encoded, and it ended inside the pixel data it declares (the missing
  // pixels stay black).
  bool StoredTopDown() const { return FStoredTopDown; }
  bool RunLength() const { return FRunLength; }
  bool CutShort() const { return FCutShort; }

 private:
  bool FStoredTopDown = false;
  bool FRunLength = false;
  bool FCutShort = false;
};

inline constexpr std::size_t kTGAHeaderSize = 18;

// The header of an uncompressed true-colour file (type 2) of this size and
// depth (24 or 32 bits), rows bottom first; raises ETGAException for another
// depth or a side beyond what the header can hold.
void MakeTGAHeader(int width, int height, int bitsPerPixel, uint8_t (&header)[kTGAHeaderSize]);

// The file of an uncompressed 24-bit TGA, rows bottom first, of the width x
// height rectangle at (x, y) of a 32-bit bitmap (y counts down from its top
// row), into bytes: kTGAHeaderSize + width * height * 3 of them, the length
// returned. What lies outside the bitmap is black.
std::size_t PackTGA24(const TBitmap& bitmap, int x, int y, int width, int height, uint8_t* bytes);

// Registers "tga" / "Targa" with the graphic-format registry; runs once at
// start-up, and the registration is removed at shutdown.
void RegisterTGAFormat();
