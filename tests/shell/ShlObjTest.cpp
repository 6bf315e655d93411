// The shell namespace: special folders, paths of items, the desktop folder's
// parsing, file information and the folders shown under each item.
#include <gtest/gtest.h>

#include <QDir>
#include <QIcon>
#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/shell/ShlObj.h"

namespace {

using namespace ShellNamespace;

std::string Home(const std::string& rest = {}) { return TestHome() + rest; }

// Ignores the return value on purpose of its callers' checks: for a virtual item without a path
// the call leaves an empty string, which is what the table entries with an empty path compare
// against.
std::string PathOfItem(LPCITEMIDLIST item) {
  char path[MAX_PATH];
  SHGetPathFromIDListA(item, path);
  return path;
}

// The kind decides what the lookup must give. pkNone is refused with E_INVALIDARG and a null item.
// pkVirtual gives an item even when its path is empty. pkPath has a known path, but gives an item
// only while that folder exists.
enum TPlaceKind { pkNone, pkVirtual, pkPath };
struct TSpecialFolder {
  int Csidl;
  const char* Name;  // the CSIDL_ constant's name
  TPlaceKind Kind;
  std::string Path;  // a leading "~" stands for the test home
};
// GoogleTest finds this overload by argument type and prints the constant's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TSpecialFolder& folder, std::ostream* os) { *os << folder.Name; }
// A table entry: the constant with its name.
#define FOLDER(csidl, kind, path) \
  TSpecialFolder { csidl, #csidl, kind, path }

// Only a "~" at the very start is replaced: "~/Music" becomes the home path plus "/Music", "~"
// alone becomes the home path, and "/opt" comes back unchanged.
std::string Expand(const std::string& path) {
  return path.rfind("~", 0) == 0 ? Home(path.substr(1)) : path;
}

class SpecialFolderTest : public testing::TestWithParam<TSpecialFolder> {};

TEST_P(SpecialFolderTest, MapsOntoALinuxPlace) {
  const TSpecialFolder& folder = GetParam();
  // Starts as a non-null dummy, so that finding nullptr later proves the call cleared the output
  // on failure rather than leaving it alone.
  LPITEMIDLIST item = reinterpret_cast<LPITEMIDLIST>(1);
  const HRESULT result = SHGetSpecialFolderLocation(nullptr, folder.Csidl, &item);
  switch (folder.Kind) {
    case pkNone:
      EXPECT_EQ(result, E_INVALIDARG);
      EXPECT_EQ(item, nullptr);
      EXPECT_EQ(SpecialFolderPath(folder.Csidl), "");
      break;
    case pkVirtual:
      // An ASSERT, not an EXPECT, because the next line reads through the item and would otherwise
      // be given the dummy pointer or null.
      ASSERT_EQ(result, S_OK);
      EXPECT_EQ(PathOfItem(item), Expand(folder.Path));
      EXPECT_EQ(SpecialFolderPath(folder.Csidl), Expand(folder.Path));
      break;
    case pkPath: {
      const std::string path = Expand(folder.Path);
      EXPECT_EQ(SpecialFolderPath(folder.Csidl), path);
      // Which result is right depends on the disk: main makes ~/Music, so that entry expects S_OK,
      // while ~/Pictures isn't made there and expects E_FAIL with a null item. System folders such
      // as /usr/share/themes may or may not exist on the machine. The path itself is checked in
      // both cases.
      if (std::filesystem::is_directory(path)) {
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(PathOfItem(item), path);
      } else {
        EXPECT_EQ(result, E_FAIL);
        EXPECT_EQ(item, nullptr);
      }
      break;
    }
  }
  // Also reached with a null item, after a refused or missing folder.
  ILFree(item);
}

// Several constants share a place on purpose, such as CSIDL_PERSONAL and CSIDL_MYDOCUMENTS.
// CSIDL_DESKTOP and CSIDL_DESKTOPDIRECTORY share a path too but differ in kind: the first is the
// virtual root, the second an ordinary folder. The lambda at the end uses the constant's name as
// the test name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryRootFolder, SpecialFolderTest,
    testing::Values(
        FOLDER(CSIDL_DESKTOP, pkVirtual, "~/Desktop"), FOLDER(CSIDL_INTERNET, pkNone, ""),
        FOLDER(CSIDL_PROGRAMS, pkPath, "~/.local/share/applications"),
        FOLDER(CSIDL_CONTROLS, pkNone, ""), FOLDER(CSIDL_PRINTERS, pkNone, ""),
        FOLDER(CSIDL_PERSONAL, pkPath, "~/My Documents"), FOLDER(CSIDL_FAVORITES, pkNone, ""),
        FOLDER(CSIDL_STARTUP, pkPath, "~/.config/autostart"), FOLDER(CSIDL_RECENT, pkNone, ""),
        FOLDER(CSIDL_SENDTO, pkNone, ""), FOLDER(CSIDL_BITBUCKET, pkVirtual, ""),
        FOLDER(CSIDL_STARTMENU, pkPath, "~/.local/share/applications"),
        FOLDER(CSIDL_MYDOCUMENTS, pkPath, "~/My Documents"),
        FOLDER(CSIDL_MYMUSIC, pkPath, "~/Music"), FOLDER(CSIDL_MYVIDEO, pkPath, "~/Videos"),
        FOLDER(CSIDL_DESKTOPDIRECTORY, pkPath, "~/Desktop"), FOLDER(CSIDL_DRIVES, pkVirtual, ""),
        FOLDER(CSIDL_NETWORK, pkVirtual, ""), FOLDER(CSIDL_NETHOOD, pkNone, ""),
        FOLDER(CSIDL_FONTS, pkPath, "~/.local/share/fonts"),
        FOLDER(CSIDL_TEMPLATES, pkPath, "~/Templates"),
        FOLDER(CSIDL_COMMON_STARTMENU, pkPath, "/usr/share/applications"),
        FOLDER(CSIDL_COMMON_PROGRAMS, pkPath, "/usr/share/applications"),
        FOLDER(CSIDL_COMMON_STARTUP, pkPath, "/etc/xdg/autostart"),
        FOLDER(CSIDL_COMMON_DESKTOPDIRECTORY, pkNone, ""),
        FOLDER(CSIDL_APPDATA, pkPath, "~/.config"), FOLDER(CSIDL_PRINTHOOD, pkNone, ""),
        FOLDER(CSIDL_LOCAL_APPDATA, pkPath, "~/.local/share"),
        FOLDER(CSIDL_ALTSTARTUP, pkPath, "~/.config/autostart"),
        FOLDER(CSIDL_COMMON_ALTSTARTUP, pkPath, "/etc/xdg/autostart"),
        FOLDER(CSIDL_COMMON_FAVORITES, pkNone, ""),
        FOLDER(CSIDL_INTERNET_CACHE, pkPath, "~/.cache"), FOLDER(CSIDL_COOKIES, pkNone, ""),
        FOLDER(CSIDL_HISTORY, pkNone, ""), FOLDER(CSIDL_COMMON_APPDATA, pkPath, "/var/lib"),
        FOLDER(CSIDL_WINDOWS, pkPath, "/"), FOLDER(CSIDL_SYSTEM, pkPath, "/usr/lib"),
        FOLDER(CSIDL_PROGRAM_FILES, pkPath, "/opt"), FOLDER(CSIDL_MYPICTURES, pkPath, "~/Pictures"),
        FOLDER(CSIDL_PROFILE, pkPath, "~"), FOLDER(CSIDL_SYSTEMX86, pkNone, ""),
        FOLDER(CSIDL_PROGRAM_FILESX86, pkNone, ""),
        FOLDER(CSIDL_PROGRAM_FILES_COMMON, pkPath, "/usr/share"),
        FOLDER(CSIDL_PROGRAM_FILES_COMMONX86, pkNone, ""),
        FOLDER(CSIDL_COMMON_TEMPLATES, pkNone, ""),
        FOLDER(CSIDL_COMMON_DOCUMENTS, pkPath, "~/Public"),
        FOLDER(CSIDL_COMMON_ADMINTOOLS, pkNone, ""), FOLDER(CSIDL_ADMINTOOLS, pkNone, ""),
        FOLDER(CSIDL_CONNECTIONS, pkNone, ""), FOLDER(CSIDL_COMMON_MUSIC, pkNone, ""),
        FOLDER(CSIDL_COMMON_PICTURES, pkNone, ""), FOLDER(CSIDL_COMMON_VIDEO, pkNone, ""),
        FOLDER(CSIDL_RESOURCES, pkPath, "/usr/share/themes"),
        FOLDER(CSIDL_RESOURCES_LOCALIZED, pkNone, ""), FOLDER(CSIDL_COMMON_OEM_LINKS, pkNone, ""),
        FOLDER(CSIDL_CDBURN_AREA, pkNone, ""), FOLDER(CSIDL_COMPUTERSNEARME, pkVirtual, ""),
        // Values the shell leaves undefined.
        TSpecialFolder{0x0F, "Undefined0F", pkNone, ""},
        TSpecialFolder{0x32, "Undefined32", pkNone, ""},
        TSpecialFolder{0x3C, "Undefined3C", pkNone, ""},
        TSpecialFolder{0x3E, "Undefined3E", pkNone, ""}),
    [](const testing::TestParamInfo<TSpecialFolder>& info) { return info.param.Name; });

TEST(ShlObjTest, VirtualItemsHaveNoPath) {
  for (const int csidl : {CSIDL_DRIVES, CSIDL_NETWORK, CSIDL_BITBUCKET}) {
    SCOPED_TRACE(testing::Message() << "CSIDL " << csidl);
    LPITEMIDLIST item = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &item), S_OK);
    // Filled beforehand so that the empty string below shows the call wrote to the buffer even
    // though it returned FALSE.
    char path[MAX_PATH] = "unchanged";
    EXPECT_FALSE(SHGetPathFromIDListA(item, path));
    EXPECT_STREQ(path, "");
    ILFree(item);
  }
  char path[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

TEST(ShlObjTest, CreateFlagMakesTheFolder) {
  const std::string videos = Home("/Videos");
  // Removes what an earlier test may have left, since the first lookup below has to find the
  // folder missing.
  std::filesystem::remove_all(videos);
  LPITEMIDLIST item = nullptr;
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_MYVIDEO, &item), E_FAIL);
  // The flag is combined with the folder number in the same argument. Without it the lookup fails
  // with E_FAIL and makes nothing; with it the same folder is made first and then given as an
  // item.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, &item), S_OK);
  EXPECT_TRUE(std::filesystem::is_directory(videos));
  EXPECT_EQ(PathOfItem(item), videos);
  ILFree(item);
  std::filesystem::remove_all(videos);
}

