// SHBrowseForFolderA driven through its callback: the messages and their
// order, the controls of both styles, OK checks, selection, typed names,
// the New Folder button and the ways the dialog ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/core/SysUtils.h"
#include "platform/shell/ShlObj.h"

namespace {

// Each test calls SHBrowseForFolderA for real and steers it from inside the callback. Browse
// stores the test's handler in a TRun whose address travels as lParam; TestCallback gets it back,
// records the message and then lets the handler answer. So a handler selects, types and clicks
// while the call is still on the stack, and most checks on the outcome come after it returns: the
// recorded messages, the returned item and the display name. A handler has to bring the dialog to
// an end, since Browse returns no sooner.
struct TRun {
  struct TEntry {
    UINT Msg;
    std::string Text;  // the selection's path, or the rejected name
  };
  // In order of arrival. Browse does not clear it, so a test that browses more than once and reads
  // the messages has to clear it itself.
  std::vector<TEntry> Messages;
  // What it returns goes back to the dialog as the callback's answer; for BFFM_VALIDATEFAILEDA
  // nonzero keeps the dialog open. It may be empty, and the answer is then 0.
  std::function<int(HWND, UINT, LPARAM)> Handler;

  // Drops the texts, so that a whole message sequence can be compared with one list of constants.
  std::vector<UINT> Kinds() const {
    std::vector<UINT> kinds;
    for (const TEntry& entry : Messages) kinds.push_back(entry.Msg);
    return kinds;
  }
};

// An item outside the file system, such as the trash, is expected to give an empty string.
std::string PathOfItem(LPCITEMIDLIST item) {
  char path[MAX_PATH];
  SHGetPathFromIDListA(item, path);
  return path;
}

// What lParam points to depends on the message: an item list for BFFM_SELCHANGED, a C string for
// BFFM_VALIDATEFAILEDA. Both are copied into a string, so the record does not depend on their
// lifetime. Being noexcept, an exception thrown by a handler ends the program instead of unwinding
// through the dialog.
int TestCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) noexcept {
  auto* run = reinterpret_cast<TRun*>(data);
  std::string text;
  if (msg == BFFM_SELCHANGED) text = PathOfItem(reinterpret_cast<LPCITEMIDLIST>(lParam));
  if (msg == BFFM_VALIDATEFAILEDA) text = reinterpret_cast<const char*>(lParam);
  // Recorded before the handler runs, because a handler can cause further messages before it
  // returns: a click on OK under BFFM_INITIALIZED may bring BFFM_VALIDATEFAILEDA here. Recorded
  // afterwards, the inner message would stand before the outer one.
  run->Messages.push_back({msg, text});
  return run->Handler ? run->Handler(hwnd, msg, lParam) : 0;
}

class BrowseForFolderTest : public testing::Test {
 protected:
  BrowseForFolderTest() {
    FOwner.resize(200, 100);
    FOwner.show();
    FInfo.hwndOwner = HwndFromWidget(&FOwner);
    FInfo.pszDisplayName = FDisplayName;
    // A start value that lets the tests see that the call wrote siDrive or siTrash here.
    FInfo.iImage = -1;
    FInfo.lpfn = &TestCallback;
    FInfo.lParam = reinterpret_cast<LPARAM>(&FRun);
  }
  // Frees the last result; ILFree accepts the null that a cancelled dialog leaves.
  ~BrowseForFolderTest() override { ILFree(FResult); }

