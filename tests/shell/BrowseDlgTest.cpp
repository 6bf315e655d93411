// TBrowseDialog and TBrowseDialogAction, driven through real showings from
// the dialog's own events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PictureWriters.h"
#include "ShellTestSupport.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"
#include "platform/shell/ShellTesting.h"
#include "platform/shell/ShlObj.h"

namespace {

// The same sets appear in the layout text of TBrowseForm further down. In the browse flags
// boStatusText is 0x04, boEditBox 0x10 and boValidate 0x20, so this set contributes 0x34.
const TBrowseOptions kMainOptions = BrowseOptions({boStatusText, boEditBox, boValidate});
// These add 0x40 and 0x100, which turns 0x34 into 0x174, provided the shell version is new enough
// for the extended options to count.
const TBrowseOptionsEx kMainOptionsEx = BrowseOptionsEx({boXNewDialogStyle, boXUaHint});

// Common ground for the browse tests. Browse blocks until the dialog closes, so a test does its
// work inside an OnShow handler passed to ShowWith, acts on the live window through Press,
// SelectPath and SelectSpecial, and ends the showing with a button. What the showing left behind
// in the component is checked after ShowWith returns.
class BrowseDlgTest : public testing::Test {
 protected:
  // The faked shell version, missing libraries and missing exports are process-wide, and several
  // tests change them without undoing it. Resetting here also covers a test that stops early on a
  // fatal assertion.
  void TearDown() override { ShellTesting::Reset(); }

  // Shows the dialog with the handler as OnShow; the handler closes it.
  static bool ShowWith(TBrowseDialog& dialog, std::function<void(TBrowseDialog&)> onShow) {
    TSafetyNet safetyNet;
    // Replaces whatever OnShow was set before and leaves the new handler in place after Browse
    // returns. The handler may refer to locals of the calling test, so a later showing has to
    // install its own first.
    dialog.OnShow = [&dialog, onShow](TPersistent* Sender) {
      EXPECT_EQ(Sender, &dialog);
      onShow(dialog);
    };
    return dialog.Browse();
  }
  static void Press(TBrowseDialog& dialog, int id) { ClickButton(dialog.DialogHandle(), id); }
  static void SelectPath(TBrowseDialog& dialog, const std::string& path) {
    // A wParam of 1 tells the dialog that lParam is a path string. The message is sent, not
    // posted, so the selection and its events are done before this returns and the string need not
    // outlive the call.
    SendMessageA(dialog.DialogHandle(), BFFM_SETSELECTIONA, 1,
                 reinterpret_cast<LPARAM>(path.c_str()));
  }
  // Selects a shell folder by item list instead of by path, which is the way to reach places
  // without a directory, such as the computer or the recycle bin.
  static void SelectSpecial(TBrowseDialog& dialog, int csidl) {
    LPITEMIDLIST item = nullptr;
    // A fatal assertion returns from this helper alone; the calling handler goes on with its old
    // selection.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &item), S_OK);
    // With a wParam of 0 the dialog takes lParam as an item list.
    SendMessageA(dialog.DialogHandle(), BFFM_SETSELECTIONA, 0, reinterpret_cast<LPARAM>(item));
    // The caller owns the list that SHGetSpecialFolderLocation allocates. It can go now because
    // the message has already been handled.
    ILFree(item);
  }
  // Reads the text of the tree's first top-level row, which shows what root the dialog really
  // settled on. When the handle is not a tree view it returns a text that matches no expected
  // root, so the comparison fails with a readable message.
  static std::string TreeRootName(TBrowseDialog& dialog) {
    auto* tree = qobject_cast<QTreeView*>(WidgetFromHwnd(dialog.FolderTree()));
    if (tree == nullptr) return "(no tree)";
    return tree->model()->index(0, 0).data().toString().toStdString();
  }
  // The argument is appended as it is, so it has to begin with its own slash.
  static std::string Home(const std::string& rest = {}) { return TestHome() + rest; }
};

// Pins the state of a fresh dialog before any showing. Options holds boValidate alone, hence the
// flags 0x0020, and the image index is -1 because nothing has been chosen.
TEST_F(BrowseDlgTest, ConstructorDefaults) {
  TBrowseDialog dialog(nullptr);
  EXPECT_EQ(dialog.Options(), BrowseOptions({boValidate}));
  EXPECT_EQ(dialog.OptionsEx(), 0);
  EXPECT_EQ(dialog.RootFolder(), rfDesktop);
  EXPECT_EQ(dialog.RootDirectoryPath(), "");
  EXPECT_EQ(dialog.Caption(), "Browse for Folder");
  EXPECT_EQ(dialog.Title(), "");
  EXPECT_EQ(dialog.InitDir(), "");
  EXPECT_EQ(dialog.OKCaption(), "OK");
  EXPECT_EQ(dialog.CancelCaption(), "Cancel");
  EXPECT_TRUE(dialog.OKEnabled());
  // The icon object exists from the start and is merely empty, so callers can use Icon() without a
  // null check.
  ASSERT_NE(dialog.Icon(), nullptr);
  EXPECT_TRUE(dialog.Icon()->Empty());
  EXPECT_FALSE(dialog.CenterScreen());
  EXPECT_EQ(dialog.ModalMode(), mmTaskModal);
  EXPECT_EQ(dialog.NewFolderCaption(), "");
  EXPECT_FALSE(dialog.SyncStatus());
  EXPECT_TRUE(dialog.NewFolderEnabled());
  EXPECT_FALSE(dialog.HotTrack());
  EXPECT_TRUE(dialog.HasLineToParent());
  EXPECT_FALSE(dialog.AutoValidate());
  EXPECT_EQ(dialog.Directory(), "");
  EXPECT_EQ(dialog.DisplayName(), "");
  EXPECT_EQ(dialog.SystemImageIndex(), -1);
  EXPECT_EQ(dialog.DialogHandle(), nullptr);
  EXPECT_EQ(dialog.BrowseFlags(), 0x0020u);
  // The structure's size field counts five 4-byte members, itself included, which makes 20.
  EXPECT_EQ(dialog.ShellVersionInfo().cbSize, 20u);
  // Only the strings are stored: they are not empty.
  EXPECT_EQ(WriteProperties(dialog),
            "Caption = 'Browse for Folder'\nOKCaption = 'OK'\nCancelCaption = 'Cancel'\n");
}

// Runs the published properties through text in both directions, then pins their names and order.
TEST_F(BrowseDlgTest, PropertiesAreStoredAndReadByName) {
  TBrowseDialog dialog(nullptr);
  // In the Title text #13#10 stands for a carriage return and a line feed between two quoted
  // parts, so the value read back contains "\r\n".
  ReadProperties(dialog,
                 "OptionsEx = [boXNewDialogStyle, boXUaHint]\n"
                 "Options = [boStatusText, boEditBox, boValidate]\n"
                 "RootFolder = rfMyComputer\n"
                 "Title = 'Select background folder. '#13#10'Usually'\n"
                 "HotTrack = True\nHasLineToParent = False\nModalMode = mmWindowModal\n"
                 "ShellVersion = '1.2.3'\n");
  EXPECT_EQ(dialog.Options(), kMainOptions);
  EXPECT_EQ(dialog.OptionsEx(), kMainOptionsEx);
  EXPECT_EQ(dialog.RootFolder(), rfMyComputer);
  EXPECT_EQ(dialog.Title(), "Select background folder. \r\nUsually");
  EXPECT_EQ(dialog.ModalMode(), mmWindowModal);
  EXPECT_EQ(dialog.ShellVersion(), "6.0.2900");  // its writer ignores the value
  const std::string stored = WriteProperties(dialog);
  EXPECT_NE(stored.find("OptionsEx = [boXNewDialogStyle, boXUaHint]\n"), std::string::npos);
  EXPECT_NE(stored.find("Options = [boStatusText, boEditBox, boValidate]\n"), std::string::npos);
  EXPECT_NE(stored.find("RootFolder = rfMyComputer\n"), std::string::npos);
  EXPECT_NE(stored.find("HasLineToParent = False\n"), std::string::npos);
  // ShellVersion is published and can be read from a layout, but it is left out of what is
  // written.
  EXPECT_EQ(stored.find("ShellVersion"), std::string::npos);
  std::vector<std::string> names;
  for (const TPropertyInfo& property : dialog.PublishedProperties()) names.push_back(property.Name);
  const std::vector<std::string> table = {"ShellVersion",
                                          "OptionsEx",
                                          "Options",
                                          "RootFolder",
                                          "RootDirectoryPath",
                                          "Caption",
                                          "Title",
                                          "InitDir",
                                          "OKCaption",
                                          "CancelCaption",
                                          "OKEnabled",
                                          "Icon.Resource",
                                          "CenterScreen",
                                          "ModalMode",
                                          "NewFolderCaption",
                                          "SyncStatus",
                                          "NewFolderEnabled",
                                          "HotTrack",
                                          "HasLineToParent",
                                          "AutoValidate",
                                          "OnSelectionChange",
                                          "OnValidateFail",
                                          "OnShow",
                                          "OnClose"};
  // Compares the tail of the list only: the 24 names in the table must come last and in this
  // order, whatever inherited properties stand before them.
  EXPECT_EQ(std::vector<std::string>(names.end() - table.size(), names.end()), table);
}

// One row of the version table: the version the fake shell reports, whether its version function
// is missing, and the text and flags the dialog should then give.
struct TVersionCase {
  const char* Name;
  DWORD Major, Minor, Build;
  bool WithoutDllGetVersion;
  const char* Text;
  UINT Flags;
};
// GoogleTest finds this by argument lookup and uses it in failure messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const TVersionCase& c, std::ostream* os) { *os << c.Name; }

class BrowseDlgVersionTest : public BrowseDlgTest,
                             public testing::WithParamInterface<TVersionCase> {};

TEST_P(BrowseDlgVersionTest, FlagsFollowTheShellVersion) {
  const TVersionCase& c = GetParam();
  // The version has to be set before the dialog is constructed, because the constructor reads it
  // and BrowseFlags works from that stored reading.
  ShellTesting::SetShellVersion(c.Major, c.Minor, c.Build);
  ShellTesting::SetExportMissing("shell32", "DllGetVersion", c.WithoutDllGetVersion);
  TBrowseDialog dialog(nullptr);
  dialog.SetOptions(kMainOptions);
  dialog.SetOptionsEx(kMainOptionsEx);
  EXPECT_EQ(dialog.ShellVersion(), c.Text);
  EXPECT_EQ(dialog.BrowseFlags(), c.Flags);
  // Without the version function the structure stays at zero, even though the fake shell was told
  // to be version 6.
  EXPECT_EQ(dialog.ShellVersionInfo().dwMajorVersion, c.WithoutDllGetVersion ? 0u : c.Major);
}

// From version 5 on the flags are 0x34 | 0x140 = 0x174. Version 4.72 drops the extended options
// and leaves 0x34, and a shell without the version function reads as 0.0.0 and is treated the same
// way. The lambda turns Name into the test's suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Versions, BrowseDlgVersionTest,
    testing::Values(TVersionCase{"XP", 6, 0, 2900, false, "6.0.2900", 0x0174},
                    TVersionCase{"Five", 5, 0, 3900, false, "5.0.3900", 0x0174},
                    TVersionCase{"Four", 4, 72, 3110, false, "4.72.3110", 0x0034},
                    TVersionCase{"NoVersionFunction", 6, 0, 2900, true, "0.0.0", 0x0034}),
    [](const testing::TestParamInfo<TVersionCase>& info) { return info.param.Name; });

