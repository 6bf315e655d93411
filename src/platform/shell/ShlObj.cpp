/*
 * Implements the shell calls on top of ShellNamespace, where an item list is a heap object holding
 * one key. Each call turns its input, be it a folder number, a path or an item, into a key, and
 * leaves names, paths and icons to the namespace functions. Items handed out belong to the caller,
 * who frees them with ILFree or CoTaskMemFree. The icon numbers that SHGetFileInfoA reports are
 * positions in the table of SystemImageIcon, which supplies the actual pictures.
 */
#include "platform/shell/ShlObj.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStyle>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/core/UserFolders.h"
#include "platform/shell/ShellNamespace.h"

using namespace ShellNamespace;

namespace {

std::string ConfigHome() { return UserFoldersFromEnvironment().ConfigHome; }
std::string DataHome() { return UserFoldersFromEnvironment().DataHome; }
std::string CacheHome() { return UserFoldersFromEnvironment().CacheHome; }

// The item each special folder stands for here; none where Linux has nothing
// of the kind (Internet Explorer, the Control Panel, favourites, cookies, ...).
std::optional<std::string> SpecialFolderKey(int folder) {
  switch (folder) {
    // This key is the empty string, so callers must test whether the optional holds a value, not
    // whether the text is empty.
    case CSIDL_DESKTOP:
      return kDesktop;
    case CSIDL_DRIVES:
      return kComputer;
    case CSIDL_NETWORK:
    case CSIDL_COMPUTERSNEARME:
      return kNetwork;
    case CSIDL_BITBUCKET:
      return kTrash;
    case CSIDL_PERSONAL:
    case CSIDL_MYDOCUMENTS:
      return UserDir("DOCUMENTS");
    case CSIDL_MYMUSIC:
      return UserDir("MUSIC");
    case CSIDL_MYVIDEO:
      return UserDir("VIDEOS");
    case CSIDL_MYPICTURES:
      return UserDir("PICTURES");
    case CSIDL_TEMPLATES:
      return UserDir("TEMPLATES");
    // The directory on disk, as opposed to CSIDL_DESKTOP, the virtual top of the tree.
    case CSIDL_DESKTOPDIRECTORY:
      return UserDir("DESKTOP");
    case CSIDL_COMMON_DOCUMENTS:
      return UserDir("PUBLICSHARE");
    case CSIDL_PROFILE:
      return HomePath();
    case CSIDL_APPDATA:
      return ConfigHome();
    case CSIDL_LOCAL_APPDATA:
      return DataHome();
    case CSIDL_INTERNET_CACHE:
      return CacheHome();
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
      return DataHome() + "/applications";
    case CSIDL_STARTUP:
    case CSIDL_ALTSTARTUP:
      return ConfigHome() + "/autostart";
    case CSIDL_FONTS:
      return DataHome() + "/fonts";
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS:
      return std::string("/usr/share/applications");
    case CSIDL_COMMON_STARTUP:
    case CSIDL_COMMON_ALTSTARTUP:
      return std::string("/etc/xdg/autostart");
    case CSIDL_COMMON_APPDATA:
      return std::string("/var/lib");
    case CSIDL_WINDOWS:
      return std::string("/");
    case CSIDL_SYSTEM:
      return std::string("/usr/lib");
    case CSIDL_PROGRAM_FILES:
      return std::string("/opt");
    case CSIDL_PROGRAM_FILES_COMMON:
      return std::string("/usr/share");
    case CSIDL_RESOURCES:
      return std::string("/usr/share/themes");
    default:
      return std::nullopt;
  }
}

// Lives on the heap only, because the last Release deletes it. The count starts at 1 for the
// reference that SHGetDesktopFolder hands to its caller.
struct TDesktopFolder final : IShellFolder {
  ULONG References = 1;

  ULONG AddRef() override { return ++References; }
  ULONG Release() override {
    // Kept in a local because the member no longer exists after the delete.
    const ULONG left = --References;
    if (left == 0) delete this;
    return left;
  }
  HRESULT ParseDisplayName(HWND, IBindCtx*, const wchar_t* displayName, ULONG* eaten,
                           LPITEMIDLIST* pidl, ULONG* attributes) override {
    if (pidl == nullptr || displayName == nullptr) return E_INVALIDARG;
    *pidl = nullptr;
    const QString name = QString::fromWCharArray(displayName);
    if (!name.startsWith('/')) return E_INVALIDARG;
    // Fails for a path that does not exist, so an item is made only for something on disk.
    const std::optional<std::string> key = FromPath(name.toUtf8().toStdString());
    if (!key) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    *pidl = MakeItem(*key);
    // The whole name is always consumed. The count is in UTF-16 units, as QString stores them.
    if (eaten != nullptr) *eaten = static_cast<ULONG>(name.size());
    // The caller passes in the bits it asks about and gets back those that hold: 0x60000000 asked
    // of a plain file leaves 0x40000000.
    if (attributes != nullptr) {
      constexpr ULONG kFolder = 0x20000000, kFileSystem = 0x40000000;
      ULONG found = kFileSystem | (IsFolder(*key) ? kFolder : 0);
      *attributes &= found;
    }
    return S_OK;
  }
};

}  // namespace

// Has no content because only the address of the one instance matters; it serves as the handle of
// the system image list.
struct _IMAGELIST {};
static _IMAGELIST systemImageList;

