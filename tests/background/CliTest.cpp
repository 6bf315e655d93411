/*
 * Runs the built velvane-cli through the shell and checks its exit status, both output streams and
 * the files it leaves, in many tests against what the library's own functions write for the same
 * picture. The Cli fixture gives each test a scratch folder and a small source picture, and its
 * Run quotes the arguments, starts the program and reads the captured streams back. Many tests
 * loop over a table of cases, with expected messages written out in full. SteamHome builds made-up
 * homes for the library search, and ModCli adds a mod folder and a snapshot of files to compare
 * before and after a run. The expected status is 0 for success, 1 for work that failed and 2 for
 * arguments that cannot be used.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

#include "PictureEncoders.h"
#include "PictureWriters.h"
#include "TestFiles.h"
#include "Version.h"
#include "background/Generation.h"
#include "background/TileSet.h"
#include "formats/TGA.h"

namespace fs = std::filesystem;

namespace {

// What one run left behind. Status is the exit code, or -1 when there was no normal exit, a value
// that matches no expected status.
struct Result {
  int Status;
  std::string Out, Err;
};

// Reads the bytes unchanged, for comparing pictures. A file that cannot be opened gives an empty
// string, so a missing tile shows up as a difference from the real one.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Inside single quotes the shell expands nothing, but a single quote cannot stand there. It is
  // written by closing the quotes, adding an escaped one and opening them again: it's becomes
  // 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// GoogleTest makes a new fixture object for each test, so no test sees another's folder or
// picture.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-cli");
    // The program refuses a destination that does not exist, so the folder has to be there before
    // the first run.
    fs::create_directories(Dir / "out");
    Source.SetPixelFormat(pf24bit);
    Source.SetSize(50, 40);
    // One channel grows along x (up to 245), one along y (up to 234) and one mixes both, without
    // overflowing a byte. A flipped, shifted or differently sampled tile therefore differs in its
    // bytes.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x)
        Source.SetPixelQuad(x, y, {uint8_t(x * 5), uint8_t(y * 6), uint8_t(x ^ y), 0});
    // The program reads this file while the tests hand Source itself to the library, so both start
    // from the same pixels.
    Source.SaveToFile((Dir / "source.tga").string());
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs velvane-cli with args, and with the environment's settings ("NAME=value") added.
  Result Run(const std::vector<std::string>& args,
             const std::vector<std::string>& environment = {}) {
    // Kept sets go to the test's own folder, never the user's.
    std::string command = "env " + Quote("XDG_DATA_HOME=" + (Dir / "data").string());
    // env takes its settings from left to right, so an XDG_DATA_HOME given here replaces the
    // default put in above. HomeSettings depends on that.
    for (const std::string& setting : environment) command += " " + Quote(setting);
    command += " " + Quote(VELVANE_CLI);
    for (const std::string& arg : args) command += " " + Quote(arg);
    // Each run overwrites the two captures of the run before; the texts are read into the Result
    // before Run returns.
    command += " >" + Quote((Dir / "stdout").string()) + " 2>" + Quote((Dir / "stderr").string());
    const int status = std::system(command.c_str());
    // std::system gives a wait status and not the exit code itself, hence the two macros.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Dir / "stdout"),
            Slurp(Dir / "stderr")};
  }

  // Holds everything a test makes, the captured stdout and stderr included, and is removed whole
  // in TearDown.
  fs::path Dir;
  TTGAImage Source;
};

TEST_F(Cli, WritesTheSameTilesAsTheLibraryAndListsThem) {
  // The destination is given with a trailing slash on purpose: the listed paths must still have a
  // single one before the file name.
  const Result result = Run({(Dir / "source.tga").string(), (Dir / "out/").string()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  fs::create_directory(Dir / "direct");
  std::string listed;
  // The library reports each path it writes through the callback; put together, they are the
  // listing the program should print.
  GenerateBackground(Source, (Dir / "direct").string(), rsBilinear,
                     [&](const std::string& path) { listed += path + "\n"; });
  std::string expected = listed;
  // Turns the library's paths into the program's: the 8 characters of "/direct/" become "/out/".
  // The replacement does not contain the searched text, so the loop ends once each path is
  // changed.
  for (std::size_t at; (at = expected.find("/direct/")) != std::string::npos;)
    expected.replace(at, 8, "/out/");
  EXPECT_EQ(result.Out, expected);
  // Walks the library's folder, so a tile the program failed to write is compared as empty against
  // real bytes and is reported by name.
  for (const auto& entry : fs::directory_iterator(Dir / "direct"))
    EXPECT_EQ(Slurp(entry.path()), Slurp(Dir / "out" / entry.path().filename()))
        << entry.path().filename();
}

TEST_F(Cli, ResampleOptionSelectsTheSampler) {
  // The first pair spells out its type, since the type of the list's elements is deduced from it;
  // the other two then need just braces.
  for (const auto& [name, resample] : {std::pair{"nearest", rsNearestNeighbor},
                                       {"bicubic", rsBicubic},
                                       {"bilinear", rsBilinear}}) {
    const Result result =
        Run({"--resample", name, (Dir / "source.tga").string(), (Dir / "out").string()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Emptied for each sampler, so that a tile left from the round before cannot stand in for one
    // the library should have written now. The out folder is reused, and the program has to
    // overwrite its tiles.
    fs::remove_all(Dir / "direct");
    fs::create_directory(Dir / "direct");
    GenerateBackground(Source, (Dir / "direct").string(), resample);
    // One tile is enough to tell the samplers apart; the whole set is compared in the test above.
    EXPECT_EQ(Slurp(Dir / "out/800_2_b_loading.tga"), Slurp(Dir / "direct/800_2_b_loading.tga"))
        << name;
  }
}

TEST_F(Cli, ErrorsGoToStandardErrorWithAStatus) {
  std::ofstream(Dir / "notes.txt") << "text";
  // The length is passed because the text begins with a zero byte, which would otherwise end it at
  // once. 3 + 15 bytes make the 18 of a TGA header, here one that announces a colour map.
  std::ofstream(Dir / "broken.tga") << std::string("\0\1\1", 3) + std::string(15, '\0');
  // A folder where a tile belongs makes creating that file fail. Of the cases below just the last
  // gets as far as writing, so the others are not affected.
  fs::create_directory(Dir / "out/800_2_a_loading.tga");
  const std::string src = (Dir / "source.tga").string(), out = (Dir / "out").string();
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  };
  // The extension selects the JPEG reader, which then stops at the first two bytes: "n" and "o"
  // are the 0x6e 0x6f in the expected message.
  std::ofstream(Dir / "broken.jpg") << "not a picture";
  std::ofstream(Dir / "empty.bmp") << "";
  // 3 + 13 + 2 bytes again make an 18-byte header. Width and height lie in the run of zeros, so
  // the header is well formed but describes a picture of 0x0.
  std::ofstream(Dir / "none.tga") << std::string("\0\0\2", 3) + std::string(13, '\0') +
                                         std::string("\x18\0", 2);
  // A GIF whose screen asks for 40000 x 40000 pixels.
  std::ofstream(Dir / "huge.gif") << std::string("GIF89a\x40\x9c\x40\x9c\0\0\0;", 14);
  // Standard error is compared whole, so an extra line fails as well. For the huge GIF, the bytes
  // 40 9c are 0x9c40 = 40000 in little-endian order; 40000 x 40000 is 1.6 thousand million pixels,
  // above 1024 MiB even at one byte each.
  const Case cases[] = {
      {{(Dir / "empty.bmp").string(), out},
       1,
       "velvane-cli: " + (Dir / "empty.bmp").string() + ": the picture has no pixels (0x0)\n"},
      {{(Dir / "none.tga").string(), out},
       1,
       "velvane-cli: " + (Dir / "none.tga").string() + ": the picture has no pixels (0x0)\n"},
      {{(Dir / "huge.gif").string(), out},
       1,
       "velvane-cli: " + (Dir / "huge.gif").string() +
           ": Out of memory: a picture of 40000x40000 pixels is larger than the 1024 MiB Velvane "
           "holds in memory\n"},
      {{(Dir / "notes.txt").string(), out},
       1,
       "velvane-cli: " + (Dir / "notes.txt").string() +
           ": unknown picture type \".txt\" (read: .bmp, .jpeg, .jpg, .tga, .png, .gif)\n"},
      {{(Dir / "missing.png").string(), out},
       1,
       "velvane-cli: Cannot open file \"" + (Dir / "missing.png").string() +
           "\". No such file or directory\n"},
      {{(Dir / "broken.tga").string(), out},
       1,
       "velvane-cli: " + (Dir / "broken.tga").string() + ": ColorMapped TGA unsupported\n"},
      {{(Dir / "broken.jpg").string(), out},
       1,
       "velvane-cli: " + (Dir / "broken.jpg").string() +
           ": Not a JPEG file: starts with 0x6e 0x6f\n"},
      {{src, (Dir / "nowhere").string()},
       1,
       "velvane-cli: " + (Dir / "nowhere").string() + ": not an existing directory\n"},
      {{src, out},
       1,
       "velvane-cli: Cannot create file \"" + out + "/800_2_a_loading.tga\". Is a directory\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.Args);
    // Names the source file of the case in a failure, as the cases share the same two checks.
    SCOPED_TRACE(c.Args.front());
    EXPECT_EQ(result.Status, c.Status) << c.Err;
    EXPECT_EQ(result.Err, c.Err);
  }
}

// An undamaged picture for CutJPEG to damage. CutJPEG builds it twice, once for the bytes and once
// for the length, so it must come out the same on each call.
Bytes PatternJPEG() {
  JPEGParams params;
  params.Width = 64;
  params.Height = 48;
  return EncodeJPEG(params, PatternSamples(64, 48, 3));
}

Bytes PatternPNG() {
  PNGParams params;
  params.Width = 64;
  params.Height = 48;
  const Bytes samples = PatternSamples(64, 48, 3);
  std::vector<Bytes> rows;
  // Cuts the samples into rows of 64 * 3 = 192 bytes. The loop tests for equality with the end, so
  // the number of samples must be a multiple of 192: 48 rows make 9216.
  for (auto row = samples.begin(); row != samples.end(); row += 64 * 3)
    rows.emplace_back(row, row + 64 * 3);
  return EncodePNG(params, rows);
}

// The screen stays 64x48 while left moves the frame. With left 0 the frame fills the screen; with
// 8 its last 8 columns lie beyond the right edge.
Bytes PatternGIF(int left) {
  GIFFrameSpec frame;
  frame.Left = left;
  frame.Width = 64;
  frame.Height = 48;
  // Values run from 0 to 250, all inside the palette of 256 colours below. Neighbouring pixels
  // differ, so the data does not shrink to a few long runs.
  for (int i = 0; i < 64 * 48; ++i) frame.Pixels.push_back(static_cast<uint8_t>(i * 7 % 251));
  std::vector<GifColorType> colours;
  for (int i = 0; i < 256; ++i) colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  return EncodeGIF({64, 48, colours, 0, {frame}});
}

// At 64 pixels of 3 bytes a row takes 192 bytes, a multiple of 4, so the file has no padding
// between rows. The arithmetic in CutBMP counts on that.
Bytes PatternBMP() {
  TBitmap bitmap;
  bitmap.NewImage(64, 48, pf24bit, false);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) bitmap.SetPixelQuad(x, y, {uint8_t(x * 4), uint8_t(y * 5), 99, 0});
  return BitmapFileBytes(bitmap);
}

// Keeps the first size bytes. The size must not exceed the length, or resize would add zeros
// instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes CutJPEG() { return Cut(PatternJPEG(), PatternJPEG().size() / 2); }
// The chunk is added with the last argument false, and the reader is expected to report its
// checksum as wrong; the picture's own chunks stay as they were.
Bytes PNGChunkDamaged() { return WithChunk(PatternPNG(), "tEXt", {'a', 0, 'b'}, false); }
Bytes CutPNG() { return Cut(PatternPNG(), PatternPNG().size() / 2); }
// An IEND chunk is 12 bytes long: 4 for its length, 4 for its name, 4 for its checksum and no
// data. Cutting them leaves the image data complete.
Bytes PNGWithoutIEND() { return Cut(PatternPNG(), PatternPNG().size() - 12); }
// With the frame 8 columns to the right, just 56 of its 64 columns fall on the screen.
Bytes GIFOffTheScreen() { return PatternGIF(8); }
Bytes CutGIF() { return Cut(PatternGIF(0), PatternGIF(0).size() / 2); }
// 54 bytes of headers, 20 whole rows of 192 bytes and 7 bytes of the next: 3901 bytes in all. That
// gives the "20 of 48 rows" in the table.
Bytes CutBMP() { return Cut(PatternBMP(), 54 + 64 * 3 * 20 + 7); }
Bytes CutTGA() {
  TTGAImage tga;
  tga.NewImage(64, 48, pf24bit, false);
  TMemoryStream stream;
  tga.SaveToStream(stream);
  // An 18-byte header, 30 whole rows of 192 bytes and 5 bytes of the next, 5783 in all, for the
  // "30 of 48 rows" in the table.
  return Cut(Bytes(stream.Memory(), stream.Memory() + stream.Size()), 18 + 64 * 3 * 30 + 5);
}

// A picture with damage: what its reader says, one note a line, and whether
// the picture is used all the same (with a warning) or refused in any case.
struct DamagedPicture {
  const char* File;  // its extension chooses the reader
  Bytes (*Make)();
  // In the order the reader gives them, each ended by a newline. Said and the search for the first
  // note both depend on that last newline.
  const char* Notes;
  bool Used;
};

// A new row needs a maker that damages a sound picture in one known way, and the exact notes its
// reader gives. The counts of complete rows follow from where the maker cuts.
const DamagedPicture kDamagedPictures[] = {
    {"cut.jpg", CutJPEG,
     "Premature end of JPEG file\nCorrupt JPEG data: premature end of data segment\n", true},
    {"chunk.png", PNGChunkDamaged, "tEXt: CRC error\n", true},
    {"offscreen.gif", GIFOffTheScreen,
     "the first frame reaches beyond the logical screen; that part is cut off\n", true},
    {"cut.bmp", CutBMP, "pixel data cut short: 20 of 48 rows complete\n", true},
    {"cut.tga", CutTGA, "pixel data cut short: 30 of 48 rows complete\n", true},
    // Its image data is read 2048 bytes at a time: the rows of the piece cut are lost too.
    {"cut.png", CutPNG, "pixel data cut short: 0 of 48 rows complete\n", true},
    {"cut.gif", CutGIF, "pixel data cut short: 3 of 48 rows complete\n", true},
    {"noend.png", PNGWithoutIEND, "the file ends without its IEND chunk\n", true},
};

// Each file of the folder with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  // Looks at the folder itself and not below it. The map sorts by name, so two snapshots compare
  // equal whatever order the directory is listed in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = Slurp(entry.path());
  return files;
}

// Each note as velvane-cli says it: "velvane-cli: <prefix><file>: <note>".
std::string Said(const std::string& prefix, const std::string& file, std::string notes) {
  std::string lines;
  // Takes one note at a time off the front: "x\ny\n" gives a line for x, is cut down to "y\n",
  // then gives a line for y. Text after the last newline would be dropped.
  for (std::size_t at; (at = notes.find('\n')) != std::string::npos; notes.erase(0, at + 1))
    lines += "velvane-cli: " + prefix + file + ": " + notes.substr(0, at) + "\n";
  return lines;
}

// Fills the folder with sound tiles once and then tries each damaged picture twice. With --strict
// the run must fail and leave these tiles as they are; without it, the notes turn into warnings
// and the tiles are written.
TEST_F(Cli, DamagedPicturesAreUsedWithAWarningOrWithStrictRefusedLeavingTheTiles) {
  const std::string out = (Dir / "out").string();
  ASSERT_EQ(Run({(Dir / "source.tga").string(), out}).Status, 0);
  // The state each refused run is compared with. It holds for the whole loop because the sound
  // tiles are written again at the end of each round.
  const std::map<std::string, std::string> old = Contents(Dir / "out");
  for (const DamagedPicture& c : kDamagedPictures) {
    SCOPED_TRACE(c.File);
    const std::string file = (Dir / c.File).string();
    WriteFile(file, c.Make());
    // A refused run stops at the first note. cut.jpg has two, but just "Premature end of JPEG
    // file" is expected then; the warnings of the second run show both.
    const std::string firstNote =
        std::string(c.Notes).substr(0, std::string(c.Notes).find('\n') + 1);

    Result result = Run({"--strict", file, out});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, Said("", file, firstNote));
    // Compared with == inside EXPECT_TRUE, so that a failure does not print the bytes of all the
    // tiles.
    EXPECT_TRUE(Contents(Dir / "out") == old) << "the tiles are as they were";

    result = Run({file, out});
    if (!c.Used) {
      EXPECT_EQ(result.Status, 1);
      EXPECT_EQ(result.Err, Said("", file, firstNote));
      EXPECT_TRUE(Contents(Dir / "out") == old) << "the tiles are as they were";
      continue;
    }
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, Said("warning: ", file, c.Notes));
    // One line for each of the twelve tiles: the warnings leave the listing complete.
    EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 12);
    // The damaged picture has just replaced the tiles. Writing the sound ones again makes old true
    // for the next --strict run.
    ASSERT_EQ(Run({(Dir / "source.tga").string(), out}).Status, 0);
  }
}

TEST_F(Cli, ALotOfDamageGivesTenWarningsAndALastOne) {
  JPEGParams params;
  params.Width = 128;
  params.Height = 96;
  // A restart marker after each coded unit gives the most places to damage. 48 units have 47
  // markers between them, which fits 128x96 in units of 16x16: 8 across and 6 down.
  params.RestartInterval = 1;
  Bytes jpeg = EncodeJPEG(params, PatternSamples(128, 96, 3));
  // Rubbish before each of the 47 restart markers, of 5 to 24 bytes.
  int markers = 0;
  // Starts at the start-of-scan marker, so that header bytes are not taken for restart markers.
  // Within the scan a 0xFF that is data is followed by a zero, so 0xFF with 0xD0 to 0xD7 is a real
  // marker.
  for (std::size_t at = FindMarker(jpeg, 0xDA); at + 1 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xD0 && jpeg[at + 1] <= 0xD7) {
      // The remainder is taken before the 5 is added: the first marker gets 5 bytes, the twentieth
      // 24, the twenty-first 5 again. The same expression counts the markers for the check below.
      const int rubbish = 5 + markers++ % 20;
      jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), rubbish, 0x55);
      // The insertion pushes the marker back by rubbish bytes. For a marker at 100 and 5 bytes of
      // rubbish it now stands at 105 and 106; at becomes 106 and the loop goes on at 107. Without
      // this step the same marker would be found again without end.
      at += rubbish + 1;
    }
  // Makes sure the picture really holds more damage than the program lists; with ten places or
  // fewer the closing line would not be tested.
  ASSERT_EQ(markers, 47);
  const std::string file = (Dir / "rubbish.jpg").string();
  WriteFile(file, jpeg);
  const Result result = Run({file, (Dir / "out").string()});
  EXPECT_EQ(result.Status, 0);
  // Ten warnings and the closing line make 11, although 47 places are damaged.
  EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 11) << result.Err;
  EXPECT_TRUE(result.Err.ends_with("velvane-cli: warning: " + file + ": more damage, not listed\n"))
      << result.Err;
}

TEST_F(Cli, AListThatCannotBeWrittenIsAFailure) {
  // Run sends standard output to a file, so the command is put together here. On Linux each write
  // to /dev/full fails as if the disk were full, and the program has to notice that for its
  // listing.
  const std::string command = Quote(VELVANE_CLI) + " " + Quote((Dir / "source.tga").string()) +
                              " " + Quote((Dir / "out").string()) + " >/dev/full 2>" +
                              Quote((Dir / "stderr").string());
  const int status = std::system(command.c_str());
  // The tiles themselves can be written; the lost listing alone must turn the run into a failure.
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(Slurp(Dir / "stderr"), "velvane-cli: write error: No space left on device\n");
}

// Each row pairs command-line options with the TGenerationOptions they should amount to, and both
// sides must produce the same twelve tiles.
TEST_F(Cli, ProportionAndQualityOptionsWriteWhatTheLibraryWrites) {
  struct Case {
    std::vector<std::string> Args;
    TGenerationOptions Options;
  };
  // Fields not named keep their defaults, and the last row expects "stretch" to equal the defaults
  // altogether. The rows use both "--name value" and "--name=value". "#12aBfF" has digits of mixed
  // case and is expected as 0xFFAB12: red 12 in the lowest byte, blue FF in the highest.
  const Case cases[] = {
      {{"--aspect", "crop", "--focus", "0.2,1"}, {.Aspect = asCrop, .FocusX = 0.2, .FocusY = 1}},
      {{"--aspect", "crop", "--resample", "nearest"}, {.Filter = sfNearest, .Aspect = asCrop}},
      {{"--aspect=pad", "--pad-color=#12aBfF", "--resample=area"},
       {.Filter = sfArea, .Aspect = asPad, .PadColor = 0xFFAB12}},
      {{"--resample", "area"}, {.Filter = sfArea}},
      {{"--aspect", "stretch"}, TGenerationOptions{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Args));
    std::vector<std::string> args = c.Args;
    args.push_back((Dir / "source.tga").string());
    args.push_back((Dir / "out").string());
    const Result result = Run(args);
    ASSERT_EQ(result.Status, 0) << result.Err;
    // Starts the library's folder afresh for each case, so the comparison cannot pick up tiles of
    // other options.
    fs::remove_all(Dir / "direct");
    fs::create_directory(Dir / "direct");
    GenerateBackground(Source, (Dir / "direct").string(), c.Options);
    // Goes by the library's table of tiles and not by what is on disk, so each of the set's names
    // is looked for on both sides.
    for (const TTilePiece& piece : kTilePieces)
      EXPECT_EQ(Slurp(Dir / "out" / piece.FileName()), Slurp(Dir / "direct" / piece.FileName()))
          << piece.FileName();
  }
}

TEST_F(Cli, OptionsThatCannotBeUsedAreUsageErrors) {
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  const std::string src = (Dir / "source.tga").string(), out = (Dir / "out").string();
  // The rows run from values that cannot be parsed, through options without the one they depend
  // on, to modes that exclude each other and operands that are missing or too many. Some name
  // files that do not exist, such as a.png: arguments must be refused before a file is looked for.
  const Case cases[] = {
      {{"--aspect", "crop", "--focus", "1.5,0.5", src, out},
       "invalid focus '1.5,0.5' (X,Y: two fractions from 0 to 1)"},
      {{"--aspect", "crop", "--focus", "0.5", src, out},
       "invalid focus '0.5' (X,Y: two fractions from 0 to 1)"},
      {{"--aspect", "crop", "--focus", "-0.1,0.5", src, out},
       "invalid focus '-0.1,0.5' (X,Y: two fractions from 0 to 1)"},
      {{"--aspect", "crop", "--focus", "0.5,0.5x", src, out},
       "invalid focus '0.5,0.5x' (X,Y: two fractions from 0 to 1)"},
      {{"--focus", "0.5,0.5", src, out}, "--focus needs --aspect crop"},
      {{"--aspect", "pad", "--focus", "0,0", src, out}, "--focus needs --aspect crop"},
      {{"--aspect", "pad", "--pad-color", "red", src, out}, "invalid pad colour 'red' (#RRGGBB)"},
      {{"--aspect", "pad", "--pad-color", "#12345", src, out},
       "invalid pad colour '#12345' (#RRGGBB)"},
      {{"--aspect", "pad", "--pad-color", "#12345g", src, out},
       "invalid pad colour '#12345g' (#RRGGBB)"},
      {{"--aspect", "pad", "--pad-color", "123456", src, out},
       "invalid pad colour '123456' (#RRGGBB)"},
      {{"--aspect", "crop", "--pad-color", "#123456", src, out}, "--pad-color needs --aspect pad"},
      {{"--aspect", "square", src, out}, "invalid aspect 'square' (stretch, crop or pad)"},
      {{"--resample", "box", src, out},
       "invalid resample method 'box' (nearest, bilinear, bicubic or area)"},
      {{"--assemble", out, "--check", out},
       "--list-games, --assemble, --check and --restore cannot be combined"},
      {{"--assemble", out, "--aspect", "crop", "picture.png"},
       "--resample, --aspect, --focus, --pad-color and --strict apply only to generating tiles"},
      {{"--check", out, "--resample", "area"},
       "--resample, --aspect, --focus, --pad-color and --strict apply only to generating tiles"},
      {{"--check", out, "extra"}, "--check takes no other operands"},
      {{"--check", out, "--strict"},
       "--resample, --aspect, --focus, --pad-color and --strict apply only to generating tiles"},
      {{"--strict", "--list-games"}, "--list-games takes no other arguments"},
      {{"--assemble", out}, "missing OUT.png"},
      {{"--assemble", out, "a.png", "b.png"}, "too many arguments"},
      {{"--check"}, "--check needs DIR, --game or --mod-dir"},
      {{"--assemble"}, "--assemble needs DIR, --game or --mod-dir"},
      {{"--check", out, "--mod-dir", out}, "--check takes no DIR with --game or --mod-dir"},
      {{"--assemble", out, "--mod-dir", out, "a.png"},
       "--assemble takes no DIR with --game or --mod-dir"},
      {{"--assemble", "--mod-dir", out}, "missing OUT.png"},
      {{"--check", out, "--screen", "800x600"},
       "--screen applies only to generating tiles and --assemble"},
      {{"--screen", "1920", src, out}, "invalid screen '1920' (WxH, each from 1 to 16384)"},
      {{"--screen", "0x600", src, out}, "invalid screen '0x600' (WxH, each from 1 to 16384)"},
      {{"--screen", "20000x600", src, out},
       "invalid screen '20000x600' (WxH, each from 1 to 16384)"},
      {{"--game", "valve", "--mod-dir", out, src}, "--game and --mod-dir exclude each other"},
      {{"--mod-dir", out, src, out}, "--mod-dir and DEST_DIR exclude each other"},
      {{"--mod-dir", out}, "missing SOURCE"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.Args);
    EXPECT_EQ(result.Status, 2) << c.Message;
    // The whole of standard error is two lines, the reason and the hint to --help, and nothing
    // goes to standard output.
    EXPECT_EQ(result.Err,
              "velvane-cli: " + c.Message + "\nTry 'velvane-cli --help' for more information.\n");
    EXPECT_EQ(result.Out, "");
  }
  // Many rows give a usable source and destination, so a run that ignored its bad option would
  // have left tiles here.
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
}

TEST_F(Cli, CheckListsEveryTileAndSucceedsOnlyWhenAllAreRight) {
  // The library makes the set, so this test judges --check apart from the program's own writing.
  GenerateBackground(Source, (Dir / "out").string());
  std::string lines;
  // Builds the full report in the order of kTilePieces, which --check has to keep. The later part
  // of the test edits a copy of it.
  for (const TTilePiece& piece : kTilePieces)
    lines += Format("%s: ok, %dx%d, 24-bit\n", piece.FileName(), piece.Width, piece.Height);
  Result result = Run({"--check", (Dir / "out/").string()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out, lines);
  EXPECT_EQ(result.Err, "");

  TBitmap wide;
  // The right size but the wrong depth, so the report has to name the depth and nothing else about
  // this tile.
  wide.NewImage(256, 256, pf32bit, false);
  TTGAImage tile;
  tile.Assign(&wide);
  tile.SaveToFile((Dir / "out/800_2_c_loading.tga").string());
  fs::remove(Dir / "out/800_3_d_loading.tga");
  result = Run({"--check", (Dir / "out").string()});
  EXPECT_EQ(result.Status, 1);
  std::string want = lines;
  // 40 is the length of the text searched for: 19 characters of file name, 6 for ": ok, ", 7 for
  // the size and 8 for ", 24-bit". The second replacement takes 38, its size "32x88" being two
  // characters shorter.
  want.replace(want.find("800_2_c_loading.tga: ok, 256x256, 24-bit"), 40,
               "800_2_c_loading.tga: not 24-bit but 32-bit (32-bit tiles let the desktop show "
               "through)");
  want.replace(want.find("800_3_d_loading.tga: ok, 32x88, 24-bit"), 38,
               "800_3_d_loading.tga: missing");
  EXPECT_EQ(result.Out, want);
  // The report stays on standard output, the other ten tiles included; the count of faults goes to
  // standard error.
  EXPECT_EQ(result.Err, "velvane-cli: 2 of 12 tiles are not right\n");

  result = Run({"--check", (Dir / "nowhere").string()});
  // The arguments are well formed and the folder is what fails, so the status is 1 and not the 2
  // of a usage error.
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err,
            "velvane-cli: " + (Dir / "nowhere").string() + ": not an existing directory\n");
}

TEST_F(Cli, AssembleWritesThePictureOrNothing) {
  GenerateBackground(Source, (Dir / "out").string());
  const std::string picture = (Dir / "picture.png").string();
  Result result = Run({"--assemble", (Dir / "out").string(), picture});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, picture + "\n");
  // The library assembles the same folder, and the program's picture must match it byte for byte.
  SaveAssembledTileSet((Dir / "out").string(), (Dir / "direct.png").string());
  EXPECT_EQ(Slurp(picture), Slurp(Dir / "direct.png"));

  // With one tile gone the run must name it and write no picture, not one with a gap.
  fs::remove(Dir / "out/800_1_b_loading.tga");
  const std::string again = (Dir / "again.png").string();
  result = Run({"--assemble", (Dir / "out").string(), again});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err,
            "velvane-cli: " + (Dir / "out/800_1_b_loading.tga").string() + ": missing\n");
  EXPECT_FALSE(fs::exists(again));
}

TEST_F(Cli, UsageHelpAndVersion) {
  Result result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  // Looked up as pieces of the help text. The newline and indent before "--game=MOD" and
  // "--list-games" make sure the options' own lines are found and not the usage lines that mention
  // them too.
  for (const char* line :
       {"Usage: velvane-cli [OPTIONS] SOURCE DEST_DIR\n",
        "   or: velvane-cli [OPTIONS] --game=MOD SOURCE\n", "   or: velvane-cli --list-games\n",
        "   or: velvane-cli --assemble DIR OUT.png\n", "   or: velvane-cli --check DIR\n",
        "\n      --game=MOD ", "\n      --list-games ", "--aspect=MODE", "--focus=X,Y",
        "--pad-color=#RRGGBB", "--assemble=DIR", "--check=DIR", "\n      --strict ", "area"})
    EXPECT_NE(result.Out.find(line), std::string::npos) << line;
  result = Run({"--version"});
  EXPECT_EQ(result.Status, 0);
  // VELVANE_VERSION is a string literal, joined to its neighbours when the test is compiled.
  EXPECT_EQ(result.Out, "velvane-cli " VELVANE_VERSION "\n");
  // The first element names its type because the list's element type is deduced from it; bare
  // braces would give nothing to deduce from. Each row has a wrong number of operands, an unknown
  // option or value, or an option without its value.
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"only-one"},
                                               {"a", "b", "c"},
                                               {"--resample", "cubic", "a", "b"},
                                               {"--bogus", "a", "b"},
                                               {"a", "b", "--resample"},
                                               {"--game", "cstrike", "a", "b"},
                                               {"--game", "cstrike"},
                                               {"--game=cstrike", "a", "b", "c"},
                                               {"a", "b", "--game"},
                                               {"--list-games", "a"},
                                               {"--list-games", "--game", "cstrike"}}) {
    result = Run(args);
    EXPECT_EQ(result.Status, 2) << ::testing::PrintToString(args);
    // Just the hint is looked for, as these rows are about the status; exact messages are compared
    // in the test of unusable options.
    EXPECT_NE(result.Err.find("Try 'velvane-cli --help'"), std::string::npos) << result.Err;
  }
}

// The Steam roots under a home, in the order they are searched.
const char* const kNative = ".local/share/Steam";
const char* const kFlatpak = ".var/app/com.valvesoftware.Steam/.local/share/Steam";
const char* const kFlatpakData = ".var/app/com.valvesoftware.Steam/data/Steam";
const char* const kSnap = "snap/steam/common/.local/share/Steam";
// What SteamRootsText should give for a home $H whose data home is $H/.local/share. It is written
// out by hand, so a change to the order or the number of roots in SteamRoots has to be made here
// as well.
const std::string kRootsSearched =
    "$H/.local/share/Steam, $H/.steam/steam, $H/.steam/root, "
    "$H/.var/app/com.valvesoftware.Steam/.local/share/Steam, "
    "$H/.var/app/com.valvesoftware.Steam/data/Steam, $H/snap/steam/common/.local/share/Steam";

std::string Expand(std::string text, const std::string& home) {
  // Starts from the front after each replacement, so the home's path must not contain "$H" itself
  // or the loop would not end.
  for (std::size_t at; (at = text.find("$H")) != std::string::npos;) text.replace(at, 2, home);
  return text;
}

// A made-up home: paths are relative to it, and "$H" in a text stands for it.
class SteamHome {
 public:
  explicit SteamHome(fs::path home) : FHome(std::move(home)) { fs::create_directories(FHome); }
  std::string Path(const std::string& relative = "") const {
    // Appending an empty path would add a trailing slash, and the expected texts put their own
    // slash after "$H".
    return relative.empty() ? FHome.string() : (FHome / relative).string();
  }

  // Also used to put a folder where a file is expected, as for libraryfolders.vdf and liblist.gam
  // below.
  void Folder(const std::string& relative) { fs::create_directories(FHome / relative); }
  void File(const std::string& relative, const std::string& text) {
    fs::create_directories((FHome / relative).parent_path());
    // "$H" is replaced in the text on its way to the file, so a vdf can name absolute paths under
    // a home whose place is known only at run time.
    std::ofstream(FHome / relative, std::ios::binary) << Expand(text, FHome.string());
  }
  void Link(const std::string& relative, const std::string& target) {
    fs::create_directories((FHome / relative).parent_path());
    // The target is made absolute, so the link works from any depth. It need not exist, and one
    // case uses a link to nothing.
    fs::create_directory_symlink(FHome / target, FHome / relative);
  }
  // A game folder in the library, with its liblist.gam.
  void Game(const std::string& library, const std::string& mod) {
    // Creating the liblist.gam also creates the library's folders above it, but no
    // libraryfolders.vdf. A Game without a Root therefore makes a fresh root.
    File(library + "/steamapps/common/Half-Life/" + mod + "/liblist.gam", "game \"" + mod + "\"\n");
  }
  // A Steam root whose libraryfolders.vdf, in the current format, names itself and the libraries.
  void Root(const std::string& root, const std::vector<std::string>& libraries = {}) {
    // Entry "0" names the root itself, so each root built this way is reached twice, as root and
    // as library. The nested "apps" block makes the reader go through a block inside an entry.
    std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"$H/" + root +
                      "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"70\"\t\t\"1\"\n\t\t}\n\t}\n";
    // Further libraries are numbered from 1. Their paths go in as given, so absolute ones have to
    // begin with "$H".
    for (std::size_t i = 0; i < libraries.size(); ++i)
      vdf += "\t\"" + std::to_string(i + 1) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i] +
             "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
    File(root + "/steamapps/libraryfolders.vdf", vdf + "}\n");
  }

 private:
  fs::path FHome;
};

// The settings that put velvane-cli into the made-up home.
std::vector<std::string> HomeSettings(const SteamHome& home, const std::string& dataHome) {
  // These follow Run's own XDG_DATA_HOME on the command line and replace it. dataHome is relative
  // to the home, as the other paths of SteamHome are.
  return {"HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path(dataHome)};
}

void NativeWithSecondLibrary(SteamHome& h) {
  // Just Library2 is of use: missing-drive does not exist and relative/library is not absolute.
  // Both have to be passed over without a warning.
  h.Root(kNative, {"$H/Library2", "$H/missing-drive", "relative/library"});
  h.Game(kNative, "valve");
  h.Game(kNative, "cstrike");
  h.Game("Library2", "dod");
}
// Each line is the mod, a tab and its path. The root's games come before the library's, and by
// name within each: cstrike before valve although valve was made first, and dod last because its
// library is.
const std::string kNativeAndSecondLibrary =
    "cstrike\t$H/.local/share/Steam/steamapps/common/Half-Life/cstrike\n"
    "valve\t$H/.local/share/Steam/steamapps/common/Half-Life/valve\n"
    "dod\t$H/Library2/steamapps/common/Half-Life/dod\n";

// One made-up home and all that --list-games should print for it on both streams.
struct SteamCase {
  const char* Name;
  std::function<void(SteamHome&)> Build;
  std::string Out, Err;  // "$H" stands for the home
  // The default makes kNative the first root; one case moves it.
  std::string DataHome = ".local/share";
};

// Each case builds a home of its own and compares both streams whole, so a game listed twice, a
// wrong order or a needless warning fails it.
TEST_F(Cli, ListGamesFindsEachGameFolderOnceInRootAndLibraryOrder) {
  const SteamCase cases[] = {
      {"native root, current vdf naming a second library", NativeWithSecondLibrary,
       kNativeAndSecondLibrary, ""},
      {"~/.steam/steam and ~/.steam/root link to the native root",
       [](SteamHome& h) {
         NativeWithSecondLibrary(h);
         // Both links resolve to the native root, so the output equals that of the case above,
         // with the paths spelled through the first root.
         h.Link(".steam/steam", kNative);
         h.Link(".steam/root", kNative);
       },
       kNativeAndSecondLibrary, ""},
      {"Flatpak root, older vdf",
       [](SteamHome& h) {
         // In the older format the number's value is the path itself. "TimeNextStatsReport" is no
         // number and is skipped, and "D:\\Games" is not absolute on Linux and is dropped without
         // a warning. The root is not listed in its own vdf, yet gearbox must be found there.
         h.File(std::string(kFlatpak) + "/steamapps/libraryfolders.vdf",
                "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1612345678\"\n"
                "\t\"1\"\t\t\"$H/Flat Library\"\n\t\"2\"\t\t\"D:\\\\Games\"\n}\n");
         h.Game(kFlatpak, "gearbox");
         h.Game("Flat Library", "tfc");
       },
       "gearbox\t$H/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Half-Life/"
       "gearbox\n"
       "tfc\t$H/Flat Library/steamapps/common/Half-Life/tfc\n",
       ""},
      {"Snap root",
       [](SteamHome& h) {
         h.Root(kSnap);
         h.Game(kSnap, "czero");
       },
       "czero\t$H/snap/steam/common/.local/share/Steam/steamapps/common/Half-Life/czero\n", ""},
      {"every root, in order",
       [](SteamHome& h) {
         // Here .steam/steam and .steam/root are real folders, so six different roots are
         // searched. Each holds another mod, and the expected lines show the order of the roots,
         // which is not that of the names.
         const std::pair<const char*, const char*> roots[] = {
             {kNative, "valve"},    {".steam/steam", "tfc"}, {".steam/root", "ricochet"},
             {kFlatpak, "gearbox"}, {kFlatpakData, "dmc"},   {kSnap, "bshift"}};
         for (const auto& [root, mod] : roots) {
           h.Root(root);
           h.Game(root, mod);
         }
       },
       "valve\t$H/.local/share/Steam/steamapps/common/Half-Life/valve\n"
       "tfc\t$H/.steam/steam/steamapps/common/Half-Life/tfc\n"
       "ricochet\t$H/.steam/root/steamapps/common/Half-Life/ricochet\n"
       "gearbox\t$H/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/"
       "Half-Life/gearbox\n"
       "dmc\t$H/.var/app/com.valvesoftware.Steam/data/Steam/steamapps/common/Half-Life/dmc\n"
       "bshift\t$H/snap/steam/common/.local/share/Steam/steamapps/common/Half-Life/bshift\n",
       ""},
      {"XDG_DATA_HOME moves the native root",
       [](SteamHome& h) {
         h.Root("data/Steam");
         h.Game("data/Steam", "cstrike");
         // This root stays where it was, but with the data home elsewhere it is not among the
         // roots, so valve must not be listed.
         h.Root(kNative);
         h.Game(kNative, "valve");
       },
       "cstrike\t$H/data/Steam/steamapps/common/Half-Life/cstrike\n", "", "data"},
      {"broken and unreadable vdfs are skipped with a warning each, a fresh root's missing one "
       "without",
       [](SteamHome& h) {
         // The text stops after the path, before either block is closed. Library2 has been named
         // by then, but a damaged file adds none of its libraries, so dod must be missing from the
         // output.
         h.File(std::string(kNative) + "/steamapps/libraryfolders.vdf",
                "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"$H/Library2\"\n");
         // The root counts as a library without its vdf, so cstrike is still found.
         h.Game(kNative, "cstrike");
         h.Game("Library2", "dod");
         // This root gets no vdf at all and is the one that must cause no warning.
         h.Game(kFlatpak, "tfc");
         // A folder in the vdf's place exists but cannot be read as a file, which tells the
         // warning for an unreadable vdf from the silence for a missing one.
         h.Folder(std::string(kFlatpakData) + "/steamapps/libraryfolders.vdf");
         h.File(std::string(kSnap) + "/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { }\n}\n");
         h.Game(kSnap, "ricochet");
       },
       "cstrike\t$H/.local/share/Steam/steamapps/common/Half-Life/cstrike\n"
       "tfc\t$H/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Half-Life/"
       "tfc\n"
       "ricochet\t$H/snap/steam/common/.local/share/Steam/steamapps/common/Half-Life/ricochet\n",
       "velvane-cli: warning: $H/.local/share/Steam/steamapps/libraryfolders.vdf: line 6: the text "
       "ends inside the block opened on line 3, skipped\n"
       "velvane-cli: warning: $H/.var/app/com.valvesoftware.Steam/data/Steam/steamapps/"
       "libraryfolders.vdf: Is a directory, skipped\n"
       "velvane-cli: warning: $H/snap/steam/common/.local/share/Steam/steamapps/"
       "libraryfolders.vdf: line 2: '}' closes no block, skipped\n"},
      {"a folder under Half-Life without liblist.gam is no game",
       [](SteamHome& h) {
         h.Root(kNative);
         h.Game(kNative, "cstrike");
         const std::string games = std::string(kNative) + "/steamapps/common/Half-Life/";
         h.Folder(games + "maps");
         // The name alone is not enough: liblist.gam has to be a regular file, and here it is a
         // folder.
         h.Folder(games + "odd/liblist.gam");
         h.File(games + "readme.txt", "");
       },
       "cstrike\t$H/.local/share/Steam/steamapps/common/Half-Life/cstrike\n", ""},
      {"the same library reached twice",
       [](SteamHome& h) {
         // Four spellings of one library: plain, with a trailing slash, through a link and by way
         // of "..". The folder "elsewhere" does not exist, so the last one works because CleanPath
         // resolves ".." in the text before the disk is asked.
         h.Root(kNative, {"$H/Shared", "$H/Shared/", "$H/SharedLink", "$H/elsewhere/../Shared"});
         h.Root(kFlatpak, {"$H/Shared"});
         h.Link("SharedLink", "Shared");
         h.Game("Shared", "dod");
         // A game folder that is a link to one already found.
         h.Root(kSnap);
         // The Snap library is a different one, so this game gets past the check on libraries and
         // is caught by the one on game folders.
         h.Link(std::string(kSnap) + "/steamapps/common/Half-Life/dod",
                "Shared/steamapps/common/Half-Life/dod");
       },
       "dod\t$H/Shared/steamapps/common/Half-Life/dod\n", ""},
      {"nothing found",
       [](SteamHome& h) {
         // A link to nothing and an empty folder: neither is worth a warning, just the closing
         // message that names all the roots.
         h.Link(".steam/steam", "gone");
         h.Folder(".steam/root");
       },
       "", "velvane-cli: no GoldSrc game found in the Steam libraries of " + kRootsSearched + "\n"},
  };
  int n = 0;
  for (const SteamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A numbered home for each case, so nothing built for one is found by the next.
    SteamHome home(Dir / ("home" + std::to_string(++n)));
    c.Build(home);
    const Result result = Run({"--list-games"}, HomeSettings(home, c.DataHome));
    // Holds for the last case too: finding no game is told on standard error but is not a failure.
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, Expand(c.Out, home.Path()));
    EXPECT_EQ(result.Err, Expand(c.Err, home.Path()));
  }
}

TEST_F(Cli, GameWritesIntoTheOneInstallsBackgroundFolder) {
  const std::string src = (Dir / "source.tga").string();
  // A plain run into out gives the reference for the twelve tiles and, with its paths changed, for
  // the listing.
  const Result direct = Run({src, (Dir / "out").string()});
  ASSERT_EQ(direct.Status, 0) << direct.Err;
  const struct {
    const char* Name;
    std::function<void(SteamHome&)> Build;
    std::string Err;         // "$H" stands for the home
    std::string Background;  // where the tiles go; empty when it fails
  } cases[] = {
      {"installed in no library",
       [](SteamHome& h) {
         // valve is installed, so the search does find a game; it must still report that cstrike
         // is in no library.
         h.Root(kNative);
         h.Game(kNative, "valve");
       },
       "velvane-cli: cstrike is installed in no Steam library (searched " + kRootsSearched +
           "); give its folder with --mod-dir instead\n",
       ""},
      {"installed once, reached twice, background folder missing",
       [](SteamHome& h) {
         h.Root(kNative, {"$H/Library2"});
         // The second way to the same root must not make cstrike count as installed in several
         // libraries.
         h.Link(".steam/steam", kNative);
         h.Game(kNative, "valve");
         h.Game("Library2", "cstrike");
       },
       "", "$H/Library2/steamapps/common/Half-Life/cstrike/resource/background"},
      {"installed once, in a fresh root without libraryfolders.vdf",
       [](SteamHome& h) { h.Game(kFlatpak, "cstrike"); }, "",
       "$H/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Half-Life/cstrike/"
       "resource/background"},
      {"installed once, background folder there",
       [](SteamHome& h) {
         h.Root(kSnap);
         h.Game(kSnap, "cstrike");
         h.Folder(std::string(kSnap) + "/steamapps/common/Half-Life/cstrike/resource/background");
       },
       "",
       "$H/snap/steam/common/.local/share/Steam/steamapps/common/Half-Life/cstrike/resource/"
       "background"},
      {"installed in two libraries",
       [](SteamHome& h) {
         // Two separate folders with the same mod: the program must not choose but name both, in
         // library order.
         h.Root(kNative, {"$H/Library2"});
         h.Game(kNative, "cstrike");
         h.Game("Library2", "cstrike");
       },
       "velvane-cli: cstrike is installed in several Steam libraries "
       "($H/.local/share/Steam/steamapps/common/Half-Life/cstrike, "
       "$H/Library2/steamapps/common/Half-Life/cstrike); give one of them with --mod-dir instead\n",
       ""},
      {"the background folder cannot be made",
       [](SteamHome& h) {
         h.Root(kNative);
         h.Game(kNative, "cstrike");
         // A file takes the place of the resource folder, so neither the layouts nor the
         // background folder below it can be made. The layout is what the error names.
         h.File(std::string(kNative) + "/steamapps/common/Half-Life/cstrike/resource", "");
       },
       "velvane-cli: $H/.local/share/Steam/steamapps/common/Half-Life/cstrike/"
       "resource/BackgroundLayout.txt: the layout file passes through resource, which is not a "
       "folder\n",
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SteamHome home(Dir / ("home" + std::to_string(++n)));
    c.Build(home);
    const Result result = Run({"--game", "cstrike", src}, HomeSettings(home, ".local/share"));
    EXPECT_EQ(result.Err, Expand(c.Err, home.Path()));
    std::vector<fs::path> tiles;
    // Searches the whole home, so a tile written into a wrong folder is found as well. The
    // iterator does not follow links to folders, so tiles are not counted again through
    // .steam/steam.
    for (const auto& entry : fs::recursive_directory_iterator(home.Path()))
      if (entry.path().extension() == ".tga") tiles.push_back(entry.path());
    if (c.Background.empty()) {
      EXPECT_EQ(result.Status, 1);
      EXPECT_EQ(result.Out, "");
      EXPECT_TRUE(tiles.empty()) << "nothing is written";
      continue;
    }
    EXPECT_EQ(result.Status, 0);
    const std::string background = Expand(c.Background, home.Path());
    std::string expected = direct.Out;
    const std::string out = (Dir / "out").string();
    // Changes the folder part of each line and keeps the slash after it. The new path does not
    // contain the out folder followed by a slash, so the loop comes to an end.
    for (std::size_t at; (at = expected.find(out + "/")) != std::string::npos;)
      expected.replace(at, out.size(), background);
    // A game without layouts gets the classic ones besides its tiles.
    const std::string resource = fs::path(background).parent_path().string();
    // The two layout files are listed after the tiles, the menu's first.
    expected += resource + "/BackgroundLayout.txt\n" + resource + "/BackgroundLoadingLayout.txt\n";
    EXPECT_EQ(result.Out, expected);
    // Stops here when the number is wrong; the loop below checks just the tiles that were found.
    ASSERT_EQ(tiles.size(), 12u);
    for (const fs::path& tile : tiles) {
      EXPECT_EQ(tile.parent_path().string(), background);
      EXPECT_EQ(Slurp(tile), Slurp(Dir / "out" / tile.filename())) << tile.filename();
    }
  }
}

// A made-up mod folder under the test's folder.
class ModCli : public Cli {
 protected:
  void File(const std::string& relative, const std::string& text) {
    // Creates the folders above the file. An existing file is replaced, which lets a test put a
    // new layout in place for each case.
    fs::create_directories((Dir / "mod" / relative).parent_path());
    std::ofstream(Dir / "mod" / relative, std::ios::binary) << text;
  }
  std::string Mod() const { return (Dir / "mod").string(); }
  // Every file under the test's folder, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // The two captures change with every run and are left out. Sets the program keeps lie in the
    // data folder under Dir and do count, so an unchanged snapshot also means that nothing was
    // kept.
    for (const auto& entry : fs::recursive_directory_iterator(Dir))
      if (entry.is_regular_file() && entry.path().filename() != "stdout" &&
          entry.path().filename() != "stderr")
        files[entry.path().string()] = Slurp(entry.path());
    return files;
  }
};

// Four tiles in a picture of 600x300 that begin at 0 and 256 each way. A "fit" tile ends at the
// next one or at the edge: 600 - 256 = 344 and 300 - 256 = 44, so they are 256x256, 344x256,
// 256x44 and 344x44.
const char* const kHDLayout =
    "resolution\t600\t300\n"
    "resource/hd/a.tga\tfit\t0\t0\nresource/hd/b.tga\tfit\t256\t0\n"
    "resource/hd/c.tga\tfit\t0\t256\nresource/hd/d.tga\tfit\t256\t256\n";

TEST_F(ModCli, ModDirFollowsTheLayoutsAndCheckAndAssembleReadThemAsTheGameDoes) {
  // With hd_background set, the menu uses the HD_ layout. The loading screen has no HD_ file here
  // and uses the classic name, so the two layouts below have different prefixes.
  File("liblist.gam", "game \"Mine\"\nhd_background \"1\"\n");
  File("resource/HD_BackgroundLayout.txt", kHDLayout);
  File("resource/BackgroundLoadingLayout.txt", kHDLayout);
  const std::string src = (Dir / "source.tga").string();
  Result result = Run({"--mod-dir", Mod() + "/", src});
  ASSERT_EQ(result.Status, 0) << result.Err;
  // Both layouts name the same four tiles, yet each is written and listed once. The slash after
  // the mod folder in the call must not be doubled here.
  EXPECT_EQ(result.Out, Mod() + "/resource/hd/a.tga\n" + Mod() + "/resource/hd/b.tga\n" + Mod() +
                            "/resource/hd/c.tga\n" + Mod() + "/resource/hd/d.tga\n");
  // The menu already has its HD_ layout, so no classic one may be added beside it.
  EXPECT_FALSE(fs::exists(Dir / "mod/resource/BackgroundLayout.txt"));
  // The tiles are the library's, written for the same layouts.
  std::map<std::string, std::string> written;
  // The bytes are kept in memory first, because the library call below writes to these same files.
  for (const char* tile : {"a", "b", "c", "d"})
    written[tile] = Slurp(Dir / "mod/resource/hd" / (std::string(tile) + ".tga"));
  const TModLayouts layouts = ReadModLayouts(Mod());
  GenerateModBackground(Source, layouts, {});
  for (const auto& [tile, bytes] : written)
    EXPECT_EQ(bytes, Slurp(Dir / "mod/resource/hd" / (tile + ".tga"))) << tile;

  const std::string lines =
      "resource/HD_BackgroundLayout.txt: menu layout, 600x300, 4 tiles, fit\n"
      "resource/BackgroundLoadingLayout.txt: loading screen layout, 600x300, 4 tiles, fit\n"
      "resource/hd/a.tga: ok, 256x256, 24-bit\nresource/hd/b.tga: ok, 344x256, 24-bit\n"
      "resource/hd/c.tga: ok, 256x44, 24-bit\nresource/hd/d.tga: ok, 344x44, 24-bit\n";
  result = Run({"--check", "--mod-dir", Mod()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Out, lines);

  // A tile stored top-down: flagged, and shown upside down.
  TTGAImage tile;
  tile.LoadFromFile(Mod() + "/resource/hd/c.tga");
  TMemoryStream stream;
  tile.SaveToStream(stream);
  std::string bytes(reinterpret_cast<const char*>(stream.Memory()), stream.Size());
  // Byte 17 of a TGA header is the image descriptor, and 0x20 in it says that rows run from the
  // top. Just the flag changes and the pixel rows stay as they were, so a reader that heeds it
  // sees the tile turned over.
  bytes[17] = 0x20;
  std::ofstream(Dir / "mod/resource/hd/c.tga", std::ios::binary) << bytes;
  result = Run({"--check", "--mod-dir=" + Mod()});
  EXPECT_EQ(result.Status, 1);
  std::string want = lines;
  // 18 is the length of "ok, 256x44, 24-bit", so just the verdict is replaced and the tile's name
  // stays.
  want.replace(want.find("ok, 256x44, 24-bit"), 18,
               "stored top-down: the game shows it upside down");
  EXPECT_EQ(result.Out, want);
  // Six files: the two layouts and the four tiles.
  EXPECT_EQ(result.Err, "velvane-cli: 1 of 6 files are not right\n");

  TBitmap picture;
  AssembleLayout(layouts, layouts.Files[0].Layout, picture);
  TTGAImage flipped;
  flipped.LoadFromFile(Mod() + "/resource/hd/c.tga");
  // Tile c begins at row 256 of the picture and is 44 rows high. Its rows must appear in reverse:
  // row 256 of the picture is row 43 of the tile as loaded, and row 299 is row 0.
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(picture.PixelQuad(x, 256 + y), flipped.PixelQuad(x, 43 - y)) << x << "," << y;
  // One run without --screen, one at 1200x600, which has the 2:1 shape of the layout, and one at
  // 640x480, which has not.
  for (const auto& [screen, width, height] :
       {std::tuple{"", 0, 0}, {"1200x600", 1200, 600}, {"640x480", 640, 480}}) {
    SCOPED_TRACE(screen);
    std::vector<std::string> args = {"--assemble", "--mod-dir", Mod(), (Dir / "out.png").string()};
    // The option goes in front of --assemble, so it is also tried ahead of the mode it belongs to.
    if (*screen) args.insert(args.begin(), {"--screen", screen});
    result = Run(args);
    ASSERT_EQ(result.Status, 0) << result.Err;
    // The expected file is made from the picture assembled above, the upside-down tile included,
    // so --assemble must show that fault as the game does.
    SaveShownPicture(picture, true, width, height, (Dir / "direct.png").string());
    EXPECT_EQ(Slurp(Dir / "out.png"), Slurp(Dir / "direct.png"));
  }
}

// A layout that leaves part of its picture uncovered is written as it is,
// with a warning that gives the count and the region.
TEST_F(ModCli, HolesAreToldWhenTheTilesAreWritten) {
  File("liblist.gam", "game \"Mine\"\n");
  // The one tile begins at 100,100 and covers the other 700 x 500 = 350000 of 480000 pixels, which
  // leaves 130000. The strips left open run along the whole top and the whole left side, so the
  // region around them is the entire picture.
  File("resource/BackgroundLayout.txt", "resolution 800 600\nresource/a.tga scaled 100 100\n");
  const Result result = Run({"--mod-dir", Mod(), (Dir / "source.tga").string()});
  // A hole is a warning and not a failure: the status stays 0 and the tile is written.
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Err, "velvane-cli: warning: " + Mod() +
                            "/resource/BackgroundLayout.txt: 130000 of 480000 pixels of the "
                            "menu's picture are covered by no tile, within 0,0-800,600\n");
  EXPECT_TRUE(fs::exists(Dir / "mod/resource/a.tga"));
}

// A FIFO in a tile's place is refused at once in every mode, never waited on.
TEST_F(ModCli, AFifoTileIsRefusedAtOnceInEveryMode) {
  File("liblist.gam", "game \"Mine\"\n");
  File("resource/BackgroundLayout.txt", kHDLayout);
  File("resource/BackgroundLoadingLayout.txt", kHDLayout);
  fs::create_directories(Dir / "mod/resource/hd");
  // Opening a FIFO to read waits until someone opens it to write. Nobody does here, so a program
  // that opened it would hang and the test with it.
  ASSERT_EQ(::mkfifo((Dir / "mod/resource/hd/b.tga").c_str(), 0644), 0);
  // A second one for the last case, which checks a plain folder of tiles without a layout.
  ASSERT_EQ(::mkfifo((Dir / "out/800_2_b_loading.tga").c_str(), 0644), 0);
  const std::string refused = "velvane-cli: " + Mod() +
                              "/resource/BackgroundLayout.txt: line 3: the tile path "
                              "\"resource/hd/b.tga\" is refused: it is a FIFO\n";
  const struct {
    std::vector<std::string> Args;
    std::string Out, Err;  // what each holds
  } cases[] = {
      {{"--mod-dir", Mod(), (Dir / "source.tga").string()}, "", refused},
      {{"--check", "--mod-dir", Mod()}, "", refused},
      {{"--assemble", "--mod-dir", Mod(), (Dir / "out.png").string()}, "", refused},
      {{"--check", (Dir / "out").string()},
       "800_2_b_loading.tga: unreadable: not a regular file\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.front());
    const Result result = Run(c.Args);
    EXPECT_EQ(result.Status, 1);
    // Each stream is searched for a piece of text and not compared whole, because the reports hold
    // more than the line about the FIFO.
    EXPECT_NE(result.Out.find(c.Out), std::string::npos) << result.Out;
    EXPECT_NE(result.Err.find(c.Err), std::string::npos) << result.Err;
  }
  EXPECT_FALSE(fs::exists(Dir / "out.png"));
}

TEST_F(ModCli, AModWithoutLayoutsIsCheckedAndAssembledAsShowingNothing) {
  File("liblist.gam", "game \"Mine\"\n");
  Result result = Run({"--check", "--mod-dir", Mod()});
  EXPECT_EQ(result.Status, 1);
  // Reading modes do not create layouts; in a writing run such a mod would get the classic ones.
  EXPECT_EQ(result.Out,
            "resource/BackgroundLayout.txt: missing: the game shows no tiles of its own\n"
            "resource/BackgroundLoadingLayout.txt: missing: the game shows no tiles of its own\n");
  // Without layouts no tiles are known, so just the two layout files are counted.
  EXPECT_EQ(result.Err, "velvane-cli: 2 of 2 files are not right\n");
  result = Run({"--assemble", "--mod-dir", Mod(), (Dir / "out.png").string()});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "velvane-cli: " + Mod() +
                            ": the game reads no layout (resource/BackgroundLayout.txt and "
                            "resource/BackgroundLoadingLayout.txt are missing)\n");
  // With no layout to go by there is no picture, and no empty file may be left in its place.
  EXPECT_FALSE(fs::exists(Dir / "out.png"));
}

// Each layout has one fault. Where a good tile comes before the bad line, it proves that the whole
// layout is judged before the first tile is written.
TEST_F(ModCli, ARefusedLayoutStopsEverythingBeforeAnythingIsWritten) {
  const struct {
    const char* Name;
    std::string Layout;
    std::string Err;  // after the layout's path
  } cases[] = {
      {"absolute", "resolution 800 600\nresource/a.tga scaled 0 0\n/tmp/a.tga scaled 256 0\n",
       ": line 3: the tile path \"/tmp/a.tga\" is refused: it is absolute"},
      {"up and out", "resolution 800 600\nresource/a.tga scaled 0 0\n../escape.tga scaled 256 0\n",
       ": line 3: the tile path \"../escape.tga\" is refused: it leaves the mod folder"},
      {"up and out with backslashes",
       "resolution 800 600\nresource/a.tga scaled 0 0\n\"resource\\..\\..\\escape.tga\" fit 9 0\n",
       ": line 3: the tile path \"resource\\..\\..\\escape.tga\" is refused: it leaves the mod "
       "folder"},
      {"another kind of file", "resolution 800 600\nliblist.gam scaled 0 0\n",
       ": line 2: the tile path \"liblist.gam\" is refused: it names no .tga file"},
      {"no pixels", "resolution 800 0\nresource/a.tga scaled 0 0\n",
       ": line 1: the resolution 800x0 has no pixels"},
      // Refused before the frame or any tile is drawn.
      {"a tile the game cannot read",
       "resolution 16384 16384\nresource/a.tga scaled -16384 -16384\n",
       ": line 2: the tile \"resource/a.tga\" would be 32768x32768: the game reads no tile larger "
       "than 8192x8192"},
  };
  File("liblist.gam", "game \"Mine\"\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The bad text goes into the loading layout while the menu's is absent. A run that created the
    // menu's layout before reading this one would leave a file behind.
    File("resource/BackgroundLoadingLayout.txt", c.Layout);
    // Taken after the layout is in place, so the file under test is part of both snapshots.
    const auto before = Files();
    const Result result = Run({"--mod-dir", Mod(), (Dir / "source.tga").string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err,
              "velvane-cli: " + Mod() + "/resource/BackgroundLoadingLayout.txt" + c.Err + "\n");
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(Files(), before);
    EXPECT_FALSE(fs::exists(Dir / "mod/resource/BackgroundLayout.txt"));
  }
}

TEST_F(ModCli, HalfLifeWithTheAnniversaryUpdateGetsItsHDSet) {
  SteamHome home(Dir / "home");
  home.Root(kNative);
  const std::string valve = std::string(kNative) + "/steamapps/common/Half-Life/valve/";
  home.File(valve + "liblist.gam", "game \"Half-Life\"\nhd_background \"1\"\n");
  std::string hd = "resolution\t3840\t1600\n";
  // 15 columns of 256 make exactly 3840, but 7 rows make 1792, more than 1600: the last row begins
  // at 1536 and has 64 rows left. Names count from 1, so they run from HD_1_01 at 0,0 to HD_7_15
  // at 3584,1536.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 15; ++x)
      hd += Format("resource/background/HD_%d_%02d_loading.tga\tfit\t%d\t%d\n", y + 1, x + 1,
                   x * 256, y * 256);
  // The classic layouts are present as well, so the choice of the HD_ set must come from
  // hd_background and not from the lack of anything else.
  const std::string classic = BackgroundLayoutText(ClassicBackgroundLayout());
  for (const char* name : {"HD_BackgroundLayout.txt", "HD_BackgroundLoadingLayout.txt"})
    home.File(valve + "resource/" + name, hd);
  for (const char* name : {"BackgroundLayout.txt", "BackgroundLoadingLayout.txt"})
    home.File(valve + "resource/" + name, classic);
  const Result result =
      Run({"--game", "valve", (Dir / "source.tga").string()}, HomeSettings(home, ".local/share"));
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string background = home.Path(valve + "resource/background/");
  std::string listed;
  // The tiles must be listed in the layout's own order, row by row, 7 x 15 = 105 lines in all.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 15; ++x)
      listed += background + Format("HD_%d_%02d_loading.tga\n", y + 1, x + 1);
  EXPECT_EQ(result.Out, listed);
  // Both screens use their HD_ layout, so no classic tile may be written, and the classic layout
  // file must keep its text.
  EXPECT_FALSE(fs::exists(background + "800_1_a_loading.tga"));
  EXPECT_EQ(Slurp(home.Path(valve + "resource/BackgroundLayout.txt")), classic);
}

}  // namespace

namespace {

TEST_F(ModCli, RestorePutsBackTheFirstReplacedSetExactly) {
  const std::string src = (Dir / "source.tga").string();
  // A folder of hand-made tiles, one of them not among the twelve.
  fs::create_directories(Dir / "tiles");
  std::map<std::string, std::string> handMade;
  // Two names belong to the set of twelve and will be overwritten. notes.txt does not, and must
  // come through both the writing and the restoring untouched.
  for (const char* name : {"800_1_a_loading.tga", "800_3_d_loading.tga", "notes.txt"}) {
    handMade[name] = std::string("hand-made ") + name;
    std::ofstream(Dir / "tiles" / name, std::ios::binary) << handMade[name];
  }
  // The names are relative to the folder given, so the map can be compared with handMade directly.
  // Just regular files are entered; folders do not show.
  const auto folder = [&](const fs::path& path) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), path).string()] = Slurp(entry.path());
    return files;
  };
  ASSERT_EQ(Run({src, (Dir / "tiles").string()}).Status, 0);
  // The second run replaces tiles the program wrote itself. Were those kept as well, --restore
  // would bring back the first run's tiles and not the hand-made ones.
  ASSERT_EQ(Run({"--resample", "nearest", src, (Dir / "tiles").string()}).Status, 0);
  Result result = Run({"--restore", (Dir / "tiles").string()});
  ASSERT_EQ(result.Status, 0) << result.Err;
  // Equality also asks that the ten tiles which had no forerunner are gone again.
  EXPECT_EQ(folder(Dir / "tiles"), handMade);
  EXPECT_EQ(result.Out.substr(0, result.Out.find('\n')),
            "restored " + (Dir / "tiles").string() + "/800_1_a_loading.tga");
  // A line for each of the twelve tiles: two put back and ten removed.
  EXPECT_EQ(std::count(result.Out.begin(), result.Out.end(), '\n'), 12);
  // The first restore used up what was kept, so a second one has nothing to go by and must say so.
  result = Run({"--restore", (Dir / "tiles").string()});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "velvane-cli: " + (Dir / "tiles").string() +
                            ": Velvane has kept nothing of this folder\n");

  // A mod without layouts: the tiles and both layout files it got are removed again.
  File("liblist.gam", "game \"Mine\"\n");
  const auto before = folder(Dir / "mod");
  ASSERT_EQ(Run({"--mod-dir", Mod(), src}).Status, 0);
  // Shows that the run did add a layout file, so that the comparison after the restore means
  // something.
  EXPECT_TRUE(fs::exists(Dir / "mod/resource/BackgroundLoadingLayout.txt"));
  result = Run({"--restore", "--mod-dir", Mod()});
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(folder(Dir / "mod"), before);
}

TEST_F(ModCli, LinksOutOfTheModAreRefusedAndTheOutsideFileKept) {
  File("liblist.gam", "game \"Mine\"\n");
  File("resource/BackgroundLayout.txt",
       "resolution 800 600\nresource/background/x.tga scaled 0 0\n");
  // Stands beside the mod folder, not in it. Writing through the link below would overwrite this
  // file.
  std::ofstream(Dir / "keys") << "ssh-ed25519 AAAA";
  fs::create_directories(Dir / "mod/resource/background");
  // The target is read from the link's own folder: three steps up from mod/resource/background
  // lead to the test's folder, where keys is.
  fs::create_symlink("../../../keys", Dir / "mod/resource/background/x.tga");
  // The snapshot reads through the link, so the outside file's bytes are in it under both names.
  const auto before = Files();
  const Result result = Run({"--mod-dir", Mod(), (Dir / "source.tga").string()});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "velvane-cli: " + Mod() +
                            "/resource/BackgroundLayout.txt: line 2: the tile path "
                            "\"resource/background/x.tga\" is refused: it leads outside " +
                            Mod() + " through the link resource/background/x.tga\n");
  EXPECT_EQ(Files(), before);
}

TEST_F(ModCli, ModDirMustBeAModFolder) {
  File("liblist.gam", "game \"Mine\"\n");
  fs::create_directories(Dir / "mod/resource/background");
  const std::string src = (Dir / "source.tga").string();
  // The folder given lies inside a mod, and the message must name the mod folder above it, so the
  // user can see which path to give.
  Result result = Run({"--mod-dir", Mod() + "/resource/background", src});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err, "velvane-cli: " + Mod() +
                            "/resource/background: not a mod folder (it has no liblist.gam); the "
                            "mod folder is " +
                            Mod() + "\n");
  // The test's folder has no mod folder above it to suggest, so the message just says which files
  // were looked for.
  result = Run({"--check", "--mod-dir", Dir.string()});
  EXPECT_EQ(result.Err, "velvane-cli: " + Dir.string() +
                            ": not a mod folder (it has no liblist.gam or gameinfo.txt)\n");
  // Had the folder been taken for a mod, a resource folder would have been made inside it.
  EXPECT_FALSE(fs::exists(Dir / "mod/resource/background/resource"));
}

TEST_F(ModCli, AModShowingTheBaseGamesHDLayoutGetsItsTilesInItsOwnFolder) {
  File("liblist.gam", "game \"X\" hd_background \"1\"\n");
  // valve lies beside the mod, as the base game does in a real install, and has just the HD_ menu
  // layout. The mod itself has no layout.
  fs::create_directories(Dir / "valve/resource");
  std::ofstream(Dir / "valve/resource/HD_BackgroundLayout.txt") << kHDLayout;
  const Result result = Run({"--mod-dir", Mod(), (Dir / "source.tga").string()});
  ASSERT_EQ(result.Status, 0) << result.Err;
  // The four tiles go to the mod under the names valve's layout gives. No loading layout was found
  // in either place, so the mod gets one, listed last.
  EXPECT_EQ(result.Out, Mod() + "/resource/hd/a.tga\n" + Mod() + "/resource/hd/b.tga\n" + Mod() +
                            "/resource/hd/c.tga\n" + Mod() + "/resource/hd/d.tga\n" + Mod() +
                            "/resource/HD_BackgroundLoadingLayout.txt\n");
  // The base game's folder is read but not written to.
  EXPECT_FALSE(fs::exists(Dir / "valve/resource/hd"));
  // The new loading layout has the text of the menu's layout, so both screens show the same tiles.
  EXPECT_EQ(Slurp(Dir / "mod/resource/HD_BackgroundLoadingLayout.txt"), kHDLayout);
  const Result check = Run({"--check", "--mod-dir", Mod()});
  EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
  // Takes just the first line of the report, which must say that the menu's layout comes from the
  // other folder.
  EXPECT_EQ(check.Out.substr(0, check.Out.find('\n')),
            "resource/HD_BackgroundLayout.txt: menu layout, 600x300, 4 tiles, fit (found in " +
                (Dir / "valve").string() + ")");
}

}  // namespace
