// TFileReplacer on Windows. NTFS has no exchange of two names, so the old
// content of each file replaced is kept under a second name (a hard link made
// before the burst, or a copy where the file system has no links) until the
// burst is over: a file that cannot be put in place then takes back those
// before it from there. Each new file is written beside its target, flushed
// (FlushFileBuffers) and moved over it with MoveFileExW(MOVEFILE_REPLACE_EXISTING
// | MOVEFILE_WRITE_THROUGH). Ctrl+C, Ctrl+Break and closing the console are
// held during the burst (SetConsoleCtrlHandler) and otherwise remove every
// temporary file before the process ends as it would have. A call that meets
// a file another program holds open for a moment (a virus scanner, the
// indexer) is tried again a few times. A take-back that fails leaves the old
// content under its second name, which the error names.
#include <windows.h>
#undef ReplaceFile  // Windows' own; Velvane's is the one SafeSave.h declares

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "files/Beneath.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Win32.h"
#include "safesave/SafeSave.h"
#include "safesave/SafeSaveSeam.h"

namespace {

// A path as a user reads it: with "\\" alone, without the "\\?\" prefix of
// the long form.
std::string Displayed(const std::string& path) {
  const std::string shown = SystemPath(path);
  if (shown.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + shown.substr(8);
  if (shown.rfind("\\\\?\\", 0) == 0) return shown.substr(4);
  return shown;
}

[[noreturn]] void RaiseCreateError(const std::string& path, DWORD code) {
  throw EFCreateError(
      Format(Msg::FCreateError, Displayed(path).c_str(), WindowsErrorText(code).c_str()));
}

[[noreturn]] void RaiseWriteError(const std::string& path, DWORD code) {
  throw EWriteError(
      Format(Msg::FWriteError, Displayed(path).c_str(), WindowsErrorText(code).c_str()));
}

// Errors another program causes for a moment by holding the file open.
bool Passing(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED;
}

// call() gives 0 or the system's error; it is tried again while the error is
// one that passes, kBurstTries times in all and 150 ms at most.
template <class Call>
DWORD Retried(Call call, bool (*passing)(DWORD) = Passing) {
  static constexpr DWORD kWaits[kBurstTries - 1] = {10, 20, 40, 80};
  DWORD error = call();
  for (const DWORD wait : kWaits) {
    if (!passing(error)) break;
    Sleep(wait);
    error = call();
  }
  return error;
}

// Opening a read-only file or a folder is refused for good with
// ERROR_ACCESS_DENIED: an opening is tried again only on a sharing conflict.
bool SharingConflict(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// CreateFileW, tried again while another program holds the file.
HANDLE OpenShared(const std::wstring& path, DWORD access, DWORD disposition, DWORD attributes) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const DWORD error = Retried(
      [&] {
        handle = CreateFileW(path.c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             disposition, attributes, nullptr);
        return handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      },
      SharingConflict);
  SetLastError(error);
  return handle;
}

DWORD Deleted(const std::wstring& path) {
  return Retried([&] { return DeleteFileW(path.c_str()) ? 0 : GetLastError(); });
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  if (slash != std::string::npos) return path.substr(0, slash + 1);
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);  // "C:name"
  return {};
}

class THandle {
 public:
  explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE) : FHandle(handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Close(); }
  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    FHandle = handle;
  }
  // 0, or the system's error.
  DWORD Close() {
    const HANDLE handle = std::exchange(FHandle, INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE || CloseHandle(handle)) return 0;
    return GetLastError();
  }

 private:
  HANDLE FHandle;
};

constexpr DWORD kTemporaryAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;

// 0, or the system's error.
DWORD WriteAll(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    bytes += written;
    size -= written;
  }
  return 0;
}

