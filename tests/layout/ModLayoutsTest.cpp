/*
 * Builds small mod folders on disk and checks what ReadModLayouts makes of them: which menu and
 * loading layouts are chosen, from which folder, which tiles they place, and which warnings or
 * errors result. ModFolder gives each test a scratch directory and a helper to fill it, which the
 * rule cases, the error table and GameFolder share. The tree has to be complete before the reading
 * call, since the result is checked as it stood then. GameFolder puts the mod one level down so
 * that sibling folders can take part. The last test turns to CheckedModFolder, which accepts or
 * refuses a folder given as the mod.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
// Differs from the HD text in resolution and tile, so a comparison of texts shows which file a
// layout was taken from.
const std::string kOtherText = "resolution 640 480\nresource/other/a.tga scaled 0 0\n";

class ModFolder : public ::testing::Test {
 public:
  // Public, like Dir, because the Build functions call it from outside the class through a
  // ModFolder reference. Writing to an existing name replaces its content.
  void File(const std::string& relative, const std::string& text) {
    fs::create_directories((Dir / relative).parent_path());
    // Binary mode keeps "\n" as written on every platform. The temporary stream closes at the end
    // of the statement, so the text is on disk before anything reads it.
    std::ofstream(Dir / relative, std::ios::binary) << text;
  }

 protected:
  void SetUp() override { Dir = MakeScratchDir("velvane-modlayouts"); }
  void TearDown() override { fs::remove_all(Dir); }
  std::string Mod() const { return Dir.string(); }

 public:
  fs::path Dir;
};

// The layouts a made-up mod folder gives: which files are read, whether each
// is there, and whether the whole is the classic layout.
struct RuleCase {
  const char* Name;
  // Runs inside the test body, after SetUp has made Dir, and fills that still empty folder.
  std::function<void(ModFolder&)> Build;
  bool HD;
  std::string Menu, Loading;  // the files read; "-" after one that is missing
  bool Classic;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.Name; }

// Uses WithParamInterface rather than TestWithParam because ModFolder already derives from
// testing::Test, and a second such base would be ambiguous.
class ModLayoutRuleTest : public ModFolder, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ModLayoutRuleTest, ReadsWhatTheGameReads) {
  const RuleCase& c = GetParam();
  c.Build(*this);
  const TModLayouts layouts = ReadModLayouts(Mod());
  EXPECT_EQ(layouts.HD, c.HD);
  // Joins name and presence in one string, so a missing loading layout reads
  // "resource/BackgroundLoadingLayout.txt-" and one comparison covers both.
  const auto shown = [](const TModLayout& file) {
    return file.FileName + (file.Present ? "" : "-");
  };
  EXPECT_EQ(shown(layouts.Menu()), c.Menu);
  EXPECT_EQ(shown(layouts.Loading()), c.Loading);
  EXPECT_EQ(layouts.Classic(), c.Classic);
  for (std::size_t i = 0; i < layouts.Files.size(); ++i) {
    const TModLayout& file = layouts.Files[i];
    // Files holds the menu layout at 0 and the loading layout at 1, so 1 - i is the other one.
    // With more than two entries the index would wrap around.
    const TModLayout& partner = layouts.Files[1 - i];
    EXPECT_EQ(file.Layout.FileName, Mod() + "/" + file.FileName);
    // A missing layout is written as a copy of its partner, or as the classic one.
    if (!file.Present) {
      EXPECT_EQ(file.Text,
                partner.Present ? partner.Text : BackgroundLayoutText(ClassicBackgroundLayout()));
    }
  }
}

// Each case's Name becomes part of the test's name, so it has to be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Mods, ModLayoutRuleTest,
    ::testing::Values(RuleCase{"NoLayout", [](ModFolder&) {}, false, kMenu + "-", kLoading + "-",
                               true},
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
                                 // The plain menu layout is present too, yet the HD pair is
                                 // expected: with hd_background on, HD files win over it.
                                 m.File(kMenu, BackgroundLayoutText(ClassicBackgroundLayout()));
                                 m.File(kHDMenu, kHDText);
                                 m.File(kHDLoading, kHDText);
                               },
                               true, kHDMenu, kHDLoading, false},
                      RuleCase{"HDWithoutHDLayoutsFallsBack",
                               [](ModFolder& m) {
                                 // Key in another case and value without quotes: both forms still
                                 // have to turn HD on. As neither HD layout exists, the plain
                                 // names are expected although HD stays true.
                                 m.File("liblist.gam", "HD_Background 1\n");
                                 m.File(kLoading, kOtherText);
                               },
                               true, kMenu + "-", kLoading, false},
                      RuleCase{"HDMenuOnly",
                               [](ModFolder& m) {
                                 m.File("liblist.gam", "hd_background \"1\"\n");
                                 // One HD layout is enough to choose the HD pair; the absent
                                 // partner is then reported under its HD name, not replaced by a
                                 // plain layout.
                                 m.File(kHDMenu, kHDText);
                               },
                               true, kHDMenu, kHDLoading + "-", false},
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
  // Backslashes here and quotes in the menu layout check that spelling does not matter: b.tga
  // counts as the menu's tile and is not listed again.
  File(kLoading,
       "resolution 512 256\nresource\\background\\b.tga scaled 256 0\n"
       "resource/loading/c.tga scaled 0 0\n");
  const TModLayouts layouts = ReadModLayouts(Mod());
  std::vector<std::string> tiles;
  // Tile.File points into layouts.Files, so comparing addresses tells which layout a tile came
  // from. The layouts object must outlive the tiles.
  for (const TModTile& tile : layouts.Tiles())
    tiles.push_back(tile.Tile->Path + (tile.File == &layouts.Files[0] ? " menu" : " loading"));
  EXPECT_EQ(tiles, (std::vector<std::string>{"resource/background/a.tga menu",
                                             "resource/background/b.tga menu",
                                             "resource/loading/c.tga loading"}));
}

TEST_F(ModFolder, AFilePlacedTwiceIsWrittenForItsFirstPlace) {
  File(kMenu, "resolution 512 256\nr/a.tga scaled 0 0\nr/b.tga scaled 256 0\n");
  // B.tga differs from the menu's b.tga only in case, so it is the same file at another place. The
  // menu's X of 256 is kept and the warning names both lines.
  File(kLoading, "resolution 512 512\nr/B.tga scaled 0 0\n");
  const TModLayouts layouts = ReadModLayouts(Mod());
  // An assertion that stops the test, because the next check indexes the second tile.
  ASSERT_EQ(layouts.Tiles().size(), 2u);
  EXPECT_EQ(layouts.Tiles()[1].Tile->X, 256);
  EXPECT_EQ(
      layouts.Warnings,
      (std::vector<std::string>{Mod() + "/" + kLoading +
                                ": line 2: the tile \"r/B.tga\" is placed differently by " + Mod() +
                                "/" + kMenu + ", line 3: it is written for the first place"}));
}

TEST_F(ModFolder, WhatCannotBeReadOrWrittenSafelyIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and symbolic links as Linux has them";
#else
  const fs::path outside = MakeScratchDir("velvane-outside");
  std::ofstream(outside / "keys") << "secret";
  const struct {
    const char* Name;
    std::function<void(ModFolder&)> Build;
    // Scratch paths are known only at run time, hence the markers, which are filled in just before
    // the comparison.
    std::string Error;  // "$M" stands for the mod folder, "$O" for a folder outside
  } cases[] = {
      {"a layout error",
       [](ModFolder& m) { m.File(kMenu, "resolution 512 256\n../a.tga scaled 0 0\n"); },
       "$M/resource/BackgroundLayout.txt: line 2: the tile path \"../a.tga\" is refused: it leaves "
       "the mod folder"},
      {"a file for the resource folder", [](ModFolder& m) { m.File("resource", ""); },
       "$M/resource/BackgroundLayout.txt: the layout file passes through resource, which is not "
       "a folder"},
      {"a folder for a layout", [](ModFolder& m) { fs::create_directories(m.Dir / kMenu); },
       "$M/resource/BackgroundLayout.txt: Is a directory"},
      {"a FIFO for a layout",
       [](ModFolder& m) {
         fs::create_directories(m.Dir / "resource");
         // Opening a FIFO for reading waits for a writer, so a reader that did not check the file
         // type first would hang here. The assertion returns from the lambda only.
         ASSERT_EQ(::mkfifo((m.Dir / kLoading).c_str(), 0644), 0);
       },
       "$M/resource/BackgroundLoadingLayout.txt: not a regular file"},
      {"a FIFO for liblist.gam",
       [](ModFolder& m) { ASSERT_EQ(::mkfifo((m.Dir / "LibList.gam").c_str(), 0644), 0); },
       "$M/LibList.gam: not a regular file"},
      {"a tile linked out",
       [&](ModFolder& m) {
         m.File(kMenu, "resolution 512 256\nresource/background/x.tga scaled 0 0\n");
         fs::create_directories(m.Dir / "resource/background");
         // The link lies in resource/background, so three steps up lead to the parent of Dir. It
         // reaches the outside folder because both scratch folders share that parent.
         fs::create_symlink("../../../" + outside.filename().string() + "/keys",
                            m.Dir / "resource/background/x.tga");
       },
       "$M/resource/BackgroundLayout.txt: line 2: the tile path \"resource/background/x.tga\" is "
       "refused: it leads outside $M through the link resource/background/x.tga"},
      {"a folder linked out",
       [&](ModFolder& m) {
         m.File(kMenu, "resolution 512 256\nresource/background/x.tga scaled 0 0\n");
         fs::create_directory_symlink(outside, m.Dir / "resource/background");
       },
       "$M/resource/BackgroundLayout.txt: line 2: the tile path \"resource/background/x.tga\" is "
       "refused: it goes through the link resource/background to an absolute path ($O)"},
      {"a missing layout linked out",
       [&](ModFolder& m) {
         m.File(kMenu, "resolution 512 256\nr/a.tga scaled 0 0\n");
         // The target does not exist, so a test that follows links would take the layout for
         // merely missing. An error is expected instead.
         fs::create_symlink(outside / "layout", m.Dir / kLoading);
       },
       "$M/resource/BackgroundLoadingLayout.txt: the layout file goes through the link "
       "resource/BackgroundLoadingLayout.txt to an absolute path ($O/layout)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Clears what the previous case left. Links are removed themselves, not their targets, and Dir
    // is made again because some cases create entries directly in it.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    c.Build(*this);
    std::string want = c.Error;
    // Searches again after each replacement, since a message can name the folder twice, as the one
    // for the tile linked out does.
    for (std::size_t at; (at = want.find("$M")) != std::string::npos;) want.replace(at, 2, Mod());
    for (std::size_t at; (at = want.find("$O")) != std::string::npos;)
      want.replace(at, 2, outside.string());
    try {
      ReadModLayouts(Mod());
      // Does not stop the test, so the remaining cases still run.
      ADD_FAILURE() << "the layouts should be refused";
    } catch (const EBackgroundLayoutError& error) {
      EXPECT_EQ(error.Message(), want);
    }
  }
  // Neither the reading nor the clean-up between cases may have altered the file the links led to.
  EXPECT_EQ(ReadFileBytes(outside / "keys"), (std::vector<uint8_t>{'s', 'e', 'c', 'r', 'e', 't'}));
  // TearDown removes only Dir, so this folder is removed here.
  fs::remove_all(outside);
#endif
}

// A game installed as Steam installs it: the mod beside the base game's folder.
class GameFolder : public ModFolder {
 protected:
  // Hides ModFolder::Mod, which is not virtual: tests on this fixture get Dir/mymod, while a call
  // through a ModFolder reference would still give Dir.
  std::string Mod() const { return (Dir / "mymod").string(); }
  void ModFile(const std::string& relative, const std::string& text) {
    File("mymod/" + relative, text);
  }
};

TEST_F(GameFolder, NamesAreFoundWhateverTheirCaseAndKeptAsSpelled) {
  // Both keys share one line and a comment follows, so the file cannot be read as one key per
  // line.
  ModFile("LibList.GAM", "game \"My Mod\" hd_background \"1\" // on one line\n");
  ModFile("Resource/hd_backgroundlayout.TXT",
          "resolution 512 256\nresource/background/A.tga fit 0 0\nRESOURCE/BACKGROUND/b.tga fit "
          "256 0\n");
  // Only the name matters, so the file is empty. The layout's A.tga is expected as a.TGA, the
  // spelling on disk; b.tga does not exist, so only its folders take the disk's spelling.
  ModFile("Resource/Background/a.TGA", "");
  const TModLayouts layouts = ReadModLayouts(Mod());
  EXPECT_TRUE(layouts.HD);
  EXPECT_EQ(layouts.Files[0].FileName, "Resource/hd_backgroundlayout.TXT");
  EXPECT_TRUE(layouts.Files[0].Present);
  EXPECT_EQ(layouts.Files[1].FileName, "Resource/HD_BackgroundLoadingLayout.txt");
  EXPECT_FALSE(layouts.Files[1].Present);
  std::vector<std::string> tiles;
  for (const TModTile& tile : layouts.Tiles()) tiles.push_back(tile.Tile->Path);
  EXPECT_EQ(tiles,
            (std::vector<std::string>{"Resource/Background/a.TGA", "Resource/Background/b.tga"}));
}

TEST_F(GameFolder, LayoutsComeFromTheFallbackAndBaseFoldersTilesGoIntoTheMod) {
  // hd_background is given twice and the last value, 0, is expected to count.
  ModFile("liblist.gam", "hd_background \"1\"\nfallback_dir \"other\"\nhd_background \"0\"\n");
  File("valve/resource/BackgroundLayout.txt", kOtherText);
  TModLayouts layouts = ReadModLayouts(Mod());
  EXPECT_FALSE(layouts.HD);
  EXPECT_EQ(layouts.Files[0].Folder, (Dir / "valve").string());
  // The missing loading layout belongs to the mod itself, though its text is copied from the menu
  // layout found in valve.
  EXPECT_EQ(layouts.Files[1].Folder, Mod());
  EXPECT_EQ(layouts.Files[1].Text, kOtherText);

  ModFile("liblist.gam", "hd_background 1\nfallback_dir other\n");
  File("other/resource/HD_BackgroundLoadingLayout.txt", kHDText);
  // The two HD layouts lie in different folders, which shows that each file is looked up by itself
  // along the search order.
  File("valve/resource/HD_BackgroundLayout.txt", kHDText);
  File("mymod_addon/resource/hd/A.TGA", "");
  // Only the addon folder's copy is expected to give a warning; this one in the downloads folder
  // gives none.
  File("mymod_downloads/resource/hd/b.tga", "");
  layouts = ReadModLayouts(Mod());
  EXPECT_TRUE(layouts.HD);
  EXPECT_EQ(layouts.Searched,
            (std::vector<std::string>{Mod(), (Dir / "other").string(), (Dir / "valve").string()}));
  EXPECT_EQ(layouts.Files[0].Folder + "/" + layouts.Files[0].FileName,
            (Dir / "valve/resource/HD_BackgroundLayout.txt").string());
  EXPECT_EQ(layouts.Files[1].Folder + "/" + layouts.Files[1].FileName,
            (Dir / "other/resource/HD_BackgroundLoadingLayout.txt").string());
  EXPECT_EQ(layouts.Warnings,
            (std::vector<std::string>{"resource/hd/a.tga: the game shows " +
                                      (Dir / "mymod_addon").string() +
                                      "/resource/hd/A.TGA instead where it searches that folder"}));
}

TEST_F(GameFolder, AnExistingTileKeepsTheSizeOfItsPicture) {
  ModFile(kMenu, "resolution 512 256\nr/a.tga scaled 0 0\nr/logo.tga scaled 100 100\n");
  // An uncompressed 24-bit TGA of 4 x 2 pixels.
  std::vector<uint8_t> tga(18 + 4 * 2 * 3, 0);
  // The header takes 18 bytes and the pixels 4 * 2 * 3 = 24. Type 2 is uncompressed true colour;
  // width and height are little-endian, so their low bytes at 12 and 14 suffice.
  tga[2] = 2;
  tga[12] = 4;
  tga[14] = 2;
  tga[16] = 24;
  fs::create_directories(Dir / "mymod/r");
  WriteFileBytes(Dir / "mymod/r/logo.tga", tga);
  const TModLayouts layouts = ReadModLayouts(Mod());
  const TLayoutTile& logo = layouts.Files[0].Layout.Tiles[1];
  EXPECT_EQ(Format("%dx%d", logo.Width, logo.Height), "4x2");
  EXPECT_TRUE(logo.SizeOfFile);
  // The first tile has no picture on disk, so its size comes from the layout: 512, the full width
  // of the resolution.
  EXPECT_EQ(layouts.Files[0].Layout.Tiles[0].Width, 512);
}

}  // namespace

namespace {

// A mod folder is one with liblist.gam or gameinfo.txt of any case; a folder
// inside one is told where the mod folder is.
TEST_F(ModFolder, IsOneWithTheGamesFileAndAFolderInsideIsToldWhichItIs) {
  File("LibList.GAM", "game \"Mine\"\n");
  fs::create_directories(Dir / "resource/background");
  fs::create_directories(Dir / "other/half");
  // Gives the nested folder a game file of its own, so it is accepted as a mod folder although it
  // lies inside another.
  std::ofstream(Dir / "other/half/GameInfo.txt") << "\"GameInfo\" {}\n";
  const std::string mod = Dir.string();
  const struct {
    // Either Folder or Error is filled: an accepted folder comes back without its trailing slash,
    // a refused one gives the message.
    std::string Given, Folder, Error;
  } cases[] = {
      {mod + "/", mod, ""},
      {mod + "/other/half", mod + "/other/half", ""},
      {mod + "/resource/background", "",
       mod + "/resource/background: not a mod folder (it has no liblist.gam); the mod folder is " +
           mod},
      {mod + "/other", "",
       mod + "/other: not a mod folder (it has no liblist.gam); the mod folder is " + mod},
      {mod + "/missing", "", mod + "/missing: not an existing directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Given);
    try {
      EXPECT_EQ(CheckedModFolder(c.Given), c.Folder);
      // Reached only when nothing was thrown, so a case that expects an error fails here. An
      // unexpected exception fails below, against the empty Error.
      EXPECT_EQ(c.Error, "");
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.Error);
    }
  }
}

}  // namespace