TEST_F(BrowseDlgTest, VersionIsReadAgainOnEveryRead) {
  TBrowseDialog dialog(nullptr);
  dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  // Changes the shell under an existing dialog. The first flags are still 0x20 | 0x40 = 0x60; only
  // the call to ShellVersion refreshes the stored version, after which the 0x40 is dropped.
  ShellTesting::SetShellVersion(4, 0, 950);
  EXPECT_EQ(dialog.BrowseFlags(), 0x0060u);  // not read yet: still version 6
  EXPECT_EQ(dialog.ShellVersion(), "4.0.950");
  EXPECT_EQ(dialog.BrowseFlags(), 0x0020u);
  // Each read loads the library once and releases it: the load count rises by one while the number
  // of libraries in use stays level.
  const int loads = ShellTesting::LibraryLoads("shell32");
  const int inUse = ShellTesting::LibrariesInUse();
  dialog.ShellVersion();
  EXPECT_EQ(ShellTesting::LibraryLoads("shell32"), loads + 1);
  EXPECT_EQ(ShellTesting::LibrariesInUse(), inUse);  // freed again
}

TEST_F(BrowseDlgTest, MissingShellLibrary) {
  // Built while the library can still be loaded, so that the later read can be tested on a dialog
  // that already has a version.
  TBrowseDialog dialog(nullptr);
  ShellTesting::SetLibraryMissing("Shell32.dll", true);
  try {
    // The constructor reads the shell version itself, so a missing library makes construction
    // fail.
    TBrowseDialog failing(nullptr);
    FAIL();
  } catch (const EBrowseDialogError& e) {
    EXPECT_STREQ(e.what(), "Can not load shell32.dll");
  }
  EXPECT_THROW(dialog.ShellVersion(), EBrowseDialogError);
  // The failed read clears the stored version, so the dialog does not keep the one it took at
  // construction.
  EXPECT_EQ(dialog.ShellVersionInfo().dwMajorVersion, 0u);
}

// Walks through the choice of owner window: the window of an owning form, else the main form's,
// else the application's, and an exception when there is none of them. The choice is made once, in
// the constructor.
TEST_F(BrowseDlgTest, OwnerWindowRule) {
  ASSERT_EQ(Application->MainForm(), nullptr);
  const HWND applicationWindow = HwndFromWidget(Application->Handle());
  TBrowseDialog early(nullptr);
  EXPECT_EQ(early.OwnerHandle(), applicationWindow);

  TForm* mainForm = nullptr;
  // The first form created this way becomes the main form, so a dialog without an owner now picks
  // its window.
  Application->CreateForm(mainForm);
  TBrowseDialog late(nullptr);
  EXPECT_EQ(late.OwnerHandle(), HwndFromWidget(mainForm->Widget()));
  EXPECT_EQ(early.OwnerHandle(), applicationWindow);  // fixed at construction

  auto* other = new TForm(nullptr);
  auto* owned = new TBrowseDialog(other);
  EXPECT_EQ(owned->OwnerHandle(), HwndFromWidget(other->Widget()));
  EXPECT_EQ(owned->Owner(), other);
  delete other;  // frees the dialog it owns
  delete mainForm;
  // Deleting the main form has to clear this pointer, since the next step needs a state without
  // any form.
  ASSERT_EQ(Application->MainForm(), nullptr);

  TApplication* application = Application;
  // With neither owner, main form nor application there is no window left to choose.
  Application = nullptr;
  try {
    TBrowseDialog orphan(nullptr);
    // A fatal FAIL would return from the test at this point and leave the global Application null
    // for the tests that follow.
    ADD_FAILURE();
  } catch (const EBrowseDialogError& e) {
    EXPECT_STREQ(e.what(), "Can not find parent Window!");
  }
  // Application is a global that the other tests need, so it is put back before this one ends.
  Application = application;
}

