#include "background/Generation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "formats/TGA.h"
#include "imaging/iwTransform.h"

namespace {

constexpr int kScaledWidth = 800;
constexpr int kScaledHeight = 604;

struct TilePiece {
  const char* Name;  // appended to the folder text as it stands
  int X, Y, Width, Height;
};

// The twelve pieces in the order they are written; y counts down from the top.
constexpr TilePiece kPieces[] = {
    {"/800_1_a_loading.tga", 0, 0, 256, 256},     {"/800_1_b_loading.tga", 256, 0, 256, 256},
    {"/800_1_c_loading.tga", 512, 0, 256, 256},   {"/800_1_d_loading.tga", 768, 0, 32, 256},
    {"/800_2_a_loading.tga", 0, 256, 256, 256},   {"/800_2_b_loading.tga", 256, 256, 256, 256},
    {"/800_2_c_loading.tga", 512, 256, 256, 256}, {"/800_2_d_loading.tga", 768, 256, 32, 256},
    {"/800_3_a_loading.tga", 0, 512, 256, 88},    {"/800_3_b_loading.tga", 256, 512, 256, 88},
    {"/800_3_c_loading.tga", 512, 512, 256, 88},  {"/800_3_d_loading.tga", 768, 512, 32, 88},
};

// target ÷ size × 100: the division first, both steps in extended precision,
// rounded once to a float.
float ScaleFactor(int target, int size) {
  if (size == 0) throw EZeroDivide(Msg::ZeroDivide);
  const long double quotient = static_cast<long double>(target) / static_cast<long double>(size);
  return static_cast<float>(quotient * 100.0L);
}

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format(Msg::FCreateError, path.c_str(), SysErrorMessage(error).c_str()));
}

// Creates a fresh temporary file beside path (same folder, so the final
// rename stays on one file system) and returns its name.
std::string CreateTemporaryBeside(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string folder = path.substr(0, slash + 1);
  const std::string base = path.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        folder + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) RaiseCreateError(path, errno);
  }
  RaiseCreateError(path, EEXIST);
}

// Writes the tile completely into a temporary file, then renames it over the
// tile's name: the tile is never left empty or half-written, and on failure it
// keeps its former content (or stays absent).
void SaveTile(TTGAImage& tga, const std::string& path) {
  const std::string temporary = CreateTemporaryBeside(path);
  try {
    TFileStream stream(temporary, fmOpenWrite);
    tga.SaveToStream(stream);
    stream.Close();
    if (std::rename(temporary.c_str(), path.c_str()) != 0) RaiseCreateError(path, errno);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

}  // namespace

void GenerateBackground(TGraphic& source, const std::string& destDir, TResample resample,
                        const std::function<void(const std::string& path)>& onTileWritten) {
  TBitmap scaled;
  {
    TImageTransform transform;
    transform.SetScaleX(ScaleFactor(kScaledWidth, source.Width()));
    transform.SetScaleY(ScaleFactor(kScaledHeight, source.Height()));
    transform.SetResample(resample);
    // Without the source's pixels there is nothing to cut: stop rather than
    // write tiles of whatever the empty bitmap holds.
    if (!transform.Execute(scaled, &source) || scaled.Width() != kScaledWidth ||
        scaled.Height() != kScaledHeight)
      throw EInvalidGraphic("Cannot read the pixels of the source picture");
  }

  TTGAImage tga;
  TBitmap tile;
  tile.SetPixelFormat(pf24bit);
  tile.SetWidth(256);
  tile.SetHeight(256);
  for (const TilePiece& piece : kPieces) {
    if (tile.Width() != piece.Width) tile.SetWidth(piece.Width);
    if (tile.Height() != piece.Height) tile.SetHeight(piece.Height);
    BitBlt(tile.Canvas().Handle(), 0, 0, piece.Width, piece.Height, scaled.Canvas().Handle(),
           piece.X, piece.Y, SRCCOPY);
    tga.Assign(&tile);
    const std::string path = destDir + piece.Name;
    SaveTile(tga, path);
    if (onTileWritten) onTileWritten(path);
  }
}
