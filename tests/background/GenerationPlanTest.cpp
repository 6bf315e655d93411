/*
 * Checks how a generation plan chooses its target from a folder or a game, and what running it
 * leaves on disk. Each test builds small game or tile folders in a scratch directory, makes a
 * plan, runs it on a 40 x 30 picture and looks at the description and the files. The store for
 * kept sets lies in the same scratch directory, so a test can also see whether a failed run kept
 * anything.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestFiles.h"
#include "background/GenerationPlan.h"
#include "background/KeptSets.h"

namespace fs = std::filesystem;

namespace {

// Creates the parent folders first, since opening a stream doesn't; binary mode keeps the newlines
// as given.
void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class GenerationPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = MakeScratchDir("velvane-plan");
    Picture.SetPixelFormat(pf24bit);
    Picture.SetSize(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        Picture.SetPixelQuad(x, y, {uint8_t(x * 6), uint8_t(y * 8), 90, 0});
    Options.KeepIn = (Dir / "data").string();
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Writes the game's liblist.gam and returns the folder entry that names it, so the file exists
  // before a plan is made from the entry.
  TGameFolder Game(const std::string& mod, const std::string& liblist) {
    Put(Dir / mod / "liblist.gam", liblist);
    return {mod, (Dir / mod).string()};
  }

  fs::path Dir;
  TBitmap Picture;
  TGenerationOptions Options;
};

// Two 300-pixel halves of a 600 x 300 picture, which is why the HD run below reports 2 tiles.
constexpr const char* kHDLayout =
    "resolution 600 300\nresource/hd/a.tga fit 0 0\nresource/hd/b.tga fit 300 0\n";

// What a folder gets, and the line that tells it: a game's own layout, the
// classic one it lacks, or the twelve tiles of a folder of no game.
TEST_F(GenerationPlanTest, TheFolderDecidesWhatIsWrittenAndTheLineSaysIt) {
  const std::string folder = (Dir / "tiles").string();
  fs::create_directories(folder);
  const TGenerationPlan plain = TGenerationPlan::ForFolder(folder);
  EXPECT_FALSE(plain.Game());
  EXPECT_EQ(plain.Target().Width, 800);
  EXPECT_EQ(plain.Target().Height, 600);
  EXPECT_EQ(DescribeGeneration(plain.Run(Picture, Options)), "12 tiles in " + folder);
  EXPECT_TRUE(fs::exists(Dir / "tiles/800_3_d_loading.tga"));

  const TGenerationPlan classic = TGenerationPlan::ForGame(Game("mine", "game \"Mine\"\n"));
  EXPECT_FALSE(classic.Target().GameLayout);
  EXPECT_EQ(DescribeGeneration(classic.Run(Picture, Options)),
            "12 tiles and 2 layout files for Mine, classic layout 800 \u00d7 600, in " +
                GameBackgroundFolder(*classic.Game()));
  EXPECT_TRUE(fs::exists(Dir / "mine/resource/BackgroundLoadingLayout.txt"));

  // The layout file is in place before the plan is made, and hd_background is set in the same
  // game's liblist.gam.
  Put(Dir / "hd/resource/HD_BackgroundLayout.txt", kHDLayout);
  const TGenerationPlan hd =
      TGenerationPlan::ForGame(Game("hd", "game \"Mine\"\nhd_background \"1\"\n"));
  EXPECT_TRUE(hd.Target().HD);
  EXPECT_TRUE(hd.Target().Fit);
  EXPECT_EQ(DescribeGeneration(hd.Run(Picture, Options)),
            "2 tiles and 1 layout file for Mine, HD layout 600 \u00d7 300, in " +
                GameBackgroundFolder(*hd.Game()));
  EXPECT_TRUE(fs::exists(Dir / "hd/resource/hd/b.tga"));
}

// A generation that fails replaces nothing and keeps nothing.
TEST_F(GenerationPlanTest, AFailedGenerationKeepsNothing) {
  const std::string folder = (Dir / "tiles").string();
  // The obstacle is a later tile than this one, so the hand-made content survives only if no tile
  // is replaced until the whole set can be written.
  Put(Dir / "tiles/800_1_a_loading.tga", "hand-made");
  fs::create_directories(Dir / "tiles/800_2_a_loading.tga");  // no file can go there
  const TGenerationPlan plan = TGenerationPlan::ForFolder(folder);
  EXPECT_THROW(plan.Run(Picture, Options), Exception);
  EXPECT_FALSE(fs::exists(KeptSetFolder(Options.KeepIn, folder)));
  std::ifstream kept(Dir / "tiles/800_1_a_loading.tga");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "hand-made");
  // With nothing kept by the failed run, there is no set to restore, and asking for one is an
  // error.
  EXPECT_THROW(RestoreKeptSet(Options.KeepIn, folder, TKeptWrites::ThroughLinks), Exception);
}

}  // namespace