// The user-dirs.dirs that main writes gives Desktop and My Documents through $HOME but Music as an
// absolute path, so both forms are read here.
TEST(ShlObjTest, UserFoldersComeFromUserDirs) {
  EXPECT_EQ(UserDir("DESKTOP"), Home("/Desktop"));
  EXPECT_EQ(UserDir("DOCUMENTS"), Home("/My Documents"));
  EXPECT_EQ(UserDir("MUSIC"), Home("/Music"));
  EXPECT_EQ(UserDir("DOWNLOAD"), Home("/Downloads"));  // not listed: the usual name
  EXPECT_EQ(DesktopPath(), Home("/Desktop"));
  EXPECT_EQ(HomePath(), Home());
}

// One path given to the desktop folder's parser. Item is the path the resulting item must have, in
// its cleaned form; when Result is a failure it stays empty and isn't looked at.
struct TParse {
  const char* Name;
  std::string Path;  // "~" for the test home
  HRESULT Result;
  std::string Item;
};
void PrintTo(const TParse& c, std::ostream* os) { *os << c.Name; }

class ParseDisplayNameTest : public testing::TestWithParam<TParse> {};

TEST_P(ParseDisplayNameTest, GivesTheItemOfAnExistingPath) {
  IShellFolder* desktop = nullptr;
  ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
  const std::wstring wide = QString::fromStdString(Expand(GetParam().Path)).toStdWString();
  LPITEMIDLIST item = reinterpret_cast<LPITEMIDLIST>(1);
  // The argument works both ways: all bits set asks about every attribute, and the call leaves
  // only those that hold, here 0x40000000 (file system) and 0x20000000 (folder).
  ULONG attributes = 0xFFFFFFFF;
  EXPECT_EQ(desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, &item, &attributes),
            GetParam().Result);
  if (SUCCEEDED(GetParam().Result)) {
    EXPECT_EQ(PathOfItem(item), Expand(GetParam().Item));
    EXPECT_EQ(attributes, 0x60000000u);  // a file-system folder
  } else {
    EXPECT_EQ(item, nullptr);
  }
  ILFree(item);
  // Release returns the count that remains; zero shows that parsing kept no reference to the
  // desktop folder behind.
  EXPECT_EQ(desktop->Release(), 0u);
}