// Checks the table from TRootFolder to the shell's CSIDL numbers as a whole, then at chosen
// points. Numbers 0 to 0x3D are 62 values; without the five excluded in the loop 57 remain, and
// rfCustom makes 58.
TEST_F(BrowseDlgTest, RootFolderValuesMapOntoTheShellsFolders) {
  ASSERT_EQ(RootFolderNames().size(), 58u);
  // Names are compared letter for letter because a layout stores the property by name.
  EXPECT_EQ(RootFolderNames()[rfResourceDirecotry], "rfResourceDirecotry");
  EXPECT_EQ(RootFolderCsidl(rfCustom), -1);
  // Starting at -1 lets the desktop's number 0 pass the first comparison. Strictly rising values
  // also rule out duplicates and swapped entries.
  int previous = -1;
  for (int folder = rfDesktop; folder < kRootFolderCount; ++folder) {
    const int csidl = RootFolderCsidl(static_cast<TRootFolder>(folder));
    EXPECT_GT(csidl, previous);
    // 0x0F, 0x32 to 0x34 and 0x3C have no folder assigned, so an entry that lands on one of them
    // means the table has slipped.
    EXPECT_NE(csidl, 0x0F);
    EXPECT_TRUE(csidl < 0x32 || csidl > 0x34);
    EXPECT_NE(csidl, 0x3C);
    previous = csidl;
  }
  // Several of these sit on either side of a gap, where a shift by one would show: the video
  // folder is 0x0E and the desktop directory 0x10, connections 0x31 and common music 0x35.
  EXPECT_EQ(RootFolderCsidl(rfDesktop), CSIDL_DESKTOP);
  EXPECT_EQ(RootFolderCsidl(rfUserVideo), CSIDL_MYVIDEO);
  EXPECT_EQ(RootFolderCsidl(rfUserDesktopFolder), CSIDL_DESKTOPDIRECTORY);
  EXPECT_EQ(RootFolderCsidl(rfUserDocuments), CSIDL_PERSONAL);
  EXPECT_EQ(RootFolderCsidl(rfLogicalMyDocuments), CSIDL_MYDOCUMENTS);
  EXPECT_EQ(RootFolderCsidl(rfMyComputer), CSIDL_DRIVES);
  EXPECT_EQ(RootFolderCsidl(rfProgramFiles), CSIDL_PROGRAM_FILES);
  EXPECT_EQ(RootFolderCsidl(rfNetworkAndDialup), CSIDL_CONNECTIONS);
  EXPECT_EQ(RootFolderCsidl(rfAllUserMusic), CSIDL_COMMON_MUSIC);
  EXPECT_EQ(RootFolderCsidl(rfUserProfileCDBurning), CSIDL_CDBURN_AREA);
  EXPECT_EQ(RootFolderCsidl(rfComputersNearMe), CSIDL_COMPUTERSNEARME);
}

// The two properties are linked in one direction: setting a path switches RootFolder to rfCustom,
// while setting RootFolder leaves the path alone.
TEST_F(BrowseDlgTest, RootDirectoryPathAndRootFolder) {
  TBrowseDialog dialog(nullptr);
  dialog.SetRootDirectoryPath(Home("/Music"));
  EXPECT_EQ(dialog.RootFolder(), rfCustom);
  dialog.SetRootDirectoryPath("");
  EXPECT_EQ(dialog.RootFolder(), rfCustom);  // stays custom: the root is then the desktop
  dialog.SetRootDirectoryPath(Home("/Music"));
  dialog.SetRootFolder(rfDesktop);
  EXPECT_EQ(dialog.RootDirectoryPath(), Home("/Music"));

  // Each row gives both properties and the root that the tree should show. A path counts only with
  // rfCustom, and an empty, missing or relative one falls back to the desktop, as does a special
  // folder that does not exist here.
  struct {
    TRootFolder Folder;
    std::string Path;
    const char* Root;
  } const cases[] = {{rfDesktop, Home("/Music"), "Desktop"},
                     {rfCustom, Home("/Music"), "Music"},
                     {rfCustom, "", "Desktop"},
                     {rfCustom, Home("/No such folder"), "Desktop"},
                     {rfCustom, "relative/path", "Desktop"},
                     {rfMyComputer, "", "Computer"},
                     {rfControlPanel, "", "Desktop"},  // no such place here
                     {rfUserDocuments, "", "My Documents"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "root folder " << c.Folder << ", path '" << c.Path << "'");
    // The path goes first because setting it forces rfCustom; in the other order the row's folder
    // would be overwritten.
    dialog.SetRootDirectoryPath(c.Path);
    dialog.SetRootFolder(c.Folder);
    std::string root;
    EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
      root = TreeRootName(d);
      Press(d, IDCANCEL);
    }));
    EXPECT_EQ(root, c.Root) << c.Path;
  }
}

TEST_F(BrowseDlgTest, ChoosingAndCancelling) {
  TBrowseDialog dialog(nullptr);
  dialog.SetInitDir(Home("/Music"));
  EXPECT_TRUE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_EQ(d.Directory(), Home("/Music"));  // the start selection came first
    Press(d, IDOK);
  }));
  EXPECT_EQ(dialog.Directory(), Home("/Music"));
  EXPECT_EQ(dialog.DisplayName(), "Music");
  EXPECT_EQ(dialog.SystemImageIndex(), siFolder);
  EXPECT_EQ(dialog.DialogHandle(), nullptr);

  // InitDir is still set, so this showing starts on the same folder. Cancelling must nevertheless
  // clear the results, both from that start selection and from the accepted showing before.
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) { Press(d, IDCANCEL); }));
  EXPECT_EQ(dialog.Directory(), "");
  EXPECT_EQ(dialog.DisplayName(), "");
  EXPECT_EQ(dialog.SystemImageIndex(), -1);
}

TEST_F(BrowseDlgTest, RootOfTheFileSystemKeepsItsSlash) {
  TBrowseDialog dialog(nullptr);
  dialog.SetInitDir("/");
  EXPECT_TRUE(ShowWith(dialog, [](TBrowseDialog& d) { Press(d, IDOK); }));
  // The root is the one path that consists of its separator, so trimming a trailing slash would
  // leave an empty name.
  EXPECT_EQ(dialog.Directory(), "/");
  EXPECT_EQ(dialog.DisplayName(), "File System");
  EXPECT_EQ(dialog.SystemImageIndex(), siDrive);
}

// An item without a path can still be accepted, even with boValidate set. A true result from
// Browse therefore does not promise a Directory; DisplayName and the image index are what describe
// such a choice.
TEST_F(BrowseDlgTest, VirtualItemIsAcceptedWithoutDirectory) {
  TBrowseDialog dialog(nullptr);
  dialog.SetRootFolder(rfMyComputer);
  EXPECT_TRUE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_EQ(d.Directory(), "");
    Press(d, IDOK);
  }));
  EXPECT_EQ(dialog.Directory(), "");
  EXPECT_EQ(dialog.DisplayName(), "Computer");
  EXPECT_EQ(dialog.SystemImageIndex(), siComputer);
}

// While the dialog is shown the captions read and write the live window; otherwise they are stored
// for the next showing. The default caption "Browse for Folder" differs from the shell's "Browse
// For Folder" by one capital, which is how the checks tell them apart.
TEST_F(BrowseDlgTest, CaptionKeptOrReplaced) {
  TBrowseDialog dialog(nullptr);
  dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    // Left at the default: the shell's own caption stays and is what reads back.
    EXPECT_EQ(TextOf(d.DialogHandle()), "Browse For Folder");
    EXPECT_EQ(d.Caption(), "Browse For Folder");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDOK)), "OK");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDCANCEL)), "Cancel");
    // Holds the button text the shell supplied, even after the dialog's own text has replaced it
    // on the button.
    EXPECT_EQ(d.ShellNewFolderCaption(), "&Make New Folder");
    d.SetCaption("Browse for Folder");  // written while shown: set without comparing
    EXPECT_EQ(TextOf(d.DialogHandle()), "Browse for Folder");
    d.SetTitle("New prompt");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDD_TITLE)), "New prompt");
    d.SetOKCaption("OK");
    d.SetCancelCaption("&Stop");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDCANCEL)), "&Stop");
    Press(d, IDCANCEL);
  }));
  // The last caption written during the showing is what remains stored.
  EXPECT_EQ(dialog.Caption(), "Browse for Folder");

  // A caption other than the default is applied during set-up, so the next showing already has it
  // when OnShow runs.
  dialog.SetCaption("Select dest Directory");
  dialog.SetOKCaption("&Select");
  // Undoes the "&Stop" that the first showing left stored.
  dialog.SetCancelCaption("Cancel");
  dialog.SetNewFolderCaption("New &Folder");
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_EQ(d.Caption(), "Select dest Directory");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDOK)), "&Select");
    EXPECT_EQ(TextOf(GetDlgItem(d.DialogHandle(), IDCANCEL)), "Cancel");
    const HWND newFolder = GetDlgItem(d.DialogHandle(), IDD_MAKENEWFOLDER);
    EXPECT_EQ(TextOf(newFolder), "New &Folder");
    EXPECT_EQ(d.ShellNewFolderCaption(), "&Make New Folder");
    d.SetNewFolderCaption("");  // back to the shell's text
    EXPECT_EQ(TextOf(newFolder), "&Make New Folder");
    d.SetNewFolderCaption("Another");
    EXPECT_EQ(TextOf(newFolder), "Another");
    Press(d, IDCANCEL);
  }));
}

