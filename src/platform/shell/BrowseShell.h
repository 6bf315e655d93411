// The system calls of the folder dialog that carry text or differ between the
// systems, as one seam: on Linux they are the shell stand-in's "A" calls, on
// Windows thin wrappers over the system's "W" calls (UTF-8 here, UTF-16 at
// each call). Calls with numbers only (SendMessageA with BFFM_ENABLEOK,
// GetDlgItem, EnableWindow, ...) the dialog makes itself: both systems have
// them under the same names. Header of declarations only: it never includes
// <windows.h>, so that the window classes' headers can sit beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Graphics.h"
#include "platform/core/Icon.h"

#ifdef _WIN32
// The system's handle and item types, declared as its headers declare them.
typedef unsigned int UINT;
typedef unsigned long DWORD;
struct HWND__;
typedef HWND__* HWND;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct _ITEMIDLIST;
typedef _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef long long LPARAM;
typedef unsigned long long WPARAM;
typedef long long LRESULT;
using TBrowseCallback = int (*)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

// Control ids of the shell's browse dialog. The tree is the dialog's child
// 14145 in the old style; in the new style it is child 100 of the dialog's child 0.
inline constexpr int IDD_TREEVIEW = 14145;
inline constexpr int IDD_TITLE = 14146;
inline constexpr int IDD_STATUS = 14147;
inline constexpr int IDD_MAKENEWFOLDER = 14150;
inline constexpr int IDD_NAMESPACE = 0;
inline constexpr int IDD_NAMESPACE_TREE = 100;

// The program's own module.
extern const HINSTANCE HInstance;
// Raises EOSError for GetLastError(): "System Error.  Code: %d.\n<text>", or
// "A call to an OS function failed" when no error is recorded.
[[noreturn]] void RaiseLastOSError();

// A method of an object as a window procedure: the message record it gets.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using TWndMethod = std::function<void(TMessage&)>;

// The shell library's version record (DLLVERSIONINFO, 20 bytes).
struct TDllVersionInfo {
  uint32_t cbSize;
  uint32_t dwMajorVersion;
  uint32_t dwMinorVersion;
  uint32_t dwBuildNumber;
  uint32_t dwPlatformID;
};
#else
#include "platform/shell/ShlObj.h"
#include "platform/shell/ShlwApi.h"
#include "platform/shell/Windows.h"
using TDllVersionInfo = DLLVERSIONINFO;
using TBrowseCallback = BFFCALLBACK;
#endif
static_assert(sizeof(TDllVersionInfo) == 20);

class TWinControl;

namespace BrowseShell {

// The browse callback's message for a typed name the shell rejected, and its text.
extern const UINT ValidateFailedMessage;
std::string ValidateFailedText(LPARAM lParam);

// The shell's browse dialog: owner, root, title, flags, callback and its data
// in; the chosen item (null when cancelled) with its display name and image
// index out.
LPITEMIDLIST BrowseForFolder(HWND owner, LPCITEMIDLIST root, const std::string& title, UINT flags,
                             TBrowseCallback callback, LPARAM data, std::string& displayName,
                             int& image);
// The item's file-system path, of any length; empty when it has none.
std::string PathFromIDList(LPCITEMIDLIST item);
// The desktop folder's ParseDisplayName of a path; null when it cannot.
LPITEMIDLIST ParsePath(const std::string& path);
// SHGetSpecialFolderLocation; null when it fails.
LPITEMIDLIST SpecialFolderItem(HWND owner, int csidl);
void FreeIDList(LPITEMIDLIST item);
// SHGetFileInfo with SHGFI_SYSICONINDEX: the path's system image index, 0
// when the shell reports none.
int SystemImageIndex(const std::string& path);

// Sends BFFM_SETSELECTION with a path, BFFM_SETSTATUSTEXT with a text.
void SendSelectionPath(HWND dialog, const std::string& path);
void SendStatusText(HWND dialog, const std::string& text);

std::string GetText(HWND hwnd);
void SetText(HWND hwnd, const std::string& text);
// At most maxChars - 1 characters (UTF-16 units on Windows); empty without the control.
std::string GetItemText(HWND dialog, int id, int maxChars);
void SetItemText(HWND dialog, int id, const std::string& text);

// The library of the shell's utilities, loaded with the file-open error box
// suppressed; null when it cannot be loaded (the last error says why).
HMODULE LoadUtilityLibrary();
// Its PathSetDlgItemPath, looked up by name and called; false when missing.
bool CallPathSetDlgItemPath(HMODULE library, HWND dialog, int id, const std::string& path);
// Shell32's DllGetVersion into info; false when the library lacks it.
bool CallDllGetVersion(HMODULE shell, TDllVersionInfo& info);

// The dialog's caption-bar icon from an icon of ours: WM_SETICON / ICON_SMALL
// with a system icon made from it (null: none). The seam keeps the system
// icon while the dialog may show it.
void SendSmallIcon(HWND dialog, TIconHandle* icon);

// Makes a method of an object the window procedure of a window; the binding
// is released with ReleaseWindowMethod, after the window has gone.
intptr_t BindWindowMethod(HWND hwnd, TWndMethod method);
void ReleaseWindowMethod(intptr_t binding);

// The window of a windowed control and the application's own window.
HWND ControlWindow(TWinControl* control);
HWND ApplicationWindow();
// The bounds of the monitor a dialog opened now centres on: the active
// form's, else the main form's; without a main form the first monitor.
// False when there is no monitor.
bool DialogMonitorBounds(TRect& bounds);

// Folders the program offers beside the shell's own (a Steam game's background
// folder), asked for anew each time a dialog opens. On Linux the stand-in's
// tree lists them on the desktop; the system's dialog on Windows lists only
// the shell's items, so there the dialog opens at the first of them that
// exists when it is given no start folder (DefaultStartFolder).
struct TOfferedFolder {
  std::string Name, Path;
};
void SetOfferedFolders(std::function<std::vector<TOfferedFolder>()> folders);
// Where a dialog without a start folder opens: empty on Linux; on Windows the
// first offered folder, or the nearest folder above it, that exists.
std::string DefaultStartFolder();

}  // namespace BrowseShell