void ILFree(LPITEMIDLIST pidl) { delete pidl; }
// The memory must be an item from MakeItem: the cast is unchecked, and deleting anything else this
// way is undefined.
void CoTaskMemFree(void* memory) { delete static_cast<ITEMIDLIST*>(memory); }
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl) { return pidl != nullptr ? MakeItem(pidl->Key) : nullptr; }

// Two null pointers do not count as equal.
BOOL ILIsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b) {
  return a != nullptr && b != nullptr && a->Key == b->Key;
}

// The buffer must have room for MAX_PATH characters. It holds an empty string whenever a non-null
// buffer is returned with FALSE.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, char* path) {
  if (path == nullptr) return FALSE;
  path[0] = '\0';
  if (pidl == nullptr) return FALSE;
  const std::string text = PathOf(pidl->Key);
  // Virtual items such as Computer have no path. A path that is too long is refused, not cut; the
  // longest that fits has MAX_PATH - 1 bytes plus the terminator.
  if (text.empty() || text.size() >= static_cast<std::size_t>(MAX_PATH)) return FALSE;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return TRUE;
}

HRESULT SHGetSpecialFolderLocation(HWND, int folder, LPITEMIDLIST* pidl) {
  if (pidl == nullptr) return E_INVALIDARG;
  *pidl = nullptr;
  // The low byte is the folder number; flags such as CSIDL_FLAG_CREATE lie above it and would
  // match no case.
  const std::optional<std::string> key = SpecialFolderKey(folder & 0xFF);
  if (!key) return E_INVALIDARG;
  // Only real directories can be checked or created. The desktop needs its own test because its
  // empty key does not count as virtual.
  if (!IsVirtual(*key) && *key != kDesktop) {
    const QString path = QString::fromUtf8(key->c_str());
    if (!QFileInfo(path).isDir()) {
      // mkpath also creates missing parent directories. Without the flag, a missing folder is an
      // error.
      if ((folder & CSIDL_FLAG_CREATE) == 0 || !QDir().mkpath(path)) return E_FAIL;
    }
  }
  *pidl = MakeItem(*key);
  return S_OK;
}

// Unlike SHGetSpecialFolderLocation, this neither checks that the folder exists nor creates it.
// Unknown folders and virtual ones such as Computer give an empty string.
std::string SpecialFolderPath(int folder) {
  const std::optional<std::string> key = SpecialFolderKey(folder & 0xFF);
  return key ? PathOf(*key) : std::string();
}

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  if (folder == nullptr) return E_INVALIDARG;
  *folder = new TDesktopFolder;
  return S_OK;
}

DWORD_PTR SHGetFileInfoA(const char* path, DWORD, SHFILEINFOA* info, UINT, UINT flags) {
  std::optional<std::string> key;
  if (flags & SHGFI_PIDL) {
    // With SHGFI_PIDL the path argument is really a pointer to an item, so it must not be read as
    // text.
    const auto* pidl = reinterpret_cast<LPCITEMIDLIST>(path);
    if (pidl != nullptr) key = pidl->Key;
  } else if (path != nullptr) {
    key = FromPath(path);
  }
  if (!key) return 0;
  if (info != nullptr) {
    // Only the fields asked for are written; the rest of the structure keeps what the caller had
    // in it.
    if (flags & SHGFI_SYSICONINDEX) info->iIcon = ImageIndex(*key, (flags & SHGFI_OPENICON) != 0);
    if (flags & SHGFI_DISPLAYNAME) {
      // Shortened to leave room for the terminator copied with it.
      const std::string name = DisplayName(*key).substr(0, MAX_PATH - 1);
      std::memcpy(info->szDisplayName, name.c_str(), name.size() + 1);
    }
  }
  // The handle takes the place of the plain success value 1 and can be passed to
  // ImageList_GetImageCount.
  if (flags & SHGFI_SYSICONINDEX) return reinterpret_cast<DWORD_PTR>(&systemImageList);
  return 1;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return list == &systemImageList ? siSystemImageCount : 0;
}

QIcon SystemImageIcon(int index) {
  // Rows are looked up by the numbers ImageIndex returns, so their order must follow the values of
  // those constants.
  static const std::pair<const char*, QStyle::StandardPixmap> kIcons[siSystemImageCount] = {
      {"text-x-generic", QStyle::SP_FileIcon},
      {"folder", QStyle::SP_DirClosedIcon},
      {"folder-open", QStyle::SP_DirOpenIcon},
      {"user-desktop", QStyle::SP_DesktopIcon},
      {"computer", QStyle::SP_ComputerIcon},
      {"drive-harddisk", QStyle::SP_DriveHDIcon},
      {"drive-removable-media", QStyle::SP_DriveFDIcon},
      {"network-workgroup", QStyle::SP_DriveNetIcon},
      {"user-trash", QStyle::SP_TrashIcon},
      {"user-home", QStyle::SP_DirHomeIcon}};
  // Without a style there is no fallback picture to take, so the result is an empty icon, as for
  // an index out of range.
  if (index < 0 || index >= siSystemImageCount || QApplication::style() == nullptr) return {};
  const auto& [themeName, standard] = kIcons[index];
  // The desktop theme's icon is preferred; the style's standard one is used when the theme lacks
  // that name.
  return QIcon::fromTheme(themeName, QApplication::style()->standardIcon(standard));
}
