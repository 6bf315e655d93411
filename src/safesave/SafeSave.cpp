#include "safesave/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "files/Files.h"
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

const char* FolderName(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// The file that writing through path reaches: symbolic links followed, also
// dangling ones (writing through them creates their target). What is not a
// regular file (a device, a pipe behind /dev/stdout) keeps its name.
std::string WriteTarget(const std::string& path) {
  struct stat reached;
  if (::stat(path.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode)) return path;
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

// A target that is not a regular file (a device, a pipe) is written through
// its name, as opening it would.
void WriteThrough(const std::string& target, const std::string& path,
                  const std::vector<uint8_t>& data) {
  TFileHandle file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) RaiseCreateError(path, errno);
  if (const int error = WriteAll(file.Get(), data.data(), data.size()))
    RaiseWriteError(path, error);
  if (const int error = file.Close()) RaiseWriteError(path, error);
}

// Whether target exists (its status in existing); raises unless it may be
// opened for writing. Renaming over a file needs only the folder's
// permission, which would replace a file its owner made read-only.
bool ProbeWritable(const std::string& target, const std::string& path, struct stat& existing) {
  TFileHandle probe(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (probe.Get() >= 0) return ::fstat(probe.Get(), &existing) == 0;
  if (errno != ENOENT) RaiseCreateError(path, errno);
  return false;
}

std::string TemporaryName(const std::string& base, pid_t pid, unsigned number) {
  return "." + base + "." + std::to_string(pid) + "." + std::to_string(number) + ".tmp";
}

// A run of decimal digits ending at end (exclusive); its value in value.
bool ParseNumberBefore(const std::string& name, std::size_t& end, unsigned long long& value) {
  std::size_t begin = end;
  while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
  if (begin == end || end - begin > 18) return false;
  value = std::stoull(name.substr(begin, end - begin));
  end = begin;
  return true;
}

// The base name and process of a name made by TemporaryName.
bool ParseTemporaryName(const std::string& name, std::string& base, pid_t& pid) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() || name.compare(name.size() - 4, 4, kSuffix) != 0 ||
      name[0] != '.')
    return false;
  std::size_t end = name.size() - kSuffix.size();
  unsigned long long number, process;
  if (!ParseNumberBefore(name, end, number) || name[--end] != '.' ||
      !ParseNumberBefore(name, end, process) || name[--end] != '.' || end < 2)
    return false;
  if (process == 0 || process > static_cast<unsigned long long>(INT_MAX)) return false;
  base = name.substr(1, end - 1);
  pid = static_cast<pid_t>(process);
  return true;
}

// Only a process that no longer exists is gone; one of another user is not.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// What a signal handler needs to remove the temporary files of the replacers
// at work: a fixed table of their names, and the phase of the rename burst.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHeldSignalCount = sizeof kHeldSignals / sizeof kHeldSignals[0];
constexpr std::size_t kMaxTemporaries = 1024;

enum TPhase : int { phIdle, phRenaming, phEnding };

std::atomic<const char*> gTemporaries[kMaxTemporaries];
std::atomic<int> gPhase{phIdle};
std::atomic<int> gDeferredSignal{0};
static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "signal handlers may touch only lock-free atomics");

std::mutex gGuardLock;  // installing and restoring the handlers
int gGuardUsers = 0;
bool gHandled[kHeldSignalCount];
struct sigaction gPrevious[kHeldSignalCount];
std::mutex gRenameLock;  // one burst at a time

sigset_t HeldSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kHeldSignals) sigaddset(&set, sig);
  return set;
}

// A signal handler on another thread is ending the process: wait for it.
[[noreturn]] void AwaitEnd() {
  for (;;) ::pause();
}

// Before freeing names a handler may still be reading.
void AwaitEndIfEnding() {
  if (gPhase.load() == phEnding) AwaitEnd();
}

