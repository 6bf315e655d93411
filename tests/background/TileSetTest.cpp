#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "TestFiles.h"
#include "background/Generation.h"
#include "background/TileSet.h"
#include "formats/PNGImage.h"
#include "formats/TGA.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A TGA file of the bitmap's colours: 24 or 32 bits, rows bottom-up (or
// top-down, with the origin bit), uncompressed or run-length encoded (runs of
// equal pixels, raw packets between).
Bytes TGAFile(const TBitmap& bitmap, int depth, bool runLength, bool topDown = false) {
  const int w = bitmap.Width(), h = bitmap.Height();
  Bytes file = {0,
                0,
                uint8_t(runLength ? 10 : 2),
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                0,
                uint8_t(w),
                uint8_t(w >> 8),
                uint8_t(h),
                uint8_t(h >> 8),
                uint8_t(depth),
                uint8_t(topDown ? 0x20 : 0)};
  std::vector<Bytes> pixels;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const TRGBQuad q = bitmap.PixelQuad(x, topDown ? row : h - 1 - row);
      pixels.push_back(depth == 32 ? Bytes{q.rgbBlue, q.rgbGreen, q.rgbRed, 0xFF}
                                   : Bytes{q.rgbBlue, q.rgbGreen, q.rgbRed});
    }
  for (std::size_t i = 0; i < pixels.size();) {
    if (!runLength) {
      file.insert(file.end(), pixels[i].begin(), pixels[i].end());
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (run < 128 && i + run < pixels.size() && pixels[i + run] == pixels[i]) ++run;
    if (run > 1) {
      file.push_back(uint8_t(0x80 | (run - 1)));
      file.insert(file.end(), pixels[i].begin(), pixels[i].end());
    } else {
      std::size_t raw = 1;
      while (raw < 128 && i + raw < pixels.size() && pixels[i + raw] != pixels[i + raw - 1]) ++raw;
      file.push_back(uint8_t(raw - 1));
      for (std::size_t k = 0; k < raw; ++k)
        file.insert(file.end(), pixels[i + k].begin(), pixels[i + k].end());
      run = raw;
    }
    i += run;
  }
  return file;
}

class TileSet : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-tileset");
    fs::create_directories(Dir / "tiles");
    Source.NewImage(60, 50, pf24bit, false);
    // Flat stretches give the run-length encoder runs to find.
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x)
        Source.SetPixelQuad(x, y, {uint8_t(x / 8 * 30), uint8_t(y * 5), 99, 0});
    GenerateBackground(Source, Tiles());
    RenderBackgroundFrame(Source, TGenerationOptions{}, Frame);
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Tiles() const { return (Dir / "tiles").string(); }
  fs::path TilePath(int index) const { return Dir / "tiles" / kTilePieces[index].FileName(); }

  fs::path Dir;
  TBitmap Source, Frame;
};

TEST_F(TileSet, AFreshSetIsRightAndAssemblesIntoTheRenderedPicture) {
  const std::vector<TTileCheck> checks = CheckTileSet(Tiles());
  ASSERT_EQ(checks.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(checks[i].Piece, &kTilePieces[i]);
    EXPECT_TRUE(checks[i].Ok());
    EXPECT_EQ(checks[i].Describe(),
              Format("ok, %dx%d, 24-bit", kTilePieces[i].Width, kTilePieces[i].Height));
  }
  SaveAssembledTileSet(Tiles(), (Dir / "picture.png").string());
  TPNGObject png;
  png.LoadFromFile((Dir / "picture.png").string());
  TBitmap picture;
  picture.Assign(&png);
  ASSERT_EQ(picture.Width(), 800);
  ASSERT_EQ(picture.Height(), 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      TRGBQuad want = Frame.PixelQuad(x, y);
      want.rgbReserved = 0;
      ASSERT_EQ(picture.PixelQuad(x, y), want) << x << "," << y;
    }
}

