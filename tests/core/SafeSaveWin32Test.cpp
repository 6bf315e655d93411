// The replacer on Windows: whole files in place, a set all or nothing with the
// old content taken back, no side file left, and the names Windows allows
// that Linux's tests never meet (non-ASCII, "\" and "/", beyond MAX_PATH).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "safesave/SafeSave.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Read through the program's own file calls, which take names beyond MAX_PATH.
Bytes Content(const std::string& path) {
  std::string error;
  const auto text = ReadSmallFile(path, 1 << 20, error);
  EXPECT_TRUE(text.has_value()) << path << ": " << error;
  return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

class SafeSaveWin32 : public ::testing::Test {
 protected:
  void SetUp() override { Dir = Utf8Of(MakeScratchDir("velvane-safesave")); }
  void TearDown() override {
    std::error_code error;  // the "\\?\" form reaches beyond MAX_PATH
    fs::remove_all(PathOf("\\\\?\\" + Dir), error);
  }

  // The names in the folder, sorted.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(PathOf(folder)))
      names.push_back(Utf8Of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Dir;
};

TEST_F(SafeSaveWin32, ReplacesAndCreatesWholeFilesUnderEveryKindOfName) {
  const std::string longFolder = Dir + "\\" + std::string(120, 'a') + "/" + std::string(120, 'b');
  ASSERT_TRUE(ForceDirectories(longFolder));
  const struct {
    const char* Name;
    std::string Path;
  } cases[] = {
      {"backslashes", Dir + "\\tile.tga"},
      {"slashes", Dir + "/slash.tga"},
      {"non-ASCII", Dir + "\\Bild \xC3\xA4\xE2\x82\xAC \xF0\x9F\x98\x80.tga"},
      {"beyond MAX_PATH", longFolder + "\\" + std::string(40, 'c') + ".tga"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes first{1, 2, 3}, second(100000, 9);
    ReplaceFile(c.Path, first.data(), first.size());
    EXPECT_EQ(Content(c.Path), first);
    ReplaceFile(c.Path, second.data(), second.size());
    EXPECT_EQ(Content(c.Path), second);
  }
  EXPECT_EQ(Names(Dir).size(), 4u) << "side files left";  // three files and the long folder
}

TEST_F(SafeSaveWin32, ASetIsReplacedAllOrNothing) {
  const std::string a = Dir + "\\a.tga", b = Dir + "\\b.tga", blocked = Dir + "\\c.tga";
  const Bytes old{7, 7}, fresh{1, 2, 3, 4};
  for (const std::string& path : {a, b}) WriteFileBytes(PathOf(path), old);
  fs::create_directory(PathOf(blocked));
  {
    TFileReplacer replacer;
    replacer.Replace(a, fresh.data(), fresh.size());
    replacer.Replace(b, fresh.data(), fresh.size());
    EXPECT_THROW(replacer.Replace(blocked, fresh.data(), fresh.size()), EFCreateError);
  }
  for (const std::string& path : {a, b}) EXPECT_EQ(ReadFileBytes(PathOf(path)), old) << path;
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));

  TFileReplacer replacer;
  replacer.Replace(a, fresh.data(), fresh.size());
  replacer.Replace(b, fresh.data(), fresh.size());
  replacer.Commit();
  for (const std::string& path : {a, b}) EXPECT_EQ(ReadFileBytes(PathOf(path)), fresh) << path;
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "b.tga", "c.tga"}));
}

TEST_F(SafeSaveWin32, AReadOnlyFileIsNotReplacedAndNamesTheFile) {
  const std::string path = Dir + "\\locked.tga";
  const Bytes old{5};
  WriteFileBytes(PathOf(path), old);
  fs::permissions(PathOf(path),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Bytes fresh{1, 2};
  try {
    ReplaceFile(path, fresh.data(), fresh.size());
    FAIL() << "a read-only file was replaced";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot create file \"" + path + "\". ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(ReadFileBytes(PathOf(path)), old);
  fs::permissions(PathOf(path), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"locked.tga"}));
}

TEST_F(SafeSaveWin32, AFileThatCannotBePutInPlaceTakesBackThoseBeforeIt) {
  const std::string a = Dir + "\\a.tga", fresh = Dir + "\\new.tga", late = Dir + "\\z.tga";
  const Bytes old{7, 7}, content{1, 2, 3};
  WriteFileBytes(PathOf(a), old);
  {
    TFileReplacer replacer;
    replacer.Replace(a, content.data(), content.size());
    replacer.Replace(fresh, content.data(), content.size());
    replacer.Replace(late, content.data(), content.size());
    // A folder takes the last name after its check: its move fails in the burst.
    fs::create_directory(PathOf(late));
    EXPECT_THROW(replacer.Commit(), EFCreateError);
  }
  EXPECT_EQ(ReadFileBytes(PathOf(a)), old);
  EXPECT_FALSE(fs::exists(PathOf(fresh)));
  EXPECT_EQ(Names(Dir), (std::vector<std::string>{"a.tga", "z.tga"}));
}

}  // namespace