  // Shows the dialog; the handler closes it.
  void Browse(UINT flags, std::function<int(HWND, UINT, LPARAM)> handler) {
    TSafetyNet safetyNet;
    // Just the flags are replaced. A root, title or owner that the test put into FInfo beforehand
    // stays in force, also for later calls in the same test.
    FInfo.ulFlags = flags;
    FRun.Handler = std::move(handler);
    // Overwrites the previous pointer without freeing it, so a loop that expects chosen folders
    // frees FResult before it comes here again.
    FResult = SHBrowseForFolderA(&FInfo);
  }
  // wParam 1 says that lParam is a path string; with 0 it is an item list.
  static void Select(HWND dialog, const std::string& path) {
    SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(path.c_str()));
  }
  static void Type(HWND dialog, const std::string& text) {
    SetDlgItemTextA(dialog, IDD_FOLDERTEXT, text.c_str());
  }

  QWidget FOwner;
  BROWSEINFOA FInfo{};
  // Filled in advance so that a cancelled dialog can be shown to leave the buffer alone.
  char FDisplayName[MAX_PATH] = "untouched";
  TRun FRun;
  LPITEMIDLIST FResult = nullptr;
};

// The handler waits for BFFM_SELCHANGED rather than BFFM_INITIALIZED: by then the root is
// selected, and the edit box holds its name, "Desktop".
TEST_F(BrowseForFolderTest, OldStyleDialogFromStartToCancel) {
  FInfo.lpszTitle = "Select background folder. \r\nUsually your program files";
  bool ownerDisabled = false;
  Browse(BIF_STATUSTEXT | BIF_EDITBOX, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_SELCHANGED) return 0;
    // Has to be read during the dialog, as the owner is enabled again once the call returns.
    ownerDisabled = !FOwner.isEnabled();
    EXPECT_EQ(TextOf(dialog), "Browse For Folder");
    // The carriage return is dropped: "\r\n" in the title reads back as "\n".
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDD_TITLE)),
              "Select background folder. \nUsually your program files");
    // IsWindowVisible also depends on the parent, and the dialog may not be on screen yet when the
    // callback runs, so the check counts just for a visible dialog. The isHidden() check below
    // looks at the label's own state and holds either way.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDD_STATUS)) || !IsWindowVisible(dialog));
    EXPECT_FALSE(WidgetFromHwnd(GetDlgItem(dialog, IDD_STATUS))->isHidden());
    EXPECT_NE(GetDlgItem(dialog, IDD_TREEVIEW), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, IDD_NAMESPACE), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, IDD_MAKENEWFOLDER), nullptr);
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDD_FOLDERTEXT)), "Desktop");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDOK)), "OK");
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDCANCEL)), "Cancel");
    SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>("working"));
    EXPECT_EQ(TextOf(GetDlgItem(dialog, IDD_STATUS)), "working");
    ClickButton(dialog, IDCANCEL);
    return 0;
  });
  EXPECT_EQ(FResult, nullptr);
  ASSERT_EQ(FRun.Kinds(), (std::vector<UINT>{BFFM_INITIALIZED, BFFM_SELCHANGED}));
  EXPECT_EQ(FRun.Messages[1].Text, TestHome() + "/Desktop");  // the root, the desktop
  EXPECT_STREQ(FDisplayName, "untouched");
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(FOwner.isEnabled());
}

// The flags for one dialog and, in the five booleans, which controls it must then have.
struct TStyleCase {
  const char* Name;
  UINT Flags;
  bool OldTree, NewTree, Status, Edit, NewFolder;
};
// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const TStyleCase& c, std::ostream* os) { *os << c.Name; }

class BrowseForFolderStyleTest : public BrowseForFolderTest,
                                 public testing::WithParamInterface<TStyleCase> {};

