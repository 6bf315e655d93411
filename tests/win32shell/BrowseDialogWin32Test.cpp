// TBrowseDialog on the system's own folder dialog: what the callback sets up
// (start folder, captions, OK state, status line, New Folder button) is read
// back from the dialog's windows in OnShow, which then closes the dialog by
// posting OK or Cancel to it; nothing waits on a user.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"
#include "platform/shell/BrowseShell.h"
#include "platform/shell/Win32Shell.h"

namespace {

std::filesystem::path scratch;

std::string Utf8Path(const std::filesystem::path& path) { return Utf8FromWide(path.wstring()); }

// The folders of the tests, names beyond ASCII among them; all made before
// the first dialog opens.
const char* const kFolders[] = {"plain", "Bild ä€ 背景", "status",
                                "Steam/steamapps/common/Half-Life/cstrike",
                                "Steam/steamapps/common/Half-Life/valve/resource/background"};

std::string TestFolder(const std::string& name) {
  std::filesystem::path path = scratch / std::filesystem::path(WideFromUtf8(name));
  return Utf8Path(path.make_preferred());
}

std::string ItemText(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return "(none)";
  wchar_t text[512] = {};
  GetWindowTextW(item, text, 512);
  return Utf8FromWide(text);
}

bool ItemEnabled(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  return item != nullptr && IsWindowEnabled(item);
}

// Whether the dialog shows the control once it shows itself.
bool ItemShown(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  return item != nullptr && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Post(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void SelectSpecial(HWND dialog, int csidl) {
  LPITEMIDLIST item = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, csidl, &item), S_OK);
  SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
  CoTaskMemFree(item);
}

// Wine's dialog differs from Windows' in what these tests can see: its
// display name is the whole path, its new style keeps the tree at the old
// style's place, and it enables OK by its own rule after every selection.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The selections sent to the dialog while a test shows it (BFFM_SETSELECTIONW
// with a path), read by a hook on the thread's sent messages.
std::vector<std::string> sentSelections;

LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == BFFM_SETSELECTIONW && sent->wParam)
    sentSelections.push_back(Utf8FromWide(reinterpret_cast<const wchar_t*>(sent->lParam)));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Shows the dialog; onShow looks at it and returns the button that closes it.
// Wine's dialog finds a path beneath the desktop not every time (it walks the
// drives' items), so the selection a start folder makes is checked where the
// system is Windows; under Wine the path sent for it is.
bool ShowWith(TBrowseDialog& dialog, std::function<int(HWND)> onShow) {
  sentSelections.clear();
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordSent, nullptr, GetCurrentThreadId());
  bool shown = false;
  dialog.OnShow = [&](TPersistent*) {
    shown = true;
    const HWND window = dialog.DialogHandle();
    Post(window, onShow(window));
  };
  const bool result = dialog.Browse();
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(shown);
  return result;
}

TEST(BrowseDialogWin32, StartFolderIsSelectedAndReturnedOnOK) {
  for (const std::string name : {"plain", "Bild ä€ 背景"}) {
    SCOPED_TRACE(name);
    const std::string folder = TestFolder(name);
    TBrowseDialog dialog(nullptr);
    dialog.SetInitDir(folder);
    int closes = 0;
    dialog.OnClose = [&](TPersistent*) { ++closes; };
    std::string selected;
    std::vector<std::string> changes;
    dialog.OnSelectionChange = [&](TPersistent*, const std::string& path, bool&) {
      changes.push_back(path);
    };
    EXPECT_TRUE(ShowWith(dialog, [&](HWND) {
      selected = dialog.Directory();
      return IDOK;
    }));
    EXPECT_EQ(sentSelections, std::vector<std::string>{folder});
    // OK returns the folder of the last selection change, with its name.
    // (Wine's walk to a folder beneath a drive fails now and then, and always
    // for names beyond the ANSI code page; it then has no selection.)
    if (!changes.empty()) {
      EXPECT_EQ(dialog.Directory(), changes.back());
    }
    EXPECT_GE(dialog.SystemImageIndex(), 0);
    if (!UnderWine()) {
      EXPECT_EQ(selected, folder);
      EXPECT_EQ(dialog.Directory(), folder);
      EXPECT_EQ(dialog.DisplayName(), name);
    } else {
      EXPECT_EQ(dialog.DisplayName(), dialog.Directory());  // Wine names it by its path
    }
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dialog.DialogHandle(), nullptr);
    EXPECT_EQ(dialog.SpyObject(), nullptr);
  }
}

