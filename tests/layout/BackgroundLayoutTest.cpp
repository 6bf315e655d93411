/*
 * Feeds layout texts built in memory to ParseBackgroundLayout and compares what comes back: tiles
 * with places and sizes, warnings, or the error for a refused text. Summary flattens a layout to
 * strings, so one comparison covers path, attribute, geometry, order and source line. Two
 * parameterised suites carry tables of cases: LayoutReadTest for accepted texts, LayoutErrorTest
 * for refused ones. Other tests cover writing, file sizes, uncovered pixels and LastValueOf.
 * Expected strings hold line numbers, so adding a line to an input shifts the expectations of the
 * entries below it.
 */
#include <gtest/gtest.h>

#include <optional>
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
  // Writing and reading back must give the same tiles, line numbers included. That works because
  // the written text also has an empty line after the resolution.
  const TBackgroundLayout written =
      ParseBackgroundLayout(BackgroundLayoutText(ClassicBackgroundLayout()), "written");
  EXPECT_EQ(Summary(written), Summary(ClassicBackgroundLayout()));
  const std::string start =
      "resolution\t800\t600\n\nresource/background/800_1_a_loading.tga\tscaled\t0\t0\n";
  EXPECT_EQ(BackgroundLayoutText(ClassicBackgroundLayout()).substr(0, start.size()), start);
}

TEST(BackgroundLayout, ClassicMeansTheTwelveNamesAtTheirPlaces) {
  // From must occur in ClassicText(): otherwise find gives npos and replace throws
  // std::out_of_range. An empty To cuts From out and has it appended at the end, so From must then
  // be a whole line with its line end.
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
    // Neither the order of the entries nor fit in place of scaled changes the answer; one other
    // file name, or a height of 601 for 600, does.
    EXPECT_EQ(ParseBackgroundLayout(text, "L").Classic(), c.Classic);
  }
}

TEST(BackgroundLayout, QuotedPathsCommentsAndWindowsSeparators) {
  const TBackgroundLayout layout = ParseBackgroundLayout(
      "// a menu background\n"
      "RESOLUTION 1000 \"500\" // quoted numbers are numbers\n"
      "\"resource/my tiles/a b.tga\"\tfit\t0\t0\n"
      "\"resource//odd.TGA\" Fit 600 0 //a comment\n"
      "  resource\\background\\c.tga scaled 0 300\n"
      ".\\resource\\.\\d.tga  fit 600 \"300\"\n",
      "L");
  EXPECT_EQ(Summary(layout), (std::vector<std::string>{
                                 "resource/my tiles/a b.tga fit 0,0 600x300 line 3",
                                 "resource/odd.TGA fit 600,0 400x300 line 4",
                                 "resource/background/c.tga scaled 0,300 600x200 line 5",
                                 "resource/d.tga fit 600,300 400x200 line 6",
                             }));
  // Two fit tiles beside two scaled ones are not enough for Fit().
  EXPECT_FALSE(layout.Fit());
}

// 15 columns of 256 give exactly the width of 3840, but 7 rows give 1792 against a height of 1600.
// The last row starts at 6 * 256 = 1536 and is cut to the 64 pixels left.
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

// A tile's width runs to the next tile further right with the same Y, its height to the next one
// further down with the same X, and to the picture's edge where there is none. So a.tga gets 700
// from c.tga at x 700 and 99 from d.tga at y 99. b.tga shares neither row nor column with another
// tile and gets 800 - 100 by 100 - 40, overlapping others. The order of entries plays no part:
// c.tga comes first here.
TEST(BackgroundLayout, ANewTileReachesItsNeighboursInItsRowAndColumn) {
  const TBackgroundLayout layout = ParseBackgroundLayout(
      "resolution 800 100\n"
      "r/c.tga scaled 700 0\nr/a.tga scaled 0 0\nr/b.tga scaled 100 40\nr/d.tga scaled 0 99\n",
      "L");
  EXPECT_EQ(Summary(layout), (std::vector<std::string>{
                                 "r/c.tga scaled 700,0 100x100 line 2",
                                 "r/a.tga scaled 0,0 700x99 line 3",
                                 "r/b.tga scaled 100,40 700x60 line 4",
                                 "r/d.tga scaled 0,99 800x1 line 5",
                             }));
  EXPECT_TRUE(layout.Warnings.empty());
  // A resolution with no entries after it is accepted and gives an empty layout, not an error.
  EXPECT_TRUE(ParseBackgroundLayout("resolution 1 1\n", "L").Tiles.empty());
}

