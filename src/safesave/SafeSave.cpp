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
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "files/Beneath.h"
#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "safesave/SafeSaveSeam.h"

namespace {

[[noreturn]] void RaiseCreateError(const std::string& path, int error) {
  throw EFCreateError(Format(Msg::FCreateError, path.c_str(), SysErrorMessage(error).c_str()));
}

// reason: what follows "It" ("is a FIFO").
[[noreturn]] void RaiseRefused(const std::string& path, const std::string& reason) {
  throw EFCreateError(Format(Msg::FCreateError, path.c_str(), ("It " + reason).c_str()));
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

// Whether name exists in the folder dir (its status in existing); raises
// unless it may be opened for writing. Renaming over a file needs only the
// folder's permission, which would replace a file its owner made read-only.
bool ProbeWritable(int dir, const std::string& name, const std::string& path,
                   struct stat& existing) {
  TFileHandle probe(
      ::openat(dir, name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (probe.Get() >= 0) return ::fstat(probe.Get(), &existing) == 0;
  if (errno != ENOENT) RaiseCreateError(path, errno);
  return false;
}

// The new content waits under ".tmp"; an old file kept during the burst, under ".old".
constexpr std::string_view kNewSuffix = ".tmp", kOldSuffix = ".old";

std::string TemporaryName(const std::string& base, pid_t pid, unsigned number,
                          std::string_view suffix) {
  return "." + base + "." + std::to_string(pid) + "." + std::to_string(number) +
         std::string(suffix);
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

// The base name and process of a name made by TemporaryName; old tells its suffix.
bool ParseTemporaryName(const std::string& name, std::string& base, pid_t& pid, bool& old) {
  if (name.size() <= 4 || name[0] != '.') return false;
  const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
  old = suffix == kOldSuffix;
  if (!old && suffix != kNewSuffix) return false;
  std::size_t end = name.size() - 4;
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

int SystemExchange(int fromDir, const char* from, int toDir, const char* to) {
  return ::renameat2(fromDir, from, toDir, to, RENAME_EXCHANGE);
}
int SystemRename(int fromDir, const char* from, int toDir, const char* to) {
  return ::renameat(fromDir, from, toDir, to);
}
int SystemLink(int fromDir, const char* from, int toDir, const char* to) {
  return ::linkat(fromDir, from, toDir, to, 0);
}

// What a signal handler needs to remove the temporary files and the new
// folders of the replacers at work, and the phase of the rename burst.
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kHeldSignalCount = sizeof kHeldSignals / sizeof kHeldSignals[0];

enum TPhase : int { phIdle, phRenaming, phEnding };

std::atomic<int> gPhase{phIdle};
std::atomic<int> gDeferredSignal{0};

// One name for the handler to remove: a slot's name and folder are written
// while it is claimed, and read by a handler only while it is listed. Slots
// live in blocks that are never freed, so a handler never reads freed memory;
// a slot claimed again while a handler runs is not written (see Enlist).
enum TSlotState : int { slFree, slClaimed, slListed };

struct TSlot {
  std::atomic<int> State{slFree};
  int Dir = -1;
  int Flags = 0;  // AT_REMOVEDIR for a folder
  char Name[NAME_MAX + 1] = {};
};

struct TSlotBlock {
  TSlot Slots[256];
  TSlotBlock* Next = nullptr;
};

std::atomic<TSlotBlock*> gSlotBlocks{nullptr};
std::mutex gSlotGrowth;

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<TSlotBlock*>::is_always_lock_free,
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

// A signal handler is ending the process: wait for it.
[[noreturn]] void AwaitEnd() {
  for (;;) ::pause();
}

// Before closing folders a handler may still be removing names in.
void AwaitEndIfEnding() {
  if (gPhase.load() == phEnding) AwaitEnd();
}

// Files first, then folders, deepest first: one pass removes the folders a
// folder held, the next that folder.
void RemoveListed() {
  for (TSlotBlock* block = gSlotBlocks.load(); block != nullptr; block = block->Next)
    for (TSlot& slot : block->Slots)
      if (slot.State.load() == slListed && slot.Flags == 0) ::unlinkat(slot.Dir, slot.Name, 0);
  for (bool removed = true; removed;) {
    removed = false;
    for (TSlotBlock* block = gSlotBlocks.load(); block != nullptr; block = block->Next)
      for (TSlot& slot : block->Slots)
        if (slot.State.load() == slListed && slot.Flags != 0 &&
            ::unlinkat(slot.Dir, slot.Name, AT_REMOVEDIR) == 0)
          removed = true;
  }
}

// Removes every listed name and ends the process with the signal's default
// action, unless another thread is renaming the files in place: that thread
// then delivers the signal once the burst is over. A signal while another
// thread's handler removes the names waits for that handler to end the process.
extern "C" void OnHeldSignal(int sig) {
  const int savedErrno = errno;
  int phase = phIdle;
  if (gPhase.compare_exchange_strong(phase, phEnding)) {
    RemoveListed();
  } else if (phase == phRenaming) {
    gDeferredSignal.store(sig);
    errno = savedErrno;
    return;
  } else {
    AwaitEnd();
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

// Lists name in the folder dir for the handler; nullptr (errno set) for a
// name too long for any folder. A handler may still be reading the name a
// freed slot held: once one runs, the slot is not written.
TSlot* Enlist(int dir, const std::string& name, int flags) {
  if (name.size() > NAME_MAX) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  for (;;) {
    for (TSlotBlock* block = gSlotBlocks.load(); block != nullptr; block = block->Next)
      for (TSlot& slot : block->Slots) {
        int expected = slFree;
        if (slot.State.load(std::memory_order_relaxed) != slFree ||
            !slot.State.compare_exchange_strong(expected, slClaimed))
          continue;
        AwaitEndIfEnding();
        slot.Dir = dir;
        slot.Flags = flags;
        std::memcpy(slot.Name, name.c_str(), name.size() + 1);
        slot.State.store(slListed);
        return &slot;
      }
    std::lock_guard<std::mutex> lock(gSlotGrowth);
    auto* block = new TSlotBlock;  // kept for good: a handler may walk the blocks at any time
    block->Next = gSlotBlocks.load();
    gSlotBlocks.store(block);
  }
}

void Delist(TSlot*& slot) {
  if (slot != nullptr) slot->State.store(slFree);
  slot = nullptr;
}

// How a file was put in place during the burst, and so how to take it back.
enum TRoad {
  rdNone,
  rdCreated,    // renamed to a name that was free
  rdExchanged,  // swapped with the old file, which has the temporary name
  rdLinked,     // the old file linked to its second name, then renamed over
  rdMoved,      // the old file renamed to its second name (no links here)
};

// Renaming over a file in a folder with the sticky bit takes the file's or
// the folder's owner (or a privileged user).
void CheckRenamable(const struct stat& folder, const struct stat& existing,
                    const std::string& path) {
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && existing.st_uid != user &&
      folder.st_uid != user)
    RaiseCreateError(path, EPERM);
}

// Drops errno's value of a call that failed; for clean-up that goes on.
void Ignore(int) {}

}  // namespace

TBurstCalls gBurstCalls = SystemBurstCalls();

TBurstCalls SystemBurstCalls() { return {SystemExchange, SystemRename, SystemLink}; }

// A folder written into, open: whether it swaps names and takes hard links,
// and the temporary files that processes which no longer exist left in it.
struct TFileReplacer::TFolder {
  TFileHandle Dir;
  struct stat Info {};
  bool CanExchange = true;
  bool CanLink = true;
  bool RenamedInto = false;
  struct TStale {
    std::string Base, Name;
    bool Old;
  };
  std::vector<TStale> Stale;

  void RemoveStale(const std::string& base);
};

// A folder the replacer made, removed again unless the set is committed.
struct TFileReplacer::TMadeFolder {
  TFileHandle Parent;
  std::string Name;
  TSlot* Slot = nullptr;
};

struct TFileReplacer::TRoot {
  std::string Path;
  TFileHandle Dir;
};

// One file of the set: its new content in a temporary file beside it, or,
// for a target that is not a regular file (replaced alone), in memory.
struct TFileReplacer::TStaged {
  std::string Path;  // as given, for messages
  std::string Name;  // the file replaced, in Folder
  TFolder* Folder = nullptr;
  std::string Temporary, Backup;
  TSlot* TemporarySlot = nullptr;
  TSlot* BackupSlot = nullptr;
  std::string Target;  // for a file written through
  std::vector<uint8_t> Through;
  bool Existed = false;
  TRoad Road = rdNone;

  void Create(TFileHandle& file);
  void Fill(int fd, const struct stat* existing, const void* data, std::size_t size) const;
  void AwaitFlush() const;
  bool PutInPlace();
  void TakeBack();
  void Remove();
};

// Stale old files first go back where their file is missing (a run killed
// during the burst of a folder without name exchange).
void TFileReplacer::TFolder::RemoveStale(const std::string& base) {
  const int dir = Dir.Get();
  for (const TStale& stale : Stale) {
    if (stale.Base != base) continue;
    struct stat info;
    if (stale.Old && ::fstatat(dir, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT && ::renameat(dir, stale.Name.c_str(), dir, base.c_str()) == 0)
      continue;
    ::unlinkat(dir, stale.Name.c_str(), 0);
  }
  std::erase_if(Stale, [&](const TStale& stale) { return stale.Base == base; });
}

// A new, empty temporary file beside the target (same folder, so the rename
// stays on one file system), listed for the handler before it exists, and
// the name for the old file, also listed.
void TFileReplacer::TStaged::Create(TFileHandle& file) {
  static std::atomic<unsigned> counter{0};
  const int dir = Folder->Dir.Get();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned number = counter++;
    Temporary = TemporaryName(Name, ::getpid(), number, kNewSuffix);
    TemporarySlot = Enlist(dir, Temporary, 0);
    if (TemporarySlot == nullptr) RaiseCreateError(Path, errno);
    file.Reset(::openat(dir, Temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.Get() >= 0) {
      // A handler that ran meanwhile on another thread may have missed it.
      if (gPhase.load() == phEnding) {
        ::unlinkat(dir, Temporary.c_str(), 0);
        AwaitEnd();
      }
      if (Existed) {
        Backup = TemporaryName(Name, ::getpid(), number, kOldSuffix);
        BackupSlot = Enlist(dir, Backup, 0);
        if (BackupSlot == nullptr) RaiseCreateError(Path, errno);
      }
      return;
    }
    const int error = errno;
    Delist(TemporarySlot);
    Temporary.clear();
    if (error != EEXIST) RaiseCreateError(Path, error);
  }
  RaiseCreateError(Path, EEXIST);
}

// The new content in the temporary file, with the replaced file's permission
// bits (and owner, where allowed); its way to the disk begins at once, and
// the caller closes the descriptor: AwaitFlush opens the file again.
void TFileReplacer::TStaged::Fill(int fd, const struct stat* existing, const void* data,
                                  std::size_t size) const {
  if (existing != nullptr) {
    ::fchmod(fd, existing->st_mode & 07777);
    if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
      Ignore(::fchown(fd, existing->st_uid, existing->st_gid));  // only a privileged user can
  }
  if (const int error = WriteAll(fd, data, size)) RaiseWriteError(Path, error);
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // Commit waits for it with fsync
}

void TFileReplacer::TStaged::AwaitFlush() const {
  const TFileHandle file(
      ::openat(Folder->Dir.Get(), Temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.Get() < 0 || ::fsync(file.Get()) != 0) RaiseWriteError(Path, errno);
}

// Puts the temporary file in place, the old file kept under a second name
// until the burst is over: the temporary name where the folder swaps names,
// else the backup name (a hard link, or a rename where links are refused).
// False, errno set, when a step fails; Road tells the steps done.
bool TFileReplacer::TStaged::PutInPlace() {
  TFolder& folder = *Folder;
  const int dir = folder.Dir.Get();
  const char* name = Name.c_str();
  if (Existed && folder.CanExchange) {
    if (gBurstCalls.Exchange(dir, Temporary.c_str(), dir, name) == 0) {
      Road = rdExchanged;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) return false;
    if (errno != ENOENT) folder.CanExchange = false;  // the file system cannot swap two names
  }
  if (Existed) {
    if (folder.CanLink && gBurstCalls.Link(dir, name, dir, Backup.c_str()) == 0) {
      Road = rdLinked;
    } else {
      if (folder.CanLink && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK &&
          errno != ENOENT)
        return false;
      if (errno == EPERM || errno == EOPNOTSUPP) folder.CanLink = false;  // no links here
      if (gBurstCalls.Rename(dir, name, dir, Backup.c_str()) == 0)
        Road = rdMoved;
      else if (errno != ENOENT)  // the old file is gone: the new one takes a free name
        return false;
    }
  }
  if (gBurstCalls.Rename(dir, Temporary.c_str(), dir, name) != 0) return false;
  if (Road == rdNone) Road = rdCreated;
  return true;
}

// Undoes what PutInPlace did. An old file that cannot be put back stays
// under its second name, out of the handler's list.
void TFileReplacer::TStaged::TakeBack() {
  const int dir = Folder->Dir.Get();
  const char* name = Name.c_str();
  switch (Road) {
    case rdNone:
      return;
    case rdCreated:
      Ignore(gBurstCalls.Rename(dir, name, dir, Temporary.c_str()));
      break;
    case rdExchanged:
      if (gBurstCalls.Exchange(dir, Temporary.c_str(), dir, name) != 0) Delist(TemporarySlot);
      break;
    case rdLinked:
    case rdMoved:
      if (gBurstCalls.Rename(dir, Backup.c_str(), dir, name) != 0) Delist(BackupSlot);
      break;
  }
  Road = rdNone;
}

// Removes what the listed names hold, which is no longer wanted (the new
// content unless in place, the old content once the new is), and takes the
// names out of the handler's list.
void TFileReplacer::TStaged::Remove() {
  if (TemporarySlot != nullptr) ::unlinkat(Folder->Dir.Get(), Temporary.c_str(), 0);
  if (BackupSlot != nullptr) ::unlinkat(Folder->Dir.Get(), Backup.c_str(), 0);
  Delist(TemporarySlot);
  Delist(BackupSlot);
}

TFileReplacer::TFileReplacer() = default;

TFileReplacer::~TFileReplacer() { Finish(); }

// The folder open at dir, one entry per folder however it was reached.
TFileReplacer::TFolder& TFileReplacer::Visit(int dir, const std::string& path) {
  struct stat info {};
  if (::fstat(dir, &info) != 0) info = {};
  for (const std::unique_ptr<TFolder>& known : FFolders)
    if (known->Info.st_dev == info.st_dev && known->Info.st_ino == info.st_ino) return *known;
  auto visited = std::make_unique<TFolder>();
  visited->Dir.Reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  visited->Info = info;
  if (visited->Dir.Get() < 0) RaiseCreateError(path, errno);
  if (DIR* listing = ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0))) {
    while (const dirent* entry = ::readdir(listing)) {
      std::string base;
      pid_t pid;
      bool old;
      if (ParseTemporaryName(entry->d_name, base, pid, old) && ProcessGone(pid))
        visited->Stale.push_back({base, entry->d_name, old});
    }
    ::closedir(listing);
  }
  FFolders.push_back(std::move(visited));
  return *FFolders.back();
}

// A set holds regular files only, or one target written through alone: what
// is written through cannot be put back.
void TFileReplacer::RefuseMixedThrough(const std::string& path) const {
  if (FStaged.empty()) return;
  const TStaged& first = *FStaged.front();
  RaiseRefused(first.Temporary.empty() ? first.Path : path,
               "is not a regular file, which is replaced only alone, not in a set");
}

void TFileReplacer::Stage(std::unique_ptr<TStaged> staged, TFolder& folder, const void* data,
                          std::size_t size) {
  if (!FStaged.empty() && FStaged.front()->Temporary.empty()) RefuseMixedThrough(staged->Path);
  folder.RemoveStale(staged->Name);
  struct stat existing {};
  staged->Existed = ProbeWritable(folder.Dir.Get(), staged->Name, staged->Path, existing);
  if (staged->Existed && !S_ISREG(existing.st_mode))
    RaiseRefused(staged->Path, "is not a regular file");
  if (staged->Existed) CheckRenamable(folder.Info, existing, staged->Path);
  if (!FGuarded) {
    AcquireSignalGuard();
    FGuarded = true;
  }
  staged->Folder = &folder;
  try {
    TFileHandle file;
    staged->Create(file);
    staged->Fill(file.Get(), staged->Existed ? &existing : nullptr, data, size);
    if (const int error = file.Close()) RaiseWriteError(staged->Path, error);
  } catch (...) {
    staged->Remove();
    throw;
  }
  FStaged.push_back(std::move(staged));
  folder.RenamedInto = true;
}

void TFileReplacer::Replace(const std::string& path, const void* data, std::size_t size) {
  auto staged = std::make_unique<TStaged>();
  staged->Path = path;
  const std::string target = WriteTarget(path);
  struct stat reached;
  if (::stat(target.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode)) {
    const TFileHandle probe(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (probe.Get() < 0) RaiseCreateError(path, errno);
    RefuseMixedThrough(path);
    const auto* bytes = static_cast<const uint8_t*>(data);
    staged->Target = target;
    staged->Through.assign(bytes, bytes + size);
    FStaged.push_back(std::move(staged));
    return;
  }
  const std::string folder = FolderOf(target);
  const TFileHandle dir(::open(FolderName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) RaiseCreateError(path, errno);
  staged->Name = target.substr(folder.size());
  Stage(std::move(staged), Visit(dir.Get(), path), data, size);
}

// Made beneath parent and listed for the handler before it exists.
int TFileReplacer::MakeFolder(int parent, const std::string& name) {
  if (!FGuarded) {
    AcquireSignalGuard();
    FGuarded = true;
  }
  auto made = std::make_unique<TMadeFolder>();
  made->Parent.Reset(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
  if (made->Parent.Get() < 0) return -1;
  made->Name = name;
  made->Slot = Enlist(made->Parent.Get(), name, AT_REMOVEDIR);
  if (made->Slot == nullptr) return -1;
  if (::mkdirat(parent, name.c_str(), 0777) != 0) {
    const int error = errno;
    Delist(made->Slot);
    errno = error;
    return -1;
  }
  FMade.push_back(std::move(made));
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void TFileReplacer::ReplaceBeneath(const std::string& root, const std::string& relative,
                                   const void* data, std::size_t size) {
  const std::string path = root + "/" + relative;
  auto known = std::find_if(FRoots.begin(), FRoots.end(),
                            [&](const std::unique_ptr<TRoot>& r) { return r->Path == root; });
  if (known == FRoots.end()) {
    auto opened = std::make_unique<TRoot>();
    opened->Path = root;
    opened->Dir.Reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened->Dir.Get() < 0) RaiseCreateError(path, errno);
    known = FRoots.insert(FRoots.end(), std::move(opened));
  }
  TFileHandle at;
  const TBeneathPlace place =
      FindBeneath((*known)->Dir.Get(), root, relative, at,
                  [this](int parent, const std::string& name) { return MakeFolder(parent, name); });
  switch (place.Refusal) {
    case TBeneathRefusal::None:
      break;
    case TBeneathRefusal::Outside:
      throw EOutsideFolder(Format(Msg::FCreateError, path.c_str(), ("It " + place.Why).c_str()));
    case TBeneathRefusal::NotFolder:
    case TBeneathRefusal::NotRegular:
    case TBeneathRefusal::LinkLoop:
      RaiseRefused(path, place.Why);
    case TBeneathRefusal::System:
      RaiseCreateError(path, place.Error);
  }
  auto staged = std::make_unique<TStaged>();
  staged->Path = path;
  staged->Name = place.Name;
  Stage(std::move(staged), Visit(at.Get(), path), data, size);
}

void TFileReplacer::Commit() {
  for (const std::unique_ptr<TStaged>& staged : FStaged)
    if (!staged->Temporary.empty()) staged->AwaitFlush();
  if (FStaged.size() == 1 && FStaged.front()->Temporary.empty()) {
    const TStaged& staged = *FStaged.front();
    WriteThrough(staged.Target, staged.Path, staged.Through);
  }
  RenameAll();
  FCommitted = true;
  Finish();
  FlushFolders();
}

// Puts every file in place, or, when one cannot be, takes back those before
// it (and what was done of it), so that every old file is back.
void TFileReplacer::RenameAll() {
  std::lock_guard<std::mutex> lock(gRenameLock);
  const sigset_t held = HeldSignalSet();
  sigset_t previous;
  ::pthread_sigmask(SIG_BLOCK, &held, &previous);
  int phase = phIdle;
  if (!gPhase.compare_exchange_strong(phase, phRenaming)) AwaitEnd();
  std::size_t done = 0;
  int error = 0;
  for (; done < FStaged.size(); ++done) {
    TStaged& staged = *FStaged[done];
    if (!staged.Temporary.empty() && !staged.PutInPlace()) {
      error = errno;
      break;
    }
  }
  if (done < FStaged.size())
    for (std::size_t i = done + 1; i-- > 0;) FStaged[i]->TakeBack();
  gPhase.store(phIdle);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (const int sig = gDeferredSignal.exchange(0)) ::raise(sig);
  if (done < FStaged.size()) RaiseCreateError(FStaged[done]->Path, error);
}

// Each folder written into, then the folder of each folder made, deepest
// first. Some file systems cannot flush a folder; the files are flushed already.
void TFileReplacer::FlushFolders() {
  for (const std::unique_ptr<TFolder>& folder : FFolders)
    if (folder->RenamedInto) ::fsync(folder->Dir.Get());
  for (auto made = FMade.rbegin(); made != FMade.rend(); ++made) ::fsync((*made)->Parent.Get());
}

// Removes every listed name (and, unless committed, every folder made) and
// takes them out of the handler's list before the folders are closed.
void TFileReplacer::Finish() noexcept {
  for (const std::unique_ptr<TStaged>& staged : FStaged) staged->Remove();
  for (auto made = FMade.rbegin(); made != FMade.rend(); ++made) {
    if (!FCommitted) ::unlinkat((*made)->Parent.Get(), (*made)->Name.c_str(), AT_REMOVEDIR);
    Delist((*made)->Slot);
  }
  AwaitEndIfEnding();
  FStaged.clear();
  if (!FCommitted) FMade.clear();
  if (std::exchange(FGuarded, false)) ReleaseSignalGuard();
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size) {
  TFileReplacer replacer;
  replacer.Replace(path, data, size);
  replacer.Commit();
}
