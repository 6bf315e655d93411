// The folder dialog's seam on Windows: the system's shell32, user32 and
// shlwapi, UTF-8 texts turned into UTF-16 at each "W" call and back.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/gui/Forms.h"
#include "platform/shell/Win32Shell.h"

// Carries the folder dialog's requests to the system's "W" calls, converting texts on the way in
// and out. Three things outlive a single call: the icon last sent to the dialog, the map from
// windows to bound methods, and the function that lists offered folders. SendSmallIcon replaces
// the icon and BrowseForFolder destroys the last one once the dialog has returned.
// BindWindowMethod enters a method in the map, BoundWindowProc looks it up for each message, and
// ReleaseWindowMethod takes it out again.
const HINSTANCE HInstance = GetModuleHandleW(nullptr);

[[noreturn]] void RaiseLastOSError() {
  // Read before anything else, since any later system call could overwrite the last error. Code 5,
  // for example, gives "System Error.  Code: 5." with the system's text on the next line.
  const auto error = GetLastError();
  if (error == ERROR_SUCCESS) throw EOSError("A call to an OS function failed");
  throw EOSError(Format("System Error.  Code: %u.\n%s", static_cast<unsigned>(error),
                        WindowsErrorText(error).c_str()));
}

namespace {

// The lookups by name are of functions of known types.
template <class Function>
Function ProcAddress(HMODULE library, const char* name) {
  // The cast goes through the plain type void (*)(), which compilers accept as a step between
  // unrelated function types without a warning. A null result stays null, so callers can test for
  // a missing function.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

std::string TextOfWindow(HWND hwnd) {
  if (hwnd == nullptr) return {};
  // The length is only an upper bound and may exceed the real text, so the final size comes from
  // the count GetWindowTextW returns.
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return Utf8FromWide(text);
}

// The system icon the dialog shows, made from an icon of ours (its image
// nearest to the small icon size) and kept until the next one replaces it.
HICON shownIcon = nullptr;

void DestroySystemIcon(HICON icon) {
  if (icon != nullptr) DestroyIcon(icon);
}

// The caller owns the returned icon and must destroy it. Null comes back for no icon, an icon
// without images, or a bitmap or icon that could not be created.
HICON SystemIconOf(const TIconHandle* icon) {
  if (icon == nullptr || icon->Images.empty()) return nullptr;
  const int wanted = GetSystemMetrics(SM_CXSMICON);
  const TIconImage* best = &icon->Images.front();
  // The smallest distance in width wins, and at equal width the greater colour depth. With 16
  // wanted and images of 32, 16 at 8 bits and 16 at 32 bits, the choice moves through all three
  // and ends at the last. Of two different widths equally far away, the earlier stays.
  for (const TIconImage& image : icon->Images)
    if (std::abs(image.Width - wanted) < std::abs(best->Width - wanted) ||
        (image.Width == best->Width && image.BitCount > best->BitCount))
      best = &image;
  // A top-down 32-bit colour bitmap with its alpha, and an all-zero mask.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = best->Width;
  info.bmiHeader.biHeight = -best->Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr) return nullptr;
  // Rows of 32-bit pixels need no padding, so the pixels can be copied in one block. Pixels must
  // hold no more than Width * Height values, the size of the bitmap's memory.
  std::memcpy(bits, best->Pixels.data(), best->Pixels.size() * sizeof(uint32_t));
  // Each mask row is one bit per pixel, rounded up to whole 16-bit words: width 16 takes 2 bytes,
  // width 17 takes 4, width 48 takes 6.
  const std::vector<uint8_t> maskBits(static_cast<std::size_t>((best->Width + 15) / 16 * 2) *
                                          static_cast<std::size_t>(best->Height),
                                      0);
  const HBITMAP mask = CreateBitmap(best->Width, best->Height, 1, 1, maskBits.data());
  ICONINFO iconInfo{};
  iconInfo.fIcon = TRUE;
  iconInfo.hbmColor = colour;
  iconInfo.hbmMask = mask;
  const HICON result = mask != nullptr ? CreateIconIndirect(&iconInfo) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not the icon was
  // made.
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return result;
}

// Each bound window's method, found by the window procedure all bound windows share.
std::map<HWND, TWndMethod*>& BoundMethods() {
  // The map does not own the methods; each pointer belongs to the TBinding that entered it.
  static std::map<HWND, TWndMethod*> methods;
  return methods;
}

LRESULT CALLBACK BoundWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto found = BoundMethods().find(hwnd);
  // A window without an entry, such as one whose binding was released, still gets the system's
  // default handling.
  if (found == BoundMethods().end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  TMessage message{msg, wParam, lParam, 0};
  (*found->second)(message);
  return message.Result;
}

// The record behind the number BindWindowMethod returns. Window is the key for removing the map
// entry, and Method sits on the heap so that the map's pointer to it stays valid.
struct TBinding {
  HWND Window;
  std::unique_ptr<TWndMethod> Method;
};

std::function<std::vector<BrowseShell::TOfferedFolder>()>& OfferedFolders() {
  static std::function<std::vector<BrowseShell::TOfferedFolder>()> folders;
  return folders;
}

}  // namespace

