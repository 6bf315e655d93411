// The shell's namespace on Linux and the browse-for-folder dialog.
//
// The namespace root is the desktop. It holds the home folder, "Computer"
// (the root folder "/" and the mounted volumes), "Network", "Trash" and the
// folders on the desktop. "Computer", "Network" and "Trash" are virtual: they
// have no file-system path. The desktop's own path is the desktop folder.
// Everything else is a file-system folder or file, named by its path.
#pragma once

#include <string>

#include "platform/shell/Windows.h"

// An item id list names one item of the namespace. Made by the shell, freed
// by the caller with ILFree (or CoTaskMemFree).
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

void ILFree(LPITEMIDLIST pidl);
void CoTaskMemFree(void* memory);
LPITEMIDLIST ILClone(LPCITEMIDLIST pidl);
BOOL ILIsEqual(LPCITEMIDLIST a, LPCITEMIDLIST b);

// Copies the item's file-system path (at most MAX_PATH bytes with the null)
// into path. Virtual items have none: path becomes empty and the result FALSE.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, char* path);

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_INTERNET = 0x0001;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_CONTROLS = 0x0003;
inline constexpr int CSIDL_PRINTERS = 0x0004;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_FAVORITES = 0x0006;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_RECENT = 0x0008;
inline constexpr int CSIDL_SENDTO = 0x0009;
inline constexpr int CSIDL_BITBUCKET = 0x000A;
inline constexpr int CSIDL_STARTMENU = 0x000B;
inline constexpr int CSIDL_MYDOCUMENTS = 0x000C;
inline constexpr int CSIDL_MYMUSIC = 0x000D;
inline constexpr int CSIDL_MYVIDEO = 0x000E;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_DRIVES = 0x0011;
inline constexpr int CSIDL_NETWORK = 0x0012;
inline constexpr int CSIDL_NETHOOD = 0x0013;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_TEMPLATES = 0x0015;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_STARTUP = 0x0018;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_APPDATA = 0x001A;
inline constexpr int CSIDL_PRINTHOOD = 0x001B;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
inline constexpr int CSIDL_ALTSTARTUP = 0x001D;
inline constexpr int CSIDL_COMMON_ALTSTARTUP = 0x001E;
inline constexpr int CSIDL_COMMON_FAVORITES = 0x001F;
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;
inline constexpr int CSIDL_COOKIES = 0x0021;
inline constexpr int CSIDL_HISTORY = 0x0022;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_SYSTEMX86 = 0x0029;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002A;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002C;
inline constexpr int CSIDL_COMMON_TEMPLATES = 0x002D;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
inline constexpr int CSIDL_COMMON_ADMINTOOLS = 0x002F;
inline constexpr int CSIDL_ADMINTOOLS = 0x0030;
inline constexpr int CSIDL_CONNECTIONS = 0x0031;
inline constexpr int CSIDL_COMMON_MUSIC = 0x0035;
inline constexpr int CSIDL_COMMON_PICTURES = 0x0036;
inline constexpr int CSIDL_COMMON_VIDEO = 0x0037;
inline constexpr int CSIDL_RESOURCES = 0x0038;
inline constexpr int CSIDL_RESOURCES_LOCALIZED = 0x0039;
inline constexpr int CSIDL_COMMON_OEM_LINKS = 0x003A;
inline constexpr int CSIDL_CDBURN_AREA = 0x003B;
inline constexpr int CSIDL_COMPUTERSNEARME = 0x003D;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;

// The item of a special folder. Folders of the file system are given when
// they exist (or, with CSIDL_FLAG_CREATE, once made); a value without a
// meaning on Linux gives E_INVALIDARG, a missing folder E_FAIL.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* pidl);
// The file-system path a special folder maps onto, or empty (virtual items,
// values without a meaning). It need not exist.
std::string SpecialFolderPath(int folder);

struct IBindCtx;

// The desktop folder; reference counted, the caller releases it.
class IShellFolder {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Turns an absolute path of an existing file or folder into its item.
  virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* bindContext, const wchar_t* displayName,
                                   ULONG* eaten, LPITEMIDLIST* pidl, ULONG* attributes) = 0;

 protected:
  virtual ~IShellFolder() = default;
};

HRESULT SHGetDesktopFolder(IShellFolder** folder);

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

struct SHFILEINFOA {
  HICON hIcon;
  int iIcon;
  DWORD dwAttributes;
  char szDisplayName[MAX_PATH];
  char szTypeName[80];
};

inline constexpr UINT SHGFI_SMALLICON = 0x0001;
inline constexpr UINT SHGFI_OPENICON = 0x0002;
inline constexpr UINT SHGFI_PIDL = 0x0008;
inline constexpr UINT SHGFI_DISPLAYNAME = 0x0200;
inline constexpr UINT SHGFI_SYSICONINDEX = 0x4000;

// With SHGFI_SYSICONINDEX the result is the system image list and iIcon the
// item's index in it; otherwise non-zero on success. 0 when the path (or, with
// SHGFI_PIDL, the item) does not name anything.
DWORD_PTR SHGetFileInfoA(const char* path, DWORD attributes, SHFILEINFOA* info, UINT size,
                         UINT flags);

// Indexes of the system image list.
enum TSystemImage {
  siFile,
  siFolder,
  siFolderOpen,
  siDesktop,
  siComputer,
  siDrive,
  siVolume,
  siNetwork,
  siTrash,
  siHome,
  siSystemImageCount
};
int ImageList_GetImageCount(HIMAGELIST list);
// The icon at index of the system image list (a null icon for others).
QIcon SystemImageIcon(int index);

using BFFCALLBACK = int (*)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) noexcept;

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  char* pszDisplayName;  // MAX_PATH bytes
  const char* lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
inline constexpr UINT BIF_STATUSTEXT = 0x0004;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
inline constexpr UINT BIF_EDITBOX = 0x0010;
inline constexpr UINT BIF_VALIDATE = 0x0020;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
inline constexpr UINT BIF_BROWSEINCLUDEURLS = 0x0080;
inline constexpr UINT BIF_UAHINT = 0x0100;
inline constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;
inline constexpr UINT BIF_NOTRANSLATETARGETS = 0x0400;
inline constexpr UINT BIF_BROWSEFORCOMPUTER = 0x1000;
inline constexpr UINT BIF_BROWSEFORPRINTER = 0x2000;
inline constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;
inline constexpr UINT BIF_SHAREABLE = 0x8000;

// From the dialog to the callback.
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_VALIDATEFAILEDA = 3;
// From the callback to the dialog.
inline constexpr UINT BFFM_SETSTATUSTEXTA = WM_USER + 100;
inline constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
inline constexpr UINT BFFM_SETSELECTIONA = WM_USER + 102;

// Control ids of the dialog. The tree is the dialog's child 14145 in the old
// style; in the new style it is child 100 of the dialog's child 0.
inline constexpr int IDD_TREEVIEW = 14145;
inline constexpr int IDD_TITLE = 14146;
inline constexpr int IDD_STATUS = 14147;
inline constexpr int IDD_FOLDER = 14148;
inline constexpr int IDD_FOLDERTEXT = 14149;
inline constexpr int IDD_MAKENEWFOLDER = 14150;
inline constexpr int IDD_NAMESPACE = 0;
inline constexpr int IDD_NAMESPACE_TREE = 100;

// Shows the dialog modally on its owner and returns the chosen item, or null
// when the dialog was cancelled or closed. On a choice the display-name buffer
// and iImage describe the item.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