// The old style has no such button, so both new-folder properties are accepted and stored but have
// nothing to act on, and the shell's caption reads as empty.
TEST_F(BrowseDlgTest, OldStyleHasNoNewFolderButton) {
  TBrowseDialog dialog(nullptr);
  dialog.SetNewFolderCaption("New");
  dialog.SetNewFolderEnabled(false);
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_EQ(d.ShellNewFolderCaption(), "");
    EXPECT_FALSE(d.NewFolderEnabled());  // no button: the stored value
    d.SetNewFolderEnabled(true);
    EXPECT_TRUE(d.NewFolderEnabled());
    Press(d, IDCANCEL);
  }));
}

TEST_F(BrowseDlgTest, NewFolderButtonEnabledState) {
  TBrowseDialog dialog(nullptr);
  dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  dialog.SetNewFolderEnabled(false);
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    const HWND button = GetDlgItem(d.DialogHandle(), IDD_MAKENEWFOLDER);
    EXPECT_FALSE(IsWindowEnabled(button));
    EXPECT_FALSE(d.NewFolderEnabled());
    // Enables the button directly, without the dialog's property, so the next read can only be
    // right if it asks the window.
    EnableWindow(button, TRUE);
    EXPECT_TRUE(d.NewFolderEnabled());  // the button's state is read and stored
    d.SetNewFolderEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(button));
    Press(d, IDCANCEL);
  }));
  EXPECT_FALSE(dialog.NewFolderEnabled());
}

// With AutoValidate the OK button follows whether the selected item has a directory: it goes off
// for the computer and the recycle bin and on for real paths. OKEnabled has to agree with the
// button.
TEST_F(BrowseDlgTest, AutoValidateFollowsTheSelection) {
  TBrowseDialog dialog(nullptr);
  dialog.SetAutoValidate(true);
  EXPECT_TRUE(ShowWith(dialog, [](TBrowseDialog& d) {
    SelectSpecial(d, CSIDL_DRIVES);
    EXPECT_FALSE(d.OKEnabled());
    EXPECT_FALSE(ButtonEnabled(d.DialogHandle(), IDOK));
    SelectPath(d, Home());
    EXPECT_TRUE(d.OKEnabled());
    EXPECT_TRUE(ButtonEnabled(d.DialogHandle(), IDOK));
    SelectSpecial(d, CSIDL_BITBUCKET);
    EXPECT_FALSE(ButtonEnabled(d.DialogHandle(), IDOK));
    // Selecting a real directory turns OK on again, so the press that follows can accept.
    SelectPath(d, "/");
    Press(d, IDOK);
  }));
  EXPECT_EQ(dialog.Directory(), "/");
}

// The handler receives AutoValidate's verdict in Validate and may overwrite it; the value it
// leaves decides the state of the OK button. Both directions are tried, a valid path refused and
// an item without a path allowed.
TEST_F(BrowseDlgTest, SelectionChangeHandlerHasTheLastWord) {
  TBrowseDialog dialog(nullptr);
  dialog.SetAutoValidate(true);
  bool verdict = false;
  std::vector<std::pair<std::string, bool>> calls;
  dialog.OnSelectionChange = [&](TPersistent* Sender, const std::string& NewPath, bool& Validate) {
    EXPECT_EQ(Sender, &dialog);
    // Recorded before the overwrite, so the list holds what AutoValidate decided and not what the
    // handler answered.
    calls.push_back({NewPath, Validate});
    Validate = verdict;
  };
  EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
    verdict = false;
    SelectPath(d, Home("/Music"));
    EXPECT_FALSE(ButtonEnabled(d.DialogHandle(), IDOK));
    EXPECT_FALSE(d.OKEnabled());
    verdict = true;
    SelectSpecial(d, CSIDL_NETWORK);
    EXPECT_TRUE(ButtonEnabled(d.DialogHandle(), IDOK));
    EXPECT_TRUE(d.OKEnabled());
    Press(d, IDCANCEL);
  }));
  // The start selection may call the handler as well, so only the last two calls are examined.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2],
            std::make_pair(Home("/Music"), true));  // AutoValidate's verdict
  EXPECT_EQ(calls.back(), std::make_pair(std::string(), false));
}

TEST_F(BrowseDlgTest, OKEnabledWhileHiddenAndShown) {
  TBrowseDialog dialog(nullptr);
  // Set before there is a window: the value is kept and applied to the button during set-up.
  dialog.SetOKEnabled(false);
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_FALSE(ButtonEnabled(d.DialogHandle(), IDOK));
    d.SetOKEnabled(true);
    EXPECT_TRUE(ButtonEnabled(d.DialogHandle(), IDOK));
    Press(d, IDCANCEL);
  }));
}

TEST_F(BrowseDlgTest, RejectedNamesAndOnValidateFail) {
  TBrowseDialog dialog(nullptr);
  // boEditBox supplies the field to type in, and boValidate makes the dialog check the typed name
  // when OK is pressed.
  dialog.SetOptions(BrowseOptions({boEditBox, boValidate}));
  // Without a handler the dialog stays open.
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    SetDlgItemTextA(d.DialogHandle(), IDD_FOLDERTEXT, "no such folder");
    Press(d, IDOK);
    EXPECT_TRUE(IsWindow(d.DialogHandle()));
    Press(d, IDCANCEL);
  }));

  std::vector<std::string> rejected;
  bool cancel = true;
  // Cancel arrives as true. Left at true the dialog stays open after the bad name; set to false it
  // closes, and Browse then returns false with an empty Directory.
  dialog.OnValidateFail = [&](TPersistent* Sender, const std::string& InvalidName, bool& Cancel) {
    EXPECT_EQ(Sender, &dialog);
    EXPECT_TRUE(Cancel);
    rejected.push_back(InvalidName);
    Cancel = cancel;
  };
  int closes = 0;
  dialog.OnClose = [&](TPersistent*) { ++closes; };
  EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
    SetDlgItemTextA(d.DialogHandle(), IDD_FOLDERTEXT, "first");
    Press(d, IDOK);
    // The first rejection must not have closed anything, so OnClose has not run yet.
    EXPECT_EQ(closes, 0);
    cancel = false;
    SetDlgItemTextA(d.DialogHandle(), IDD_FOLDERTEXT, "second");
    Press(d, IDOK);  // closes the dialog
  }));
  EXPECT_EQ(rejected, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dialog.Directory(), "");
}