// The items are tidied: a trailing slash goes away and "~/Music/../Desktop" gives "~/Desktop". An
// absolute path that doesn't exist fails with 0x80070002, the HRESULT form of Win32 error 2, file
// not found. Relative and empty paths are refused as invalid arguments instead, whatever is on the
// disk.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParseDisplayNameTest,
    testing::Values(TParse{"Root", "/", S_OK, "/"}, TParse{"Home", "~", S_OK, "~"},
                    TParse{"TrailingSlash", "~/Music/", S_OK, "~/Music"},
                    TParse{"DotDot", "~/Music/../Desktop", S_OK, "~/Desktop"},
                    TParse{"Missing", "~/NoSuchFolder", static_cast<HRESULT>(0x80070002u), ""},
                    TParse{"Relative", "Music", E_INVALIDARG, ""},
                    TParse{"Empty", "", E_INVALIDARG, ""}),
    [](const testing::TestParamInfo<TParse>& info) { return info.param.Name; });

TEST(ShlObjTest, FileInformationGivesSystemImageIndexes) {
  const std::string file = Home("/Music/song.txt");
  WriteFile(file, "la");
  // A null Name skips the check of the display name; only the home entry does so.
  struct {
    std::string Path;
    int Image;
    const char* Name;
  } const cases[] = {{Home("/Music"), siFolder, "Music"},
                     {Home(), siHome, nullptr},
                     {"/", siDrive, "File System"},
                     {file, siFile, "song.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    SHFILEINFOA info{};
    // The return value is the handle of the system image list, given as an integer, and zero means
    // failure. The icon itself comes back as an index into that list.
    const DWORD_PTR list = SHGetFileInfoA(c.Path.c_str(), 0, &info, sizeof info,
                                          SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME);
    EXPECT_NE(list, 0u) << c.Path;
    EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(list)), siSystemImageCount);
    EXPECT_EQ(info.iIcon, c.Image) << c.Path;
    if (c.Name != nullptr) {
      EXPECT_STREQ(info.szDisplayName, c.Name);
    }
  }
  SHFILEINFOA info{};
  // An arbitrary mark: both failing calls below must leave the index as it was, so it still reads
  // 77 after them.
  info.iIcon = 77;
  EXPECT_EQ(SHGetFileInfoA(Home("/missing").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX),
            0u);
  EXPECT_EQ(SHGetFileInfoA("", 0, &info, sizeof info, SHGFI_SYSICONINDEX), 0u);
  EXPECT_EQ(info.iIcon, 77);
  LPITEMIDLIST computer = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
  // With SHGFI_PIDL the first argument is an item list rather than a path, though it still travels
  // as a char pointer, hence the cast. This is the way to ask about an item that has no path.
  EXPECT_NE(SHGetFileInfoA(reinterpret_cast<const char*>(computer), 0, &info, sizeof info,
                           SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME),
            0u);
  EXPECT_EQ(info.iIcon, siComputer);
  EXPECT_STREQ(info.szDisplayName, "Computer");
  ILFree(computer);
  std::filesystem::remove(file);
  // The list's length was checked against siSystemImageCount above; this makes sure that each
  // index below it really has an icon.
  for (int index = 0; index < siSystemImageCount; ++index)
    EXPECT_FALSE(SystemImageIcon(index).isNull());
}