TEST_P(BrowseForFolderStyleTest, HasTheControlsOfItsStyle) {
  const TStyleCase& c = GetParam();
  Browse(c.Flags, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    EXPECT_EQ(GetDlgItem(dialog, IDD_TREEVIEW) != nullptr, c.OldTree);
    // The new tree sits one level deeper, inside the IDD_NAMESPACE child. In the old style the
    // inner call finds nothing, and the outer one must then give null as well.
    const HWND tree = GetDlgItem(GetDlgItem(dialog, IDD_NAMESPACE), IDD_NAMESPACE_TREE);
    EXPECT_EQ(tree != nullptr, c.NewTree);
    if (tree != nullptr) {
      EXPECT_NE(qobject_cast<QTreeView*>(WidgetFromHwnd(tree)), nullptr);
    }
    // A label that is missing and one that exists but is hidden both count as no status line.
    const QWidget* status = WidgetFromHwnd(GetDlgItem(dialog, IDD_STATUS));
    EXPECT_EQ(status != nullptr && !status->isHidden(), c.Status);
    EXPECT_EQ(GetDlgItem(dialog, IDD_FOLDERTEXT) != nullptr, c.Edit);
    const HWND newFolder = GetDlgItem(dialog, IDD_MAKENEWFOLDER);
    EXPECT_EQ(newFolder != nullptr, c.NewFolder);
    if (newFolder != nullptr) {
      // The ampersand marks the keyboard mnemonic and is part of the text that TextOf returns.
      EXPECT_EQ(TextOf(newFolder), "&Make New Folder");
    }
    ClickButton(dialog, IDCANCEL);
    return 0;
  });
  EXPECT_EQ(FResult, nullptr);
}

// The last argument turns Name into the test's suffix, so names must be unique and made of
// letters, digits or underscores. NewHasNoStatus passes BIF_STATUSTEXT and still expects no status
// line, because the new style ignores that flag.
INSTANTIATE_TEST_SUITE_P(
    Styles, BrowseForFolderStyleTest,
    testing::Values(TStyleCase{"Plain", 0, true, false, false, false, false},
                    TStyleCase{"OldWithStatusAndEdit", BIF_STATUSTEXT | BIF_EDITBOX, true, false,
                               true, true, false},
                    TStyleCase{"NewHasNoStatus", BIF_NEWDIALOGSTYLE | BIF_STATUSTEXT, false, true,
                               false, false, true},
                    TStyleCase{"NewWithEdit", BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_UAHINT, false,
                               true, false, true, true},
                    TStyleCase{"NewWithoutButton", BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON,
                               false, true, false, false, false}),
    [](const testing::TestParamInfo<TStyleCase>& info) { return info.param.Name; });

// The root is the computer item, which is no file system folder, so OK starts disabled. The first
// BFFM_SELCHANGED enables it by message and moves on to "/"; the second finds it enabled by the
// dialog itself and clicks it. That gives {false, true}.
TEST_F(BrowseForFolderTest, OnlyFileSystemFoldersButTheCallbackWins) {
  LPITEMIDLIST computer = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
  FInfo.pidlRoot = computer;
  std::vector<bool> okWhenTold;
  Browse(BIF_RETURNONLYFSDIRS, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_SELCHANGED) return 0;
    // Read before anything is sent, so it holds the dialog's own decision about this selection.
    okWhenTold.push_back(ButtonEnabled(dialog, IDOK));
    if (okWhenTold.size() == 1) {
      SendMessageA(dialog, BFFM_ENABLEOK, 0, 1);  // the callback has the last word
      EXPECT_TRUE(ButtonEnabled(dialog, IDOK));
      Select(dialog, "/");
      return 0;
    }
    ClickButton(dialog, IDOK);
    return 0;
  });
  // Not earlier: FInfo.pidlRoot points to this item while the dialog runs.
  ILFree(computer);
  EXPECT_EQ(okWhenTold, (std::vector<bool>{false, true}));
  ASSERT_NE(FResult, nullptr);
  EXPECT_EQ(PathOfItem(FResult), "/");
  EXPECT_STREQ(FDisplayName, "File System");
  EXPECT_EQ(FInfo.iImage, siDrive);
}

TEST_F(BrowseForFolderTest, VirtualItemIsChosenWithoutAPath) {
  LPITEMIDLIST trash = nullptr;
  SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &trash);
  Browse(0, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    // With wParam 0 lParam is an item list, the one way to name an item that has no path.
    EXPECT_TRUE(SendMessageA(dialog, BFFM_SETSELECTIONA, 0, reinterpret_cast<LPARAM>(trash)));
    ClickButton(dialog, IDOK);
    return 0;
  });
  ILFree(trash);
  ASSERT_NE(FResult, nullptr);
  EXPECT_EQ(PathOfItem(FResult), "");
  EXPECT_STREQ(FDisplayName, "Trash");
  EXPECT_EQ(FInfo.iImage, siTrash);
  // The selection made during set-up is the one reported; no second one for the root.
  EXPECT_EQ(FRun.Kinds(), (std::vector<UINT>{BFFM_INITIALIZED, BFFM_SELCHANGED}));
}

