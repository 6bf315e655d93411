// Inputs the fuzz targets once crashed on stay here for good, and the fuzz
// seeds must stay valid pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "PictureEncoders.h"
#include "formats/TGA.h"
#include "fuzz/ReaderFuzz.h"
#include "formats/GIFImage.h"
#include "formats/JPEGImage.h"
#include "formats/PNGImage.h"

namespace {

// A picture reader under test. Name is also the name of its folder of crashers and seeds, and the
// suffix of its tests.
struct Reader {
  const char* Name;
  void (*Convert)(const uint8_t*, std::size_t);
};

void PrintTo(const Reader& r, std::ostream* os) { *os << r.Name; }

const Reader kReaders[] = {
    {"bmp", &ConvertInput<TBitmap>},     {"tga", &ConvertInput<TTGAImage>},
    {"jpeg", &ConvertInput<TJPEGImage>}, {"png", &ConvertInput<TPNGObject>},
    {"gif", &ConvertInput<TGIFImage>},
};

// The full paths of the regular files directly in the folder, or none if the folder does not
// exist.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  // directory_iterator gives no fixed order; sorting makes the runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

class ReaderInputs : public testing::TestWithParam<Reader> {};

TEST_P(ReaderInputs, FormerCrashesEndInAResultOrAReadableError) {
  const std::vector<std::string> crashers =
      FilesIn(std::string(VELVANE_READERS_DATA) + "/crashers/" + GetParam().Name);
  if (crashers.empty())
    GTEST_SKIP() << "no input has crashed the " << GetParam().Name << " reader yet";
  for (const std::string& path : crashers) {
    SCOPED_TRACE(path);
    const Bytes input = ReadFile(path);
    // Both a decoded picture and an Exception are fine. A crash or an exception of another type
    // fails the test.
    try {
      GetParam().Convert(input.data(), input.size());
    } catch (const Exception&) {
    }
  }
}

TEST_P(ReaderInputs, FuzzSeedsAreValidPictures) {
  const std::vector<std::string> seeds =
      FilesIn(std::string(VELVANE_FUZZ_CORPUS) + "/" + GetParam().Name);
  // Without this check a missing or empty folder would pass, as the loop would have nothing to
  // try.
  EXPECT_FALSE(seeds.empty());
  for (const std::string& path : seeds) {
    SCOPED_TRACE(path);
    const Bytes input = ReadFile(path);
    // Stricter than for the crashers: here even a readable error is a failure.
    EXPECT_NO_THROW(GetParam().Convert(input.data(), input.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderInputs, testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.Name); });

// A width of zero is not an error for this reader: the load has to succeed and keep the height of
// 2.
TEST(CrashRegression, ZeroWidthRunLengthTGALoadsAtItsDeclaredSize) {
  const Bytes input =
      ReadFile(std::string(VELVANE_READERS_DATA) + "/crashers/tga/rle-zero-width.tga");
  const auto tga = Loaded<TTGAImage>(input);
  EXPECT_EQ(tga->Width(), 0);
  EXPECT_EQ(tga->Height(), 2);
}

// 29 bytes declaring 65535 x 5120 run-length pixels once took 2 GB to load.
TEST(CrashRegression, ShortRunLengthTGAOfHugeSizeLoadsAtItsDeclaredSize) {
  // The header declares 65535 x 5120 = 335,539,200 pixels, and a TGA header alone takes 18 of the
  // 29 bytes, so nearly all pixels have no data behind them.
  const auto tga = Loaded<TTGAImage>(
      ReadFile(std::string(VELVANE_READERS_DATA) + "/crashers/tga/oom-rle-65535x5120.tga"));
  EXPECT_EQ(tga->Width(), 65535);
  EXPECT_EQ(tga->Height(), 5120);
  // Asking for a pixel must work too, and gives zero in all four channels.
  EXPECT_EQ(tga->PixelQuad(0, 0), (TRGBQuad{0, 0, 0, 0}));
}

// No bytes at all must raise the GIF reader's own error type, not just any exception.
TEST(CrashRegression, EmptyGIFIsAReadError) { EXPECT_THROW(Loaded<TGIFImage>({}), EGIFError); }

}  // namespace