// With SyncStatus each new selection writes its path to the status line, shortened to fit. The
// text is set through a function of shlwapi, so the library's load count shows whether that path
// was taken.
TEST_F(BrowseDlgTest, SyncStatusWritesTheOldStylesStatusLine) {
  TBrowseDialog dialog(nullptr);
  dialog.SetOptions(BrowseOptions({boStatusText, boValidate}));
  dialog.SetSyncStatus(true);
  const std::string deep =
      MakeFolder(Home("/Games/Half-Life/cstrike/resource/background/a/b/c/d/e"));
  const int loads = ShellTesting::LibraryLoads("shlwapi");
  EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
    auto* status = qobject_cast<QLabel*>(WidgetFromHwnd(GetDlgItem(d.DialogHandle(), IDD_STATUS)));
    // A fatal assertion leaves the lambda alone, so the cancelling press at its end would be
    // skipped.
    ASSERT_NE(status, nullptr);
    SelectPath(d, Home("/Music"));
    // The full path is expected only if it is under 30 characters. A longer home directory may be
    // shortened on screen, and then the text is compared with itself.
    EXPECT_EQ(status->text().toStdString(),
              Home("/Music").size() < 30 ? Home("/Music") : status->text().toStdString());
    SelectPath(d, deep);
    const std::string shown = status->text().toStdString();
    // The deep path cannot fit, so it has to be shortened with an ellipsis that keeps the last
    // component, here "/e".
    EXPECT_NE(shown, deep);
    EXPECT_NE(shown.find("..."), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 2), "/e");
    EXPECT_TRUE(d.SetStatusText("plain text", false));
    EXPECT_EQ(status->text(), "plain text");
    Press(d, IDCANCEL);
  }));
  // At least one load for each of the two selections made above.
  EXPECT_GE(ShellTesting::LibraryLoads("shlwapi"), loads + 2);
  // Removes the whole tree from its top folder, since MakeFolder created the levels in between as
  // well.
  std::filesystem::remove_all(Home("/Games"));
}

// One combination in which the status line must stay untouched.
struct TStatusCase {
  const char* Name;
  TBrowseOptions Options;
  TBrowseOptionsEx OptionsEx;
  DWORD ShellMajor;
};
void PrintTo(const TStatusCase& c, std::ostream* os) { *os << c.Name; }

class BrowseDlgStatusTest : public BrowseDlgTest,
                            public testing::WithParamInterface<TStatusCase> {};

// Whatever the reason, SetStatusText must return false for both values of its flag, and SyncStatus
// must not even load shlwapi.
TEST_P(BrowseDlgStatusTest, StatusLineIsNeverWritten) {
  const TStatusCase& c = GetParam();
  ShellTesting::SetShellVersion(c.ShellMajor, 0, 1);
  TBrowseDialog dialog(nullptr);
  dialog.SetOptions(c.Options);
  dialog.SetOptionsEx(c.OptionsEx);
  dialog.SetSyncStatus(true);
  const int loads = ShellTesting::LibraryLoads("shlwapi");
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    SelectPath(d, Home("/Music"));
    EXPECT_FALSE(d.SetStatusText("text", true));
    EXPECT_FALSE(d.SetStatusText("text", false));
    // The label may not exist at all in these combinations; where it does, as in the old style
    // shown by an older shell, it has to be empty.
    const HWND status = GetDlgItem(d.DialogHandle(), IDD_STATUS);
    if (status != nullptr) {
      EXPECT_EQ(TextOf(status), "");
    }
    Press(d, IDCANCEL);
  }));
  EXPECT_EQ(ShellTesting::LibraryLoads("shlwapi"), loads);
  EXPECT_FALSE(dialog.SetStatusText("text", false));  // not shown
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrowseDlgStatusTest,
    testing::Values(TStatusCase{"NewStyle", BrowseOptions({boStatusText}),
                                BrowseOptionsEx({boXNewDialogStyle}), 6},
                    TStatusCase{"NoStatusText", BrowseOptions({boValidate}), 0, 6},
                    // An older shell shows the old style, status line and all, but the
                    // option set still names the new style.
                    TStatusCase{"OlderShell", BrowseOptions({boStatusText}),
                                BrowseOptionsEx({boXNewDialogStyle}), 4}),
    [](const testing::TestParamInfo<TStatusCase>& info) { return info.param.Name; });

// Writing the path to the status line needs shlwapi, and the start selection already does so
// during set-up. There is no OnShow handler to close this dialog; the error itself ends the
// showing and comes out of Browse.
TEST_F(BrowseDlgTest, MissingStatusLibraryFailsTheBrowse) {
  ShellTesting::SetLibraryMissing("ShlWApi.dll", true);
  TBrowseDialog dialog(nullptr);
  dialog.SetOptions(BrowseOptions({boStatusText}));
  dialog.SetSyncStatus(true);
  int closes = 0;
  dialog.OnClose = [&](TPersistent*) { ++closes; };
  TSafetyNet safetyNet;
  try {
    dialog.Browse();
    FAIL();
  } catch (const EOSError& e) {
    // 126 is the system's code for a module that was not found.
    EXPECT_STREQ(e.what(), "System Error.  Code: 126.\nThe specified module could not be found");
  }
  // The failed showing still counts as one: OnClose runs once, and the window handle and spy
  // object are cleared.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dialog.DialogHandle(), nullptr);
  EXPECT_EQ(dialog.SpyObject(), nullptr);
  // The library must load again, or the second half would fail at the same step and never reach
  // the lookup of the missing function.
  ShellTesting::SetLibraryMissing("ShlWApi.dll", false);
  ShellTesting::SetExportMissing("ShlWApi.dll", "PathSetDlgItemPathA", true);
  const int inUse = ShellTesting::LibrariesInUse();
  EXPECT_THROW(dialog.Browse(), EOSError);
  // Failing after the load must still release the library, so the number in use is unchanged.
  EXPECT_EQ(ShellTesting::LibrariesInUse(), inUse);
}

TEST_F(BrowseDlgTest, ErrorOfAHandlerClosesTheDialogAndComesBack) {
  TBrowseDialog dialog(nullptr);
  int closes = 0;
  dialog.OnClose = [&](TPersistent*) { ++closes; };
  TSafetyNet safetyNet;
  // The exception is thrown inside the dialog's own event processing, yet Browse has to rethrow it
  // with its type and text intact once the window is closed.
  dialog.OnShow = [](TPersistent*) { throw std::runtime_error("handler failed"); };
  try {
    dialog.Browse();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "handler failed");
  }
  EXPECT_EQ(closes, 1);
  // An error of OnClose itself comes back the same way.
  dialog.OnShow = [&](TPersistent*) { Press(dialog, IDOK); };
  dialog.OnClose = [](TPersistent*) { throw EBrowseDialogError("close failed"); };
  EXPECT_THROW(dialog.Browse(), EBrowseDialogError);
  // The handle is cleared even when the close handler was the one that failed.
  EXPECT_EQ(dialog.DialogHandle(), nullptr);
}

// The dialog is centred across, but only a third of the spare height goes above it. For 320 x 400
// on 1280 x 1024 that gives (1280 - 320) / 2 = 480 and (1024 - 400) / 3 = 208. The offset is
// truncated toward zero before the monitor's corner is added: -5 / 2 is -2, and on the monitor at
// -800 the offset 499 / 2 = 249 gives -551.
TEST_F(BrowseDlgTest, CenteredPositionArithmetic) {
  struct {
    TRect Monitor;
    int Width, Height;
    int X, Y;
  } const cases[] = {{Rect(0, 0, 1280, 1024), 320, 400, 480, 208},
                     {Rect(1280, 0, 2560, 1024), 320, 400, 1760, 208},
                     {Rect(0, 0, 1280, 1024), 1285, 400, -2, 208},
                     {Rect(1280, 0, 2560, 1024), 1285, 1030, 1278, -2},
                     {Rect(-800, 100, 0, 700), 301, 301, -551, 199}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height << " at " << c.Monitor.Left);
    const auto [x, y] = TBrowseDialog::CenteredPosition(c.Monitor, c.Width, c.Height);
    EXPECT_EQ(x, c.X);
    EXPECT_EQ(y, c.Y);
  }
}

