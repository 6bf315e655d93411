/*
 * Gives the rest of the program POSIX-like calls on top of the Windows API: UTF-8 paths go in, and
 * failures come back as -1 with errno set. Paths pass through WidePath on their way to a file
 * call. Failures pass through SetErrnoFromWindows, which keeps the Windows code per thread beside
 * the errno made from it. SysErrorMessage uses up that pair, so it has to run on the failing
 * thread, before another failure replaces the code.
 */
#include "platform/core/Win32.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/CommandLine.h"
#include "platform/core/FileSystem.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Win32Running.h"

namespace {

// A path at least this long may not fit MAX_PATH once a file name is added
// (CreateDirectoryW leaves 12 characters for one).
constexpr std::size_t kLongPath = MAX_PATH - 12;

// The last Windows error turned into errno on this thread, and that errno.
thread_local DWORD lastCode = 0;
// Compared with the errno a caller asks about, to tell whether lastCode belongs to it; a lastCode
// of 0 means nothing is remembered.
thread_local int lastErrno = 0;

// Many codes share one errno, so the way back is lossy; that is why the code itself is remembered
// as well. Codes not listed become EIO.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

// The Windows error a C error most often stands for, for texts of errno
// values no Windows call set.
DWORD CodeOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOTDIR:
      return ERROR_DIRECTORY;
    default:
      // Zero sends SysErrorMessage to the C library's text instead.
      return 0;
  }
}

// Returns -1 so that a caller can record the error and return in one expression. Pass
// GetLastError() straight in, before another system call can change it.
int Fail(DWORD code) {
  SetErrnoFromWindows(code);
  return -1;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures and the second converts. As the size is passed explicitly, no
  // terminator is counted or written, and zeros inside the text survive. Empty text is answered
  // earlier because Windows treats a size of 0 as an error.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring WidePath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  // MAX_PATH is 260, so paths from 248 characters on go further. Those already in the "\\?\" or
  // "\\.\" form are left alone, as a second prefix would spoil them.
  if (wide.size() < kLongPath || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0)
    return wide;
  // "\\?\" paths are taken literally: "." and ".." must be resolved first.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // On success the length leaves out the terminator that needed includes, so it is smaller. A
  // length of needed or more means the full path grew between the two calls, for instance through
  // a change of current directory, and the buffer was not filled.
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // A share's two leading backslashes give way to the prefix: "\\server\share\x" becomes
  // "\\?\UNC\server\share\x".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void MarkVelvaneRunning() {
  // Never closed: the system closes the handle when the process ends.
  CreateMutexW(nullptr, FALSE, kRunningMutexName);
}

bool WriteStreamText(std::FILE* stream, std::string_view text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode fails for anything but a console, which makes it the test for files and pipes.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) != 0) return false;  // what the stream holds comes first
  const std::wstring wide = WideFromUtf8(text);
  for (std::size_t at = 0; at < wide.size();) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
    // The check for more than one unit guarantees progress: a lone high surrogate at the end of
    // the text is still written, where a chunk of 0 would repeat forever.
    if (chunk > 1 && IS_HIGH_SURROGATE(wide[at + chunk - 1])) --chunk;  // a pair stays whole
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + at, chunk, &written, nullptr)) {
      SetErrnoFromWindows(GetLastError());
      return false;
    }
    // A call that succeeds without writing would leave the position unchanged and the loop
    // endless, so it counts as a failure.
    if (written == 0) {
      SetErrnoFromWindows(ERROR_WRITE_FAULT);
      return false;
    }
    at += written;
  }
  return true;
}

void SetErrnoFromWindows(DWORD code) {
  lastCode = code;
  lastErrno = ErrnoOf(code);
  errno = lastErrno;
}

std::string WindowsErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because no arguments are passed for placeholders such as "%1" in the
  // system's texts. The system allocates the buffer, hence the LocalFree below, which accepts the
  // null left by a failure.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text =
      length != 0 ? Utf8FromWide({buffer, length}) : Format("System error %lu", code);
  LocalFree(buffer);
  while (!text.empty() && std::strchr(" .\r\n", text.back()) != nullptr) text.pop_back();
  return text;
}

// The text of the Windows error behind the last failure when error came from
// it (once: a later, unrelated use of the same errno gets its usual text).
std::string SysErrorMessage(int error) {
  // After ERROR_SHARING_VIOLATION errno is EACCES, and the first call with EACCES gives the
  // sharing text. The code is then cleared, matched or not, so a second call gives the text of
  // ERROR_ACCESS_DENIED.
  const DWORD code = error == lastErrno && lastCode != 0 ? lastCode : CodeOf(error);
  lastCode = 0;
  if (code != 0) return WindowsErrorText(code);
  std::string text = std::strerror(error);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// Translates the POSIX flags into an access mode and a disposition, opens the handle and wraps it
// in a C descriptor. O_EXCL counts only together with O_CREAT, and is tested before O_TRUNC, so an
// existing file is refused rather than emptied.
int OpenFile(const std::string& path, int flags, int mode) {
  (void)mode;
  DWORD access = GENERIC_READ;
  if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
  if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) && (flags & O_EXCL))
    disposition = CREATE_NEW;
  else if ((flags & O_CREAT) && (flags & O_TRUNC))
    disposition = CREATE_ALWAYS;
  else if (flags & O_CREAT)
    disposition = OPEN_ALWAYS;
  else if (flags & O_TRUNC)
    disposition = TRUNCATE_EXISTING;
  const std::wstring name = WidePath(path);
  // Full sharing lets others read, write, rename or delete the file while it is open here, as on
  // POSIX systems.
  const HANDLE handle =
      CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Fetched before GetFileAttributesW, which may replace the last error.
    const DWORD error = GetLastError();
    // A folder is denied; saying what it is tells the user more.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // EISDIR is set by hand and has no Windows code behind it, so an older one must not linger.
      lastCode = 0;
      errno = EISDIR;
      return -1;
    }
    return Fail(error);
  }
  // On success the descriptor owns the handle, and closing the descriptor closes both. On failure
  // the handle still belongs to this function and must be closed here.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags & (O_RDONLY | O_APPEND));
  if (fd < 0) {
    CloseHandle(handle);
    return Fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  // Text mode would translate line ends and so change the bytes and offsets of binary data.
  _setmode(fd, O_BINARY);
  return fd;
}

std::vector<std::string> Utf8CommandLine() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  // When the command line could not be split, arguments is null and the result stays empty.
  for (int i = 0; arguments != nullptr && i < count; ++i)
    result.push_back(Utf8FromWide(arguments[i]));
  LocalFree(arguments);
  return result;
}

// Fills in only the kind (folder or regular file) and the size. The other members are zero,
// permission bits and times included, so callers cannot rely on them.
int StatFile(const std::string& path, struct stat* status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data))
    return Fail(GetLastError());
  *status = {};
  status->st_mode = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? S_IFDIR : S_IFREG;
  // The high half is widened before the shift, which would otherwise lose it: high 1 and low 5
  // give 4294967301.
  status->st_size = static_cast<decltype(status->st_size)>(
      (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return 0;
}

int MakeDirectory(const std::string& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) ? 0 : Fail(GetLastError());
}
