#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Version.h"
#include "background/Generation.h"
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

TEST_F(Cli, UsageHelpAndVersion) {
  Result result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find("Usage: velvane-cli [OPTIONS] SOURCE DEST_DIR"), std::string::npos);
  result = Run({"--version"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_EQ(result.Out, "velvane-cli " VELVANE_VERSION "\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"only-one"}, {"a", "b", "c"}, {"--resample", "cubic", "a", "b"},
        {"--bogus", "a", "b"}, {"a", "b", "--resample"}}) {
    result = Run(args);
    EXPECT_EQ(result.Status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(result.Err.find("Try 'velvane-cli --help'"), std::string::npos) << result.Err;
  }
}

}  // namespace