TEST(BrowseDialogWin32, CancelClearsTheResults) {
  TBrowseDialog dialog(nullptr);
  dialog.SetInitDir(TestFolder("plain"));
  ASSERT_TRUE(ShowWith(dialog, [](HWND) { return IDOK; }));
  int closes = 0;
  dialog.OnClose = [&](TPersistent*) { ++closes; };
  EXPECT_FALSE(ShowWith(dialog, [](HWND) { return IDCANCEL; }));
  EXPECT_EQ(dialog.Directory(), "");
  EXPECT_EQ(dialog.DisplayName(), "");
  EXPECT_EQ(dialog.SystemImageIndex(), -1);
  EXPECT_EQ(closes, 1);
}

TEST(BrowseDialogWin32, CaptionsAreSetUpAndLiveChangesReachTheDialog) {
  TBrowseDialog dialog(nullptr);
  dialog.SetCaption("Select dest Directory");
  dialog.SetOKCaption("&Select");
  dialog.SetTitle("Two\r\nlines");
  std::string caption, ok, cancel, title, liveCaption, liveCancel;
  ShowWith(dialog, [&](HWND window) {
    caption = dialog.Caption();
    ok = ItemText(window, IDOK);
    cancel = ItemText(window, IDCANCEL);
    title = ItemText(window, IDD_TITLE);
    dialog.SetCaption("Ünïcode");
    dialog.SetCancelCaption("Stop");
    liveCaption = BrowseShell::GetText(window);
    liveCancel = ItemText(window, IDCANCEL);
    return IDCANCEL;
  });
  EXPECT_EQ(caption, "Select dest Directory");
  EXPECT_EQ(ok, "&Select");
  EXPECT_NE(cancel, "(none)");
  EXPECT_EQ(title, "Two\r\nlines");
  EXPECT_EQ(liveCaption, "Ünïcode");
  EXPECT_EQ(liveCancel, "Stop");
}

// OKEnabled follows AutoValidate (a path or none) and an OnSelectionChange
// handler's verdict on the shell's own items; the button shows it at set-up
// and on every later change of the property.
TEST(BrowseDialogWin32, OKIsEnabledByTheValidationRule) {
  struct TCase {
    const char* Name;
    bool AutoValidate;
    int Verdict;  // -1: no handler, else what the handler leaves in Validate
    bool OKEnabled;
  };
  // The shell's Computer, which has no path; a folder's path enabling OK is
  // checked on Linux (Wine's walk to a folder is not reliable, see ShowWith).
  const TCase cases[] = {
      {"auto", true, -1, false},
      {"not auto", false, -1, true},
      {"auto, handler accepts", true, 1, true},
      {"not auto, handler refuses", false, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBrowseDialog dialog(nullptr);
    dialog.SetAutoValidate(c.AutoValidate);
    std::vector<std::string> seen;
    if (c.Verdict >= 0)
      dialog.OnSelectionChange = [&](TPersistent*, const std::string& path, bool& validate) {
        seen.push_back(path);
        validate = c.Verdict == 1;
      };
    bool property = !c.OKEnabled, button = !c.OKEnabled, flipped = c.OKEnabled;
    ShowWith(dialog, [&](HWND window) {
      SelectSpecial(window, CSIDL_DRIVES);
      property = dialog.OKEnabled();
      button = ItemEnabled(window, IDOK);
      dialog.SetOKEnabled(!property);
      flipped = ItemEnabled(window, IDOK);
      return IDCANCEL;
    });
    EXPECT_EQ(property, c.OKEnabled);
    if (!UnderWine()) {
      EXPECT_EQ(button, c.OKEnabled);
    }
    EXPECT_EQ(flipped, !c.OKEnabled);
    if (c.Verdict >= 0) {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), "");
    }
  }
  // Set up disabled: the button is disabled when OnShow runs.
  TBrowseDialog dialog(nullptr);
  dialog.SetOKEnabled(false);
  bool enabled = true;
  ShowWith(dialog, [&](HWND window) {
    enabled = ItemEnabled(window, IDOK);
    return IDCANCEL;
  });
  EXPECT_FALSE(enabled);
}

