// The window layer: handles on widgets, texts, styles, window procedures,
// destruction order, placement, the module lookups and the status-line path.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "ShellTestSupport.h"
#include "platform/shell/ShellTesting.h"
#include "platform/shell/ShlwApi.h"
#include "platform/shell/Windows.h"

namespace {

// Asking twice for the same widget gives the same handle. Once the widget is deleted its handle
// turns invalid, with no call needed to release it.
TEST(WindowsTest, HandlesBelongToTheirWidgets) {
  auto widget = std::make_unique<QWidget>();
  const HWND hwnd = HwndFromWidget(widget.get());
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(HwndFromWidget(widget.get()), hwnd);
  EXPECT_EQ(WidgetFromHwnd(hwnd), widget.get());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(HwndFromWidget(nullptr), nullptr);
  widget.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(WidgetFromHwnd(hwnd), nullptr);
  // A new widget never gets the old handle.
  QWidget other;
  // Compared after the first widget is gone, when its memory may be used again; a handle made from
  // the address alone could come out the same.
  EXPECT_NE(HwndFromWidget(&other), hwnd);
}

TEST(WindowsTest, TextsGoThroughTheMessages) {
  QWidget window;
  auto* button = new QPushButton(&window);
  auto* label = new QLabel(&window);
  const HWND windowHandle = HwndFromWidget(&window);
  const HWND buttonHandle = HwndFromWidget(button);
  const HWND labelHandle = HwndFromWidget(label);
  EXPECT_TRUE(SetWindowTextA(windowHandle, "Caption"));
  EXPECT_EQ(window.windowTitle(), "Caption");
  SetWindowTextA(buttonHandle, "&Select");
  EXPECT_EQ(button->text(), "&Select");
  // Windows line ends become the single newline that a Qt label expects.
  SetWindowTextA(labelHandle, "first line\r\nsecond line");
  EXPECT_EQ(label->text(), "first line\nsecond line");
  // Seven counts the "&" of the shortcut as well as the six letters of "Select".
  EXPECT_EQ(GetWindowTextLengthA(buttonHandle), 7);
  char small[4];
  // Four bytes hold three characters and the terminator, so "&Select" is cut to "&Se" and the call
  // returns 3, the count without the terminator.
  EXPECT_EQ(GetWindowTextA(buttonHandle, small, sizeof small), 3);
  EXPECT_STREQ(small, "&Se");
  EXPECT_EQ(TextOf(windowHandle), "Caption");
  // A size of zero leaves no room even for the terminator, so nothing is copied.
  EXPECT_EQ(GetWindowTextA(windowHandle, small, 0), 0);
}

TEST(WindowsTest, DialogItemsAreDirectChildrenById) {
  QWidget dialog;
  auto* host = new QWidget(&dialog);
  auto* inner = new QPushButton(host);
  auto* direct = new QPushButton(&dialog);
  const HWND dialogHandle = HwndFromWidget(&dialog);
  // The host is registered with id 0 so that it can be found as a dialog item itself.
  RegisterWindow(host, "Host", 0, WS_CHILD | WS_VISIBLE);
  const HWND innerHandle = RegisterWindow(inner, "Button", 100, WS_CHILD | WS_VISIBLE);
  const HWND directHandle = RegisterWindow(direct, "Button", IDOK, WS_CHILD | WS_VISIBLE);
  EXPECT_EQ(GetDlgItem(dialogHandle, IDOK), directHandle);
  // The button with id 100 is a grandchild of the dialog, so the lookup misses it; the next check
  // reaches it in two steps, first the host and then the button within it.
  EXPECT_EQ(GetDlgItem(dialogHandle, 100), nullptr);
  EXPECT_EQ(GetDlgItem(GetDlgItem(dialogHandle, 0), 100), innerHandle);
  EXPECT_EQ(GetDlgCtrlID(innerHandle), 100);
  EXPECT_EQ(GetParent(innerHandle), HwndFromWidget(host));
  EXPECT_TRUE(SetDlgItemTextA(dialogHandle, IDOK, "Go"));
  char text[16];
  EXPECT_EQ(GetDlgItemTextA(dialogHandle, IDOK, text, sizeof text), 2u);
  EXPECT_STREQ(text, "Go");
  EXPECT_FALSE(SetDlgItemTextA(dialogHandle, 14150, "missing"));
  EXPECT_EQ(GetDlgItemTextA(dialogHandle, 14150, text, sizeof text), 0u);
  // The buffer still held "Go"; a failed read has to empty it, so that callers who ignore the
  // count don't see old text.
  EXPECT_STREQ(text, "");
}

TEST(WindowsTest, StyleBitsFollowTheWidget) {
  QWidget parent;
  auto* child = new QPushButton(&parent);
  // 0x0200 stands for no widget state here; it has to come back unchanged along with the bits that
  // do.
  const HWND hwnd = RegisterWindow(child, "Button", 5, WS_CHILD | WS_VISIBLE | 0x0200);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), WS_CHILD | WS_VISIBLE | 0x0200);
  std::vector<std::pair<DWORD, DWORD>> changes;
  SetWindowStyleObserver(hwnd, [&](DWORD before, DWORD after) {
    changes.push_back({before, after});
  });
  // The new value replaces the whole style. Leaving out WS_VISIBLE hides the button and
  // WS_DISABLED disables it, and the observer hears of both in one call, with the style before and
  // after.
  SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_DISABLED | 0x0002));
  EXPECT_FALSE(child->isEnabled());
  EXPECT_TRUE(child->isHidden());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].second, WS_CHILD | WS_DISABLED | 0x0002);
  // The enabled state read back is the window's own.
  EXPECT_TRUE(EnableWindow(hwnd, TRUE));
  // EnableWindow returns whether the window was disabled before the call. The style above had
  // disabled it, so the first call gives TRUE; by now it is enabled, so this one gives FALSE.
  EXPECT_FALSE(EnableWindow(hwnd, FALSE));
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  // In Qt a disabled parent makes its children report themselves disabled too. The handle must
  // still give the child's own state: disabled until the next call, then enabled although the
  // parent isn't.
  parent.setEnabled(false);
  EXPECT_TRUE(EnableWindow(hwnd, TRUE));
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  // Setting a value returns the old one, here the id 5 given at registration.
  EXPECT_EQ(SetWindowLongA(hwnd, GWL_ID, 0xFFFF), 5);
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_ID), 0xFFFF);
  // Zero can also be a real value, so the error is cleared first; only the error code tells a bad
  // index from a stored zero.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongA(hwnd, 1234), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST(WindowsTest, PointerSizedValuesGoThroughThePtrCallsWhole) {
  QWidget parent;
  const HWND parentHandle = HwndFromWidget(&parent);
  const HWND hwnd = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 0, 0, parentHandle,
                                    reinterpret_cast<HMENU>(3), HInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(HInstance));
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(parentHandle));
  // Needs more than 32 bits: cut to a 32-bit LONG it would read 0x56789ABC, so any narrowing on
  // the way shows up in the comparison.
  const LONG_PTR wide = static_cast<LONG_PTR>(0x123456789ABCll);
  EXPECT_EQ(SetWindowLongPtrA(hwnd, GWLP_USERDATA, wide), 0);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), wide);
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_ID), 3);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)), WS_CHILD);
  // The 32-bit calls refuse them rather than cut them short.
  for (const int index : {GWLP_HINSTANCE, GWLP_HWNDPARENT, GWLP_USERDATA}) {
    SCOPED_TRACE(index);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(hwnd, index), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    SetLastError(0);
    EXPECT_EQ(SetWindowLongA(hwnd, index, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  }
  // The refused calls above tried to store 1; the full value must have survived them.
  EXPECT_EQ(GetWindowLongPtrA(hwnd, GWLP_USERDATA), wide);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(nullptr, GWLP_HINSTANCE), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowsTest, CreatedStaticChildStaysHidden) {
  QWidget parent;
  const HWND parentHandle = HwndFromWidget(&parent);
  const HWND hwnd = CreateWindowExA(0x00020007, "STATIC", "Tamsk Spy", WS_CHILD, 0, 0, 0, 0,
                                    parentHandle, reinterpret_cast<HMENU>(7), HInstance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // The id went in through the menu argument, and the new window can be found by it at once.
  EXPECT_EQ(GetDlgItem(parentHandle, 7), hwnd);
  EXPECT_EQ(TextOf(hwnd), "Tamsk Spy");
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // The style comes back exactly as given, without WS_VISIBLE.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), WS_CHILD);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)), 0x00020007u);
  char className[16];
  GetClassNameA(hwnd, className, sizeof className);
  // Created as "STATIC" but reported as "Static": class names are looked up without regard to
  // case, and the registered spelling is returned.
  EXPECT_STREQ(className, "Static");
  // The new widget is a Qt child of the parent, which deletes it, so the test has nothing to
  // destroy.
  EXPECT_EQ(WidgetFromHwnd(hwnd)->parentWidget(), &parent);
}

// The two failures must differ in their error: a child style without a parent is refused with one
// code, and an unknown class name, given a valid parent, with another.
TEST(WindowsTest, CreateWindowFailures) {
  SetLastError(0);
  EXPECT_EQ(
      CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
  QWidget parent;
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_CHILD, 0, 0, 0, 0, HwndFromWidget(&parent),
                            nullptr, HInstance, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// Records the messages its windows receive, in order.
struct TMessageLog {
  std::vector<std::pair<HWND, UINT>> Messages;
  std::vector<LONG> Instances;

  // The procedure keeps a pointer to this log, so the log has to stay in place for as long as the
  // procedure is installed. Messages are passed on to DefWindowProcA after being noted, so a
  // watched window behaves as it would unwatched.
  void Watch(HWND hwnd) {
    const LONG instance = MakeObjectInstance([this, hwnd](TMessage& message) {
      Messages.push_back({hwnd, message.Msg});
      message.Result = DefWindowProcA(hwnd, message.Msg, message.WParam, message.LParam);
    });
    Instances.push_back(instance);
    SetWindowLongA(hwnd, GWL_WNDPROC, instance);
  }
  // A freed procedure hands its window back to the default handling, so windows that outlive the
  // log no longer call into it.
  ~TMessageLog() {
    for (const LONG instance : Instances) FreeObjectInstance(instance);
  }
  std::vector<HWND> Receivers(UINT msg) const {
    std::vector<HWND> receivers;
    for (const auto& [hwnd, m] : Messages)
      if (m == msg) receivers.push_back(hwnd);
    return receivers;
  }
};

// The order is depth first: the host's child, the tree, is told before the button, which is a
// direct child of the dialog. A watched window must therefore be told while its children still
// exist.
TEST(WindowsTest, DestroyWindowTellsParentsBeforeChildren) {
  auto* dialog = new QWidget;
  auto* host = new QWidget(dialog);
  auto* tree = new QWidget(host);
  auto* button = new QPushButton(dialog);
  const HWND dialogHandle = HwndFromWidget(dialog);
  const HWND hostHandle = HwndFromWidget(host);
  const HWND treeHandle = HwndFromWidget(tree);
  const HWND buttonHandle = HwndFromWidget(button);
  TMessageLog log;
  for (HWND hwnd : {dialogHandle, hostHandle, treeHandle, buttonHandle}) log.Watch(hwnd);
  // A QPointer turns null by itself when its widget is deleted, which makes it a way to see that
  // DestroyWindow deletes the widget as well.
  QPointer<QWidget> watched = dialog;
  EXPECT_TRUE(DestroyWindow(dialogHandle));
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(log.Receivers(WM_DESTROY),
            (std::vector<HWND>{dialogHandle, hostHandle, treeHandle, buttonHandle}));
  // Only the number is checked here, one for each window, not the order.
  EXPECT_EQ(log.Receivers(WM_NCDESTROY).size(), 4u);
  for (HWND hwnd : {dialogHandle, hostHandle, treeHandle, buttonHandle})
    EXPECT_FALSE(IsWindow(hwnd));
  // The old handle is no longer valid, so a second call fails with an error and touches nothing.
  EXPECT_FALSE(DestroyWindow(dialogHandle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowsTest, WidgetDeletedByItsOwnerStillSaysGoodbye) {
  auto* parent = new QWidget;
  auto* child = new QLabel(parent);
  TMessageLog log;
  const HWND childHandle = HwndFromWidget(child);
  log.Watch(childHandle);
  // Nobody calls DestroyWindow here: Qt deletes the child along with its parent, and WM_DESTROY
  // still has to arrive while the handle can be matched.
  delete parent;
  EXPECT_EQ(log.Receivers(WM_DESTROY), std::vector<HWND>{childHandle});
  EXPECT_FALSE(IsWindow(childHandle));
}

TEST(WindowsTest, WindowProcedureSubclassingAndSending) {
  QWidget window;
  const HWND hwnd = HwndFromWidget(&window);
  // Zero means that no procedure of its own is installed; installing one below returns the same
  // zero as the previous procedure.
  EXPECT_EQ(GetWindowLongA(hwnd, GWL_WNDPROC), 0);
  std::vector<UINT> seen;
  const LONG instance = MakeObjectInstance([&](TMessage& message) {
    seen.push_back(message.Msg);
    message.Result = message.Msg == WM_USER ? 42 : 0;
  });
  EXPECT_EQ(SetWindowLongA(hwnd, GWL_WNDPROC, instance), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 1, 2), 42);
  // Calls the procedure directly, without going through the window's installed one, but lands in
  // the same function and is noted as a second WM_USER.
  EXPECT_EQ(CallWindowProcA(instance, hwnd, WM_USER, 0, 0), 42);
  // Texts bypass DefWindowProcA here: the procedure answers nothing.
  SetWindowTextA(hwnd, "ignored");
  EXPECT_EQ(window.windowTitle(), "");
  // The log shows that WM_SETTEXT did reach the procedure; the title stayed empty because it
  // wasn't passed on.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_USER, WM_SETTEXT}));
  FreeObjectInstance(instance);
  // A freed procedure falls back to the default handling.
  SetWindowTextA(hwnd, "shown");
  EXPECT_EQ(window.windowTitle(), "shown");
  EXPECT_EQ(SendMessageA(nullptr, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowsTest, SmallIconBecomesTheWindowIcon) {
  QWidget window;
  const HWND hwnd = HwndFromWidget(&window);
  TIconImage image;
  image.Width = image.Height = 16;
  // 256 pixels fill the 16 x 16 image, each an opaque 0xAARRGGBB value, so one pixel is enough to
  // compare the colour.
  image.Pixels.assign(256, 0xFF2040C0u);
  HICON icon = new TIconHandle{{image}};
  // WM_SETICON returns the icon set before: none at first, and the test's own icon when it is
  // taken off again below.
  EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
  const QImage shown =
      window.windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown.pixel(3, 3), 0xFF2040C0u);
  EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
  // The window doesn't own the icon. It is taken off first and destroyed by the test afterwards,
  // so the window never holds a destroyed one.
  DestroyIcon(icon);
}

TEST(WindowsTest, WindowRectAndPosition) {
  QWidget window;
  window.resize(320, 400);
  window.show();
  const HWND hwnd = HwndFromWidget(&window);
  // SWP_NOSIZE makes the two zeros for the size count for nothing; the checks below confirm that
  // 320 x 400 is kept.
  EXPECT_TRUE(
      SetWindowPos(hwnd, nullptr, 480, 208, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  RECT rect;
  ASSERT_TRUE(GetWindowRect(hwnd, &rect));
  EXPECT_EQ(rect.left, 480);
  EXPECT_EQ(rect.top, 208);
  // The window rectangle includes the frame, so it is compared with frameGeometry, while the
  // client rectangle below matches the widget's own size.
  EXPECT_EQ(rect.right - rect.left, window.frameGeometry().width());
  EXPECT_EQ(window.size(), QSize(320, 400));
  RECT client;
  GetClientRect(hwnd, &client);
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 400);
  EXPECT_TRUE(RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE));
}

class ModulesTest : public testing::Test {
 protected:
  // The version and the missing libraries or functions that a test sets up are shared by the whole
  // process. Resetting here, which also runs after a failed ASSERT, keeps them from reaching the
  // next test.
  void TearDown() override { ShellTesting::Reset(); }
};

TEST_F(ModulesTest, LibrariesByAnyCase) {
  // Other code may have libraries loaded already, so the counts are compared with this starting
  // value, not with zero.
  const int inUse = ShellTesting::LibrariesInUse();
  HMODULE shell = LoadLibraryA("Shell32.dll");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(LoadLibraryA("SHELL32"), shell);
  HMODULE utilities = LoadLibraryA("shlwapi.DLL");
  EXPECT_NE(utilities, nullptr);
  // Every successful load counts, even of a library already loaded: two for the shell and one for
  // the utilities. Each needs its own FreeLibrary.
  EXPECT_EQ(ShellTesting::LibrariesInUse(), inUse + 3);
  EXPECT_EQ(ShellTesting::LibraryLoads("shell32.dll"), 2);
  FreeLibrary(shell);
  FreeLibrary(shell);
  FreeLibrary(utilities);
  EXPECT_EQ(ShellTesting::LibrariesInUse(), inUse);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, ShellVersionThroughDllGetVersion) {
  HMODULE shell = LoadLibraryA("Shell32.dll");
  const auto getVersion =
      reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(shell, "DllGetVersion"));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO info{};
  EXPECT_EQ(getVersion(&info), E_INVALIDARG);  // the size must be filled in
  info.cbSize = sizeof info;
  ASSERT_EQ(getVersion(&info), S_OK);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwBuildNumber, 2900u);
  // Takes effect through the function pointer fetched earlier, so the library needn't be loaded
  // again.
  ShellTesting::SetShellVersion(4, 72, 3110);
  getVersion(&info);
  EXPECT_EQ(info.dwMajorVersion, 4u);
  EXPECT_EQ(info.dwMinorVersion, 72u);
  EXPECT_EQ(info.dwBuildNumber, 3110u);
  FreeLibrary(shell);
}

TEST_F(ModulesTest, MissingLibrariesAndFunctions) {
  // Spelled differently from the load below, since the setting has to ignore case as loading does.
  ShellTesting::SetLibraryMissing("ShlWApi.dll", true);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("shlwapi.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // RaiseLastOSError builds its message from the last error, which the failed load set to 126; the
  // GetLastError between them reads it without clearing it.
  try {
    RaiseLastOSError();
  } catch (const EOSError& e) {
    EXPECT_STREQ(e.what(), "System Error.  Code: 126.\nThe specified module could not be found");
  }
  // Only this one function goes missing: the library still loads and SHBrowseForFolderA is still
  // found.
  ShellTesting::SetExportMissing("Shell32.dll", "DllGetVersion", true);
  HMODULE shell = LoadLibraryA("Shell32.dll");
  EXPECT_EQ(GetProcAddress(shell, "DllGetVersion"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(GetProcAddress(shell, "SHBrowseForFolderA"), nullptr);
  FreeLibrary(shell);
  // Even with no error recorded, RaiseLastOSError throws.
  SetLastError(0);
  EXPECT_THROW(RaiseLastOSError(), EOSError);
}

TEST_F(ModulesTest, ErrorModeAndCom) {
  const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  // Each call returns the mode it replaces, so this one both checks the new mode and puts the old
  // one back.
  EXPECT_EQ(SetErrorMode(before), SEM_NOOPENFILEERRORBOX);
  EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // A repeated call answers S_FALSE, which still counts as success, so two CoUninitialize calls
  // are needed to balance it.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
}

TEST(CompactPathTest, KeepsTheLastPartAndFitsTheWidth) {
  QLabel label;
  const QFontMetrics metrics = label.fontMetrics();
  const std::string path = "/home/user/Games/Half-Life/cstrike/resource/background";
  // A width that fits the text exactly must leave it whole.
  EXPECT_EQ(CompactPath(path, metrics, metrics.horizontalAdvance(QString::fromStdString(path))),
            path);
  // The widths are measured from the wanted results in the label's own font, so the test holds for
  // whichever font is present. The first case cuts inside a folder's name, "Games" to "Ga"; the
  // second has room for only the last part after the dots.
  for (const std::string& wanted :
       {std::string("/home/user/Ga.../background"), std::string(".../background")}) {
    const int width = metrics.horizontalAdvance(QString::fromStdString(wanted));
    const std::string compact = CompactPath(path, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(compact)), width);
    EXPECT_EQ(compact, wanted);
  }
  // Narrower than the last part: that part is cut too.
  const std::string tiny = CompactPath(path, metrics, metrics.horizontalAdvance(".../back..."));
  EXPECT_EQ(tiny, ".../back...");
}

TEST(CompactPathTest, SetsTheControlsText) {
  QWidget dialog;
  auto* status = new QLabel(&dialog);
  // At 120 pixels the label is too narrow for the path, which forces the shortening; the exact
  // text depends on the font, so only its dots and its width are checked.
  status->setGeometry(0, 0, 120, 20);
  const HWND dialogHandle = HwndFromWidget(&dialog);
  RegisterWindow(status, "Static", 14147, WS_CHILD | WS_VISIBLE);
  const std::string path = "/home/user/Games/Half-Life/cstrike/resource/background";
  EXPECT_TRUE(PathSetDlgItemPathA(dialogHandle, 14147, path.c_str()));
  const std::string shown = status->text().toStdString();
  EXPECT_NE(shown, path);
  EXPECT_NE(shown.find("..."), std::string::npos);
  EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()),
            status->contentsRect().width());
  // No control has this id, so there is no font or width to measure with and the call fails.
  EXPECT_FALSE(PathSetDlgItemPathA(dialogHandle, 99, path.c_str()));
}

}  // namespace
