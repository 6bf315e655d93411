#include "background/SourcePicture.h"

#include "formats/TGA.h"
#include "platform/core/GIFImage.h"
#include "platform/core/JPEGImage.h"
#include "platform/core/PNGImage.h"

std::string PictureExtension(const std::string& fileName) {
  const std::size_t mark = fileName.find_last_of("./");
  if (mark == std::string::npos || fileName[mark] != '.') return {};
  std::string extension = fileName.substr(mark);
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
