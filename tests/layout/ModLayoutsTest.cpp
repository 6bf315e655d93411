#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TestFiles.h"
#include "layout/ModLayouts.h"

namespace fs = std::filesystem;

namespace {

const std::string kMenu = "resource/BackgroundLayout.txt";
const std::string kLoading = "resource/BackgroundLoadingLayout.txt";
const std::string kHDMenu = "resource/HD_BackgroundLayout.txt";
const std::string kHDLoading = "resource/HD_BackgroundLoadingLayout.txt";
const std::string kHDText =
    "resolution 512 256\nresource/hd/a.tga fit 0 0\nresource/hd/b.tga fit 256 0\n";
const std::string kOtherText = "resolution 640 480\nresource/other/a.tga scaled 0 0\n";

class ModFolder : public ::testing::Test {
 public:
  void File(const std::string& relative, const std::string& text) {
    fs::create_directories((Dir / relative).parent_path());
    std::ofstream(Dir / relative, std::ios::binary) << text;
  }

 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-modlayouts");
  }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Mod() const { return Dir.string(); }

  fs::path Dir;
};

// The layouts a made-up mod folder gives: which files are read, whether each
// is there, and whether the whole is the classic layout.
struct RuleCase {
  const char* Name;
  std::function<void(ModFolder&)> Build;
  bool HD;
  std::string Menu, Loading;  // the files read; "-" after one that is missing
  bool Classic;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.Name; }

