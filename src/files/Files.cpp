#include "files/Files.h"

#include <cerrno>
#include <utility>

#include "platform/core/FileSystem.h"
#include "platform/core/SysUtils.h"

void TFileHandle::Reset(int fd) {
  if (FFd >= 0) ::close(FFd);
  FFd = fd;
}

int TFileHandle::Close() {
  const int fd = std::exchange(FFd, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         std::string& error) {
  // Without blocking: a FIFO in a file's place must not hang the reader.
#ifdef _WIN32
  const TFileHandle file(OpenFile(path, O_RDONLY | O_CLOEXEC));
#else
  const TFileHandle file(OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
#endif
  struct stat status;
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0) {
    error = SysErrorMessage(errno);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode) ? SysErrorMessage(EISDIR) : "not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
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
