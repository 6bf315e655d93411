#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "background/Generation.h"
#include "background/TileSet.h"
#include "formats/TGA.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int Status;
  std::string Out, Err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() /
          ("velvane-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir / "out");
    Source.SetPixelFormat(pf24bit);
    Source.SetSize(50, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) Source.SetPixelQuad(x, y, {uint8_t(x * 5), uint8_t(y * 6), uint8_t(x ^ y), 0});
    Source.SaveToFile((Dir / "source.tga").string());
  }
  void TearDown() override { fs::remove_all(Dir); }

  Result Run(const std::vector<std::string>& args) {
    std::string command = Quote(VELVANE_CLI);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " >" + Quote((Dir / "stdout").string()) + " 2>" + Quote((Dir / "stderr").string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(Dir / "stdout"), Slurp(Dir / "stderr")};
  }

  fs::path Dir;
  TTGAImage Source;
};

TEST_F(Cli, WritesTheSameTilesAsTheLibraryAndListsThem) {
  const Result result = Run({(Dir / "source.tga").string(), (Dir / "out/").string()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  fs::create_directory(Dir / "direct");
  std::string listed;
  GenerateBackground(Source, (Dir / "direct").string(), rsBilinear,
                     [&](const std::string& path) { listed += path + "\n"; });
  std::string expected = listed;
  for (std::size_t at; (at = expected.find("/direct/")) != std::string::npos;)
    expected.replace(at, 8, "/out/");
  EXPECT_EQ(result.Out, expected);
  for (const auto& entry : fs::directory_iterator(Dir / "direct"))
    EXPECT_EQ(Slurp(entry.path()), Slurp(Dir / "out" / entry.path().filename()))
        << entry.path().filename();
}

TEST_F(Cli, ResampleOptionSelectsTheSampler) {
  for (const auto& [name, resample] :
       {std::pair{"nearest", rsNearestNeighbor}, {"bicubic", rsBicubic}, {"bilinear", rsBilinear}}) {
    const Result result = Run({"--resample", name, (Dir / "source.tga").string(), (Dir / "out").string()});
    ASSERT_EQ(result.Status, 0) << result.Err;
    fs::remove_all(Dir / "direct");
    fs::create_directory(Dir / "direct");
    GenerateBackground(Source, (Dir / "direct").string(), resample);
    EXPECT_EQ(Slurp(Dir / "out/800_2_b_loading.tga"), Slurp(Dir / "direct/800_2_b_loading.tga")) << name;
  }
}

TEST_F(Cli, ErrorsGoToStandardErrorWithAStatus) {
  std::ofstream(Dir / "notes.txt") << "text";
  std::ofstream(Dir / "broken.tga") << std::string("\0\1\1", 3) + std::string(15, '\0');
  fs::create_directory(Dir / "out/800_2_a_loading.tga");
  const std::string src = (Dir / "source.tga").string(), out = (Dir / "out").string();
  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Err;
  };
  const Case cases[] = {
      {{(Dir / "notes.txt").string(), out}, 1, "velvane-cli: Image type dose not supported\n"},
      {{(Dir / "missing.png").string(), out}, 1,
       "velvane-cli: Cannot open file \"" + (Dir / "missing.png").string() +
           "\". No such file or directory\n"},
      {{(Dir / "broken.tga").string(), out}, 1, "velvane-cli: ColorMapped TGA unsupported\n"},
      {{src, (Dir / "nowhere").string()}, 1,
       "velvane-cli: " + (Dir / "nowhere").string() + ": not an existing directory\n"},
      {{src, out}, 1,
       "velvane-cli: Cannot create file \"" + out + "/800_2_a_loading.tga\". Is a directory\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.Args);
    EXPECT_EQ(result.Status, c.Status) << c.Err;
    EXPECT_EQ(result.Err, c.Err);
  }
}

TEST_F(Cli, AListThatCannotBeWrittenIsAFailure) {
  const std::string command = Quote(VELVANE_CLI) + " " + Quote((Dir / "source.tga").string()) + " " +
                              Quote((Dir / "out").string()) + " >/dev/full 2>" + Quote((Dir / "stderr").string());
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_EQ(Slurp(Dir / "stderr"), "velvane-cli: write error: No space left on device\n");
}

TEST_F(Cli, ProportionAndQualityOptionsWriteWhatTheLibraryWrites) {
  struct Case {
    std::vector<std::string> Args;
    TGenerationOptions Options;
  };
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
    fs::remove_all(Dir / "direct");
    fs::create_directory(Dir / "direct");
    GenerateBackground(Source, (Dir / "direct").string(), c.Options);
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
      {{"--assemble", out, "--check", out}, "--assemble and --check cannot be combined"},
      {{"--assemble", out, "--aspect", "crop", "picture.png"},
       "--resample, --aspect, --focus and --pad-color apply only to generating tiles"},
      {{"--check", out, "--resample", "area"},
       "--resample, --aspect, --focus and --pad-color apply only to generating tiles"},
      {{"--check", out, "extra"}, "--check takes no other operands"},
      {{"--assemble", out}, "missing OUT.png"},
      {{"--assemble", out, "a.png", "b.png"}, "too many arguments"},
      {{"--check"}, "option '--check' requires an argument"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.Args);
    EXPECT_EQ(result.Status, 2) << c.Message;
    EXPECT_EQ(result.Err,
              "velvane-cli: " + c.Message + "\nTry 'velvane-cli --help' for more information.\n");
    EXPECT_EQ(result.Out, "");
  }
  EXPECT_TRUE(fs::is_empty(Dir / "out"));
}

TEST_F(Cli, CheckListsEveryTileAndSucceedsOnlyWhenAllAreRight) {
  GenerateBackground(Source, (Dir / "out").string());
  std::string lines;
  for (const TTilePiece& piece : kTilePieces)
    lines += Format("%s: ok, %dx%d, 24-bit\n", piece.FileName(), piece.Width, piece.Height);
  Result result = Run({"--check", (Dir / "out/").string()});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out, lines);
  EXPECT_EQ(result.Err, "");

  TBitmap wide;
  wide.NewImage(256, 256, pf32bit, false);
  TTGAImage tile;
  tile.Assign(&wide);
  tile.SaveToFile((Dir / "out/800_2_c_loading.tga").string());
  fs::remove(Dir / "out/800_3_d_loading.tga");
  result = Run({"--check", (Dir / "out").string()});
  EXPECT_EQ(result.Status, 1);
  std::string want = lines;
  want.replace(want.find("800_2_c_loading.tga: ok, 256x256, 24-bit"), 40,
               "800_2_c_loading.tga: not 24-bit but 32-bit (32-bit tiles let the desktop show "
               "through)");
  want.replace(want.find("800_3_d_loading.tga: ok, 32x88, 24-bit"), 38,
               "800_3_d_loading.tga: missing");
  EXPECT_EQ(result.Out, want);
  EXPECT_EQ(result.Err, "velvane-cli: 2 of 12 tiles are not right\n");

  result = Run({"--check", (Dir / "nowhere").string()});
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
  SaveAssembledTileSet((Dir / "out").string(), (Dir / "direct.png").string());
  EXPECT_EQ(Slurp(picture), Slurp(Dir / "direct.png"));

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
  EXPECT_NE(result.Out.find("Usage: velvane-cli [OPTIONS] SOURCE DEST_DIR"), std::string::npos);
  for (const char* option : {"--aspect=MODE", "--focus=X,Y", "--pad-color=#RRGGBB",
                             "--assemble=DIR", "--check=DIR", "area"})
    EXPECT_NE(result.Out.find(option), std::string::npos) << option;
  result = Run({"--version"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out.rfind("velvane-cli ", 0), 0u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"only-one"}, {"a", "b", "c"}, {"--resample", "cubic", "a", "b"},
        {"--bogus", "a", "b"}, {"a", "b", "--resample"}}) {
    result = Run(args);
    EXPECT_EQ(result.Status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.Err.find("Try 'velvane-cli --help'"), std::string::npos) << result.Err;
  }
}

}  // namespace