namespace BrowseShell {

const UINT ValidateFailedMessage = BFFM_VALIDATEFAILEDW;

std::string ValidateFailedText(LPARAM lParam) {
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  return text != nullptr ? Utf8FromWide(text) : std::string();
}

LPITEMIDLIST BrowseForFolder(HWND owner, LPCITEMIDLIST root, const std::string& title, UINT flags,
                             TBrowseCallback callback, LPARAM data, std::string& displayName,
                             int& image) {
  wchar_t name[MAX_PATH] = {};
  const std::wstring wideTitle = WideFromUtf8(title);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pidlRoot = root;
  info.pszDisplayName = name;
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = flags;
  // The shared header declares the callback type without the system's headers, so it is cast to
  // the system's own type here.
  info.lpfn = reinterpret_cast<BFFCALLBACK>(callback);
  info.lParam = data;
  info.iImage = image;
  LPITEMIDLIST item = SHBrowseForFolderW(&info);
  displayName = Utf8FromWide(name);
  image = info.iImage;
  // The dialog has closed, so nothing shows the icon any more. Clearing shownIcon in the same step
  // keeps the next SendSmallIcon from destroying it a second time.
  DestroySystemIcon(std::exchange(shownIcon, nullptr));
  return item;
}

std::string PathFromIDList(LPCITEMIDLIST item) {
  // The shell's own copy of the path, of any length (SHGetPathFromIDListW stops at MAX_PATH).
  PWSTR path = nullptr;
  // Items that are not in the file system, such as virtual folders, make the call fail and give an
  // empty path.
  if (item == nullptr || FAILED(SHGetNameFromIDList(item, SIGDN_FILESYSPATH, &path))) return {};
  std::string utf8 = Utf8FromWide(path);
  // The shell allocated the path for the caller, so it is freed once the UTF-8 copy exists.
  CoTaskMemFree(path);
  return utf8;
}

LPITEMIDLIST ParsePath(const std::string& path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  std::wstring wide = WideFromUtf8(path);
  // The shell's parser expects backslashes: "C:/Games/One" becomes "C:\Games\One".
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  LPITEMIDLIST item = nullptr;
  const HRESULT result =
      desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &item, nullptr);
  desktop->Release();
  return FAILED(result) ? nullptr : item;
}

LPITEMIDLIST SpecialFolderItem(HWND owner, int csidl) {
  LPITEMIDLIST item = nullptr;
  return FAILED(SHGetSpecialFolderLocation(owner, csidl, &item)) ? nullptr : item;
}

// Item lists come from the COM task allocator, so they go back to it; null is allowed.
void FreeIDList(LPITEMIDLIST item) { CoTaskMemFree(item); }

int SystemImageIndex(const std::string& path) {
  SHFILEINFOW info{};
  SHGetFileInfoW(WideFromUtf8(path).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX);
  // The record starts zeroed, so the index is 0 when the call fills in nothing.
  return info.iIcon;
}

void SendSelectionPath(HWND dialog, const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // TRUE marks lParam as a path text instead of an item list. The call returns only after the
  // message is handled, so the local text lives long enough.
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
}

void SendStatusText(HWND dialog, const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::string GetText(HWND hwnd) { return TextOfWindow(hwnd); }

void SetText(HWND hwnd, const std::string& text) {
  SetWindowTextW(hwnd, WideFromUtf8(text).c_str());
}

std::string GetItemText(HWND dialog, int id, int maxChars) {
  std::wstring text(static_cast<std::size_t>(maxChars), L'\0');
  // The returned count excludes the terminator, though maxChars includes it; a count of 0 leaves
  // the text empty.
  text.resize(GetDlgItemTextW(dialog, id, text.data(), maxChars));
  return Utf8FromWide(text);
}

void SetItemText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextW(dialog, id, WideFromUtf8(text).c_str());
}

HMODULE LoadUtilityLibrary() {
  const UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE library = LoadLibraryW(L"ShlWApi.dll");
  SetErrorMode(oldMode);
  return library;
}

