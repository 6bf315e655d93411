/*
 * Opens picture files by their extension and words the errors met on the way.
 * LoadSourcePictureFile creates the class that the table names and reads the file whole.
 * OpenSourcePictureFile first tries, for a .PNG, to return a picture that holds only its size and
 * a way to open the file, and reads the rows anew for each use; otherwise it falls back on the
 * loader. RegisterPictureFormats serves TPicture's own list, which is separate from the table
 * here.
 */
#include "background/SourcePicture.h"

#include <cstring>
#include <functional>

#include "formats/GIFImage.h"
#include "formats/JPEGImage.h"
#include "formats/PNGImage.h"
#include "formats/TGA.h"

std::string PictureExtension(const std::string& fileName) {
  return UpperCaseAscii(ExtractFileExt(fileName));
}

namespace {

// Extensions must be in upper case with their dot, because they are compared as they stand with
// what PictureExtension returns. Their order is also the order in which the error text lists them.
const struct {
  const char* Extension;
  TGraphicFactory Create;
} kPictureClasses[] = {
    {".BMP", &TBitmap::New},   {".JPEG", &TJPEGImage::New}, {".JPG", &TJPEGImage::New},
    {".TGA", &TTGAImage::New}, {".PNG", &TPNGObject::New},  {".GIF", &TGIFImage::New},
};

// ".bmp, .jpeg, ...": the extensions read, as a user types them.
std::string ExtensionsRead() {
  std::string text;
  for (const auto& entry : kPictureClasses) {
    std::string extension = entry.Extension;
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    text += (text.empty() ? "" : ", ") + extension;
  }
  return text;
}

// A file that holds no pixel (an empty .bmp, a 0 x 0 .tga) has nothing to scale.
void RefuseEmpty(const TGraphic& picture) {
  if (picture.Width() <= 0 || picture.Height() <= 0)
    throw EInvalidGraphic(
        Format("the picture has no pixels (%dx%d)", picture.Width(), picture.Height()));
}

}  // namespace

std::unique_ptr<TGraphic> CreatePictureForFile(const std::string& fileName) {
  const std::string extension = PictureExtension(fileName);
  for (const auto& entry : kPictureClasses)
    if (extension == entry.Extension) return entry.Create();
  // An unknown or absent extension is no error here; LoadSourcePictureFile turns the null into
  // EUnsupportedPicture.
  return nullptr;
}

std::unique_ptr<TGraphic> LoadSourcePictureFile(const std::string& fileName,
                                                const TDamageEvent& onDamage) {
  std::unique_ptr<TGraphic> picture = CreatePictureForFile(fileName);
  if (!picture) throw EUnsupportedPicture(kUnsupportedPictureMessage);
  // Set before loading, so that damage found during the read is reported.
  picture->OnDamage = onDamage;
  picture->LoadFromFile(fileName);
  RefuseEmpty(*picture);
  return picture;
}

namespace {

// A picture file read again, a row at a time, whenever its rows are asked for.
class TPictureFile : public TGraphic {
 public:
  using TOpen = std::function<std::unique_ptr<TRowSource>(const TDamageEvent& onDamage)>;
  // The size is fixed here and not checked against the file again, so open must give rows of this
  // width and at least this many of them.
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

  // Each call opens its own reader, starting again at the first row, and passes on the OnDamage
  // handler set at that moment. Damage is therefore reported once more for each pass that meets
  // it.
  std::unique_ptr<TRowSource> ReadScanLines32() const override { return FOpen(OnDamage); }
  void AssignToBitmap32(TBitmap& dest) const override {
    // Opened before dest gets its new image, so an open that raises leaves dest as it was.
    const std::unique_ptr<TRowSource> rows = FOpen(OnDamage);
    dest.NewImage(FWidth, FHeight, pf32bit, false);
    for (int y = 0; y < FHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(dest.ScanLine(y));
      // The reader may fill row or return a pointer to pixels of its own; only the latter need
      // copying, at four bytes a pixel.
      const uint32_t* pixels = rows->NextRow(row);
      if (pixels != row) std::memcpy(row, pixels, static_cast<std::size_t>(FWidth) * 4);
    }
  }
  // Nothing is cached: each draw reads the whole file into a temporary bitmap.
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
  // Setting the size the picture already has passes quietly, while another size, loading or saving
  // raises.
  static void Unchangeable(bool change) {
    if (change) throw EInvalidGraphicOperation("Cannot change a picture read from its file");
  }

  TOpen FOpen;
  int FWidth;
  int FHeight;
};

}  // namespace

std::unique_ptr<TGraphic> OpenSourcePictureFile(const std::string& fileName,
                                                const TDamageEvent& onDamage) {
  if (PictureExtension(fileName) == ".PNG") {
    // The name is captured by value because the picture keeps this function and calls it after
    // OpenSourcePictureFile has returned.
    const auto open = [fileName](const TDamageEvent& onRowDamage) {
      return ReadPNGScanLines32(
          std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite), onRowDamage);
    };
    // The header's damage is told again when the rows are read.
    if (const std::unique_ptr<TRowSource> rows = open({})) {
      // The rows opened for this test only supply the size and are dropped at the end of the
      // block; the picture opens its own later.
      auto picture = std::make_unique<TPictureFile>(open, rows->Width(), rows->Height());
      picture->OnDamage = onDamage;
      return picture;
    }
  }
  return LoadSourcePictureFile(fileName, onDamage);
}

std::string SourcePictureError(const std::string& fileName, const std::exception& error) {
  // The specific classes are tested before the general case at the end. An open error keeps its
  // message without the file name put in front.
  if (dynamic_cast<const EFOpenError*>(&error) != nullptr) return error.what();
  if (dynamic_cast<const EUnsupportedPicture*>(&error) != nullptr) {
    const std::string extension = ExtractFileExt(fileName);
    // For "photo.webp" this gives: photo.webp: unknown picture type ".webp" (read: .bmp, .jpeg,
    // .jpg, .tga, .png, .gif).
    return fileName + ": " +
           (extension.empty() ? std::string("no extension to tell the picture type")
                              : "unknown picture type \"" + extension + "\"") +
           " (read: " + ExtensionsRead() + ")";
  }
  if (const auto* jpeg = dynamic_cast<const EJPEG*>(&error))
    return fileName + ": " + jpeg->Reason();
  return fileName + ": " + error.what();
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
  // Being a local static, it registers the formats on the first call only and unregisters them
  // when the program ends.
  static PictureFormatRegistration registration;
}
