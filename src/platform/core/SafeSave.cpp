#include "platform/core/SafeSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

#include "platform/core/SysUtils.h"

namespace {

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format(Msg::FCreateError, path.c_str(), SysErrorMessage(error).c_str()));
}

[[noreturn]] void RaiseWriteError(const std::string& path, int error) {
  throw EWriteError(Format(Msg::FWriteError, path.c_str(), SysErrorMessage(error).c_str()));
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that writing through path reaches: symbolic links followed, also
// dangling ones (writing through them creates their target).
std::string WriteTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    char link[PATH_MAX];
    const ssize_t length = ::readlink(target.c_str(), link, sizeof link);
    if (length < 0) RaiseCreateError(path, errno);
    if (static_cast<std::size_t>(length) == sizeof link) RaiseCreateError(path, ENAMETOOLONG);
    const std::string next(link, static_cast<std::size_t>(length));
    target = next.front() == '/' ? next : FolderOf(target) + next;
  }
  RaiseCreateError(path, ELOOP);
}

// Owns a file descriptor.
class TFileHandle {
 public:
  explicit TFileHandle(int fd) : FFd(fd) {}
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  ~TFileHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const { return FFd; }
  // Closes now; the system's error number, or 0.
  int Close() {
    const int fd = std::exchange(FFd, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int FFd;
};

// Writes all of data; the system's error number, or 0.
int WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A new, empty temporary file beside target (same folder, so the rename stays
// on one file system).
std::string CreateTemporaryBeside(const std::string& target, const std::string& path, int& fd) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "." + base + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(counter++) + ".tmp";
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return candidate;
    if (errno != EEXIST) RaiseCreateError(path, errno);
  }
  RaiseCreateError(path, EEXIST);
}

// A target that is not a regular file (a device, a pipe) is written through
// its name, as opening it would.
void WriteThrough(const std::string& target, const std::string& path, const void* data,
                  std::size_t size) {
  TFileHandle file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) RaiseCreateError(path, errno);
  if (const int error = WriteAll(file.Get(), data, size)) RaiseWriteError(path, error);
  if (const int error = file.Close()) RaiseWriteError(path, error);
}

}  // namespace

TFileReplacer::~TFileReplacer() {
  for (const std::string& folder : FFolders) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);  // some file systems cannot flush a folder; the files are flushed already
    ::close(fd);
  }
}

void TFileReplacer::Replace(const std::string& path, const void* data, std::size_t size) {
  const std::string target = WriteTarget(path);

  // The tile must be writable as it stands: renaming over it needs only the
  // folder's permission, which would replace a file its owner made read-only.
  struct stat existing {};
  bool exists = false;
  {
    TFileHandle probe(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (probe.Get() >= 0) {
      exists = ::fstat(probe.Get(), &existing) == 0;
    } else if (errno != ENOENT) {
      RaiseCreateError(path, errno);
    }
  }
  if (exists && !S_ISREG(existing.st_mode)) return WriteThrough(target, path, data, size);

  int fd = -1;
  const std::string temporary = CreateTemporaryBeside(target, path, fd);
  TFileHandle file(fd);
  try {
    if (exists) {
      ::fchmod(file.Get(), existing.st_mode & 07777);
      if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
        (void)::fchown(file.Get(), existing.st_uid, existing.st_gid);  // only a privileged user can
    }
    if (const int error = WriteAll(file.Get(), data, size)) RaiseWriteError(path, error);
    if (::fsync(file.Get()) != 0) RaiseWriteError(path, errno);
    if (const int error = file.Close()) RaiseWriteError(path, error);
    if (::rename(temporary.c_str(), target.c_str()) != 0) RaiseCreateError(path, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  const std::string folder = FolderOf(target);
  if (std::find(FFolders.begin(), FFolders.end(), folder) == FFolders.end())
    FFolders.push_back(folder);
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size) {
  TFileReplacer replacer;
  replacer.Replace(path, data, size);
}