// Removes every temporary file and ends the process with the signal's default
// action, unless another thread is renaming the files in place: that thread
// then delivers the signal once the burst is over.
extern "C" void OnHeldSignal(int sig) {
  const int savedErrno = errno;
  int phase = phIdle;
  if (gPhase.compare_exchange_strong(phase, phEnding)) {
    for (std::atomic<const char*>& slot : gTemporaries)
      if (const char* name = slot.load()) ::unlink(name);
  } else if (phase == phRenaming) {
    gDeferredSignal.store(sig);
    errno = savedErrno;
    return;
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// The handler takes the held signals whose action is the default, for as
// long as any replacer has temporary files.
void AcquireSignalGuard() {
  std::lock_guard<std::mutex> lock(gGuardLock);
  if (gGuardUsers++ > 0) return;
  struct sigaction action {};
  action.sa_handler = OnHeldSignal;
  action.sa_mask = HeldSignalSet();
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kHeldSignalCount; ++i) {
    ::sigaction(kHeldSignals[i], nullptr, &gPrevious[i]);
    gHandled[i] = (gPrevious[i].sa_flags & SA_SIGINFO) == 0 && gPrevious[i].sa_handler == SIG_DFL;
    if (gHandled[i]) ::sigaction(kHeldSignals[i], &action, nullptr);
  }
}

void ReleaseSignalGuard() {
  std::lock_guard<std::mutex> lock(gGuardLock);
  if (--gGuardUsers > 0) return;
  for (int i = 0; i < kHeldSignalCount; ++i)
    if (gHandled[i]) ::sigaction(kHeldSignals[i], &gPrevious[i], nullptr);
}

// Puts name in the handler's table; the slot, or -1 when the table is full.
int Enlist(const char* name) {
  for (std::size_t i = 0; i < kMaxTemporaries; ++i) {
    const char* expected = nullptr;
    if (gTemporaries[i].compare_exchange_strong(expected, name)) return static_cast<int>(i);
  }
  return -1;
}

void Delist(int& slot) {
  if (slot >= 0) gTemporaries[slot].store(nullptr);
  slot = -1;
}

// How a file was put in place during the burst.
enum TSwap { swNone, swExchanged, swRenamed };

// Puts temporary in place of target: exchanged with an existing target, so
// that freeing the old content's blocks (slow on some disks) waits until
// after the burst, and the old content stays at the temporary name.
TSwap PutInPlace(const char* temporary, const char* target, bool existed, bool& canExchange) {
  if (existed && canExchange) {
    if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE) == 0)
      return swExchanged;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
      canExchange = false;  // the file system cannot swap two names
    else if (errno != ENOENT)
      return swNone;
  }
  return ::rename(temporary, target) == 0 ? swRenamed : swNone;
}

// Undoes PutInPlace where it can: a file that was renamed over another is gone.
void TakeBack(const char* temporary, const char* target, TSwap swap, bool existed) {
  if (swap == swExchanged)
    ::renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_EXCHANGE);
  else if (swap == swRenamed && !existed)
    ::rename(target, temporary);
}

}  // namespace

// One file of the set: its new content in a temporary file beside it, or,
// for a target that is not a regular file, in memory.
struct TFileReplacer::TStaged {
  std::string Path;    // as given, for messages
  std::string Target;  // the file replaced
  std::string Temporary;
  int Slot = -1;
  TFileHandle File;
  std::vector<uint8_t> Through;
  bool Existed = false;
  TSwap Swap = swNone;

  void Create(const std::string& folder);
  void Fill(const struct stat* existing, const void* data, std::size_t size);
};

// A folder written into: whether it lets a file be renamed over, and the
// temporary files that processes which no longer exist left in it.
struct TFileReplacer::TFolder {
  std::string Path;  // ends in "/", or empty for the current folder
  struct stat Info {};
  bool InfoKnown = false;
  bool RenamedInto = false;
  std::vector<std::pair<std::string, std::string>> Stale;  // base name, path
};

namespace {

// Renaming over a file in a folder with the sticky bit takes the file's or
// the folder's owner (or a privileged user).
void CheckRenamable(const struct stat& folder, const struct stat& existing,
                    const std::string& path) {
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && existing.st_uid != user &&
      folder.st_uid != user)
    RaiseCreateError(path, EPERM);
}

void RemoveStale(std::vector<std::pair<std::string, std::string>>& stale, const std::string& base) {
  for (const auto& [name, path] : stale)
    if (name == base) ::unlink(path.c_str());
  std::erase_if(stale, [&](const auto& entry) { return entry.first == base; });
}

}  // namespace

// A new, empty temporary file beside the target (same folder, so the rename
// stays on one file system), in the handler's table before it exists.
void TFileReplacer::TStaged::Create(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const std::string base = Target.substr(folder.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    Temporary = folder + TemporaryName(base, ::getpid(), counter++);
    Slot = Enlist(Temporary.c_str());
    if (Slot < 0) RaiseCreateError(Path, EMFILE);
    File.Reset(::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (File.Get() >= 0) {
      // A handler that ran meanwhile on another thread may have missed it.
      if (gPhase.load() == phEnding) {
        ::unlink(Temporary.c_str());
        AwaitEnd();
      }
      return;
    }
    const int error = errno;
    Delist(Slot);
    Temporary.clear();
    if (error != EEXIST) RaiseCreateError(Path, error);
  }
  RaiseCreateError(Path, EEXIST);
}

// The new content in the temporary file, with the replaced file's permission
// bits (and owner, where allowed); its way to the disk begins at once.
void TFileReplacer::TStaged::Fill(const struct stat* existing, const void* data, std::size_t size) {
  const int fd = File.Get();
  if (existing != nullptr) {
    ::fchmod(fd, existing->st_mode & 07777);
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
      (void)::fchown(fd, existing->st_uid, existing->st_gid);  // only a privileged user can
  }
  if (const int error = WriteAll(fd, data, size)) RaiseWriteError(Path, error);
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // Commit waits for it with fsync
}

TFileReplacer::TFileReplacer() = default;

TFileReplacer::~TFileReplacer() { Finish(); }

TFileReplacer::TFolder& TFileReplacer::Visit(const std::string& folder) {
  for (const std::unique_ptr<TFolder>& known : FFolders)
    if (known->Path == folder) return *known;
  auto visited = std::make_unique<TFolder>();
  visited->Path = folder;
  visited->InfoKnown = ::stat(FolderName(folder), &visited->Info) == 0;
  if (DIR* dir = ::opendir(FolderName(folder))) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string base;
      pid_t pid;
      if (ParseTemporaryName(entry->d_name, base, pid) && ProcessGone(pid))
        visited->Stale.emplace_back(base, folder + entry->d_name);
    }
    ::closedir(dir);
  }
  FFolders.push_back(std::move(visited));
  return *FFolders.back();
}

