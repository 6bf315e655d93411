#include "background/SourcePicture.h"

#include <cstring>
#include <functional>

#include "formats/TGA.h"
#include "platform/core/GIFImage.h"
#include "platform/core/JPEGImage.h"
#include "platform/core/PNGImage.h"

std::string PictureExtension(const std::string& fileName) {
  std::string extension = ExtractFileExt(fileName);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return extension;
}

std::unique_ptr<TGraphic> CreatePictureForFile(const std::string& fileName) {
  static const struct {
    const char* Extension;
    TGraphicFactory Create;
  } kClasses[] = {
      {".BMP", &TBitmap::New},   {".JPEG", &TJPEGImage::New}, {".JPG", &TJPEGImage::New},
      {".TGA", &TTGAImage::New}, {".PNG", &TPNGObject::New},  {".GIF", &TGIFImage::New},
  };
  const std::string extension = PictureExtension(fileName);
  for (const auto& entry : kClasses)
    if (extension == entry.Extension) return entry.Create();
  return nullptr;
}

std::unique_ptr<TGraphic> LoadSourcePictureFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> picture = CreatePictureForFile(fileName);
  if (!picture) throw EUnsupportedPicture(kUnsupportedPictureMessage);
  picture->LoadFromFile(fileName);
  return picture;
}

namespace {

// A picture file read again, a row at a time, whenever its rows are asked for.
class TPictureFile : public TGraphic {
 public:
  using TOpen = std::function<std::unique_ptr<TRowSource>()>;
  TPictureFile(TOpen open, int width, int height)
      : FOpen(std::move(open)), FWidth(width), FHeight(height) {}
  std::string ClassName() const override { return "TPictureFile"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return nullptr; }

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int value) override { Unchangeable(value != FWidth); }
  void SetHeight(int value) override { Unchangeable(value != FHeight); }
  void LoadFromStream(TStream&) override { Unchangeable(true); }
  void SaveToStream(TStream&) override { Unchangeable(true); }

  std::unique_ptr<TRowSource> ReadScanLines32() const override { return FOpen(); }
  void AssignToBitmap32(TBitmap& dest) const override {
    const std::unique_ptr<TRowSource> rows = FOpen();
    dest.NewImage(FWidth, FHeight, pf32bit, false);
    for (int y = 0; y < FHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(dest.ScanLine(y));
      const uint32_t* pixels = rows->NextRow(row);
      if (pixels != row) std::memcpy(row, pixels, static_cast<std::size_t>(FWidth) * 4);
    }
  }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    TBitmap picture;
    AssignToBitmap32(picture);
    picture.Draw(canvas, rect);
  }

 protected:
  void AssignTo(TPersistent* Dest) const override {
    if (auto* bitmap = dynamic_cast<TBitmap*>(Dest))
      AssignToBitmap32(*bitmap);
    else
      TGraphic::AssignTo(Dest);
  }

 private:
  static void Unchangeable(bool change) {
    if (change) throw EInvalidGraphicOperation("Cannot change a picture read from its file");
  }

  TOpen FOpen;
  int FWidth;
  int FHeight;
};

}  // namespace

std::unique_ptr<TGraphic> OpenSourcePictureFile(const std::string& fileName) {
  if (PictureExtension(fileName) == ".PNG") {
    const auto open = [fileName] {
      return ReadPNGScanLines32(
          std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite));
    };
    if (const std::unique_ptr<TRowSource> rows = open())
      return std::make_unique<TPictureFile>(open, rows->Width(), rows->Height());
  }
  return LoadSourcePictureFile(fileName);
}

namespace {
struct PictureFormatRegistration {
  PictureFormatRegistration() {
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", &TJPEGImage::New);
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", &TJPEGImage::New);
    TPicture::RegisterFileFormat("png", "Portable Network Graphics", &TPNGObject::New);
    TPicture::RegisterFileFormat("gif", "GIF Image", &TGIFImage::New);
  }
  ~PictureFormatRegistration() {
    TPicture::UnregisterGraphicClass(&TJPEGImage::New);
    TPicture::UnregisterGraphicClass(&TPNGObject::New);
    TPicture::UnregisterGraphicClass(&TGIFImage::New);
  }
};
}  // namespace

void RegisterPictureFormats() {
  RegisterTGAFormat();
  static PictureFormatRegistration registration;
}