// The dialog's outer rectangle once set up.
RECT ShownRect(TBrowseDialog& dialog) {
  // Stays all zero if OnShow never runs.
  RECT rect{};
  // This changes the caller's dialog, which remains window-modal afterwards.
  dialog.SetModalMode(mmWindowModal);
  // The handler refers to the local rectangle, so it serves this one showing; every call of the
  // function installs a new one.
  dialog.OnShow = [&](TPersistent*) {
    GetWindowRect(dialog.DialogHandle(), &rect);
    ClickButton(dialog.DialogHandle(), IDCANCEL);
  };
  TSafetyNet safetyNet;
  dialog.Browse();
  return rect;
}

TRect ScreenRect(int index) {
  // QRect::right() is the last column inside, 1279 for a width of 1280 at 0, while TRect needs the
  // edge just past it. Adding the width to the left side gives that edge.
  const QRect r = QGuiApplication::screens().at(index)->geometry();
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

TEST_F(BrowseDlgTest, CenterScreenUsesTheRightMonitor) {
  // The test needs two screens side by side, the second starting at x = 1280.
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  EXPECT_EQ(ScreenRect(1).Left, 1280);
  TBrowseDialog dialog(nullptr);
  dialog.SetCenterScreen(true);
  // Takes the dialog's size from the measured rectangle, so the check does not depend on how large
  // the shell makes it.
  auto expect = [](const RECT& rect, int screen) {
    const auto [x, y] = TBrowseDialog::CenteredPosition(ScreenRect(screen), rect.right - rect.left,
                                                        rect.bottom - rect.top);
    EXPECT_EQ(rect.left, x);
    EXPECT_EQ(rect.top, y);
  };
  // No main form: the first monitor.
  expect(ShownRect(dialog), 0);

  // The main form's monitor when no form is active, else the active form's.
  TForm* mainForm = nullptr;
  Application->CreateForm(mainForm);
  mainForm->Widget()->setScreen(QGuiApplication::screens().at(1));
  // Inside the second screen, which begins at 1280.
  mainForm->Widget()->move(1400, 100);
  expect(ShownRect(dialog), 1);
  auto* other = new TForm(nullptr);
  other->Widget()->setScreen(QGuiApplication::screens().at(0));
  other->Show();
  // Makes this form the active one on the first screen while the main form stays on the second, so
  // the two rules give different answers.
  QApplication::setActiveWindow(other->Widget());
  ASSERT_EQ(QApplication::activeWindow(), other->Widget());
  expect(ShownRect(dialog), 0);
  delete other;
  delete mainForm;

  // Without CenterScreen the dialog is not placed by the component.
  dialog.SetCenterScreen(false);
  const RECT free = ShownRect(dialog);
  const auto [x, y] = TBrowseDialog::CenteredPosition(ScreenRect(0), free.right - free.left,
                                                      free.bottom - free.top);
  // One coordinate may match by chance, so only both together would mean the dialog had been
  // centred.
  EXPECT_FALSE(free.left == x && free.top == y);
}

// HasLineToParent and HotTrack map to the tree's TVS_HASLINES and TVS_TRACKSELECT bits. Both
// dialog styles are tried because they keep the tree in different places.
TEST_F(BrowseDlgTest, TreeStylesAreAppliedAndReadLive) {
  for (const bool newStyle : {false, true}) {
    SCOPED_TRACE(newStyle ? "new style" : "old style");
    TBrowseDialog dialog(nullptr);
    if (newStyle) dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
    // Defaults: lines, no hot tracking.
    EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
      const auto style = static_cast<DWORD>(GetWindowLongA(d.FolderTree(), GWL_STYLE));
      EXPECT_TRUE(style & TVS_HASLINES);
      EXPECT_FALSE(style & TVS_TRACKSELECT);
      Press(d, IDCANCEL);
    }));
    dialog.SetHotTrack(true);
    dialog.SetHasLineToParent(false);
    EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
      const HWND tree = d.FolderTree();
      ASSERT_NE(tree, nullptr);
      auto style = static_cast<DWORD>(GetWindowLongA(tree, GWL_STYLE));
      EXPECT_TRUE(style & TVS_TRACKSELECT);
      EXPECT_FALSE(style & TVS_HASLINES);
      // Without mouse tracking Qt reports moves only while a button is held, so the highlight
      // could not follow the pointer.
      EXPECT_TRUE(WidgetFromHwnd(tree)->hasMouseTracking());
      // The tree's own bits are what read back.
      SetWindowLongA(tree, GWL_STYLE, static_cast<LONG>(style | TVS_HASLINES));
      EXPECT_TRUE(d.HasLineToParent());
      d.SetHotTrack(false);
      style = static_cast<DWORD>(GetWindowLongA(tree, GWL_STYLE));
      EXPECT_FALSE(style & TVS_TRACKSELECT);
      EXPECT_FALSE(d.HotTrack());
      Press(d, IDCANCEL);
    }));
    // The dialog was shown with false here. The value read from the live tree has replaced it and
    // outlasts the window.
    EXPECT_TRUE(dialog.HasLineToParent());
    EXPECT_FALSE(dialog.HotTrack());
  }
}

// FolderTree looks for the tree according to the stored shell version and the options. Under
// version 4 the new style is ignored, and the tree is a direct child of the dialog.
TEST_F(BrowseDlgTest, FolderTreeFollowsTheShellVersion) {
  ShellTesting::SetShellVersion(4, 72, 3110);
  TBrowseDialog dialog(nullptr);
  dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  dialog.SetHotTrack(true);
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    EXPECT_EQ(d.FolderTree(), GetDlgItem(d.DialogHandle(), IDD_TREEVIEW));
    EXPECT_TRUE(d.HotTrack());
    Press(d, IDCANCEL);
  }));
  // A tree that cannot be found reads false, and false is stored.
  TBrowseDialog mismatch(nullptr);
  mismatch.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  mismatch.SetHotTrack(true);
  EXPECT_FALSE(ShowWith(mismatch, [](TBrowseDialog& d) {
    // The window was opened in the old style under version 4. Changing the version now makes the
    // lookup disagree with the window on screen.
    ShellTesting::SetShellVersion(6, 0, 2900);
    d.ShellVersion();  // now the tree is looked for where the new style keeps it
    EXPECT_EQ(d.FolderTree(), nullptr);
    EXPECT_FALSE(d.HotTrack());
    Press(d, IDCANCEL);
  }));
  EXPECT_FALSE(mismatch.HotTrack());
}

// Fixes the order of one showing, for OK, Cancel and the close box: OnShow, then OnClose exactly
// once, then the return from Browse. It also pins the hidden spy window, a child of the dialog
// that exists for the length of the showing.
TEST_F(BrowseDlgTest, OnCloseOncePerShowingBeforeBrowseReturns) {
  TBrowseDialog dialog(nullptr);
  std::vector<std::string> events;
  dialog.OnClose = [&](TPersistent* Sender) {
    EXPECT_EQ(Sender, &dialog);
    EXPECT_NE(dialog.DialogHandle(), nullptr);  // still names the window going away
    events.push_back("close");
  };
  for (const int button : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
    events.clear();
    const bool result = ShowWith(dialog, [&](TBrowseDialog& d) {
      events.push_back("show");
      TSpyObject* spy = d.SpyObject();
      ASSERT_NE(spy, nullptr);
      EXPECT_EQ(GetParent(spy->Handle()), d.DialogHandle());
      EXPECT_EQ(GetDlgCtrlID(spy->Handle()), 0xFFFF);
      EXPECT_EQ(TextOf(spy->Handle()), "Tamsk Spy");
      EXPECT_FALSE(IsWindowVisible(spy->Handle()));
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(spy->Handle(), GWL_EXSTYLE)), 0x00020007u);
      // An exact match, so no other style bit is set, WS_VISIBLE among them.
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(spy->Handle(), GWL_STYLE)), WS_CHILD);
      Press(d, button);
    });
    events.push_back("returned");
    EXPECT_EQ(result, button == IDOK);
    EXPECT_EQ(events, (std::vector<std::string>{"show", "close", "returned"}));
    EXPECT_EQ(dialog.SpyObject(), nullptr);
  }
  // The close box too.
  events.clear();
  // This handler records nothing itself, which is why "close" stands alone in the list.
  EXPECT_FALSE(
      ShowWith(dialog, [](TBrowseDialog& d) { WidgetFromHwnd(d.DialogHandle())->close(); }));
  EXPECT_EQ(events, std::vector<std::string>{"close"});
}