// The file that writing through path reaches (symbolic links and junctions
// followed) when it exists, in the "\\?\" form; its handle type in diskFile.
// Raises unless it may be opened for writing: moving a file over another
// needs only the folder's permission, which would replace a read-only file.
bool ProbeWritable(const std::string& path, std::string& target, bool& diskFile) {
  THandle probe(OpenShared(WidePath(path), GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!probe.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      target = path;
      return false;
    }
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw EFCreateError(
          Format(Msg::FCreateError, Displayed(path).c_str(), SysErrorMessage(EISDIR).c_str()));
    RaiseCreateError(path, error);
  }
  // Windows refuses a read-only file's opening, unless the caller may
  // override it (Wine's root): refused here alike.
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    RaiseCreateError(path, ERROR_ACCESS_DENIED);
  diskFile = GetFileType(probe.Get()) == FILE_TYPE_DISK;
  target = path;
  if (!diskFile) return true;
  std::wstring final(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(probe.Get(), final.data(), final.size(), VOLUME_NAME_DOS);
  if (length > 0 && length < final.size()) target = Utf8FromWide({final.data(), length});
  return true;
}

std::string SideName(const std::string& base, DWORD pid, unsigned number, const char* kind) {
  return "." + base + "." + std::to_string(pid) + "." + std::to_string(number) + kind;
}

// The base name and process of a name made by SideName.
bool ParseSideName(const std::string& name, std::string& base, DWORD& pid) {
  if (name.size() < 6 || name[0] != '.') return false;
  const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
  if (suffix != ".tmp" && suffix != ".old") return false;
  std::size_t end = name.size() - 4;
  for (int field = 0; field < 2; ++field) {
    std::size_t begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9') --begin;
    if (begin == end || end - begin > 9 || begin < 2 || name[begin - 1] != '.') return false;
    if (field == 1) pid = static_cast<DWORD>(std::stoul(name.substr(begin, end - begin)));
    end = begin - 1;
  }
  base = name.substr(1, end - 1);
  return !base.empty() && pid != 0;
}

// Only a process that no longer exists is gone; one of another user is not.
bool ProcessGone(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

// The console handler's view of the replacers at work: the side names they
// have made, and whether the process is ending. It runs on a thread of its
// own, so it may take locks: the rename lock holds it until a burst is over.
std::mutex gRenameLock;  // one burst at a time
std::mutex gTableLock;   // the side names and gEnding
std::vector<std::wstring> gSideNames;
bool gEnding = false;
std::mutex gGuardLock;
int gGuardUsers = 0;

// The process is ending on a console event: wait for it.
[[noreturn]] void AwaitEnd() {
  for (;;) Sleep(INFINITE);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  std::lock_guard<std::mutex> burst(gRenameLock);
  std::lock_guard<std::mutex> table(gTableLock);
  gEnding = true;
  for (const std::wstring& name : gSideNames) DeleteFileW(name.c_str());
  return FALSE;  // the next handler, in the end the system's, ends the process
}

void AcquireConsoleGuard() {
  std::lock_guard<std::mutex> lock(gGuardLock);
  if (gGuardUsers++ == 0) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseConsoleGuard() {
  std::lock_guard<std::mutex> lock(gGuardLock);
  if (--gGuardUsers == 0) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

// Puts a side name in the handler's table before the file exists.
void Enlist(const std::wstring& name) {
  std::lock_guard<std::mutex> table(gTableLock);
  if (gEnding) {
    gTableLock.unlock();
    AwaitEnd();
  }
  gSideNames.push_back(name);
}

void Delist(const std::wstring& name) {
  std::lock_guard<std::mutex> table(gTableLock);
  if (gEnding) {
    gTableLock.unlock();
    AwaitEnd();
  }
  const auto found = std::find(gSideNames.begin(), gSideNames.end(), name);
  if (found != gSideNames.end()) gSideNames.erase(found);
}

constexpr DWORD kMoveOver = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

unsigned long SystemMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
  return MoveFileExW(from, to, flags) ? 0 : GetLastError();
}

DWORD Moved(const std::wstring& from, const std::wstring& to) {
  return Retried([&] { return gBurstCalls.Move(from.c_str(), to.c_str(), kMoveOver); });
}

}  // namespace

TBurstCalls gBurstCalls = SystemBurstCalls();

TBurstCalls SystemBurstCalls() { return {SystemMove}; }

// One file of the set: its new content in a temporary file beside it and,
// for a file that exists, the old content under a second name during the
// burst; or, for a target that is no disk file, the content in memory.
struct TFileReplacer::TStaged {
  std::string Path;    // as given, for messages
  std::string Target;  // the file replaced
  std::wstring Temporary, Kept;
  std::string KeptName;  // Kept as a user reads it
  THandle File;
  std::vector<uint8_t> Through;
  bool Existed = false;
  bool Placed = false;

  void Create(const std::string& folder);
  void KeepOld();
};

// A folder written into, with the side names that processes which no longer
// exist left in it.
struct TFileReplacer::TFolder {
  std::string Path;  // ends in a separator, or empty for the current folder
  std::vector<std::pair<std::string, std::wstring>> Stale;  // base name, path
};

namespace {

void RemoveStale(std::vector<std::pair<std::string, std::wstring>>& stale,
                 const std::string& base) {
  for (const auto& [name, path] : stale)
    if (SameTextAscii(name, base)) Deleted(path);
  std::erase_if(stale, [&](const auto& entry) { return SameTextAscii(entry.first, base); });
}

}  // namespace

// A new, empty temporary file beside the target, in the handler's table
// before it exists; hidden and marked temporary (kept in the cache where
// possible) until it is put in place.
void TFileReplacer::TStaged::Create(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const std::string base = Target.substr(folder.size());
  for (int attempt = 0; attempt < 100; ++attempt) {
    Temporary = WidePath(folder + SideName(base, GetCurrentProcessId(), counter++, ".tmp"));
    Enlist(Temporary);
    File.Reset(CreateFileW(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           kTemporaryAttributes, nullptr));
    if (File.Valid()) return;
    const DWORD error = GetLastError();
    Delist(Temporary);
    Temporary.clear();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) RaiseCreateError(Path, error);
  }
  RaiseCreateError(Path, ERROR_FILE_EXISTS);
}

// A second name for the old content: a hard link, or a copy where the file
// system has none.
void TFileReplacer::TStaged::KeepOld() {
  const std::wstring target = WidePath(Target);
  std::wstring kept = Temporary;
  kept.replace(kept.size() - 4, 4, L".old");
  Enlist(kept);
  const DWORD error = Retried([&] {
    if (CreateHardLinkW(kept.c_str(), target.c_str(), nullptr) ||
        CopyFileW(target.c_str(), kept.c_str(), TRUE))
      return DWORD{0};
    return GetLastError();
  });
  if (error != 0) {
    Delist(kept);
    RaiseCreateError(Path, error);
  }
  Kept = std::move(kept);
  KeptName = Displayed(FolderOf(Target)) + Utf8FromWide(Kept.substr(Kept.find_last_of(L'\\') + 1));
}

TFileReplacer::TFileReplacer() = default;

TFileReplacer::~TFileReplacer() { Finish(); }

TFileReplacer::TFolder& TFileReplacer::Visit(const std::string& folder) {
  for (const std::unique_ptr<TFolder>& known : FFolders)
    if (known->Path == folder) return *known;
  auto visited = std::make_unique<TFolder>();
  visited->Path = folder;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WidePath(folder + ".*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Utf8FromWide(found.cFileName);
      std::string base;
      DWORD pid = 0;
      if (ParseSideName(name, base, pid) && ProcessGone(pid))
        visited->Stale.emplace_back(base, WidePath(folder + name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  FFolders.push_back(std::move(visited));
  return *FFolders.back();
}

void TFileReplacer::Replace(const std::string& path, const void* data, std::size_t size) {
  auto staged = std::make_unique<TStaged>();
  staged->Path = path;
  bool diskFile = true;
  staged->Existed = ProbeWritable(path, staged->Target, diskFile);
  if (!diskFile) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    staged->Through.assign(bytes, bytes + size);
    FStaged.push_back(std::move(staged));
    return;
  }
  TFolder& folder = Visit(FolderOf(staged->Target));
  RemoveStale(folder.Stale, staged->Target.substr(folder.Path.size()));
  if (!FGuarded) {
    AcquireConsoleGuard();
    FGuarded = true;
  }
  try {
    staged->Create(folder.Path);
    if (const DWORD error = WriteAll(staged->File.Get(), data, size)) RaiseWriteError(path, error);
  } catch (...) {
    if (!staged->Temporary.empty()) {
      staged->File.Close();
      DeleteFileW(staged->Temporary.c_str());
      Delist(staged->Temporary);
    }
    throw;
  }
  FStaged.push_back(std::move(staged));
}

void TFileReplacer::ReplaceBeneath(const std::string& root, const std::string& relative,
                                   const void* data, std::size_t size) {
  const std::string path = root + "/" + relative;
  if (const std::string why = WhyNotBeneath(root, relative); !why.empty()) {
    const std::string message =
        Format(Msg::FCreateError, Displayed(path).c_str(), ("It " + why).c_str());
    if (why.find("link") != std::string::npos) throw EOutsideFolder(message);
    throw EFCreateError(message);
  }
  // The folders on the way, made where missing: nothing on the way is a link.
  for (std::size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', slash + 1)) {
    const std::wstring folder = WidePath(root + "/" + relative.substr(0, slash));
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      RaiseCreateError(path, GetLastError());
  }
  Replace(path, data, size);
}

void TFileReplacer::Commit() {
  for (const std::unique_ptr<TStaged>& staged : FStaged) {
    if (staged->Temporary.empty()) continue;
    if (!FlushFileBuffers(staged->File.Get())) RaiseWriteError(staged->Path, GetLastError());
    if (const DWORD error = staged->File.Close()) RaiseWriteError(staged->Path, error);
    // The file put in place is neither hidden nor temporary.
    if (!SetFileAttributesW(staged->Temporary.c_str(), FILE_ATTRIBUTE_NORMAL))
      RaiseWriteError(staged->Path, GetLastError());
  }
  for (const std::unique_ptr<TStaged>& staged : FStaged) {
    if (!staged->Temporary.empty()) {
      if (staged->Existed) staged->KeepOld();
      continue;
    }
    THandle file(
        OpenShared(WidePath(staged->Target), GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!file.Valid()) RaiseCreateError(staged->Path, GetLastError());
    if (const DWORD error = WriteAll(file.Get(), staged->Through.data(), staged->Through.size()))
      RaiseWriteError(staged->Path, error);
    if (const DWORD error = file.Close()) RaiseWriteError(staged->Path, error);
  }
  RenameAll();
  Finish();
}

// Puts every file in place, or, when one cannot be, takes back those before
// it from the old content's second name. An old content that cannot be put
// back stays under that name, out of the handler's table, and the error says
// where it is.
void TFileReplacer::RenameAll() {
  std::lock_guard<std::mutex> lock(gRenameLock);
  std::size_t done = 0;
  DWORD error = 0;
  for (; done < FStaged.size(); ++done) {
    TStaged& staged = *FStaged[done];
    if (staged.Temporary.empty()) continue;
    if ((error = Moved(staged.Temporary, WidePath(staged.Target))) != 0) break;
    staged.Placed = true;
  }
  if (done == FStaged.size()) return;
  std::string reason = WindowsErrorText(error);
  for (std::size_t i = done; i-- > 0;) {
    TStaged& staged = *FStaged[i];
    if (!staged.Placed) continue;
    const std::wstring target = WidePath(staged.Target);
    if (staged.Existed) {
      if (const DWORD failed = Moved(staged.Kept, target)) {
        Delist(staged.Kept);
        staged.Kept.clear();
        reason +=
            Format("; the old content of \"%s\" could not be put back (%s) and is kept in \"%s\"",
                   Displayed(staged.Path).c_str(), WindowsErrorText(failed).c_str(),
                   staged.KeptName.c_str());
      }
    } else if (const DWORD failed = Deleted(target)) {
      reason += Format("; the new \"%s\" could not be removed again (%s)",
                       Displayed(staged.Path).c_str(), WindowsErrorText(failed).c_str());
    }
    staged.Placed = false;
  }
  throw EFCreateError(
      Format(Msg::FCreateError, Displayed(FStaged[done]->Path).c_str(), reason.c_str()));
}

// Removes the side names, which hold nothing wanted any more (the new
// content before the burst, the old content after it), and takes them out of
// the handler's table.
void TFileReplacer::Finish() noexcept {
  for (const std::unique_ptr<TStaged>& staged : FStaged) {
    staged->File.Close();
    for (const std::wstring* name : {&staged->Temporary, &staged->Kept}) {
      if (name->empty()) continue;
      Deleted(*name);
      Delist(*name);
    }
  }
  FStaged.clear();
  if (std::exchange(FGuarded, false)) ReleaseConsoleGuard();
}

void ReplaceFile(const std::string& path, const void* data, std::size_t size) {
  TFileReplacer replacer;
  replacer.Replace(path, data, size);
  replacer.Commit();
}