// Here root is the folder to be selected, three levels below the home folder; the dialog's own
// root is music.
TEST_F(BrowseForFolderTest, SelectionStaysInsideTheRoot) {
  const std::string root = MakeFolder(TestHome() + "/Music/Albums/First");
  LPITEMIDLIST music = nullptr;
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  // ParseDisplayName takes wide characters, so the path goes through QString, which reads it as
  // UTF-8.
  const std::wstring wide = QString::fromStdString(TestHome() + "/Music").toStdWString();
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, &music, nullptr),
            S_OK);
  desktop->Release();
  FInfo.pidlRoot = music;
  Browse(0, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    // The first two requests, a folder outside the root and one that does not exist, must return
    // false and cause no message. The single BFFM_SELCHANGED checked after the dialog confirms
    // that.
    const std::string outside = "/usr";
    EXPECT_FALSE(
        SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(outside.c_str())));
    const std::string missing = TestHome() + "/Music/none";
    EXPECT_FALSE(
        SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(missing.c_str())));
    EXPECT_TRUE(
        SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(root.c_str())));
    ClickButton(dialog, IDOK);
    return 0;
  });
  ILFree(music);
  ASSERT_EQ(FRun.Kinds(), (std::vector<UINT>{BFFM_INITIALIZED, BFFM_SELCHANGED}));
  EXPECT_EQ(FRun.Messages[1].Text, root);
  EXPECT_EQ(PathOfItem(FResult), root);
  EXPECT_STREQ(FDisplayName, "First");
  // Removes just what this test made; the Music folder itself is used by other tests.
  std::filesystem::remove_all(TestHome() + "/Music/Albums");
}

// The handler answers both rejected names through answer, captured by reference: 1 keeps the
// dialog open after the first, 0 lets it close after the second. This needs ClickButton to deliver
// the message before answer changes. No BFFM_SELCHANGED follows, since the dialog is dismissed
// while it is still being set up.
TEST_F(BrowseForFolderTest, RejectedNameAsksTheCallback) {
  int answer = 1;
  Browse(BIF_EDITBOX | BIF_VALIDATE, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg == BFFM_VALIDATEFAILEDA) return answer;
    if (msg != BFFM_INITIALIZED) return 0;
    Type(dialog, "no such folder");
    ClickButton(dialog, IDOK);  // kept open
    EXPECT_TRUE(IsWindow(dialog));
    answer = 0;
    Type(dialog, "still nothing");
    ClickButton(dialog, IDOK);  // dismissed
    return 0;
  });
  EXPECT_EQ(FResult, nullptr);
  ASSERT_EQ(FRun.Kinds(),
            (std::vector<UINT>{BFFM_INITIALIZED, BFFM_VALIDATEFAILEDA, BFFM_VALIDATEFAILEDA}));
  EXPECT_EQ(FRun.Messages[1].Text, "no such folder");
  EXPECT_EQ(FRun.Messages[2].Text, "still nothing");
}