// The status line exists in the old style only; a path is compacted to its width.
TEST(BrowseDialogWin32, StatusLineFollowsTheSelection) {
  const std::string folder = TestFolder("status");
  TBrowseDialog dialog(nullptr);
  dialog.SetOptions(BrowseOptions({boStatusText, boValidate}));
  dialog.SetSyncStatus(true);
  dialog.SetInitDir(folder);
  std::string synced, sent;
  bool written = false;
  ShowWith(dialog, [&](HWND window) {
    synced = ItemText(window, IDD_STATUS);
    written = dialog.SetStatusText("Plain text ä", false);
    sent = ItemText(window, IDD_STATUS);
    return IDCANCEL;
  });
  EXPECT_TRUE(written);
  EXPECT_EQ(sent, "Plain text ä");
  ASSERT_FALSE(synced.empty());
  // Whole, or shortened with "..." and ending in the folder's name.
  if (synced != folder) {
    EXPECT_NE(synced.find("..."), std::string::npos) << synced;
    EXPECT_EQ(synced.substr(synced.size() - std::string("status").size()), "status") << synced;
  }

  // The new style has no status line: nothing is written.
  TBrowseDialog modern(nullptr);
  modern.SetOptions(BrowseOptions({boStatusText, boValidate}));
  modern.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
  bool modernWritten = true;
  ShowWith(modern, [&](HWND) {
    modernWritten = modern.SetStatusText("x", false);
    return IDCANCEL;
  });
  EXPECT_FALSE(modernWritten);
}

// The New Folder button: shown in the new style unless the flags leave it out;
// its caption and enabled state follow the properties.
TEST(BrowseDialogWin32, NewFolderButtonFollowsTheFlags) {
  struct TCase {
    const char* Name;
    TBrowseOptionsEx OptionsEx;
    bool Shown;
  };
  const TCase cases[] = {
      {"new style", BrowseOptionsEx({boXNewDialogStyle}), true},
      {"new style without button", BrowseOptionsEx({boXNewDialogStyle, boXNoNewFolderButton}),
       false},
      {"old style", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBrowseDialog dialog(nullptr);
    dialog.SetOptionsEx(c.OptionsEx);
    dialog.SetNewFolderCaption("Neuer Ordner");
    dialog.SetNewFolderEnabled(false);
    bool shown = !c.Shown, enabled = true, readBack = true;
    std::string caption, restored;
    ShowWith(dialog, [&](HWND window) {
      shown = ItemShown(window, IDD_MAKENEWFOLDER);
      enabled = ItemEnabled(window, IDD_MAKENEWFOLDER);
      caption = ItemText(window, IDD_MAKENEWFOLDER);
      readBack = dialog.NewFolderEnabled();
      dialog.SetNewFolderCaption("");
      restored = ItemText(window, IDD_MAKENEWFOLDER);
      return IDCANCEL;
    });
    EXPECT_EQ(shown, c.Shown);
    if (c.Shown) {
      EXPECT_FALSE(enabled);
      EXPECT_FALSE(readBack);
      EXPECT_EQ(caption, "Neuer Ordner");
      EXPECT_FALSE(dialog.ShellNewFolderCaption().empty());
      EXPECT_EQ(restored, dialog.ShellNewFolderCaption());
    }
  }
}

TEST(BrowseDialogWin32, TreeStylesFollowHotTrackAndLines) {
  for (const bool newStyle : {false, true}) {
    SCOPED_TRACE(newStyle ? "new style" : "old style");
    TBrowseDialog dialog(nullptr);
    if (newStyle) dialog.SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle}));
    dialog.SetHotTrack(true);
    dialog.SetHasLineToParent(false);
    LONG style = 0;
    bool tree = false;
    ShowWith(dialog, [&](HWND) {
      tree = dialog.FolderTree() != nullptr;
      if (tree) style = GetWindowLongW(dialog.FolderTree(), GWL_STYLE);
      return IDCANCEL;
    });
    if (newStyle && UnderWine()) {
      EXPECT_FALSE(tree);  // Wine's new style has no namespace control holding the tree
      continue;
    }
    ASSERT_TRUE(tree);
    EXPECT_NE(style & TVS_TRACKSELECT, 0);
    EXPECT_EQ(style & TVS_HASLINES, 0);
  }
}