TEST_F(BrowseDlgTest, SetUpIsDoneWhenOnShowRuns) {
  TBrowseDialog dialog(nullptr);
  dialog.SetInitDir(Home("/Music"));
  std::vector<std::string> events;
  // Logs selections into the same list as OnShow, which proves that the start selection is made
  // before OnShow runs.
  dialog.OnSelectionChange = [&](TPersistent*, const std::string& NewPath, bool&) {
    events.push_back("select " + NewPath);
  };
  TIconImage image;
  image.Width = image.Height = 16;
  // One value for each of the 16 x 16 pixels.
  image.Pixels.assign(256, 0xFF00FF00u);
  TIcon icon;
  LoadIconFromImages(icon, {image});
  dialog.SetIcon(&icon);
  EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
    events.push_back("show");
    EXPECT_NE(SendMessageA(d.DialogHandle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_FALSE(WidgetFromHwnd(d.DialogHandle())->windowIcon().isNull());
    // Passing null empties the dialog's icon but keeps the object, and the window loses its icon
    // at once.
    d.SetIcon(nullptr);
    EXPECT_EQ(SendMessageA(d.DialogHandle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_TRUE(d.Icon()->Empty());
    d.SetIcon(&icon);
    // The window carries the handle of the dialog's own icon object, not that of the local one
    // passed in.
    EXPECT_EQ(SendMessageA(d.DialogHandle(), WM_GETICON, ICON_SMALL, 0),
              reinterpret_cast<LRESULT>(d.Icon()->Handle()));
    d.SetInitDir(Home());  // for later showings only
    Press(d, IDCANCEL);
  }));
  EXPECT_EQ(events, (std::vector<std::string>{"select " + Home("/Music"), "show"}));
  EXPECT_EQ(dialog.InitDir(), Home());
}

// Both option sets throw while the window is up, and a refused write leaves the old value in
// place. Other properties, such as RootFolder, stay writable.
TEST_F(BrowseDlgTest, OptionsAreReadOnlyWhileShown) {
  TBrowseDialog dialog(nullptr);
  EXPECT_FALSE(ShowWith(dialog, [](TBrowseDialog& d) {
    try {
      d.SetOptions(BrowseOptions({boEditBox}));
      ADD_FAILURE();
    } catch (const EBrowseDialogError& e) {
      EXPECT_STREQ(e.what(), "This property is read only when dialog is shown");
    }
    EXPECT_THROW(d.SetOptionsEx(BrowseOptionsEx({boXUaHint})), EBrowseDialogError);
    EXPECT_EQ(d.Options(), BrowseOptions({boValidate}));
    EXPECT_EQ(d.OptionsEx(), 0);
    d.SetRootFolder(rfMyComputer);  // takes effect at the next showing
    Press(d, IDCANCEL);
  }));
  dialog.SetOptions(BrowseOptions({boEditBox}));
  EXPECT_EQ(dialog.Options(), BrowseOptions({boEditBox}));
}

// Counts the enabled-state changes of a window.
class TEnabledLog : public QObject {
 public:
  // Qt drops the filter when either object is destroyed, so the log may go before the widget it
  // watches.
  explicit TEnabledLog(QWidget* widget) { widget->installEventFilter(this); }
  std::vector<bool> Changes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends this event after the state has changed, so isEnabled gives the new state.
    if (event->type() == QEvent::EnabledChange)
      Changes.push_back(static_cast<QWidget*>(watched)->isEnabled());
    // False lets the event go on to the widget; the log only watches.
    return false;
  }
};

TEST_F(BrowseDlgTest, TaskModalDisablesTheApplicationsWindows) {
  auto* form = new TForm(nullptr);
  form->Show();
  TBrowseDialog dialog(nullptr);
  for (const TModalMode mode : {mmTaskModal, mmWindowModal}) {
    SCOPED_TRACE(mode == mmTaskModal ? "task-modal" : "window-modal");
    dialog.SetModalMode(mode);
    // Sampled inside the showing, because the windows are enabled again by the time Browse
    // returns.
    bool enabledWhileShown = true;
    EXPECT_FALSE(ShowWith(dialog, [&](TBrowseDialog& d) {
      enabledWhileShown = form->Widget()->isEnabled();
      Press(d, IDCANCEL);
    }));
    EXPECT_EQ(enabledWhileShown, mode == mmWindowModal);
    EXPECT_TRUE(form->Widget()->isEnabled());
  }
  delete form;
}

// The dialog takes its owner handle at construction, so deleting that form leaves it with a handle
// that no longer names a window. Browse must then fail without showing anything and without
// leaving other windows disabled.
TEST_F(BrowseDlgTest, TaskWindowsComeBackWhenTheOwnerIsGone) {
  TForm* mainForm = nullptr;
  Application->CreateForm(mainForm);
  mainForm->Show();
  TBrowseDialog dialog(nullptr);
  ASSERT_EQ(dialog.OwnerHandle(), HwndFromWidget(mainForm->Widget()));
  delete mainForm;
  auto* bystander = new TForm(nullptr);
  bystander->Show();
  for (const TModalMode mode : {mmTaskModal, mmWindowModal}) {
    SCOPED_TRACE(mode == mmTaskModal ? "task-modal" : "window-modal");
    dialog.SetModalMode(mode);
    // Needed because the final state alone cannot show that the window was disabled for a while.
    // It lasts for one pass of the loop, so each mode starts with an empty log.
    TEnabledLog log(bystander->Widget());
    bool shown = false;
    dialog.OnShow = [&](TPersistent*) { shown = true; };
    try {
      dialog.Browse();
      ADD_FAILURE();
    } catch (const EBrowseDialogError& e) {
      EXPECT_STREQ(e.what(), "Parent handle is invalid");
    }
    EXPECT_FALSE(shown);
    // In task-modal mode the windows are disabled before the bad owner is noticed, and enabled
    // again on the way out. The window-modal attempt must not touch them.
    EXPECT_EQ(log.Changes,
              mode == mmTaskModal ? (std::vector<bool>{false, true}) : std::vector<bool>{});
    EXPECT_TRUE(bystander->Widget()->isEnabled());
    EXPECT_EQ(dialog.SystemImageIndex(), -1);
  }
  delete bystander;
}

