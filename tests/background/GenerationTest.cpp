/*
 * Generates the twelve loading tiles into a scratch folder and checks their bytes, their names and
 * order, and what remains when a run fails. The success tests compare tile pixels with the source
 * or with the image transform run at the same scale. The failure tests provoke a directory in a
 * tile's place, a full disk, a file size limit and a read-only tile, then require the old tiles
 * unchanged and no additional entries in the folder. Tests that change the user or set a process
 * limit do so in a forked child.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "TestFiles.h"
#include "background/Generation.h"
#include "formats/TGA.h"
#include "imaging/iwTransform.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One expected tile: its file name and the rectangle it covers in the scaled picture.
struct Piece {
  std::string Name;
  int X, Y, Width, Height;
};

// Tiles are at most 256 pixels a side, so 800 columns split into 3 * 256 + 32 and 600 rows into 2
// * 256 + 88. The order matters: the paths reported during generation are compared with it by
// index, and the failure tests pick the fifth tile as index 4.
const Piece kPieces[] = {
    {"800_1_a_loading.tga", 0, 0, 256, 256},     {"800_1_b_loading.tga", 256, 0, 256, 256},
    {"800_1_c_loading.tga", 512, 0, 256, 256},   {"800_1_d_loading.tga", 768, 0, 32, 256},
    {"800_2_a_loading.tga", 0, 256, 256, 256},   {"800_2_b_loading.tga", 256, 256, 256, 256},
    {"800_2_c_loading.tga", 512, 256, 256, 256}, {"800_2_d_loading.tga", 768, 256, 32, 256},
    {"800_3_a_loading.tga", 0, 512, 256, 88},    {"800_3_b_loading.tga", 256, 512, 256, 88},
    {"800_3_c_loading.tga", 512, 512, 256, 88},  {"800_3_d_loading.tga", 768, 512, 32, 88},
};

// A file that can't be opened reads as empty, so a missing tile fails a comparison with its old
// bytes.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture whose every pixel differs from its neighbours.
std::unique_ptr<TBitmap> Pattern(int width, int height, TPixelFormat format = pf24bit) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap->SetPixelQuad(x, y, {uint8_t(x * 7 + y), uint8_t(x ^ (y * 3)), uint8_t(x + y * 5), 0});
  return bitmap;
}

#ifndef _WIN32
// Runs body in a child process and returns what it returned (an error message,
// or empty), so that a user change or a resource limit stays in the child.
std::string InChild(const std::function<std::string()>& body) {
  // The pipe carries the message back, because memory written by the child after the fork isn't
  // seen by the parent.
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string result;
    try {
      // An exception must be caught here: if it escaped, the child would go on running the test
      // program as a second copy. For the same reason the child ends with _exit, which skips
      // destructors and exit handlers.
      result = body();
    } catch (const std::exception& e) {
      result = e.what();
    }
    (void)!::write(channel[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[512];
  // Reads until end of file, which arrives only because the parent has closed its own write end.
  // Reading comes before waitpid so that a child with a message larger than the pipe's buffer
  // can't block forever.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? result : "child died";
}

// Follows symbolic links and masks off the file type, leaving the permission bits with setuid,
// setgid and sticky. If stat fails, the zeroed structure gives 0.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}
#endif

// Gives each test its own folder and removes it afterwards. Generate runs the bilinear generation
// there and returns the paths in the order the callback received them.
class Generation : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-gen");
  }
  void TearDown() override {
    fs::remove_all(Dir);
  }
  std::vector<std::string> Generate(TGraphic& source) {
    std::vector<std::string> written;
    GenerateBackground(source, Dir.string(), rsBilinear,
                       [&](const std::string& path) { written.push_back(path); });
    return written;
  }
  // Tile pixel (x, y), counted from the tile's top row, as blue, green, red.
  static TRGBQuad TilePixel(const Bytes& file, int width, int height, int x, int y) {
    // The pixels follow an 18-byte header, 3 bytes each, with the bottom row first. In a 256 x 88
    // tile, pixel (0, 0) is thus at 18 + 87 * 256 * 3 = 66834.
    const std::size_t offset = 18 + (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
    return {file[offset], file[offset + 1], file[offset + 2], 0};
  }
  fs::path Dir;
};

// At 800 x 604 both scales are exactly 1, so tiles must equal the source. The tiles end at row 512
// + 88 = 600, leaving source rows 600 to 603 in none of them.
TEST_F(Generation, Source800x604IsCutPixelForPixelWithoutItsBottomRows) {
  const auto source = Pattern(800, 604);
  const std::vector<std::string> written = Generate(*source);
  ASSERT_EQ(written.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const Piece& piece = kPieces[i];
    EXPECT_EQ(written[i], Dir.string() + "/" + piece.Name);
    const Bytes file = ReadFile(written[i]);
    // 256 x 256 gives 196626 bytes and 32 x 256 gives 24594; the exact size also rules out a
    // footer after the pixels.
    ASSERT_EQ(file.size(), 18u + piece.Width * piece.Height * 3u);
    for (int y = 0; y < piece.Height; ++y)
      for (int x = 0; x < piece.Width; ++x)
        ASSERT_EQ(TilePixel(file, piece.Width, piece.Height, x, y),
                  source->PixelQuad(piece.X + x, piece.Y + y))
            << piece.Name << " " << x << "," << y;
  }
}

TEST_F(Generation, EverySourceSizeGivesTwelveTilesOfTheEnginesPixels) {
  struct Size { int W, H; };
  // Covers a near-identity scale, a reduction, a single pixel enlarged to the whole picture, and a
  // source narrowed one way and stretched the other.
  for (const Size size : {Size{800, 600}, Size{1024, 768}, Size{1, 1}, Size{3, 1000}}) {
    const auto source = Pattern(size.W, size.H);
    Generate(*source);
    TImageTransform transform;
    // The transform takes percentages; a 1 x 1 source needs 80000 by 60400. The height is scaled
    // to 604 although the tiles use only 600 rows.
    transform.SetScaleX(static_cast<float>(800.0L / size.W * 100.0L));
    transform.SetScaleY(static_cast<float>(604.0L / size.H * 100.0L));
    TBitmap scaled;
    ASSERT_TRUE(transform.Execute(scaled, source.get()));
    for (const Piece& piece : kPieces) {
      const Bytes file = ReadFile(Dir / piece.Name);
      // Type 2 is uncompressed true colour, the sizes are stored low byte first (256 is 0, 1), 24
      // is the bits per pixel, and a descriptor of 0 means the rows run from the bottom up.
      const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  uint8_t(piece.Width), uint8_t(piece.Width >> 8),
                                  uint8_t(piece.Height), uint8_t(piece.Height >> 8), 24, 0};
      ASSERT_EQ(file.size(), 18u + piece.Width * piece.Height * 3u) << piece.Name;
      EXPECT_TRUE(std::equal(header, header + 18, file.begin())) << piece.Name;
      // Two top corners, a point on the bottom row and one inside; x = 5 fits even the narrowest
      // tile of 32 columns.
      for (const auto& [x, y] : {std::pair{0, 0}, {piece.Width - 1, 0}, {5, piece.Height - 1},
                                {piece.Width / 2, piece.Height / 3}}) {
        // TilePixel returns 0 in the reserved byte, so the expected pixel must have it cleared
        // too.
        TRGBQuad want = scaled.PixelQuad(piece.X + x, piece.Y + y);
        want.rgbReserved = 0;
        EXPECT_EQ(TilePixel(file, piece.Width, piece.Height, x, y), want)
            << size.W << "x" << size.H << " " << piece.Name << " " << x << "," << y;
      }
    }
  }
}

TEST_F(Generation, ReplacesAnOldTileSetAndTouchesNothingElse) {
  for (const Piece& piece : kPieces) WriteFile(Dir / piece.Name, Bytes{1, 2, 3});
  WriteFile(Dir / "readme.txt", Bytes{'h', 'i'});
  // Named like a tile but for a fourth row that the set doesn't have, so a clean-up by name
  // pattern would be caught.
  WriteFile(Dir / "800_4_a_loading.tga", Bytes{9});
  const auto source = Pattern(40, 30);
  Generate(*source);
  for (const Piece& piece : kPieces)
    EXPECT_EQ(fs::file_size(Dir / piece.Name), 18u + piece.Width * piece.Height * 3u);
  EXPECT_EQ(ReadFile(Dir / "readme.txt"), (Bytes{'h', 'i'}));
  EXPECT_EQ(ReadFile(Dir / "800_4_a_loading.tga"), Bytes{9});
  // The 12 tiles and the 2 other files; a leftover temporary file would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 14);
}

TEST_F(Generation, ATileThatCannotBeCreatedLeavesAllTwelveAsTheyWere) {
  for (const Piece& piece : kPieces) WriteFile(Dir / piece.Name, Bytes{7, 7});
  fs::remove(Dir / kPieces[4].Name);
  // A directory under the fifth tile's name makes that one tile impossible to create.
  fs::create_directory(Dir / kPieces[4].Name);
  const auto source = Pattern(64, 48);
  try {
    Generate(*source);
    FAIL() << "generation should fail at tile 5";
  } catch (const EFCreateError& e) {
    // The path as the system writes it: "\\" alone on Windows.
    EXPECT_EQ(e.Message(),
              "Cannot create file \"" + (Dir / kPieces[4].Name).string() + "\". Is a directory");
  }
  // Tiles 1 to 4 come before the failing one, so their old bytes prove that replacement waits
  // until the whole set can be written.
  for (int i = 0; i < 12; ++i) {
    if (i == 4) continue;
    EXPECT_EQ(ReadFile(Dir / kPieces[i].Name), (Bytes{7, 7})) << kPieces[i].Name;
  }
  EXPECT_TRUE(fs::is_directory(Dir / kPieces[4].Name));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 12)
      << "no temporary file is left";
}

TEST_F(Generation, AnEmptySourceFailsWithTheDivisionErrorBeforeWritingAnything) {
  TTGAImage empty;  // as a type-0 TGA loads: 0 x 0
  empty.SetPixelFormat(pf24bit);
  try {
    Generate(empty);
    FAIL();
  } catch (const EZeroDivide& e) {
    EXPECT_EQ(e.Message(), "Floating point division by zero");
  }
  // Here the width is valid and only the height is 0, so the vertical scale has to raise the error
  // as well.
  const auto narrow = Pattern(5, 1);
  narrow->SetHeight(0);
  EXPECT_THROW(Generate(*narrow), EZeroDivide);
  EXPECT_TRUE(fs::is_empty(Dir));
}

TEST_F(Generation, AFullDiskIsAnErrorAndKeepsTheOldTile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a small tmpfs mounted (Linux)";
#else
  const fs::path mountPoint = Dir / "small";
  fs::create_directory(mountPoint);
  // Mounting needs privileges, so without them the test is skipped rather than failed. 64 KiB is
  // well below the first tile's 196626 bytes.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  // Unmounts on each way out of the test, including a failed assertion, and before TearDown
  // removes the folder that holds the mount point.
  struct Unmount {
    const fs::path& Point;
    ~Unmount() { ::umount(Point.c_str()); }
  } unmount{mountPoint};
  WriteFile(mountPoint / kPieces[0].Name, Bytes{5, 6, 7});
  const auto source = Pattern(16, 16);
  try {
    GenerateBackground(*source, mountPoint.string());
    FAIL() << "a 64 KiB disk cannot take the first tile";
  } catch (const EWriteError& e) {
    // The message must name the tile itself, not a temporary file used on the way.
    EXPECT_EQ(e.Message(), "Cannot write file \"" + (mountPoint / kPieces[0].Name).string() +
                               "\". No space left on device");
  }
  EXPECT_EQ(ReadFile(mountPoint / kPieces[0].Name), (Bytes{5, 6, 7}));
  // Only the old tile remains, so the partly written data has been removed from the full disk.
  EXPECT_EQ(std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator()), 1);
#endif
}

TEST_F(Generation, AFileSizeLimitNamesTheTileAndKeepsItsContent) {
#ifdef _WIN32
  GTEST_SKIP() << "needs RLIMIT_FSIZE and fork (POSIX)";
#else
  WriteFile(Dir / kPieces[0].Name, Bytes{5, 6, 7});
  const auto source = Pattern(16, 16);
  // SIGXFSZ would by default kill the process at the limit; ignored, it lets the write fail with
  // an error that can be reported. The hard limit is lowered too, and an unprivileged process
  // can't raise it again, so this must stay in the child.
  const std::string error = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};  // below the first tile's 196626 bytes
    ::setrlimit(RLIMIT_FSIZE, &limit);
    GenerateBackground(*source, Dir.string());
    return std::string();
  });
  EXPECT_EQ(error,
            "Cannot write file \"" + (Dir / kPieces[0].Name).string() + "\". File too large");
  EXPECT_EQ(ReadFile(Dir / kPieces[0].Name), (Bytes{5, 6, 7}));
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
#endif
}

// Renaming over a tile needs only the folder's permission; a tile its owner
// made read-only must still stop the generation as opening it would, before
// any tile is replaced.
TEST_F(Generation, AReadOnlyTileLeavesAllTwelveAsTheyWere) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits and a user without rights; ReplaceFileTest covers "
                  "read-only files on Windows";
#else
  for (const Piece& piece : kPieces) {
    WriteFile(Dir / piece.Name, Bytes{7, 7});
    fs::permissions(Dir / piece.Name, fs::perms(0666));
  }
  // Only the fifth tile is read-only. The other tiles and the folder are open to all users, so the
  // reduced user in the child can fail for no other reason.
  fs::permissions(Dir / kPieces[4].Name, fs::perms(0444));
  fs::permissions(Dir, fs::perms(0777));
  const auto source = Pattern(64, 48);
  // Root ignores permission bits, so a run as root would write the tile regardless; the child
  // therefore gives up root first.
  const bool root = ::geteuid() == 0;
  const std::string error = InChild([&] {
    // The group has to change first: once the user is no longer root, the process may not change
    // its group.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return std::string("cannot drop root");
    GenerateBackground(*source, Dir.string());
    return std::string();
  });
  EXPECT_EQ(error,
            "Cannot create file \"" + (Dir / kPieces[4].Name).string() + "\". Permission denied");
  for (const Piece& piece : kPieces)
    EXPECT_EQ(ReadFile(Dir / piece.Name), (Bytes{7, 7})) << piece.Name;
  // The mode must survive as well, so making the tile writable in order to replace it would fail
  // here.
  EXPECT_EQ(ModeOf(Dir / kPieces[4].Name), 0444u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 12)
      << "no temporary file is left";
#endif
}

TEST_F(Generation, ATileThatIsALinkIsWrittenThroughAndKeepsItsPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows; POSIX permission bits";
#else
  fs::create_directory(Dir / "store");
  WriteFile(Dir / "store/first.tga", Bytes{1});
  fs::permissions(Dir / "store/first.tga", fs::perms(0600));
  // The target is relative and resolves against the folder holding the link, not the working
  // directory.
  fs::create_symlink("store/first.tga", Dir / kPieces[0].Name);
  fs::create_symlink(Dir / "store/second.tga", Dir / kPieces[1].Name);  // dangling
  const auto source = Pattern(8, 8);
  Generate(*source);
  // The first target is overwritten and the second is created through its dangling link; both must
  // hold a full 256 x 256 tile.
  for (const char* target : {"store/first.tga", "store/second.tga"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(fs::file_size(Dir / target), 18u + 256 * 256 * 3);
  }
  EXPECT_TRUE(fs::is_symlink(Dir / kPieces[0].Name));
  EXPECT_TRUE(fs::is_symlink(Dir / kPieces[1].Name));
  // A new file renamed over the target would otherwise come with default permissions, so 0600 has
  // to be carried over.
  EXPECT_EQ(ModeOf(Dir / "store/first.tga"), 0600u);
  // The store holds just the two targets, so nothing temporary is left beside them either.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "store"), fs::directory_iterator()), 2);
#endif
}

}  // namespace
