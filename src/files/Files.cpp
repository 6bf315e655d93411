#include "files/Files.h"

#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "platform/core/Win32.h"
#else
#include <sys/file.h>
#endif

#include "platform/core/FileSystem.h"
#include "platform/core/SysUtils.h"

void TFileHandle::Reset(int fd) {
  if (FFd >= 0) ::close(FFd);
  FFd = fd;
}

int TFileHandle::Release() { return std::exchange(FFd, -1); }

int TFileHandle::Close() {
  const int fd = std::exchange(FFd, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

const char* KindOfFile(unsigned mode) {
  if (S_ISDIR(mode)) return "is a folder";
#ifdef S_ISFIFO
  if (S_ISFIFO(mode)) return "is a FIFO";
#endif
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return "is a socket";
#endif
  return "is not a regular file";
}

int OpenRegularFile(const std::string& path, std::string& error) {
  // Without blocking: a FIFO in a file's place must not hang the reader.
#ifdef _WIN32
  TFileHandle file(OpenFile(path, O_RDONLY | O_CLOEXEC));
#else
  TFileHandle file(OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
#endif
  struct stat status;
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) {
    error = SysErrorMessage(errno);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? SysErrorMessage(EISDIR) : "not a regular file";
    return -1;
  }
#ifndef _WIN32
  // Reads of a regular file never block anyway; later readers expect the usual mode.
  ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
#endif
  return file.Release();
}

std::optional<std::string> ReadOpenFile(int fd, std::size_t limit, std::string& error) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = SysErrorMessage(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      error = Format("larger than %zu bytes", limit);
      return std::nullopt;
    }
  }
  return text;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error) {
  const TFileHandle file(OpenRegularFile(path, error));
  if (file.Get() < 0) return std::nullopt;
  return ReadOpenFile(file.Get(), limit, error);
}

#ifdef _WIN32
TFileLock::TFileLock(const std::string& path) {
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw Exception(path + ": " + WindowsErrorText(GetLastError()));
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    throw Exception(path + ": " + WindowsErrorText(error));
  }
  FHandle = reinterpret_cast<intptr_t>(file);
}

TFileLock::~TFileLock() {
  if (FHandle != -1) CloseHandle(reinterpret_cast<HANDLE>(FHandle));  // releases the lock
}
#else
TFileLock::TFileLock(const std::string& path) {
  TFileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.Get() < 0) throw Exception(path + ": " + SysErrorMessage(errno));
  while (::flock(file.Get(), LOCK_EX) != 0)
    if (errno != EINTR) throw Exception(path + ": " + SysErrorMessage(errno));
  FHandle = file.Release();
}

TFileLock::~TFileLock() {
  if (FHandle != -1) ::close(static_cast<int>(FHandle));  // releases the lock
}
#endif

TFileLock::TFileLock(TFileLock&& other) noexcept : FHandle(std::exchange(other.FHandle, -1)) {}