// One tile changed; the check names what is wrong with it, and the assembly
// either gives the same picture or fails naming the tile and writes nothing.
struct TileCase {
  std::string Name;
  int Index;
  std::function<void(const fs::path& path, TTGAImage& tile)> Change;
  std::string Description;
  bool Ok, Assembles;
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << c.Name; }

class ChangedTileTest : public TileSet, public ::testing::WithParamInterface<TileCase> {};

TEST_P(ChangedTileTest, IsReportedAndDecidesTheAssembly) {
  const TileCase& c = GetParam();
  TTGAImage tile;
  tile.LoadFromFile(TilePath(c.Index).string());
  c.Change(TilePath(c.Index), tile);

  const std::vector<TTileCheck> checks = CheckTileSet(Tiles());
  for (int i = 0; i < 12; ++i) {
    if (i != c.Index) {
      EXPECT_TRUE(checks[i].Ok()) << i;
      continue;
    }
    EXPECT_EQ(checks[i].Describe(), c.Description);
    EXPECT_EQ(checks[i].Ok(), c.Ok);
  }

  const fs::path out = Dir / "picture.png";
  if (c.Assembles) {
    TBitmap picture;
    AssembleTileSet(Tiles(), picture);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        TRGBQuad want = Frame.PixelQuad(x, y);
        want.rgbReserved = 0;
        ASSERT_EQ(picture.PixelQuad(x, y), want) << x << "," << y;
      }
    return;
  }
  try {
    SaveAssembledTileSet(Tiles(), out.string());
    FAIL() << "the assembly should fail";
  } catch (const EInvalidGraphic& e) {
    // The name as the program spells it: the folder given, "/", the tile.
    EXPECT_EQ(e.Message(), Tiles() + "/" + kTilePieces[c.Index].FileName() + ": " + c.Description);
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(TileSet, ATopDownTileIsFlaggedAndAssembledUpsideDownAsTheGameShowsIt) {
  TTGAImage tile;
  tile.LoadFromFile(TilePath(5).string());
  WriteFile(TilePath(5), TGAFile(tile, 24, true, true));
  const std::vector<TTileCheck> checks = CheckTileSet(Tiles());
  EXPECT_EQ(checks[5].Describe(), "stored top-down: the game shows it upside down");
  EXPECT_FALSE(checks[5].Ok());
  EXPECT_TRUE(checks[5].RunLength);
  TBitmap picture;
  AssembleTileSet(Tiles(), picture);
  const TTilePiece& piece = kTilePieces[5];
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const bool flipped =
          x >= piece.X && x < piece.X + piece.Width && y >= piece.Y && y < piece.Y + piece.Height;
      TRGBQuad want = Frame.PixelQuad(x, flipped ? 2 * piece.Y + piece.Height - 1 - y : y);
      want.rgbReserved = 0;
      ASSERT_EQ(picture.PixelQuad(x, y), want) << x << "," << y;
    }
}

const auto kUnchanged = [](const fs::path&, TTGAImage&) {};

INSTANTIATE_TEST_SUITE_P(Tiles, ChangedTileTest,
                         ::testing::Values(TileCase{"RunLength", 1,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      WriteFile(path, TGAFile(tile, 24, true));
                                                    },
                                                    "ok, 256x256, 24-bit, run-length encoded", true,
                                                    true},
                                           TileCase{"ThirtyTwoBit", 2,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      WriteFile(path, TGAFile(tile, 32, false));
                                                    },
                                                    "not 24-bit but 32-bit (32-bit tiles let the "
                                                    "desktop show through)",
                                                    false, true},
                                           TileCase{"ThirtyTwoBitRunLength", 3,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      WriteFile(path, TGAFile(tile, 32, true));
                                                    },
                                                    "not 24-bit but 32-bit (32-bit tiles let the "
                                                    "desktop show through)",
                                                    false, true},
                                           TileCase{"Missing", 3,
                                                    [](const fs::path& path, TTGAImage&) {
                                                      fs::remove(path);
                                                    },
                                                    "missing", false, false},
                                           // A folder's tiles are named exactly: another spelling
                                           // is not the tile, except where the system's names
                                           // ignore case.
                                           TileCase{"SpelledInCapitals", 10,
                                                    [](const fs::path& path, TTGAImage&) {
                                                      fs::rename(path, path.parent_path() /
                                                                           "800_3_C_LOADING.TGA");
                                                    },
#ifdef _WIN32
                                                    "ok, 256x88, 24-bit", true, true},