// Layouts the game shows, with what Velvane reads of them: the tiles'
// places and sizes, the warnings, and whether every pixel is covered.
struct ReadCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters,
  // digits or underscores, as GoogleTest demands.
  const char* Name;
  std::string Text;  // after "resolution 800 600\n"
  std::vector<std::string> Tiles;
  std::vector<std::string> Warnings;  // after "L.txt: "
  // The cases below leave this out, so even the overlapping and partly outside layouts must cover
  // the whole picture.
  bool Covered = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. A failing case is then shown by its name instead of a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

// Accepted texts can still be odd. A number counts up to the first character that does not belong
// to it, so "256.9" gives 256 while "0x200" and "end" give 0, with a warning. Two slashes open a
// comment at the start of a word but not inside one: "0//x" is a single word, read as 0. An
// incomplete entry ends the reading, and the tiles before it stay.
class LayoutReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(LayoutReadTest, ReadsWhatTheGameShows) {
  const ReadCase& c = GetParam();
  const TBackgroundLayout layout = ParseBackgroundLayout("resolution 800 600\n" + c.Text, "L.txt");
  EXPECT_EQ(Summary(layout), c.Tiles);
  std::vector<std::string> warnings;
  // Cuts off the length of the prefix without checking the characters; a warning shorter than that
  // would throw std::out_of_range.
  for (const std::string& w : layout.Warnings)
    warnings.push_back(w.substr(std::string("L.txt: ").size()));
  EXPECT_EQ(warnings, c.Warnings);
  EXPECT_EQ(UncoveredPixels(layout).Pixels == 0, c.Covered);
}

// The classic twelve with their text changed: from -> to.
std::string Classic(const std::string& from = "", const std::string& to = "") {
  // Holds no resolution line, unlike ClassicText(), because LayoutReadTest puts one in front.
  std::string text;
  for (const TTilePiece& piece : kTilePieces)
    text += Format("resource/background/%s\tscaled\t%d\t%d\n", piece.FileName(), piece.X, piece.Y);
  // Replaces the first match alone. A non-empty from must occur in the text, or replace throws
  // std::out_of_range.
  if (!from.empty()) text.replace(text.find(from), from.size(), to);
  return text;
}

// The sizes come from kTilePieces, while the parser has to work them out from the places, so
// comparing the two checks one against the other.
std::vector<std::string> ClassicTiles(int line = 2) {
  std::vector<std::string> tiles;
  for (const TTilePiece& piece : kTilePieces)
    tiles.push_back(Format("resource/background/%s scaled %d,%d %dx%d line %d", piece.FileName(),
                           piece.X, piece.Y, piece.Width, piece.Height, line++));
  return tiles;
}

// Works on its own copy and returns it, so calls can be nested to change several lines. The index
// must not exceed lines.size(): equal to it appends, as Overlay does with 12, and below it
// replaces.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t at, std::string line) {
  if (at == lines.size())
    lines.push_back(std::move(line));
  else
    lines[at] = std::move(line);
  return lines;
}