void TFileReplacer::Replace(const std::string& path, const void* data, std::size_t size) {
  auto staged = std::make_unique<TStaged>();
  staged->Path = path;
  staged->Target = WriteTarget(path);
  struct stat existing {};
  const bool exists = staged->Existed = ProbeWritable(staged->Target, path, existing);
  if (exists && !S_ISREG(existing.st_mode)) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    staged->Through.assign(bytes, bytes + size);
    FStaged.push_back(std::move(staged));
    return;
  }
  TFolder& folder = Visit(FolderOf(staged->Target));
  if (exists && folder.InfoKnown) CheckRenamable(folder.Info, existing, path);
  RemoveStale(folder.Stale, staged->Target.substr(folder.Path.size()));
  if (!FGuarded) {
    AcquireSignalGuard();
    FGuarded = true;
  }
  try {
    staged->Create(folder.Path);
    staged->Fill(exists ? &existing : nullptr, data, size);
  } catch (...) {
    if (!staged->Temporary.empty()) ::unlink(staged->Temporary.c_str());
    Delist(staged->Slot);
    AwaitEndIfEnding();
    throw;
  }
  FStaged.push_back(std::move(staged));
  folder.RenamedInto = true;
}

void TFileReplacer::Commit() {
  for (const std::unique_ptr<TStaged>& staged : FStaged) {
    if (staged->Temporary.empty()) continue;
    if (::fsync(staged->File.Get()) != 0) RaiseWriteError(staged->Path, errno);
    if (const int error = staged->File.Close()) RaiseWriteError(staged->Path, error);
  }
  for (const std::unique_ptr<TStaged>& staged : FStaged)
    if (staged->Temporary.empty()) WriteThrough(staged->Target, staged->Path, staged->Through);
  RenameAll();
  Finish();
  FlushFolders();
}

// Puts every file in place, or, when one cannot be, takes back those before it.
void TFileReplacer::RenameAll() {
  std::lock_guard<std::mutex> lock(gRenameLock);
  const sigset_t held = HeldSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  int phase = phIdle;
  if (!gPhase.compare_exchange_strong(phase, phRenaming)) AwaitEnd();
  bool canExchange = true;
  std::size_t done = 0;
  int error = 0;
  for (; done < FStaged.size(); ++done) {
    TStaged& staged = *FStaged[done];
    if (staged.Temporary.empty()) continue;
    staged.Swap =
        PutInPlace(staged.Temporary.c_str(), staged.Target.c_str(), staged.Existed, canExchange);
    if (staged.Swap == swNone) {
      error = errno;
      break;
    }
  }
  if (done < FStaged.size())
    for (std::size_t i = done; i-- > 0;) {
      TStaged& staged = *FStaged[i];
      TakeBack(staged.Temporary.c_str(), staged.Target.c_str(), staged.Swap, staged.Existed);
      staged.Swap = swNone;  // the temporary name holds the new content again
    }
  gPhase.store(phIdle);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (const int sig = gDeferredSignal.exchange(0)) ::raise(sig);
  if (done < FStaged.size()) RaiseCreateError(FStaged[done]->Path, error);
}

// Some file systems cannot flush a folder; the files are flushed already.
void TFileReplacer::FlushFolders() {
  for (const std::unique_ptr<TFolder>& folder : FFolders) {
    if (!folder->RenamedInto) continue;
    TFileHandle dir(::open(FolderName(folder->Path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0) ::fsync(dir.Get());
  }
}

// Removes what the temporary names hold, which is no longer wanted (the new
// content before the burst, the old content after an exchange; a name
// renamed away holds nothing), and takes the names out of the handler's
// table before they are freed.
void TFileReplacer::Finish() noexcept {
  for (const std::unique_ptr<TStaged>& staged : FStaged) {
    if (!staged->Temporary.empty() && staged->Swap != swRenamed)
      ::unlink(staged->Temporary.c_str());
    Delist(staged->Slot);
  }
  AwaitEndIfEnding();
  FStaged.clear();
  if (std::exchange(FGuarded, false)) ReleaseSignalGuard();
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size) {
  TFileReplacer replacer;
  replacer.Replace(path, data, size);
  replacer.Commit();
}