TEST(ShlObjTest, ItemListsCloneAndCompare) {
  LPITEMIDLIST a = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_PROFILE, &a);
  LPITEMIDLIST b = ILClone(a);
  // A clone is a list of its own at another address, equal in content, so both have to be freed.
  EXPECT_NE(a, b);
  EXPECT_TRUE(ILIsEqual(a, b));
  LPITEMIDLIST c = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &c);
  EXPECT_FALSE(ILIsEqual(a, c));
  ILFree(a);
  ILFree(b);
  // Freed through the COM allocator instead of ILFree, as callers of the shell functions may do.
  CoTaskMemFree(c);
}

TEST(ShellNamespaceTest, DesktopHoldsHomeThePlacesAndTheDesktopFolders) {
  MakeFolder(Home("/Desktop/Projects"));
  const std::vector<std::string> children = ChildrenOf(kDesktop, false);
  // The whole list is compared, so both order and content count: the home, the three places, then
  // the folders that lie in the Desktop folder.
  EXPECT_EQ(children, (std::vector<std::string>{Home(), kComputer, kNetwork, kTrash,
                                                Home("/Desktop/Projects")}));
  // Only the first child is fixed; what else stands under Computer isn't compared, so the test
  // doesn't depend on the machine.
  EXPECT_EQ(ChildrenOf(kComputer, false).front(), "/");
  EXPECT_TRUE(ChildrenOf(kTrash, false).empty());
  EXPECT_TRUE(ChildrenOf(kNetwork, false).empty());
  EXPECT_EQ(DisplayName(kDesktop), "Desktop");
  EXPECT_EQ(DisplayName(kComputer), "Computer");
  EXPECT_EQ(DisplayName(kTrash), "Trash");
  EXPECT_EQ(DisplayName(kNetwork), "Network");
  // The next test compares the whole desktop listing and would fail with this folder still in it.
  std::filesystem::remove_all(Home("/Desktop/Projects"));
}

