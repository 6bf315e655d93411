#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/BackgroundLayout.h"

namespace {

// A tile as "path fit x,y wxh", for comparing whole layouts at a glance.
std::vector<std::string> Summary(const TBackgroundLayout& layout) {
  std::vector<std::string> lines;
  for (const TLayoutTile& t : layout.Tiles)
    lines.push_back(Format("%s %s %d,%d %dx%d line %d", t.Path.c_str(),
                           t.Fit == tfFit ? "fit" : "scaled", t.X, t.Y, t.Width, t.Height, t.Line));
  return lines;
}

// The classic layout as the game's own files hold it: tabs, Windows line ends.
std::string ClassicText() {
  std::string text = "resolution\t800\t600\r\n\r\n";
  for (const TTilePiece& piece : kTilePieces)
    text +=
        Format("resource/background/%s\tscaled\t%d\t%d\r\n", piece.FileName(), piece.X, piece.Y);
  return text;
}

TEST(BackgroundLayout, TheGamesClassicFileIsTheClassicLayout) {
  const TBackgroundLayout layout = ParseBackgroundLayout(ClassicText(), "BackgroundLayout.txt");
  EXPECT_EQ(Summary(layout), Summary(ClassicBackgroundLayout()));
  EXPECT_EQ(layout.Width, 800);
  EXPECT_EQ(layout.Height, 600);
  EXPECT_TRUE(layout.Classic());
  EXPECT_FALSE(layout.Fit());
  const TBackgroundLayout written =
      ParseBackgroundLayout(BackgroundLayoutText(ClassicBackgroundLayout()), "written");
  EXPECT_EQ(Summary(written), Summary(ClassicBackgroundLayout()));
  const std::string start =
      "resolution\t800\t600\n\nresource/background/800_1_a_loading.tga\tscaled\t0\t0\n";
  EXPECT_EQ(BackgroundLayoutText(ClassicBackgroundLayout()).substr(0, start.size()), start);
}

TEST(BackgroundLayout, ClassicMeansTheTwelveNamesAtTheirPlaces) {
  const struct {
    const char* Name;
    std::string From, To;
    bool Classic;
  } cases[] = {
      {"in another order", "resource/background/800_1_a_loading.tga\tscaled\t0\t0\r\n", "", true},
      {"fit", "800_1_a_loading.tga\tscaled", "800_1_a_loading.tga\tfit", true},
      {"another name", "800_1_a_loading.tga", "HD_1_a_loading.tga", false},
      {"another resolution", "resolution\t800\t600", "resolution\t800\t601", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = ClassicText();
    const std::size_t at = text.find(c.From);
    text.replace(at, c.From.size(), c.To);
    if (c.To.empty()) text += c.From;  // moved to the end
    EXPECT_EQ(ParseBackgroundLayout(text, "L").Classic(), c.Classic);
  }
}

TEST(BackgroundLayout, QuotedPathsCommentsAndWindowsSeparators) {
  const TBackgroundLayout layout = ParseBackgroundLayout(
      "// a menu background\n"
      "RESOLUTION 1000 \"500\" // quoted numbers are numbers\n"
      "\"resource/my tiles/a b.tga\"\tfit\t0\t0\n"
      "\"resource//odd.TGA\" Fit 600 0//no blank before the comment\n"
      "  resource\\background\\c.tga scaled 0 300\n"
      ".\\resource\\.\\d.tga  fit 600 \"300\"\n",
      "L");
  EXPECT_EQ(Summary(layout), (std::vector<std::string>{
                                 "resource/my tiles/a b.tga fit 0,0 600x300 line 3",
                                 "resource/odd.TGA fit 600,0 400x300 line 4",
                                 "resource/background/c.tga scaled 0,300 600x200 line 5",
                                 "resource/d.tga fit 600,300 400x200 line 6",
                             }));
  EXPECT_FALSE(layout.Fit());
}

TEST(BackgroundLayout, TheHDExampleIsFifteenBySevenTilesOf256) {
  std::string text = "resolution\t3840\t1600\n";
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 15; ++x)
      text += Format("resource/background/HD_%d_%02d.tga\tfit\t%d\t%d\n", y + 1, x + 1, x * 256,
                     y * 256);
  const TBackgroundLayout layout = ParseBackgroundLayout(text, "HD_BackgroundLayout.txt");
  ASSERT_EQ(layout.Tiles.size(), 105u);
  EXPECT_TRUE(layout.Fit());
  EXPECT_FALSE(layout.Classic());
  for (const TLayoutTile& tile : layout.Tiles) {
    SCOPED_TRACE(tile.Path);
    EXPECT_EQ(tile.Width, 256);
    EXPECT_EQ(tile.Height, tile.Y == 1536 ? 64 : 256);
  }
}

TEST(BackgroundLayout, TheGridGivesEachTileTheGapToTheNextPosition) {
  const TBackgroundLayout layout = ParseBackgroundLayout(
      "resolution 800 100\n"
      "r/c.tga scaled 700 0\nr/a.tga scaled 0 0\nr/b.tga scaled 100 40\nr/d.tga scaled 0 99\n",
      "L");
  EXPECT_EQ(Summary(layout), (std::vector<std::string>{
                                 "r/c.tga scaled 700,0 100x40 line 2",
                                 "r/a.tga scaled 0,0 100x40 line 3",
                                 "r/b.tga scaled 100,40 600x59 line 4",
                                 "r/d.tga scaled 0,99 100x1 line 5",
                             }));
  EXPECT_TRUE(ParseBackgroundLayout("resolution 1 1\n", "L").Tiles.empty());
}

struct ErrorCase {
  const char* Name;
  std::string Text;
  std::string Error;  // after "dir/L.txt: "
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

class LayoutErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LayoutErrorTest, NamesTheFileAndLine) {
  try {
    ParseBackgroundLayout(GetParam().Text, "dir/L.txt");
    FAIL() << "the layout should be refused";
  } catch (const EBackgroundLayoutError& error) {
    EXPECT_EQ(error.Message(), "dir/L.txt: " + GetParam().Error);
  }
}

const std::string kHead = "resolution 800 600\n";

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", "", "line 1: the layout does not begin with \"resolution W H\""},
        ErrorCase{"NoResolution", "// tiles\nresource/a.tga scaled 0 0\n",
                  "line 2: the layout does not begin with \"resolution W H\""},
        ErrorCase{"ResolutionCutShort", "resolution 800\n",
                  "line 1: the resolution is cut short: it has no height"},
        ErrorCase{"EntryCutShort", kHead + "resource/a.tga scaled 0 0\nresource/b.tga scaled 256\n",
                  "line 3: the entry is cut short: it has no y"},
        ErrorCase{"EntryWithoutAttribute", kHead + "resource/a.tga",
                  "line 2: the entry is cut short: it has no attribute"},
        ErrorCase{"NotANumber", "resolution 800 six-hundred\n",
                  "line 1: height \"six-hundred\" is not a number"},
        ErrorCase{"Negative", kHead + "\n\nresource/a.tga scaled -5 0\n",
                  "line 4: x \"-5\" is not a number"},
        ErrorCase{"Fraction", kHead + "resource/a.tga scaled 0 2.5\n",
                  "line 2: y \"2.5\" is not a number"},
        ErrorCase{"ZeroSize", "resolution 0 600\n", "line 1: the resolution 0x600 has no pixels"},
        ErrorCase{"TooLarge", "resolution 800 0016385\n",
                  "line 1: height 16385 is larger than 16384"},
        ErrorCase{"Huge", "resolution 99999999999999 600\n",
                  "line 1: width 99999999999999 is larger than 16384"},
        ErrorCase{"UnknownAttribute", kHead + "resource/a.tga stretched 0 0\n",
                  "line 2: unknown attribute \"stretched\" (scaled or fit)"},
        ErrorCase{"OpenQuote", kHead + "\"resource/a.tga scaled 0 0\nx\"\n",
                  "line 2: a quote is not closed on its line"},
        ErrorCase{"Outside", kHead + "resource/a.tga scaled 0 0\nresource/b.tga scaled 800 0\n",
                  "line 3: the tile at 800,0 lies outside the resolution 800x600"},
        ErrorCase{"FarOutside", kHead + "resource/b.tga scaled 0 70000\n",
                  "line 2: y 70000 lies outside the resolution"},
        ErrorCase{"Overlapping", kHead + "resource/a.tga scaled 0 0\nresource/b.tga fit 0 0\n",
                  "line 3: the tile at 0,0 overlaps the tile of line 2"},
        ErrorCase{"TileTooLarge", "resolution 9000 600\nresource/a.tga scaled 0 0\n",
                  "line 2: the tile at 0,0 is 9000x600, larger than 8192 on a side"},
        ErrorCase{"Absolute", kHead + "/etc/a.tga scaled 0 0\n",
                  "line 2: the tile path \"/etc/a.tga\" is refused: it is absolute"},
        ErrorCase{"AbsoluteWithBackslashes", kHead + "\\etc\\a.tga scaled 0 0\n",
                  "line 2: the tile path \"\\etc\\a.tga\" is refused: it is absolute"},
        ErrorCase{"Drive", kHead + "C:\\Games\\a.tga scaled 0 0\n",
                  "line 2: the tile path \"C:\\Games\\a.tga\" is refused: it is absolute (it "
                  "names a drive)"},
        ErrorCase{"DotDot", kHead + "../a.tga scaled 0 0\n",
                  "line 2: the tile path \"../a.tga\" is refused: it leaves the mod folder"},
        ErrorCase{"DotDotWithBackslashes", kHead + "resource\\..\\..\\cstrike\\a.tga scaled 0 0\n",
                  "line 2: the tile path \"resource\\..\\..\\cstrike\\a.tga\" is refused: it "
                  "leaves the mod folder"},
        ErrorCase{"DotDotInside", kHead + "\"resource/./../resource/a.tga\" scaled 0 0\n",
                  "line 2: the tile path \"resource/./../resource/a.tga\" is refused: it leaves "
                  "the mod folder"},
        ErrorCase{"Folder", kHead + "resource/background/ scaled 0 0\n",
                  "line 2: the tile path \"resource/background/\" is refused: it names no file"},
        ErrorCase{"EmptyPath", kHead + "\"\" scaled 0 0\n",
                  "line 2: the tile path \"\" is refused: it names no file"},
        ErrorCase{"NotATGA", kHead + "liblist.gam scaled 0 0\n",
                  "line 2: the tile path \"liblist.gam\" is refused: it names no .tga file"},
        ErrorCase{"ControlCharacters", kHead + "\"resource/a\x01.tga\" scaled 0 0\n",
                  "line 2: the tile path \"resource/a?.tga\" is refused: it holds control "
                  "characters"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