// A window whose layout holds the main window's browse action.
class TBrowseForm : public TForm {
 public:
  // Builds the form from layout text, with the two event names resolved to lambdas. Properties
  // written as "Dialog.X" pass through the action to the dialog it holds. The lambdas capture
  // this, so the form has to outlive its showings.
  explicit TBrowseForm(const std::string& iconFile) : TForm(nullptr) {
    const std::string layout =
        "object BrowseForm: TBrowseForm\n"
        "  object MainAction: TActionList\n"
        "    object BrowseDirectory: TBrowseDialogAction\n"
        "      Category = 'Dialog'\n"
        "      Caption = '...'\n"
        "      Dialog.OnShow = BrowseDirectoryBrowseDialogShow\n"
        "      Dialog.OptionsEx = [boXNewDialogStyle, boXUaHint]\n"
        "      Dialog.Options = [boStatusText, boEditBox, boValidate]\n"
        "      Dialog.Caption = 'Select dest Directory'\n"
        "      Dialog.Title = \n"
        "        'Select background folder. '#13#10'Usually your program files\\Valve\\cs' +\n"
        "        'trike\\resource\\background'\n"
        "      Dialog.OKCaption = '&Select'\n"
        "      Dialog.CancelCaption = 'Cancel'\n"
        "      Dialog.Icon.Resource = '" +
        iconFile +
        "'\n"
        "      Dialog.SyncStatus = True\n"
        "      Dialog.HotTrack = True\n"
        "      Dialog.HasLineToParent = False\n"
        "      Dialog.AutoValidate = True\n"
        "      OnAccept = BrowseDirectoryAccept\n"
        "    end\n"
        "  end\n"
        "end\n";
    ReadLayoutText(layout, "Browse.layout",
                   {{"BrowseDirectoryBrowseDialogShow",
                     [this](TPersistent* Sender) {
                       ++Shows;
                       // The sender is the action's dialog. OnShowDo is optional here, and a test
                       // replaces it between showings.
                       if (OnShowDo) OnShowDo(static_cast<TBrowseDialog*>(Sender));
                     }},
                    {"BrowseDirectoryAccept", [this](TPersistent* Sender) {
                       // OnAccept is sent by the action, not by the dialog, so the chosen path has
                       // to be fetched through Dialog().
                       EXPECT_EQ(Sender, Action);
                       Accepted = Action->Dialog()->Directory();
                     }}});
    // Comes after the layout is read, since the object has to exist before its name can be looked
    // up. The handlers above use Action only when they run later.
    Bind(Action, "BrowseDirectory");
  }
  std::string ClassName() const override { return "TBrowseForm"; }

  TBrowseDialogAction* Action = nullptr;
  std::function<void(TBrowseDialog*)> OnShowDo;
  int Shows = 0;
  std::string Accepted;
};

// Writes an icon file with four images, 16 and 32 pixels wide, each at 8 and 24 bits. It returns
// the path so that the call can stand as an argument, which puts the file on disk before the
// layout refers to it.
std::string WriteFourImageIcon(const std::string& path) {
  std::vector<TIconImage> images;
  for (const int size : {16, 32})
    for (const int bits : {8, 24}) {
      TIconImage image;
      image.Width = image.Height = size;
      image.BitCount = bits;
      image.Pixels.assign(static_cast<std::size_t>(size) * size, 0xFF336699u);
      images.push_back(image);
    }
  const std::vector<uint8_t> file = WriteIconFile(images);
  TMemoryStream stream;
  stream.WriteBuffer(file.data(), file.size());
  stream.SaveToFile(path);
  return path;
}

// The action supplies its own dialog as a named subcomponent that it owns. If that dialog is
// deleted, the next call of Dialog() returns a new one with default values, so callers should not
// hold on to the old pointer.
TEST_F(BrowseDlgTest, ActionMakesItsDialog) {
  TBrowseDialogAction action(nullptr);
  TBrowseDialog* dialog = action.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Name(), "BrowseDialog");
  EXPECT_TRUE(dialog->IsSubComponent());
  EXPECT_EQ(dialog->Owner(), &action);
  EXPECT_EQ(dialog->OwnerHandle(), HwndFromWidget(Application->Handle()));
  EXPECT_TRUE(action.Enabled());
  dialog->SetCaption("changed");
  delete dialog;  // made anew
  ASSERT_NE(action.Dialog(), nullptr);
  EXPECT_EQ(action.Dialog()->Name(), "BrowseDialog");
  EXPECT_EQ(action.Dialog()->Caption(), "Browse for Folder");
  const std::vector<TPropertyInfo> properties = action.PublishedProperties();
  ASSERT_FALSE(properties.empty());
  // A result of 0 means that the name starts with "Dialog.", so the dialog's properties come
  // before the action's own.
  EXPECT_EQ(properties.front().Name.rfind("Dialog.", 0), 0u);
}

// Takes the whole path from layout text to the result: properties read and written back, then one
// accepted, one cancelled and one failing run of the action.
TEST_F(BrowseDlgTest, ActionFromTheMainWindowsLayout) {
  TBrowseForm form(WriteFourImageIcon(Home("/dialog.ico")));
  TBrowseDialog* dialog = form.Action->Dialog();
  EXPECT_EQ(form.Action->Category(), "Dialog");
  EXPECT_EQ(form.Action->Caption(), "...");
  EXPECT_EQ(dialog->Options(), kMainOptions);
  EXPECT_EQ(dialog->OptionsEx(), kMainOptionsEx);
  EXPECT_EQ(dialog->BrowseFlags(), 0x0174u);
  EXPECT_EQ(dialog->Caption(), "Select dest Directory");
  EXPECT_EQ(dialog->Title(),
            "Select background folder. \r\nUsually your program "
            "files\\Valve\\cstrike\\resource\\background");
  EXPECT_EQ(dialog->OKCaption(), "&Select");
  // All four images of the file written above must have been read.
  EXPECT_EQ(dialog->Icon()->Images().size(), 4u);
  EXPECT_TRUE(dialog->SyncStatus());
  EXPECT_TRUE(dialog->HotTrack());
  EXPECT_FALSE(dialog->HasLineToParent());
  EXPECT_TRUE(dialog->AutoValidate());
  EXPECT_EQ(dialog->RootFolder(), rfDesktop);
  EXPECT_EQ(dialog->ModalMode(), mmTaskModal);

  const std::string stored = WriteProperties(*form.Action);
  for (const char* line :
       {"Dialog.OptionsEx = [boXNewDialogStyle, boXUaHint]\n",
        "Dialog.Options = [boStatusText, boEditBox, boValidate]\n",
        "Dialog.Caption = 'Select dest Directory'\n", "Dialog.OKCaption = '&Select'\n",
        "Dialog.HotTrack = True\n", "Dialog.HasLineToParent = False\n", "Category = 'Dialog'\n"})
    EXPECT_NE(stored.find(line), std::string::npos) << line;
  // The writer keeps the published order, with the dialog's properties ahead of the action's.
  EXPECT_LT(stored.find("Dialog.Caption"), stored.find("Category"));

  // Accepting runs OnAccept; cancelling runs OnCancel.
  TSafetyNet safetyNet;
  form.OnShowDo = [&](TBrowseDialog* d) {
    EXPECT_EQ(d, dialog);
    EXPECT_EQ(d->Caption(), "Select dest Directory");
    EXPECT_EQ(TextOf(GetDlgItem(d->DialogHandle(), IDOK)), "&Select");
    EXPECT_TRUE(d->HotTrack());
    EXPECT_FALSE(d->HasLineToParent());
    EXPECT_NE(SendMessageA(d->DialogHandle(), WM_GETICON, ICON_SMALL, 0), 0);
    // AutoValidate came from the layout, so an item without a directory has to switch OK off until
    // a real path is selected.
    SelectSpecial(*d, CSIDL_DRIVES);
    EXPECT_FALSE(ButtonEnabled(d->DialogHandle(), IDOK));
    SelectPath(*d, Home("/Music"));
    Press(*d, IDOK);
  };
  EXPECT_TRUE(form.Action->Execute());
  EXPECT_EQ(form.Shows, 1);
  // Filled in by the form's OnAccept handler, so this also shows that the directory is already
  // available when that event runs.
  EXPECT_EQ(form.Accepted, Home("/Music"));
  EXPECT_TRUE(form.Action->ExecuteResult());
  int cancels = 0;
  form.Action->OnCancel = [&](TPersistent*) { ++cancels; };
  form.OnShowDo = [](TBrowseDialog* d) { Press(*d, IDCANCEL); };
  form.Action->Execute();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(form.Action->ExecuteResult());
  // Errors pass through the action.
  form.OnShowDo = [](TBrowseDialog*) { throw EBrowseDialogError("from the handler"); };
  EXPECT_THROW(form.Action->Execute(), EBrowseDialogError);
  // A failed run is not a cancelled one: OnCancel has not been called again.
  EXPECT_EQ(cancels, 1);
  std::filesystem::remove(Home("/dialog.ico"));
}

}  // namespace