// A dialog without a start folder opens at the first offered folder that
// exists (a Steam game's background folder, or its game's folder before the
// background folder is made).
TEST(BrowseDialogWin32, WithoutAStartFolderTheOfferedFolderIsSelected) {
  const std::string game = TestFolder("Steam/steamapps/common/Half-Life/cstrike");
  const std::string background =
      TestFolder("Steam/steamapps/common/Half-Life/valve/resource/background");
  struct TCase {
    const char* Name;
    std::string Offered;
    std::string Selected;
  };
  const TCase cases[] = {
      {"existing background folder", background, background},
      {"background folder not made yet", game + "\\resource\\background", game},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    BrowseShell::SetOfferedFolders([&c] {
      return std::vector<BrowseShell::TOfferedFolder>{{"Counter-Strike", c.Offered}};
    });
    TBrowseDialog dialog(nullptr);
    std::string selected;
    ShowWith(dialog, [&](HWND) {
      selected = dialog.Directory();
      return IDCANCEL;
    });
    EXPECT_EQ(sentSelections, std::vector<std::string>{c.Selected});
    if (!UnderWine()) {
      EXPECT_EQ(selected, c.Selected);
    }
  }
  BrowseShell::SetOfferedFolders(nullptr);
}

// CenterScreen: centred across, a third of the free height above, on the
// monitor of the application's windows (here the first, with no main form).
TEST(BrowseDialogWin32, CenterScreenPlacesTheDialogOnTheMonitor) {
  TBrowseDialog dialog(nullptr);
  dialog.SetCenterScreen(true);
  RECT placed{};
  ShowWith(dialog, [&](HWND window) {
    GetWindowRect(window, &placed);
    return IDCANCEL;
  });
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
  const RECT& bounds = monitor.rcMonitor;
  const LONG width = placed.right - placed.left, height = placed.bottom - placed.top;
  EXPECT_EQ(placed.left, bounds.left + (bounds.right - bounds.left - width) / 2);
  EXPECT_EQ(placed.top, bounds.top + (bounds.bottom - bounds.top - height) / 3);
}

TEST(BrowseDialogWin32, ShellVersionIsTheSystemsOwn) {
  TBrowseDialog dialog(nullptr);
  const std::string version = dialog.ShellVersion();
  EXPECT_GE(dialog.ShellVersionInfo().dwMajorVersion, 5u) << version;
  EXPECT_EQ(dialog.ShellVersionInfo().cbSize, 20u);
  EXPECT_EQ(version, Format("%u.%u.%u", dialog.ShellVersionInfo().dwMajorVersion,
                            dialog.ShellVersionInfo().dwMinorVersion,
                            dialog.ShellVersionInfo().dwBuildNumber));
}

// A folder whose path is beyond MAX_PATH comes back from the shell whole.
TEST(BrowseDialogWin32, PathsOfAnyLengthComeBackWhole) {
  std::filesystem::path deep = scratch;
  for (int i = 0; i < 6; ++i) deep /= std::string(60, char('a' + i));
  std::filesystem::create_directories(deep);
  const std::string path = Utf8Path(deep);
  ASSERT_GT(path.size(), std::size_t(MAX_PATH));
  LPITEMIDLIST item = BrowseShell::ParsePath(path);
  // Wine's shell parses no path beyond MAX_PATH; Windows' own does.
  if (item == nullptr && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
    GTEST_SKIP() << "the shell of Wine takes no path beyond MAX_PATH";
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(BrowseShell::PathFromIDList(item), path);
  BrowseShell::FreeIDList(item);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  scratch = MakeScratchDir("velvane-browse");
  for (const char* name : kFolders) std::filesystem::create_directories(TestFolder(name));
  if (!StartApplication()) return 1;
  const int result = RUN_ALL_TESTS();
  DoneApplication();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}