class ModLayoutRuleTest : public ModFolder, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ModLayoutRuleTest, ReadsWhatTheGameReads) {
  const RuleCase& c = GetParam();
  c.Build(*this);
  const TModLayouts layouts = ReadModLayouts(Mod());
  EXPECT_EQ(layouts.HD, c.HD);
  const auto shown = [](const TModLayout& file) {
    return file.FileName + (file.Present ? "" : "-");
  };
  EXPECT_EQ(shown(layouts.Files[0]), c.Menu);
  EXPECT_EQ(shown(layouts.Files[1]), c.Loading);
  EXPECT_EQ(layouts.Classic(), c.Classic);
  for (const TModLayout& file : layouts.Files) {
    EXPECT_EQ(file.Layout.FileName, Mod() + "/" + file.FileName);
    EXPECT_TRUE(file.Present || file.Layout.Classic());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mods, ModLayoutRuleTest,
    ::testing::Values(RuleCase{"NoLayout", [](ModFolder&) {}, false, kMenu + "-", kLoading + "-",
                               true},
                      RuleCase{"ResourceIsAFile", [](ModFolder& m) { m.File("resource", ""); },
                               false, kMenu + "-", kLoading + "-", true},
                      RuleCase{"Classic",
                               [](ModFolder& m) {
                                 const std::string text =
                                     BackgroundLayoutText(ClassicBackgroundLayout());
                                 m.File(kMenu, text);
                                 m.File(kLoading, text);
                               },
                               false, kMenu, kLoading, true},
                      RuleCase{"HD",
                               [](ModFolder& m) {
                                 m.File("liblist.gam", "game \"Half-Life\"\nhd_background \"1\"\n");
                                 m.File(kMenu, BackgroundLayoutText(ClassicBackgroundLayout()));
                                 m.File(kHDMenu, kHDText);
                                 m.File(kHDLoading, kHDText);
                               },
                               true, kHDMenu, kHDLoading, false},
                      RuleCase{"HDWithoutHDLayoutsFallsBack",
                               [](ModFolder& m) {
                                 m.File("liblist.gam", "HD_Background 1\n");
                                 m.File(kLoading, kOtherText);
                               },
                               true, kMenu + "-", kLoading, false},
                      RuleCase{"HDMenuOnly",
                               [](ModFolder& m) {
                                 m.File("liblist.gam", "hd_background \"1\"\n");
                                 m.File(kHDMenu, kHDText);
                               },
                               true, kHDMenu, kLoading + "-", false},
                      RuleCase{"HDLayoutsUnasked",
                               [](ModFolder& m) {
                                 m.File("liblist.gam", "game \"X\"\nhd_background \"0\"\n");
                                 m.File(kHDMenu, kHDText);
                                 m.File(kHDLoading, kHDText);
                               },
                               false, kMenu + "-", kLoading + "-", true},
                      RuleCase{"HDLayoutsWithoutLiblist",
                               [](ModFolder& m) {
                                 m.File(kHDMenu, kHDText);
                                 m.File(kHDLoading, kHDText);
                               },
                               false, kMenu + "-", kLoading + "-", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ModFolder, EachTileFileOnceMenuFirst) {
  File(kMenu,
       "resolution 512 256\n\"resource/background/a.tga\" scaled 0 0\n"
       "resource/background/b.tga scaled 256 0\n");
  File(kLoading,
       "resolution 512 256\nresource\\background\\b.tga scaled 256 0\n"
       "resource/loading/c.tga scaled 0 0\n");
  const TModLayouts layouts = ReadModLayouts(Mod());
  std::vector<std::string> tiles;
  for (const TModTile& tile : layouts.Tiles())
    tiles.push_back(tile.Tile->Path + (tile.File == &layouts.Files[0] ? " menu" : " loading"));
  EXPECT_EQ(tiles, (std::vector<std::string>{"resource/background/a.tga menu",
                                             "resource/background/b.tga menu",
                                             "resource/loading/c.tga loading"}));
}

TEST_F(ModFolder, AFileTheLayoutsPlaceDifferentlyOrThatCannotBeReadIsAnError) {
  const struct {
    const char* Name;
    std::string Menu, Loading;
    std::string Error;  // "$M" stands for the mod folder
  } cases[] = {
      {"another place", "resolution 512 256\nr/a.tga scaled 0 0\nr/b.tga scaled 256 0\n",
       "resolution 512 256\nr/b.tga scaled 0 0\n",
       "$M/resource/BackgroundLoadingLayout.txt: line 2: the tile \"r/b.tga\" is placed "
       "differently by $M/resource/BackgroundLayout.txt, line 3"},
      {"another resolution", "resolution 512 256\nr/a.tga scaled 0 0\n",
       "resolution 512 512\nr/a.tga scaled 0 0\n",
       "$M/resource/BackgroundLoadingLayout.txt: line 2: the tile \"r/a.tga\" is placed "
       "differently by $M/resource/BackgroundLayout.txt, line 2"},
      {"twice in one layout", "resolution 512 256\nr/a.tga scaled 0 0\n./r/a.tga scaled 256 0\n",
       "resolution 512 256\n",
       "$M/resource/BackgroundLayout.txt: line 3: the tile \"r/a.tga\" is placed differently by "
       "$M/resource/BackgroundLayout.txt, line 2"},
      {"a layout error", "resolution 512 256\n../a.tga scaled 0 0\n", "resolution 512 256\n",
       "$M/resource/BackgroundLayout.txt: line 2: the tile path \"../a.tga\" is refused: it leaves "
       "the mod folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    File(kMenu, c.Menu);
    File(kLoading, c.Loading);
    std::string want = c.Error;
    for (std::size_t at; (at = want.find("$M")) != std::string::npos;) want.replace(at, 2, Mod());
    try {
      ReadModLayouts(Mod());
      ADD_FAILURE() << "the layouts should be refused";
    } catch (const EBackgroundLayoutError& error) {
      EXPECT_EQ(error.Message(), want);
    }
  }
  fs::remove(Dir / kLoading);
  fs::create_directory(Dir / kLoading);
  File(kMenu, kOtherText);
  try {
    ReadModLayouts(Mod());
    ADD_FAILURE() << "a folder is no layout";
  } catch (const EBackgroundLayoutError& error) {
    EXPECT_EQ(error.Message(), Mod() + "/" + kLoading + ": Is a directory");
  }
}

}  // namespace