// Found Steam games stand on the desktop after the places, one item each for
// its background folder, found anew every time the desktop is listed.
TEST(ShellNamespaceTest, DesktopHoldsTheBackgroundFoldersOfFoundGames) {
  const std::string steam = Home("/.local/share/Steam");
  const std::string games = steam + "/steamapps/common/Half-Life";
  WriteFile(steam + "/steamapps/libraryfolders.vdf",
            "\"libraryfolders\" { \"0\" { \"path\" \"" + steam + "\" } }");
  // An empty liblist.gam is enough for each mod, so the names expected below, such as "Half-Life
  // (valve)", can't come from that file's text.
  for (const char* mod : {"valve", "cstrike"}) {
    MakeFolder(games + "/" + mod);
    WriteFile(games + "/" + mod + "/liblist.gam", "");
  }
  // Only cstrike gets its background folder. valve goes without, to show that a game is listed
  // even when that folder is missing; MakeGameFolder makes it further down.
  MakeFolder(games + "/cstrike/resource/background");
  // A game item's key is the game prefix followed by the path of the background folder, which sets
  // it apart from the plain path of the same folder.
  const std::string cstrike = kGamePrefix + games + "/cstrike/resource/background";
  const std::string valve = kGamePrefix + games + "/valve/resource/background";
  // cstrike is expected before valve although valve was made first, so the order isn't that of
  // creation.
  EXPECT_EQ(ChildrenOf(kDesktop, false),
            (std::vector<std::string>{Home(), kComputer, kNetwork, kTrash, cstrike, valve}));
  const struct {
    std::string Key, Name, Path;
  } items[] = {{cstrike, "Counter-Strike (cstrike)", games + "/cstrike/resource/background"},
               {valve, "Half-Life (valve)", games + "/valve/resource/background"}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.Name);
    EXPECT_TRUE(IsGame(item.Key));
    EXPECT_EQ(DisplayName(item.Key), item.Name);
    EXPECT_EQ(PathOf(item.Key), item.Path);
    EXPECT_EQ(ImageIndex(item.Key, false), siFolder);
    EXPECT_EQ(ImageIndex(item.Key, true), siFolderOpen);
    EXPECT_TRUE(IsFolder(item.Key));
    EXPECT_FALSE(HasChildren(item.Key, false));
    // A game item hangs directly under the desktop. Its folder lies inside the home, but the
    // ancestry doesn't pass through the home item.
    EXPECT_EQ(Ancestry(item.Key), (std::vector<std::string>{kDesktop, item.Key}));
    // Built on the stack straight from the key, so it must not be passed to ILFree.
    ITEMIDLIST pidl{item.Key};
    EXPECT_EQ(PathOfItem(&pidl), item.Path);
  }
  // The folder a game item stands for is made when it is missing.
  EXPECT_TRUE(MakeGameFolder(valve));
  EXPECT_TRUE(QDir(QString::fromStdString(games + "/valve/resource/background")).exists());
  // A plain path without the game prefix is refused, even though the folder exists.
  EXPECT_FALSE(MakeGameFolder(Home()));
  // Taking the games away also checks that the desktop's listing isn't remembered: the next one is
  // back to the home and the three places.
  std::filesystem::remove_all(Home("/.local"));
  EXPECT_EQ(ChildrenOf(kDesktop, false),
            (std::vector<std::string>{Home(), kComputer, kNetwork, kTrash}));
}

