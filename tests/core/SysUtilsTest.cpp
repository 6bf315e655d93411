// The core's own small helpers: ASCII case folding whatever the locale says,
// folder-path trimming, and whole small files read with a cap.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <clocale>
#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "files/Files.h"
#include "platform/core/SysUtils.h"

namespace {

// A locale whose toupper changes bytes above 0x7F, where one is installed.
class AnyLocale : public testing::Test {
 protected:
  // Tries the names in order and stops at the first one setlocale accepts. Where none is installed
  // the test still runs, in the locale already set, so it then proves less but does not fail.
  void SetUp() override {
    for (const char* name : {"de_DE.ISO-8859-1", "tr_TR.ISO-8859-9", "en_US.ISO-8859-1"})
      if (std::setlocale(LC_CTYPE, name) != nullptr) return;
  }
  // The locale belongs to the whole process, so it goes back to "C" before other tests run.
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(AnyLocale, CaseFoldingTouchesAsciiLettersOnly) {
  // In the third case 0xE4 and 0xC4 are one letter's two cases in ISO-8859-1, which must not be
  // folded here, and @ [ ` { are the neighbours of A, Z, a and z, which catch a range that is one
  // too wide.
  const struct {
    std::string Text, Upper, Lower;
  } cases[] = {
      {"", "", ""},
      {"Jpeg.JPG", "JPEG.JPG", "jpeg.jpg"},
      {"i\xe4I\xc4z@[`{", "I\xe4I\xc4Z@[`{", "i\xe4i\xc4z@[`{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(UpperCaseAscii(c.Text), c.Upper);
    EXPECT_EQ(LowerCaseAscii(c.Text), c.Lower);
    EXPECT_TRUE(SameTextAscii(c.Upper, c.Lower));
  }
  EXPECT_FALSE(SameTextAscii("\xe4", "\xc4"));
  // A text that is only the beginning of the other is not the same text.
  EXPECT_FALSE(SameTextAscii("ab", "abc"));
}

TEST(ExcludeTrailingSlashes, KeepsTheRootAndDropsTheRest) {
  const struct {
    const char* Path;
    const char* Trimmed;
  } cases[] = {{"", ""}, {"/", "/"}, {"///", "/"}, {"a", "a"}, {"a//", "a"}, {"/a/b/", "/a/b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(ExcludeTrailingSlashes(c.Path), c.Trimmed);
  }
}

TEST(ReadSmallFile, ReadsUpToTheLimitAndSaysWhyNot) {
  const std::filesystem::path dir = MakeScratchDir("velvane-small-file");
  const std::string path = (dir / "text").string();
  WriteFileBytes(path, std::vector<uint8_t>(5000, 'x'));
  std::string error;
  EXPECT_EQ(ReadSmallFile(path, 5000, error), std::string(5000, 'x'));
  // The limit is inclusive: 5000 bytes pass a limit of 5000, while 4999 gives no text and puts the
  // limit into the error.
  EXPECT_EQ(ReadSmallFile(path, 4999, error), std::nullopt);
  EXPECT_EQ(error, "larger than 4999 bytes");
  EXPECT_EQ(ReadSmallFile((dir / "missing").string(), 10, error), std::nullopt);
  EXPECT_EQ(error, MissingFileText());
  std::filesystem::remove_all(dir);
}

TEST(FileHandle, ClosesItsDescriptorOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "descriptor flags (fcntl) and /dev/null are POSIX's";
#else
  // Declared outside the block so that the number outlives the handle that closes it.
  int fd;
  {
    const TFileHandle handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    fd = handle.Get();
    ASSERT_GE(fd, 0);
  }
  // F_GETFD fails on a closed descriptor. Nothing may open a file between the block's end and this
  // line, since the system would hand out the same number again.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "still open";
  TFileHandle handle(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(handle.Close(), 0);
  EXPECT_EQ(handle.Get(), -1);
#endif
}

}  // namespace