// Typo moves the last classic tile from y 512 to 5, which changes four sizes: the tile at 768,0
// ends at 5, the moved one spans 5 to 256, the one at 768,256 runs down 600 - 256 = 344, and the
// one at 512,512 loses its right neighbour and gets 800 - 512 = 288. A tile starting at the right
// edge, x 800, still gets width 1. In NamedTwice the dropped entry does not shorten the first,
// which stays 800 wide. TextAfterANul needs its explicit length, since a string built without one
// stops at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutReadTest,
    ::testing::Values(
        ReadCase{"UnevenRows",
                 "r/a.tga scaled 0 0\nr/b.tga scaled 400 0\nr/c.tga scaled 0 300\n"
                 "r/d.tga scaled 200 300\nr/e.tga scaled 400 300\nr/f.tga scaled 600 300\n",
                 {"r/a.tga scaled 0,0 400x300 line 2", "r/b.tga scaled 400,0 400x300 line 3",
                  "r/c.tga scaled 0,300 200x300 line 4", "r/d.tga scaled 200,300 200x300 line 5",
                  "r/e.tga scaled 400,300 200x300 line 6", "r/f.tga scaled 600,300 200x300 line 7"},
                 {}},
        ReadCase{
            "Overlay",
            Classic() + "resource/background/logo.tga scaled 100 100\n",
            With(ClassicTiles(), 12, "resource/background/logo.tga scaled 100,100 700x500 line 14"),
            {}},
        ReadCase{
            "Typo",
            Classic("768\t512", "768\t5"),
            With(With(With(With(ClassicTiles(), 3,
                                "resource/background/800_1_d_loading.tga scaled 768,0 32x5 line 5"),
                           7,
                           "resource/background/800_2_d_loading.tga scaled 768,256 32x344 line 9"),
                      10, "resource/background/800_3_c_loading.tga scaled 512,512 288x88 line 12"),
                 11, "resource/background/800_3_d_loading.tga scaled 768,5 32x251 line 13"),
            {}},
        ReadCase{"UnknownAttribute",
                 "r/a.tga stretched 0 0\n",
                 {"r/a.tga scaled 0,0 800x600 line 2"},
                 {"line 2: unknown attribute \"stretched\" is read as scaled"}},
        ReadCase{"StrayLastWord",
                 "r/a.tga fit 0 0\nend\n",
                 {"r/a.tga fit 0,0 800x600 line 2"},
                 {"line 3: \"end\" does not begin a complete entry: the game ignores the text from "
                  "there on"}},
        ReadCase{"EntryCutShort",
                 "r/a.tga fit 0 0\nr/b.tga fit 256\n",
                 {"r/a.tga fit 0,0 800x600 line 2"},
                 {"line 3: \"r/b.tga\" does not begin a complete entry: the game ignores the text "
                  "from there on"}},
        ReadCase{"NumbersAsTheGameReadsThem",
                 "r/a.tga scaled +0 0.0\nr/b.tga scaled 256.9 \"0\"\nr/c.tga scaled 0x200 end\n",
                 {"r/a.tga scaled 0,0 256x600 line 2", "r/b.tga scaled 256,0 544x600 line 3",
                  "r/c.tga scaled 0,0 256x600 line 4"},
                 // "+0" and "0.0" are read as written.
                 {"line 3: x \"256.9\" is read as 256", "line 4: x \"0x200\" is read as 0",
                  "line 4: y \"end\" is read as 0"}},
        ReadCase{"NamedTwice",
                 "r/a.tga scaled 0 0\n./r\\A.TGA fit 400 0\n",
                 {"r/a.tga scaled 0,0 800x600 line 2"},
                 {"line 3: the tile \"r/A.TGA\" is named again (first on line 2): the game shows "
                  "its one picture at both places; the first counts"}},
        ReadCase{"NegativeAndOutside",
                 "r/a.tga scaled -100 -50\nr/b.tga scaled 800 0\nr/c.tga scaled 300 -50\n",
                 {"r/a.tga scaled -100,-50 400x650 line 2", "r/b.tga scaled 800,0 1x600 line 3",
                  "r/c.tga scaled 300,-50 500x650 line 4"},
                 {}},
        ReadCase{"Overlapping",
                 "r/a.tga fit 0 0\nr/b.tga fit 0 0\nr/c.tga fit 10 10\n",
                 {"r/a.tga fit 0,0 800x600 line 2", "r/b.tga fit 0,0 800x600 line 3",
                  "r/c.tga fit 10,10 790x590 line 4"},
                 {}},
        ReadCase{"QuoteOpenAtTheEnd",
                 "r/a.tga fit 0 \"0\n",
                 {"r/a.tga fit 0,0 800x600 line 2"},
                 {"line 2: a quote is not closed: it runs to the end of the file",
                  "line 2: y \"0?\" is read as 0"}},
        ReadCase{"CommentsAndWordsOfTheirOwn",
                 "r/a.tga fit 0 0//x\n// r/b.tga fit 9 9\nr/c.tga fit 400 0}\n",
                 {"r/a.tga fit 0,0 400x600 line 2", "r/c.tga fit 400,0 400x600 line 4"},
                 {"line 2: y \"0//x\" is read as 0", "line 4: \"}\" is read as a word of its own",
                  "line 4: \"}\" does not begin a complete entry: the game ignores the text from "
                  "there on"}},
        ReadCase{"TextAfterANul",
                 std::string("r/a.tga fit 0 0\n\0r/b.tga fit 9 9\n", 33),
                 {"r/a.tga fit 0,0 800x600 line 2"},
                 {"line 3: the text after a NUL byte is ignored, as the game ignores it"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Half-Life reads the first word in any case; the open engine's menu only as written.
TEST(BackgroundLayout, AResolutionInAnotherCaseIsNoted) {
  const TBackgroundLayout layout =
      ParseBackgroundLayout("Resolution 800 600\nr/a.tga scaled 0 0\n", "L");
  EXPECT_EQ(layout.Width, 800);
  // Compares the complete list, so a second warning would fail the test too.
  EXPECT_EQ(layout.Warnings,
            std::vector<std::string>{
                "L: line 1: \"Resolution\" is read by Half-Life, but the open engine's menu "
                "(Xash3D FWGS) compares the word exactly and shows no background: write "
                "\"resolution\""});
}

TEST(BackgroundLayout, TwoThousandTilesHaveNoLimit) {
  std::string text = "resolution 4000 2000\n";
  for (int y = 0; y < 2000; y += 50)
    for (int x = 0; x < 4000; x += 80) text += Format("t/%d_%d.tga fit %d %d\n", x, y, x, y);
  const TBackgroundLayout layout = ParseBackgroundLayout(text, "L");
  // ASSERT rather than EXPECT, since back() on an empty list would be undefined. Steps of 80 and
  // 50 make 50 columns and 40 rows; the last tile, at 3920,1950, takes its size from the picture's
  // edges.
  ASSERT_EQ(layout.Tiles.size(), 2000u);
  EXPECT_EQ(layout.Tiles.back().Width, 80);
  EXPECT_EQ(layout.Tiles.back().Height, 50);
  EXPECT_EQ(UncoveredPixels(layout).Pixels, 0);
}

// Tiles the game's loader cannot read, and layouts whose tiles would take
// more than a generation writes, are refused with the line that asks for it.
TEST(BackgroundLayout, TileFileSizesStayWithinWhatTheGameReadsAndAGenerationWrites) {
  // Nine tiles of 8192 x 8192, some partly outside the picture.
  std::string nineLargest = "resolution 16384 16384\n";
  // Places run over -8192, 0 and 8192 on both axes, so each tile comes out at 8192x8192, up to its
  // neighbour or from 8192 to the edge at 16384.
  for (int i = 0; i < 9; ++i)
    nineLargest += Format("t/%d.tga scaled %d %d\n", i, (i % 3 - 1) * 8192, (i / 3 - 1) * 8192);
  const struct {
    const char* Name;
    std::string Text;
    std::string Error;  // empty: accepted
  } cases[] = {
      {"HD", "resolution 3840 1600\nt/a.tga fit 0 0\n", ""},
      {"LoaderLimit", "resolution 8192 8192\nt/a.tga fit 0 0\n", ""},
      {"Panorama", "resolution 11520 2160\nt/a.tga fit 0 0\n",
       "L: line 2: the tile \"t/a.tga\" would be 11520x2160: the game reads no tile larger than "
       "8192x8192"},
      {"FarOutside", "resolution 16384 16384\nt/a.tga scaled -16384 -16384\n",
       "L: line 2: the tile \"t/a.tga\" would be 32768x32768"},
      {"ManyLarge", nineLargest,
       "L: line 7: with the tile \"t/5.tga\" the tiles would take 1152 MiB, more than the 1024 "
       "MiB Velvane writes at once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Stands outside the try because the parser itself must accept these texts: a side of 16384
    // and a place of -16384 are still within its limits.
    const TBackgroundLayout layout = ParseBackgroundLayout(c.Text, "L");
    try {
      CheckTileFileSizes({&layout});
      EXPECT_EQ(c.Error, "");
    } catch (const EBackgroundLayoutError& error) {
      // Error is compared as a prefix, so a case may leave out the end of the message. An empty
      // Error matches any message here, which is why the next check has to fail the case.
      EXPECT_EQ(error.Message().substr(0, c.Error.size()), c.Error);
      EXPECT_FALSE(c.Error.empty()) << error.Message();
    }
  }
}

TEST(BackgroundLayout, FileSizesCountUnlessTheyLeaveHoles) {
  TBackgroundLayout layout = ParseBackgroundLayout(
      "resolution 800 600\nr/a.tga scaled 0 0\nr/b.tga scaled 400 0\nr/logo.tga scaled 100 100\n",
      "L");
  // The logo's own 64 x 32 picture sits on the others; a too small a.tga grows to its place.
  SizeTiles(layout, [](const TLayoutTile& tile) -> std::optional<TTileSize> {
    if (tile.Path == "r/logo.tga") return TTileSize{64, 32};
    if (tile.Path == "r/a.tga") return TTileSize{100, 100};
    return std::nullopt;
  });
  EXPECT_EQ(Summary(layout),
            (std::vector<std::string>{"r/a.tga scaled 0,0 400x600 line 2",
                                      "r/b.tga scaled 400,0 400x600 line 3",
                                      "r/logo.tga scaled 100,100 700x500 line 4"}));
  // Now a.tga has no file size and fills its place, so a.tga and b.tga cover the picture and the
  // logo can keep its 64x32.
  SizeTiles(layout, [](const TLayoutTile& tile) -> std::optional<TTileSize> {
    if (tile.Path == "r/logo.tga") return TTileSize{64, 32};
    return std::nullopt;
  });
  EXPECT_EQ(layout.Tiles[2].Width, 64);
  EXPECT_TRUE(layout.Tiles[2].SizeOfFile);
  const TUncovered none = UncoveredPixels(layout);
  EXPECT_EQ(none.Pixels, 0);
  // Leaves the left 400x600 bare except for the logo, which spans 100,100 to 164,132: 240000 -
  // 2048 = 237952 pixels. Right and Bottom lie one past the last bare pixel.
  layout.Tiles.erase(layout.Tiles.begin());
  const TUncovered hole = UncoveredPixels(layout);
  EXPECT_EQ(hole.Pixels, 400 * 600 - 64 * 32);
  EXPECT_EQ(Format("%d,%d-%d,%d", hole.Left, hole.Top, hole.Right, hole.Bottom), "0,0-400,600");
}

// The key is matched in any case and need not begin a line, and a commented-out setting does not
// count. A key that is the last word has no value, which gives nullopt just like a missing key.
TEST(BackgroundLayout, LiblistIsReadWordByWordAndTheLastValueCounts) {
  EXPECT_EQ(LastValueOf("game \"X\" hd_background \"1\"", "hd_background"), "1");
  EXPECT_EQ(
      LastValueOf("hd_background 1\n// hd_background 0\nHD_BACKGROUND \"2\"\n", "hd_background"),
      "2");
  EXPECT_EQ(LastValueOf("game X\n", "hd_background"), std::nullopt);
  EXPECT_EQ(LastValueOf("hd_background", "hd_background"), std::nullopt);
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
    // Reached when the text was accepted without an exception.
    FAIL() << "the layout should be refused";
  } catch (const EBackgroundLayoutError& error) {
    // Compares the whole message, so a change of wording in the parser must be made in the table
    // below as well.
    EXPECT_EQ(error.Message(), "dir/L.txt: " + GetParam().Error);
  }
}

const std::string kHead = "resolution 800 600\n";

// Numbers are quoted as written but judged by value: "0016385" keeps its zeros, while
// "six-hundred" reads as 0 and is reported as 800x0. 99999999999999 and -2147483649 do not fit a
// 32-bit int, yet must come out as too large and as no size instead of wrapping into range.
// DotDotInside is refused although its path would end up back in resource, so ".." is not resolved
// first. Refused paths are quoted with their backslashes, but a control character is shown as "?".
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", "", "line 1: the layout does not begin with \"resolution W H\""},
        ErrorCase{"NoResolution", "// tiles\nresource/a.tga scaled 0 0\n",
                  "line 2: the layout does not begin with \"resolution W H\""},
        ErrorCase{"ResolutionCutShort", "resolution 800\n",
                  "line 1: the resolution is cut short: it has no height"},
        ErrorCase{"NotANumber", "resolution 800 six-hundred\n",
                  "line 1: the resolution 800x0 has no pixels"},
        ErrorCase{"ZeroSize", "resolution 0 600\n", "line 1: the resolution 0x600 has no pixels"},
        ErrorCase{"TooLarge", "resolution 800 0016385\n",
                  "line 1: height 0016385 is larger than 16384"},
        ErrorCase{"Huge", "resolution 99999999999999 600\n",
                  "line 1: width 99999999999999 is larger than 16384"},
        ErrorCase{"FarBelowZero", "resolution 800 -2147483649\n",
                  "line 1: height -2147483649 is no size"},
        ErrorCase{"ByteOrderMark", "\xEF\xBB\xBFresolution 800 600\n",
                  "line 1: the layout begins with a byte order mark (the bytes EF BB BF), which "
                  "the game reads as part of \"resolution\": save it without one"},
        ErrorCase{"FarOutside", kHead + "resource/b.tga scaled 0 70000\n",
                  "line 2: y 70000 lies more than 16384 outside the picture"},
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