TEST(ShellNamespaceTest, FoldersAreSortedWithoutHiddenOnes) {
  const std::string base = MakeFolder(Home("/Sorting"));
  for (const char* name : {"beta", "Alpha", "gamma", ".hidden", "Delta"})
    MakeFolder(base + "/" + name);
  WriteFile(base + "/a-file.txt", "");
  // Upper and lower case sort together: plain byte order would put "Delta" before "beta". The
  // hidden folder is left out, and so is the file, because the second argument is false.
  EXPECT_EQ(ChildrenOf(base, false), (std::vector<std::string>{base + "/Alpha", base + "/beta",
                                                               base + "/Delta", base + "/gamma"}));
  const std::vector<std::string> withFiles = ChildrenOf(base, true);
  // By name alone "a-file.txt" would come before "Alpha", as "-" sorts before "l"; finding it last
  // shows that files follow all the folders.
  EXPECT_EQ(withFiles.back(), base + "/a-file.txt");
  EXPECT_TRUE(HasChildren(base, false));
  // An empty folder has no children, so a tree can leave out the mark for opening it.
  EXPECT_FALSE(HasChildren(base + "/beta", false));
  std::filesystem::remove_all(base);
}

// The chain runs from the desktop down to the item itself. A folder in the home starts at the home
// item and skips "/" and Computer, while any other path, like /usr/lib, goes through Computer and
// "/" one level at a time. The desktop's own chain is just itself.
TEST(ShellNamespaceTest, AncestryLeadsThroughHomeOrComputer) {
  EXPECT_EQ(Ancestry(Home("/Music")), (std::vector<std::string>{kDesktop, Home(), Home("/Music")}));
  EXPECT_EQ(Ancestry("/usr/lib"),
            (std::vector<std::string>{kDesktop, kComputer, "/", "/usr", "/usr/lib"}));
  EXPECT_EQ(Ancestry(kTrash), (std::vector<std::string>{kDesktop, kTrash}));
  EXPECT_EQ(Ancestry(kDesktop), std::vector<std::string>{kDesktop});
}

}  // namespace
