// The folder dialog's seam on Linux: the shell stand-in's "A" calls, whose
// texts are UTF-8 already.
#include "platform/shell/BrowseShell.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

#include "platform/gui/Forms.h"
#include "platform/shell/ShellNamespace.h"

namespace BrowseShell {

// Passes the folder dialog's requests to the shell, window and library calls as UTF-8, taking each
// text's c_str() and copying results out of local buffers. Item lists from BrowseForFolder,
// ParsePath and SpecialFolderItem go back through FreeIDList, and a binding from BindWindowMethod
// through ReleaseWindowMethod. Nothing is stored here between calls: offered folders are handed on
// to ShellNamespace.
const UINT ValidateFailedMessage = BFFM_VALIDATEFAILEDA;

// A null lParam gives an empty text, because a std::string must not be built from a null pointer.
std::string ValidateFailedText(LPARAM lParam) {
  const auto* text = reinterpret_cast<const char*>(lParam);
  return text != nullptr ? text : "";
}

LPITEMIDLIST BrowseForFolder(HWND owner, LPCITEMIDLIST root, const std::string& title, UINT flags,
                             TBrowseCallback callback, LPARAM data, std::string& displayName,
                             int& image) {
  char name[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = name;
  info.lpszTitle = title.c_str();
  info.ulFlags = flags;
  info.lpfn = callback;
  info.lParam = data;
  // The image index goes both ways: the caller's value is put in first, so it survives if the
  // dialog does not set one.
  info.iImage = image;
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  // Copied even when item is null; the zeroed buffer then gives an empty name unless the call
  // wrote one.
  displayName = name;
  image = info.iImage;
  return item;
}

std::string PathFromIDList(LPCITEMIDLIST item) {
  char path[MAX_PATH] = {};
  // The result is not checked: the zeroed buffer leaves the path empty when the call writes
  // nothing.
  SHGetPathFromIDListA(item, path);
  return path;
}

LPITEMIDLIST ParsePath(const std::string& path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  const std::wstring wide = QString::fromUtf8(path.c_str()).toStdWString();
  LPITEMIDLIST item = nullptr;
  const HRESULT result =
      desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, &item, nullptr);
  // The desktop folder is released before the result is examined, so success and failure both give
  // the reference back.
  desktop->Release();
  return FAILED(result) ? nullptr : item;
}

LPITEMIDLIST SpecialFolderItem(HWND owner, int csidl) {
  LPITEMIDLIST item = nullptr;
  return FAILED(SHGetSpecialFolderLocation(owner, csidl, &item)) ? nullptr : item;
}

void FreeIDList(LPITEMIDLIST item) { ILFree(item); }

int SystemImageIndex(const std::string& path) {
  SHFILEINFOA info{};
  SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX);
  return info.iIcon;
}

void SendSelectionPath(HWND dialog, const std::string& path) {
  // The 1 says that lParam is a path text and not an item list. SendMessageA returns only after
  // the message is handled, so the pointer into path lives long enough.
  SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(path.c_str()));
}

void SendStatusText(HWND dialog, const std::string& text) {
  SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string GetText(HWND hwnd) {
  // One extra place holds the terminator: for "abc" the buffer has 4 characters, 3 are reported as
  // copied, and the resize cuts the text to 3.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void SetText(HWND hwnd, const std::string& text) { SetWindowTextA(hwnd, text.c_str()); }

std::string GetItemText(HWND dialog, int id, int maxChars) {
  // maxChars counts the terminator too, so 260 lets at most 259 characters through.
  std::string text(static_cast<std::size_t>(maxChars), '\0');
  text.resize(GetDlgItemTextA(dialog, id, text.data(), maxChars));
  return text;
}

void SetItemText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextA(dialog, id, text.c_str());
}

HMODULE LoadUtilityLibrary() {
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryA("ShlWApi.dll");
  // The mode taken at the start is put back whether or not the library was loaded.
  SetErrorMode(oldMode);
  return library;
}

bool CallPathSetDlgItemPath(HMODULE library, HWND dialog, int id, const std::string& path) {
  using TPathSetDlgItemPath = BOOL (*)(HWND, int, const char*);
  const auto setPath =
      reinterpret_cast<TPathSetDlgItemPath>(GetProcAddress(library, "PathSetDlgItemPathA"));
  // The answer tells only whether the function was found; what setPath itself returns is dropped.
  if (setPath == nullptr) return false;
  setPath(dialog, id, path.c_str());
  return true;
}

bool CallDllGetVersion(HMODULE shell, TDllVersionInfo& info) {
  const auto getVersion =
      reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(shell, "DllGetVersion"));
  if (getVersion == nullptr) return false;
  // The record goes over as the caller filled it, so cbSize must be set before this call.
  getVersion(&info);
  return true;
}

void SendSmallIcon(HWND dialog, HICON icon) {
  SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

// The instance serves as both window procedure and binding. It starts as a LONG, so the cast back
// in ReleaseWindowMethod loses nothing.
intptr_t BindWindowMethod(HWND hwnd, TWndMethod method) {
  const LONG instance = MakeObjectInstance(std::move(method));
  SetWindowLongA(hwnd, GWL_WNDPROC, instance);
  return instance;
}

void ReleaseWindowMethod(intptr_t binding) { FreeObjectInstance(static_cast<LONG>(binding)); }

HWND ControlWindow(TWinControl* control) { return HwndFromWidget(control->Widget()); }

HWND ApplicationWindow() {
  return Application != nullptr ? HwndFromWidget(Application->Handle()) : nullptr;
}

bool DialogMonitorBounds(TRect& bounds) {
  QScreen* screen = nullptr;
  if (Application != nullptr && Application->MainForm() != nullptr) {
    QWidget* active = QApplication::activeWindow();
    // The active window counts only if it is one of the program's forms; another active widget
    // leaves the choice to the main form.
    for (TForm* form : TForm::Forms())
      if (active != nullptr && form->Widget() == active) screen = active->screen();
    if (screen == nullptr) screen = Application->MainForm()->Widget()->screen();
  }
  if (screen == nullptr && !QGuiApplication::screens().isEmpty())
    screen = QGuiApplication::screens().first();
  if (screen == nullptr) return false;
  const QRect geometry = screen->geometry();
  // Right and bottom are computed as exclusive edges, since QRect::right() is one less: a screen
  // at 0 that is 1920 wide gives 1920, not 1919.
  bounds = Rect(geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                geometry.top() + geometry.height());
  return true;
}

void SetOfferedFolders(std::function<std::vector<TOfferedFolder>()> folders) {
  // The lambda owns the caller's function and runs it on each call, so the list is built anew and
  // never cached here.
  ShellNamespace::SetDesktopFolders([folders = std::move(folders)] {
    std::vector<ShellNamespace::TExtraDesktopFolder> extra;
    for (TOfferedFolder& folder : folders()) extra.push_back({folder.Name, folder.Path});
    return extra;
  });
}

std::string DefaultStartFolder() { return {}; }

}  // namespace BrowseShell
