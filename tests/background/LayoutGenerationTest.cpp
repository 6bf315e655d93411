/*
 * Generates backgrounds into scratch mod folders and checks the files and frames pixel by pixel.
 * LayoutGeneration owns the folder: layouts are put in first, then Generate() reads them and
 * collects the paths written, and ExpectTilesOfFrame() renders the frame again and compares each
 * tile's bytes with its piece. ScreenTest and the Screen test need no files and compare rendered
 * pixels with positions worked out by hand. ComposeTest goes the whole way round: it writes tiles,
 * reads the mod again, assembles the tiles and expects the frame back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "TestFiles.h"
#include "background/Generation.h"
#include "background/TileSet.h"
#include "formats/TGA.h"
#include "platform/core/GdiStandIns.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path& path) {
  // A file that can't be opened gives no bytes rather than an exception, so a missing tile shows
  // up as a wrong size or as unequal contents.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A picture whose every pixel differs from its neighbours; pairs of columns
// are alike where paired is set, so that averaging two of them changes nothing.
std::unique_ptr<TBitmap> Pattern(int width, int height, bool paired = false) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->NewImage(width, height, pf24bit, false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Paired, columns 0 and 1 both have u = 0, columns 2 and 3 both u = 1, and so on. A filter
      // that halves the width then averages equal values and has nothing to round.
      const int u = paired ? x / 2 : x;
      // The sums wrap at 256, which does no harm as only equality is tested. Pixel (3, 2) is 23,
      // 5, 13 unpaired and 9, 7, 11 paired.
      bitmap->SetPixelQuad(x, y, {uint8_t(u * 7 + y), uint8_t(u ^ (y * 3)), uint8_t(u + y * 5), 0});
    }
  return bitmap;
}

// The mod is a subfolder of Dir, so that output made for comparison can lie beside it without
// becoming part of the mod.
class LayoutGeneration : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-layoutgen");
    fs::create_directories(Dir / "mod");
  }
  void TearDown() override { fs::remove_all(Dir); }
  void File(const std::string& relative, const std::string& text) {
    fs::create_directories((Dir / "mod" / relative).parent_path());
    // Binary mode keeps line ends as given, which the tests comparing layouts byte for byte rely
    // on. The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the mod is read.
    std::ofstream(Dir / "mod" / relative, std::ios::binary) << text;
  }
  std::string Mod() const { return (Dir / "mod").string(); }
  std::vector<std::string> Generate(TGraphic& source, const TGenerationOptions& options = {}) {
    std::vector<std::string> written;
    // The layouts are read afresh on each call, so files added with File() must be there before
    // it. The paths are kept in the order they are reported, and the tests check that order too.
    GenerateModBackground(source, ReadModLayouts(Mod()), options,
                          [&](const std::string& path) { written.push_back(path); });
    return written;
  }
  // Every tile of the layout is an uncompressed 24-bit bottom-up TGA file
  // holding its piece of the layout's frame.
  void ExpectTilesOfFrame(const TBackgroundLayout& layout, TGraphic& source,
                          const TGenerationOptions& options = {}) {
    TBitmap frame;
    // The options must lead to the same frame as those the tiles were generated with, otherwise
    // correct tiles fail here.
    RenderLayoutFrame(source, options, layout, frame);
    for (const TLayoutTile& tile : layout.Tiles) {
      SCOPED_TRACE(tile.Path);
      const Bytes file = ReadFile(Dir / "mod" / tile.Path);
      // An 18-byte header and three bytes a pixel, with no row padding and no footer: a tile of
      // 256 x 256 has 196626 bytes. It is an ASSERT because the loops below index into the file by
      // this size.
      ASSERT_EQ(file.size(), 18u + std::size_t(tile.Width) * tile.Height * 3u);
      // In the TGA header, byte 2 is the image type (2: uncompressed true colour), byte 16 the
      // bits per pixel, and byte 17 the descriptor, where 0 means bottom row first and no alpha
      // bits.
      EXPECT_EQ(file[2], 2);
      EXPECT_EQ(file[16], 24);
      EXPECT_EQ(file[17], 0);
      for (int y = 0; y < tile.Height; ++y) {
        // The file begins with the bottom row, so the tile's row y is the file's row Height - 1 -
        // y. In a tile two rows high, row 0 starts at 18 + Width * 3.
        const uint8_t* row = &file[18 + std::size_t(tile.Height - 1 - y) * tile.Width * 3];
        // The frame has four bytes a pixel and the tile three, hence the different steps; the
        // frame's fourth byte is not compared.
        const uint8_t* want = frame.ScanLine(tile.Y + y) + std::size_t(tile.X) * 4;
        for (int x = 0; x < tile.Width; ++x)
          ASSERT_TRUE(std::equal(row + x * 3, row + x * 3 + 3, want + x * 4)) << x << "," << y;
      }
    }
  }

  fs::path Dir;
};

TEST_F(LayoutGeneration, AModWithoutLayoutsGetsTodaysTilesAndTheClassicLayouts) {
  const auto source = Pattern(97, 61);
  const TGenerationOptions cases[] = {
      {},
      {.Filter = sfArea},
      {.Aspect = asCrop, .FocusX = 0.3, .FocusY = 1},
      {.Filter = sfBicubic, .Aspect = asPad, .PadColor = 0x123456},
  };
  for (const TGenerationOptions& options : cases) {
    SCOPED_TRACE(::testing::PrintToString(int(options.Aspect)) + "/" +
                 ::testing::PrintToString(int(options.Filter)));
    // Each case needs an empty mod: the layouts written by the case before would be found and
    // followed, and would no longer be among the files written.
    fs::remove_all(Dir / "mod");
    fs::remove_all(Dir / "direct");
    fs::create_directories(Dir / "mod");
    fs::create_directories(Dir / "direct");
    const std::vector<std::string> written = Generate(*source, options);
    GenerateBackground(*source, (Dir / "direct").string(), options);
    // Twelve tiles, then the two layout files. The fixed indices below need exactly this many.
    ASSERT_EQ(written.size(), 14u);
    for (std::size_t i = 0; i < 12; ++i) {
      // Name is joined to the folder without a slash, so it brings its own separator; FileName()
      // is the bare name.
      EXPECT_EQ(written[i], Mod() + "/resource/background" + kTilePieces[i].Name);
      EXPECT_EQ(ReadFile(written[i]), ReadFile(Dir / "direct" / kTilePieces[i].FileName()));
    }
    const std::string classic = BackgroundLayoutText(ClassicBackgroundLayout());
    EXPECT_EQ(written[12], Mod() + "/resource/BackgroundLayout.txt");
    EXPECT_EQ(written[13], Mod() + "/resource/BackgroundLoadingLayout.txt");
    for (const std::string& layout : {written[12], written[13]}) {
      const Bytes text = ReadFile(layout);
      EXPECT_EQ(std::string(text.begin(), text.end()), classic);
    }
  }
}

TEST_F(LayoutGeneration, ExistingLayoutsAreFollowedAndNeverChanged) {
  // The text mixes a comment, a quoted path and a path with backslashes. The paths reported are
  // expected without quotes and with forward slashes.
  const std::string menu =
      "// our menu\nresolution 512 300\n"
      "\"resource/menu/a.tga\" scaled 0 0\nresource\\menu\\b.tga scaled 200 0\n"
      "resource/shared.tga scaled 0 100\n";
  const std::string loading =
      "resolution 512 300\nresource/shared.tga scaled 0 100\n"
      "resource/loading/c.tga scaled 200 0\n";
  File("resource/BackgroundLayout.txt", menu);
  File("resource/BackgroundLoadingLayout.txt", loading);
  const auto source = Pattern(83, 40);
  const std::vector<std::string> written = Generate(*source);
  // Both layouts name shared.tga, yet it is expected once, at its place in the menu layout. The
  // loading layout adds only c.tga after it.
  EXPECT_EQ(written, (std::vector<std::string>{
                         Mod() + "/resource/menu/a.tga", Mod() + "/resource/menu/b.tga",
                         Mod() + "/resource/shared.tga", Mod() + "/resource/loading/c.tga"}));
  const Bytes menuText = ReadFile(Dir / "mod/resource/BackgroundLayout.txt");
  const Bytes loadingText = ReadFile(Dir / "mod/resource/BackgroundLoadingLayout.txt");
  EXPECT_EQ(std::string(menuText.begin(), menuText.end()), menu);
  EXPECT_EQ(std::string(loadingText.begin(), loadingText.end()), loading);
  const TModLayouts layouts = ReadModLayouts(Mod());
  // Both layouts are 512 x 300 and put shared.tga at 0 100, so its single file can be the right
  // piece of either frame.
  ExpectTilesOfFrame(layouts.Files[0].Layout, *source);
  ExpectTilesOfFrame(layouts.Files[1].Layout, *source);
  // The classic tiles belong to mods without layouts, so their folder must not even be created.
  EXPECT_FALSE(fs::exists(Dir / "mod/resource/background"));
}

TEST_F(LayoutGeneration, TheHDExampleWrites105TilesOfItsFitFrameBesideTheLoadingScreensOwn) {
  // 3840 / 256 gives 15 columns. 1600 / 256 is 6.25, so a seventh row is needed; it begins at
  // 1536, with only 64 rows of the layout left below it. 15 * 7 makes the 105 tiles.
  std::string text = "resolution\t3840\t1600\n";
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 15; ++x)
      text += Format("resource/background/HD_%d_%02d_loading.tga\tfit\t%d\t%d\n", y + 1, x + 1,
                     x * 256, y * 256);
  File("liblist.gam", "game \"Half-Life\"\nhd_background \"1\"\n");
  File("resource/HD_BackgroundLayout.txt", text);
  File("resource/HD_BackgroundLoadingLayout.txt",
       "resolution 640 480\nresource/loading/l1.tga fit 0 0\nresource/loading/l2.tga fit 320 0\n");
  // With HD layouts in use this one must not be followed. The last check of the test looks for one
  // of its tiles.
  File("resource/BackgroundLayout.txt", BackgroundLayoutText(ClassicBackgroundLayout()));
  const auto source = Pattern(300, 200);
  // The screen does not count for a fit layout.
  const TGenerationOptions options{.Aspect = asCrop, .ScreenWidth = 1024, .ScreenHeight = 768};
  const std::vector<std::string> written = Generate(*source, options);
  ASSERT_EQ(written.size(), 107u);
  // Tiles come in the order of the layout, row by row, so index 6 * 15 + 14 = 104 is the last HD
  // tile. The two of the loading screen follow at 105 and 106.
  EXPECT_EQ(written[104], Mod() + "/resource/background/HD_7_15_loading.tga");
  EXPECT_EQ(written[106], Mod() + "/resource/loading/l2.tga");
  const TModLayouts layouts = ReadModLayouts(Mod());
  // The expected frames are rendered without the 1024 x 768 screen that Generate() was given, so
  // the tiles match only if the screen made no difference.
  ExpectTilesOfFrame(layouts.Files[0].Layout, *source, {.Aspect = asCrop});
  ExpectTilesOfFrame(layouts.Files[1].Layout, *source, {.Aspect = asCrop});
  EXPECT_FALSE(fs::exists(Dir / "mod/resource/background/800_1_a_loading.tga"));
}

// A scaled layout of 40 x 30 on a screen of 80 x 30: crop and pad frame the
// picture for the screen and the frame is stretched into the layout (here
// halved across). Paired columns make the averages exact.
struct ScreenCase {
  const char* Name;
  int Width, Height;  // the picture's
  // A case sets only the aspect and the focus. The test overwrites the filter, the screen's size
  // and the pad colour, as the positions in From hold for those values alone.
  TGenerationOptions Options;
  // The frame pixel (x, y) as the picture's pixel, or the band's colour.
  std::function<std::optional<std::pair<int, int>>(int x, int y)> From;
};

// gtest finds this through the argument's namespace and names the case in its messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.Name; }

class ScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTest, FramesForTheScreenThenStretchesIntoTheLayout) {
  const ScreenCase& c = GetParam();
  const TBackgroundLayout layout =
      ParseBackgroundLayout("resolution 40 30\nresource/a.tga scaled 0 0\n", "L");
  const auto source = Pattern(c.Width, c.Height, true);
  TGenerationOptions options = c.Options;
  options.Filter = sfArea;
  options.ScreenWidth = 80;
  options.ScreenHeight = 30;
  // Magenta reads the same with red and blue exchanged, so the bands can be compared without
  // regard to the order of the colour's bytes.
  options.PadColor = 0xFF00FF;
  TBitmap frame;
  RenderLayoutFrame(*source, options, layout, frame);
  ASSERT_EQ(frame.Width(), 40);
  ASSERT_EQ(frame.Height(), 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const auto from = c.From(x, y);
      // No position from From means a band, which must have exactly the pad colour.
      const TRGBQuad want =
          from ? source->PixelQuad(from->first, from->second) : TRGBQuad{0xFF, 0x00, 0xFF, 0};
      ASSERT_EQ(frame.PixelQuad(x, y), want) << x << "," << y;
    }
}

using Place = std::optional<std::pair<int, int>>;

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenTest,
    ::testing::Values(ScreenCase{"TheScreensProportionsFillTheFrameWholeCrop",
                                 80,
                                 30,
                                 {.Aspect = asCrop},
                                 [](int x, int y) {
                                   // The picture has the screen's 80 x 30, so there is nothing to
                                   // cut or fill. Frame column x averages columns 2x and 2x + 1,
                                   // which are alike; column 39 comes from 78 and 79.
                                   return Place({2 * x, y});
                                 }},
                      ScreenCase{"TheScreensProportionsFillTheFrameWholePad",
                                 80,
                                 30,
                                 {.Aspect = asPad},
                                 [](int x, int y) {
                                   return Place({2 * x, y});
                                 }},
                      ScreenCase{"WiderCropShowsTheMiddle",
                                 120,
                                 30,
                                 {.Aspect = asCrop},
                                 [](int x, int y) {
                                   // Of 120 columns the screen shows 80, so 20 are cut off on each
                                   // side. Frame column 0 is picture column 20, and column 39 is
                                   // column 98.
                                   return Place({20 + 2 * x, y});
                                 }},
                      ScreenCase{"NarrowerPadHasBandsBeside",
                                 40,
                                 30,
                                 {.Aspect = asPad},
                                 [](int x, int y) {
                                   // The picture fills 40 of the screen's 80 columns, with bands
                                   // of 20 on each side. Halved across, the bands are 10 wide and
                                   // the picture lies in 10 to 29; column 29 shows picture column
                                   // 38.
                                   return x < 10 || x >= 30 ? Place() : Place({2 * (x - 10), y});
                                 }},
                      ScreenCase{"NarrowerCropShowsTheTop",
                                 40,
                                 30,
                                 {.Aspect = asCrop, .FocusX = 0, .FocusY = 0},
                                 [](int x, int y) {
                                   // To fill 80 columns the picture is doubled to 80 x 60, and
                                   // focus 0 keeps the top 30 rows. Halving across undoes the
                                   // doubling of the columns but not of the rows, so row 29 shows
                                   // picture row 14.
                                   return Place({x, y / 2});
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Screen, AFitLayoutIsScaledToTheScreensHeightAndCentred) {
  // 4 x 2 pixels, each a colour of its own.
  TBitmap picture;
  picture.NewImage(4, 2, pf24bit, false);
  // The blue values run from 1 to 32 and none occurs twice. None is 0 either, so a 0 on the screen
  // can only be a band.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) picture.SetPixelQuad(x, y, {uint8_t(10 * x + y + 1), 0, 0, 0});
  const auto blue = [](const TBitmap& b, int x, int y) { return int(b.PixelQuad(x, y).rgbBlue); };
  TBitmap screen;
  // Doubled, the picture is 8 x 4, and 2 screen columns, one of the picture's, are lost on each
  // side. Pixel (3, 3) shows picture pixel (2, 1), which is 22.
  RenderScreen(picture, true, 4, 4, screen);  // twice as high: the middle 2 columns, doubled
  ASSERT_EQ(screen.Width(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(blue(screen, x, y), 10 * (1 + x / 2) + y / 2 + 1);
  RenderScreen(picture, true, 12, 2, screen);  // as high, wider: bands of 4 beside
  // The picture keeps its size, and row 1 is checked: column 4 shows 2, column 7 shows 32, and
  // columns 3 and 8 are already band.
  for (int x = 0; x < 12; ++x)
    EXPECT_EQ(blue(screen, x, 1), x < 4 || x >= 8 ? 0 : 10 * (x - 4) + 2) << x;
  // Without fit the proportions are given up: the 4 columns spread over 8, each shown twice, and
  // no bands appear.
  RenderScreen(picture, false, 8, 2, screen);  // scaled: stretched whole
  for (int x = 0; x < 8; ++x) EXPECT_EQ(blue(screen, x, 0), 10 * (x / 2) + 1) << x;
}

}  // namespace

namespace {

// Layouts the game shows, each written and then put together as the game
// draws it: the picture is the layout's frame wherever a tile can cover it.
struct ComposeCase {
  const char* Name;
  std::string Layout;
  // May be null. It runs after the layout is written and before the mod is first read, so what it
  // puts there counts as the mod's own files.
  std::function<void(const fs::path& mod)> Build;  // files the mod holds already
  std::vector<std::string> Warnings;               // after "<layout path>: "
};

void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.Name; }

// The classic twelve, one entry changed from -> to.
std::string ClassicLayout(const std::string& from = "", const std::string& to = "") {
  std::string text = "resolution 800 600\n";
  for (const TTilePiece& piece : kTilePieces)
    text += Format("resource/background/%s scaled %d %d\n", piece.FileName(), piece.X, piece.Y);
  // Only the first match is changed. The text must contain from: otherwise find() gives npos and
  // replace() throws std::out_of_range.
  if (!from.empty()) text.replace(text.find(from), from.size(), to);
  return text;
}

// Only the size of the tile matters to the cases. Its pixels are not set here, and the final
// comparison shows that generation has replaced them.
void WriteTile(const fs::path& path, int width, int height) {
  TBitmap tile;
  tile.NewImage(width, height, pf24bit, false);
  TTGAImage image;
  image.Assign(&tile);
  fs::create_directories(path.parent_path());
  image.SaveToFile(path.string());
}

class ComposeTest : public LayoutGeneration, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeTest, WrittenTilesComposeToTheFrame) {
  const ComposeCase& c = GetParam();
  File("liblist.gam", "game \"Mine\"\n");
  File("resource/BackgroundLayout.txt", c.Layout);
  if (c.Build) c.Build(Dir / "mod");
  const std::unique_ptr<TBitmap> source = Pattern(333, 222);
  const TModLayouts before = ReadModLayouts(Mod());
  std::vector<std::string> warnings;
  // Drops the layout's path, which depends on the scratch folder. The 6 is the length of ".txt: ".
  for (const std::string& w : before.Warnings) warnings.push_back(w.substr(w.find(".txt: ") + 6));
  EXPECT_EQ(warnings, c.Warnings);
  Generate(*source);

  // Read again so that the tiles are assembled from the mod as generation left it, not from what
  // was known before.
  const TModLayouts after = ReadModLayouts(Mod());
  const TBackgroundLayout& layout = after.Files[0].Layout;
  // Checked apart from the pixels, as a gap between tiles is easier to understand from this than
  // from a row that differs.
  EXPECT_EQ(UncoveredOnScreen(after, layout).Pixels, 0);
  TBitmap shown, frame, expected;
  AssembleLayout(after, layout, shown);
  RenderLayoutFrame(*source, {}, layout, frame);
  // The frame has four bytes a pixel and the assembled picture three, so the frame is copied into
  // a 24-bit bitmap before rows are compared. Only Width * 3 bytes of each row count, not the
  // padding after them.
  expected.NewImage(layout.Width, layout.Height, pf24bit, false);
  BitBlt(expected.Canvas().Handle(), 0, 0, layout.Width, layout.Height, frame.Canvas().Handle(), 0,
         0, SRCCOPY);
  for (int y = 0; y < layout.Height; ++y) {
    const uint8_t* got = shown.ScanLine(y);
    const uint8_t* want = expected.ScanLine(y);
    ASSERT_TRUE(std::equal(got, got + layout.Width * 3, want)) << "row " << y;
  }
}

// All cases go through the same checks, so even the odd layouts must cover the whole screen. Cases
// with an empty last field expect no warning at all. In the last case the open quote takes in the
// line end, which the warning shows as a question mark.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ComposeTest,
    ::testing::Values(
        ComposeCase{"Classic", ClassicLayout(), nullptr, {}},
        ComposeCase{"UnevenRows",
                    "resolution 800 600\nr/a.tga scaled 0 0\nr/b.tga scaled 400 0\n"
                    "r/c.tga scaled 0 300\nr/d.tga scaled 200 300\nr/e.tga scaled 400 300\n"
                    "r/f.tga scaled 600 300\n",
                    nullptr,
                    {}},
        ComposeCase{
            "OverlayWithItsOwnPicture",
            ClassicLayout() + "resource/background/logo.tga scaled 100 100\n",
            [](const fs::path& mod) { WriteTile(mod / "resource/background/logo.tga", 100, 100); },
            {}},
        ComposeCase{"TilesOfAnEarlierWrongSize",
                    ClassicLayout(),
                    [](const fs::path& mod) {
                      // A file of the wrong size under a classic tile's name. Were that size kept,
                      // the tile would fall short of its neighbours and leave uncovered pixels.
                      WriteTile(mod / "resource/background/800_1_a_loading.tga", 100, 100);
                    },
                    {}},
        ComposeCase{"Typo", ClassicLayout("768 512", "768 5"), nullptr, {}},
        ComposeCase{"OddWords",
                    "resolution 800 600\nr/a.tga stretched +0 0.0\nr/b.tga fit 400 0\nend\n",
                    nullptr,
                    {"line 2: unknown attribute \"stretched\" is read as scaled",
                     "line 4: \"end\" does not begin a complete entry: the game ignores the text "
                     "from there on"}},
        ComposeCase{"NegativeOutsideAndOverlapping",
                    "resolution 800 600\nr/a.tga scaled -50 -50\nr/b.tga scaled 300 -50\n"
                    "r/c.tga scaled 300 -50\nr/d.tga scaled 800 0\nr/e.tga scaled 100 100\n",
                    nullptr,
                    {}},
        ComposeCase{"QuoteOpenAtTheEnd",
                    "resolution 800 600\n\"r/a.tga\" fit 0 \"0\n",
                    nullptr,
                    {"line 2: a quote is not closed: it runs to the end of the file",
                     "line 2: y \"0?\" is read as 0"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LayoutGeneration, TwoThousandTilesAreWrittenAndCaseVariantsKept) {
  std::string text = "resolution 2000 1000\n";
  // 50 columns of 40 pixels and 40 rows of 25 make 2000 tiles. The one further file is the loading
  // layout, which this mod lacks.
  for (int y = 0; y < 1000; y += 25)
    for (int x = 0; x < 2000; x += 40) text += Format("t/%d_%d.tga fit %d %d\n", x, y, x, y);
  // The folders and files exist in another case than the usual names and the layout's "t/0_0.tga".
  // The paths written must take up the spelling found on disk, as in T/0_0.TGA.
  File("LIBLIST.GAM", "game Many\n");
  File("RESOURCE/backgroundlayout.txt", text);
  File("T/0_0.TGA", "");
  const std::unique_ptr<TBitmap> source = Pattern(64, 32);
  const std::vector<std::string> written = Generate(*source);
  ASSERT_EQ(written.size(), 2001u);
  EXPECT_EQ(written.front(), Mod() + "/T/0_0.TGA");
  EXPECT_EQ(written.back(), Mod() + "/RESOURCE/BackgroundLoadingLayout.txt");
#ifndef _WIN32  // where names differing in case are different files
  // Where case matters, a lookup by exact name would have made a second folder in lower case
  // beside the existing one.
  EXPECT_FALSE(fs::exists(Dir / "mod/t"));
  EXPECT_FALSE(fs::exists(Dir / "mod/resource"));
#endif
}

}  // namespace
