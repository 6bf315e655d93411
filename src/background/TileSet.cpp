#include "background/TileSet.h"

#include <sys/stat.h>

#include <cerrno>

#include "formats/PNGWrite.h"
#include "platform/core/SafeSave.h"

const std::array<TTilePiece, 12> kTilePieces = {{
    {"/800_1_a_loading.tga", 0, 0, 256, 256},
    {"/800_1_b_loading.tga", 256, 0, 256, 256},
    {"/800_1_c_loading.tga", 512, 0, 256, 256},
    {"/800_1_d_loading.tga", 768, 0, 32, 256},
    {"/800_2_a_loading.tga", 0, 256, 256, 256},
    {"/800_2_b_loading.tga", 256, 256, 256, 256},
    {"/800_2_c_loading.tga", 512, 256, 256, 256},
    {"/800_2_d_loading.tga", 768, 256, 32, 256},
    {"/800_3_a_loading.tga", 0, 512, 256, 88},
    {"/800_3_b_loading.tga", 256, 512, 256, 88},
    {"/800_3_c_loading.tga", 512, 512, 256, 88},
    {"/800_3_d_loading.tga", 768, 512, 32, 88},
}};

namespace {

// Passes reads through and notes whether one came back short: the TGA reader
// takes a file that ends inside its pixel data without complaint, but such a
// tile is broken.
class TShortReadWatch : public TStream {
 public:
  explicit TShortReadWatch(TStream& inner) : FInner(inner) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t got = FInner.Read(buffer, count);
    if (got < count) FShort = true;
    return got;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FInner.Seek(offset, origin); }
  bool Short() const { return FShort; }

 private:
  TStream& FInner;
  bool FShort = false;
};

constexpr uint8_t kRunLengthImageType = 10;

}  // namespace

std::string TTileCheck::Describe() const {
  if (Missing) return "missing";
  if (!Unreadable.empty()) return "unreadable: " + Unreadable;
  if (Ok())
    return Format("ok, %dx%d, 24-bit%s", Width, Height, RunLength ? ", run-length encoded" : "");
  std::string faults;
  if (WrongSize())
    faults = Format("wrong size for its place: %dx%d, not %dx%d", Width, Height, Piece->Width,
                    Piece->Height);
  if (Depth != 24)
    faults += Format("%snot 24-bit but %d-bit%s", faults.empty() ? "" : "; ", Depth,
                     Depth == 32 ? " (32-bit tiles let the desktop show through)" : "");
  return faults;
}

TTileCheck CheckTile(const std::string& dir, const TTilePiece& piece) {
  TTileCheck check;
  check.Piece = &piece;
  const std::string path = dir + piece.Name;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      check.Missing = true;
    else
      check.Unreadable = SysErrorMessage(errno);
    return check;
  }
  if (S_ISDIR(status.st_mode)) {
    check.Unreadable = SysErrorMessage(EISDIR);
    return check;
  }
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    TShortReadWatch watch(file);
    auto image = std::make_unique<TTGAImage>();
    image->LoadFromStream(watch);
    if (watch.Short()) {
      check.Unreadable = "the file ends inside its pixel data";
      return check;
    }
    uint8_t header[3] = {};
    file.SetPosition(0);
    file.Read(header, sizeof header);
    check.RunLength = header[2] == kRunLengthImageType;
    check.Width = image->Width();
    check.Height = image->Height();
    check.Depth = image->PixelFormat() == pf32bit ? 32 : 24;
    check.Image = std::move(image);
  } catch (const Exception& error) {
    check.Unreadable = error.Message();
  }
  return check;
}

std::vector<TTileCheck> CheckTileSet(const std::string& dir) {
  std::vector<TTileCheck> checks;
  for (const TTilePiece& piece : kTilePieces) checks.push_back(CheckTile(dir, piece));
  return checks;
}

void AssembleTileSet(const std::string& dir, TBitmap& picture) {
  TBitmap assembled;
  assembled.NewImage(kFrameWidth, kFrameHeight, pf24bit, false);
  for (const TTilePiece& piece : kTilePieces) {
    TTileCheck check = CheckTile(dir, piece);
    if (!check.Readable() || check.WrongSize())
      throw EInvalidGraphic(dir + piece.Name + ": " + check.Describe());
    BitBlt(assembled.Canvas().Handle(), piece.X, piece.Y, piece.Width, piece.Height,
           check.Image->Canvas().Handle(), 0, 0, SRCCOPY);
  }
  picture.Assign(&assembled);
}

void SaveAssembledTileSet(const std::string& dir, const std::string& pngPath) {
  TBitmap picture;
  AssembleTileSet(dir, picture);
  const std::vector<uint8_t> png = EncodePNG(picture);
  ReplaceFile(pngPath, png.data(), png.size());
}
