// Windows paths in the core's helpers: both separators, drive roots, UNC
// paths, and the UTF-16 form the "...W" calls get.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Win32.h"

namespace {

TEST(Win32Paths, ExtensionsAndTrailingSeparators) {
  // A dot in a folder's name is no extension, so C:\a.b\c has none. A drive root keeps its
  // separator, because C: alone means the current folder of that drive.
  const struct {
    const char* Path;
    const char* Extension;
    const char* WithoutTrailing;
  } cases[] = {
      {"C:\\a.b\\c", "", "C:\\a.b\\c"},
      {"C:\\pictures\\photo.JPG", ".JPG", "C:\\pictures\\photo.JPG"},
      {"C:/mixed\\dir.x/", "", "C:/mixed\\dir.x"},
      {"C:\\", "", "C:\\"},
      {"C:/", "", "C:/"},
      {"\\\\server\\share\\folder\\\\", "", "\\\\server\\share\\folder"},
      {"D:\\tiles.d\\", "", "D:\\tiles.d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(ExtractFileExt(c.Path), c.Extension);
    EXPECT_EQ(ExcludeTrailingSlashes(c.Path), c.WithoutTrailing);
  }
}

TEST(Win32Paths, WideFormsForTheSystemCalls) {
  // A short path gets no prefix; only its slashes are turned into backslashes.
  EXPECT_EQ(WidePath("C:/a/b\\c"), L"C:\\a\\b\\c");
  EXPECT_EQ(WidePath("Bild \xC3\xA4\xE2\x82\xAC.jpg"), L"Bild \u00E4\u20AC.jpg");
  const std::string longName(300, 'x');
  EXPECT_EQ(WidePath("C:\\" + longName), L"\\\\?\\C:\\" + std::wstring(300, L'x'));
  EXPECT_EQ(WidePath("C:\\dir\\..\\" + longName), L"\\\\?\\C:\\" + std::wstring(300, L'x'));
  EXPECT_EQ(WidePath("\\\\server\\share\\" + longName),
            L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'x'));
  // The first character, U+1F600, takes a surrogate pair in UTF-16, so the round trip also covers
  // text beyond 16 bits.
  EXPECT_EQ(Utf8FromWide(WideFromUtf8("\xF0\x9F\x98\x80 \xC3\xA4")), "\xF0\x9F\x98\x80 \xC3\xA4");
}

TEST(Win32Paths, FoldersAreMadeThroughEitherSeparator) {
  const std::filesystem::path dir = MakeScratchDir("velvane-win32-paths");
  const std::string base = dir.string();
  EXPECT_TRUE(ForceDirectories(base + "\\one/two\\three"));
  EXPECT_TRUE(DirectoryExists(base + "/one\\two/three"));
  EXPECT_FALSE(DirectoryExists(base + "\\one\\missing"));
  std::filesystem::remove_all(dir);
}

TEST(Win32Paths, NetworkPathsAreTheSharesOnes) {
  const struct {
    const char* Path;
    bool Network;
  } cases[] = {
      {"\\\\server\\share\\folder", true},
      {"//server/share/folder", true},
      {"\\\\?\\UNC\\server\\share\\folder", true},
      {"\\\\?\\unc/server/share", true},
      {"\\\\?\\C:\\folder", false},
      {"C:\\folder", false},
      {"C:/", false},
      {"folder\\inside", false},
      {"\\folder", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsNetworkPath(c.Path), c.Network);
  }
}

}  // namespace