// A bare name is taken relative to the selected folder, a trailing slash is dropped, and "~"
// stands for the home folder.
TEST_F(BrowseForFolderTest, TypedNamesThatResolve) {
  struct {
    std::string Typed;
    std::string Chosen;
  } const cases[] = {{"Music", TestHome() + "/Music"},
                     {TestHome() + "/Desktop/", TestHome() + "/Desktop"},
                     {"~/My Documents", TestHome() + "/My Documents"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    FRun.Messages.clear();
    // Frees the previous case's result and leaves null behind, so the destructor cannot free it a
    // second time.
    ILFree(std::exchange(FResult, nullptr));
    Browse(BIF_EDITBOX | BIF_VALIDATE, [&](HWND dialog, UINT msg, LPARAM) {
      if (msg != BFFM_INITIALIZED) return 0;
      // Selecting writes the folder's own name, the last part of its path, into the edit box. The
      // typed text must therefore come after it or it would be overwritten.
      Select(dialog, TestHome());
      EXPECT_EQ(TextOf(GetDlgItem(dialog, IDD_FOLDERTEXT)),
                QDir(QString::fromStdString(TestHome())).dirName().toStdString());
      Type(dialog, c.Typed);
      ClickButton(dialog, IDOK);
      return 0;
    });
    ASSERT_NE(FResult, nullptr) << c.Typed;
    EXPECT_EQ(PathOfItem(FResult), c.Chosen);
  }
}

// Without BIF_VALIDATE no message is sent for the unknown name. The result is the selected folder,
// while the display name buffer receives the typed text.
TEST_F(BrowseForFolderTest, UnresolvedNameWithoutValidationKeepsTheSelection) {
  Browse(BIF_EDITBOX, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    Select(dialog, TestHome() + "/Music");
    Type(dialog, "Nowhere");
    ClickButton(dialog, IDOK);
    return 0;
  });
  ASSERT_NE(FResult, nullptr);
  EXPECT_EQ(PathOfItem(FResult), TestHome() + "/Music");
  EXPECT_STREQ(FDisplayName, "Nowhere");
}

// Closing the widget through Qt and sending WM_CLOSE must both end as a cancel and enable the
// owner again.
TEST_F(BrowseForFolderTest, CloseBoxAndCloseMessageCancel) {
  for (const bool closeBox : {true, false}) {
    SCOPED_TRACE(closeBox ? "close box" : "close message");
    Browse(0, [&](HWND dialog, UINT msg, LPARAM) {
      if (msg != BFFM_SELCHANGED) return 0;
      if (closeBox)
        WidgetFromHwnd(dialog)->close();
      else
        SendMessageA(dialog, WM_CLOSE, 0, 0);
      return 0;
    });
    EXPECT_EQ(FResult, nullptr);
    EXPECT_TRUE(FOwner.isEnabled());
  }
}

TEST_F(BrowseForFolderTest, DialogEndsFromTheEventLoop) {
  // The user acts once the dialog waits in its loop.
  Browse(0, [&](HWND dialog, UINT msg, LPARAM) {
    // PostMessageA returns at once and the command waits in the queue, so the click on OK comes
    // after set-up, with the root already selected. That is why the result is the desktop folder.
    if (msg == BFFM_INITIALIZED) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return 0;
  });
  ASSERT_NE(FResult, nullptr);
  EXPECT_EQ(PathOfItem(FResult), TestHome() + "/Desktop");
  EXPECT_STREQ(FDisplayName, "Desktop");
}

TEST_F(BrowseForFolderTest, NewFolderButtonMakesAndSelectsAFolder) {
  const std::string base = MakeFolder(TestHome() + "/Created");
  Browse(BIF_NEWDIALOGSTYLE, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    Select(dialog, base);
    ClickButton(dialog, IDD_MAKENEWFOLDER);
    ClickButton(dialog, IDD_MAKENEWFOLDER);
    ClickButton(dialog, IDOK);
    return 0;
  });
  EXPECT_TRUE(std::filesystem::is_directory(base + "/New Folder"));
  ASSERT_NE(FResult, nullptr);
  // The second is made inside the first, which it selected.
  EXPECT_EQ(PathOfItem(FResult), base + "/New Folder/New Folder");
  std::vector<std::string> selections;
  for (const auto& entry : FRun.Messages)
    if (entry.Msg == BFFM_SELCHANGED) selections.push_back(entry.Text);
  // One message for each selection and none for the root, because the handler's own choice during
  // set-up takes its place.
  EXPECT_EQ(selections, (std::vector<std::string>{base, base + "/New Folder",
                                                  base + "/New Folder/New Folder"}));
  std::filesystem::remove_all(base);
}