bool CallPathSetDlgItemPath(HMODULE library, HWND dialog, int id, const std::string& path) {
  using TPathSetDlgItemPath = void(WINAPI*)(HWND, int, LPCWSTR);
  const auto setPath = ProcAddress<TPathSetDlgItemPath>(library, "PathSetDlgItemPathW");
  // False means only that the function is missing; the call itself reports nothing back.
  if (setPath == nullptr) return false;
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  setPath(dialog, id, wide.c_str());
  return true;
}

bool CallDllGetVersion(HMODULE shell, TDllVersionInfo& info) {
  const auto getVersion = ProcAddress<DLLGETVERSIONPROC>(shell, "DllGetVersion");
  if (getVersion == nullptr) return false;
  DLLVERSIONINFO version{};
  // DllGetVersion tells from cbSize which record it was given, so the size is set before the call.
  // The caller's info is not read, only overwritten.
  version.cbSize = sizeof version;
  getVersion(&version);
  info = {static_cast<uint32_t>(version.cbSize), static_cast<uint32_t>(version.dwMajorVersion),
          static_cast<uint32_t>(version.dwMinorVersion),
          static_cast<uint32_t>(version.dwBuildNumber),
          static_cast<uint32_t>(version.dwPlatformID)};
  return true;
}

void SendSmallIcon(HWND dialog, TIconHandle* icon) {
  const HICON shown = SystemIconOf(icon);
  // The dialog gets the new icon before the old one is destroyed, so it never refers to a
  // destroyed icon. A null icon takes the current one away.
  SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(shown));
  DestroySystemIcon(shownIcon);
  shownIcon = shown;
}

intptr_t BindWindowMethod(HWND hwnd, TWndMethod method) {
  auto* binding = new TBinding{hwnd, std::make_unique<TWndMethod>(std::move(method))};
  // The entry is made before the procedure is installed, so the first message to reach
  // BoundWindowProc already finds its method. The window's earlier procedure is not kept, so the
  // method must deal with every message itself.
  BoundMethods()[hwnd] = binding->Method.get();
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoundWindowProc));
  return reinterpret_cast<intptr_t>(binding);
}

void ReleaseWindowMethod(intptr_t handle) {
  auto* binding = reinterpret_cast<TBinding*>(handle);
  if (binding == nullptr) return;
  const auto found = BoundMethods().find(binding->Window);
  // The entry goes only if it still points to this binding's method. The same window handle may
  // have been bound again since, and that newer entry must stay.
  if (found != BoundMethods().end() && found->second == binding->Method.get())
    BoundMethods().erase(found);
  delete binding;
}

HWND ControlWindow(TWinControl* control) { return control->Handle(); }

HWND ApplicationWindow() { return Application != nullptr ? Application->Handle() : nullptr; }

bool DialogMonitorBounds(TRect& bounds) {
  HMONITOR monitor = nullptr;
  if (Application != nullptr && Application->MainForm() != nullptr) {
    const HWND active = GetActiveWindow();
    // Only the program's own forms count as active; any other active window leaves the choice to
    // the main form's monitor.
    for (TForm* form : TForm::Forms())
      if (active != nullptr && form->Handle() == active)
        monitor = MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr)
      monitor = MonitorFromWindow(Application->MainForm()->Handle(), MONITOR_DEFAULTTONEAREST);
  }
  // The first monitor of the list is the primary one, whose corner is (0, 0).
  if (monitor == nullptr) monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  // GetMonitorInfoW needs the record's size beforehand and fails without it.
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return false;
  bounds =
      Rect(info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom);
  return true;
}

void SetOfferedFolders(std::function<std::vector<TOfferedFolder>()> folders) {
  // Only the function is stored, replacing any earlier one; it is called when DefaultStartFolder
  // needs the list.
  OfferedFolders() = std::move(folders);
}

std::string DefaultStartFolder() {
  // Calling an empty std::function would throw, so no function set means no start folder.
  if (!OfferedFolders()) return {};
  for (const TOfferedFolder& folder : OfferedFolders()()) {
    // The background folder may not have been made yet: its game's folder then.
    std::wstring path = WideFromUtf8(folder.Path);
    while (!path.empty()) {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      // The invalid value has every bit set, the directory bit included, so it must be ruled out
      // first. A plain file is not accepted either.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Utf8FromWide(path);
      const std::size_t separator = path.find_last_of(L"\\/");
      // The walk up stops before a drive root: "C:\Games\One" is cut at 8 to "C:\Games", whose
      // last separator is at 2, so the next offered folder is tried instead of "C:".
      if (separator == std::wstring::npos || separator < 3) break;
      path.resize(separator);
    }
  }
  return {};
}

}  // namespace BrowseShell