#else
                 "missing", false, false},
#endif
                                           // A small run-length file whose header claims more than
                                           // the game's loader reads: named without being decoded
                                           // at that size.
                                           TileCase{"LargerThanTheGameReads", 5,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      Bytes file = TGAFile(tile, 24, true);
                                                      file[12] = 0x29;  // 9001 wide
                                                      file[13] = 0x23;
                                                      WriteFile(path, file);
                                                    },
                                                    "unreadable: 9001x256, larger than the game "
                                                    "reads (8192x8192 at most)",
                                                    false, false},
                                           TileCase{
                                               "WrongSize", 4,
                                               [](const fs::path& path, TTGAImage& tile) {
                                                 tile.SetHeight(255);
                                                 tile.SaveToFile(path.string());
                                               },
                                               "wrong size for its place: 256x255, not 256x256",
                                               false, false},
                                           TileCase{"WrongSizeAndDepth", 11,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      tile.SetWidth(88);
                                                      tile.SetHeight(32);
                                                      WriteFile(path, TGAFile(tile, 32, false));
                                                    },
                                                    "wrong size for its place: 88x32, not 32x88; "
                                                    "not 24-bit but 32-bit (32-bit tiles "
                                                    "let the desktop show through)",
                                                    false, false},
                                           TileCase{
                                               "CutOff", 6,
                                               [](const fs::path& path, TTGAImage&) {
                                                 fs::resize_file(path, fs::file_size(path) - 1);
                                               },
                                               "unreadable: the file ends inside its pixel data",
                                               false, false},
                                           TileCase{
                                               "CutOffRunLength", 7,
                                               [](const fs::path& path, TTGAImage& tile) {
                                                 Bytes file = TGAFile(tile, 24, true);
                                                 file.resize(file.size() - 2);
                                                 WriteFile(path, file);
                                               },
                                               "unreadable: the file ends inside its pixel data",
                                               false, false},
                                           TileCase{"ColourMapped", 8,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      Bytes file = TGAFile(tile, 24, false);
                                                      file[1] = 1;
                                                      WriteFile(path, file);
                                                    },
                                                    "unreadable: ColorMapped TGA unsupported",
                                                    false, false},
                                           TileCase{"SixteenBit", 9,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      Bytes file = TGAFile(tile, 24, false);
                                                      file[16] = 16;
                                                      WriteFile(path, file);
                                                    },
                                                    "unreadable: Unsupported TGA ImageType", false,
                                                    false},
                                           TileCase{"EmptyFile", 10,
                                                    [](const fs::path& path, TTGAImage&) {
                                                      WriteFile(path, {});
                                                    },
                                                    "unreadable: TGA header is incomplete", false,
                                                    false},
                                           TileCase{"NoImage", 0,
                                                    [](const fs::path& path, TTGAImage& tile) {
                                                      Bytes file = TGAFile(tile, 24, false);
                                                      file.resize(18);
                                                      file[2] = 0;
                                                      WriteFile(path, file);
                                                    },
                                                    "wrong size for its place: 0x0, not 256x256",
                                                    false, false},
                                           TileCase{"Directory", 5,
                                                    [](const fs::path& path, TTGAImage&) {
                                                      fs::remove(path);
                                                      fs::create_directory(path);
                                                    },
                                                    "unreadable: Is a directory", false, false},
                                           TileCase{"Untouched", 0, kUnchanged,
                                                    "ok, 256x256, 24-bit", true, true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