// The numbering starts at 2: with "New Folder" taken, the next is "New Folder (2)".
TEST_F(BrowseForFolderTest, NewFolderNamesAreUnique) {
  const std::string base = MakeFolder(TestHome() + "/Unique");
  MakeFolder(base + "/New Folder");
  Browse(BIF_NEWDIALOGSTYLE, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    Select(dialog, base);
    ClickButton(dialog, IDD_MAKENEWFOLDER);
    ClickButton(dialog, IDOK);
    return 0;
  });
  EXPECT_EQ(PathOfItem(FResult), base + "/New Folder (2)");
  std::filesystem::remove_all(base);
}

TEST_F(BrowseForFolderTest, NewFolderThatCannotBeMadeIsExplainedAndTheDialogStaysOpen) {
  // Where even root may not make a folder; elsewhere a read-only one does.
  const std::string base = ::geteuid() == 0 ? "/sys" : MakeFolder(TestHome() + "/Locked");
  if (base != "/sys") std::filesystem::permissions(base, std::filesystem::perms(0555));
  // Tries the same operation beforehand to learn the error the dialog will meet. errno is read
  // just when mkdir fails; 0 means the folder was made, and the test stops at the next line.
  const int expected = ::mkdir((base + "/New Folder").c_str(), 0777) == 0 ? 0 : errno;
  ASSERT_NE(expected, 0) << "the folder could be made";
  QString shown;
  Browse(BIF_NEWDIALOGSTYLE, [&](HWND dialog, UINT msg, LPARAM) {
    if (msg != BFFM_INITIALIZED) return 0;
    Select(dialog, base);
    // Must be queued before the click: the message box runs its own event loop inside ClickButton,
    // and the timer fires there to read and accept it. Without it the click would not return.
    QTimer::singleShot(0, [&] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible()) {
          shown = box->text();
          box->accept();
        }
    });
    ClickButton(dialog, IDD_MAKENEWFOLDER);
    ClickButton(dialog, IDOK);  // the dialog goes on with its selection
    return 0;
  });
  ASSERT_NE(FResult, nullptr);
  EXPECT_EQ(PathOfItem(FResult), base);
  EXPECT_EQ(shown.toStdString(), "Cannot create the folder \"New Folder\" in \"" + base + "\". " +
                                     SysErrorMessage(expected));
  // A read-only folder that is empty can still be removed, since that needs write access to its
  // parent.
  if (base != "/sys") std::filesystem::remove_all(base);
}

// Both rounds cancel, so just the answer to the selection request differs: false for flags 0, true
// with BIF_BROWSEINCLUDEFILES.
TEST_F(BrowseForFolderTest, FilesOnlyWithIncludeFiles) {
  const std::string file = TestHome() + "/Music/track.ogg";
  WriteFile(file, "");
  for (const UINT flags : {0u, BIF_BROWSEINCLUDEFILES}) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    bool selected = false;
    Browse(flags, [&](HWND dialog, UINT msg, LPARAM) {
      if (msg != BFFM_INITIALIZED) return 0;
      selected =
          SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(file.c_str()));
      ClickButton(dialog, IDCANCEL);
      return 0;
    });
    EXPECT_EQ(selected, flags != 0);
  }
  std::filesystem::remove(file);
}

TEST_F(BrowseForFolderTest, OwnerThatIsNoWindowShowsNothing) {
  auto* gone = new QWidget;
  // The handle is taken while the widget lives and used after its deletion, so it names a window
  // that no longer exists.
  FInfo.hwndOwner = HwndFromWidget(gone);
  delete gone;
  // The null handler is never called: the dialog must end before it sends even BFFM_INITIALIZED.
  Browse(0, nullptr);
  EXPECT_EQ(FResult, nullptr);
  EXPECT_TRUE(FRun.Messages.empty());
}

}  // namespace
