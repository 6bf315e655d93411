#include "files/Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/core/SysUtils.h"

bool gBeneathUsesOpenat2 = true;

namespace {

constexpr int kMaxLinks = 40;  // as many as the kernel follows on one path
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> gKernelLacksOpenat2{false};

std::deque<std::string> PartsOf(const std::string& path) {
  std::deque<std::string> parts;
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t end = std::min(path.find('/', begin), path.size());
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

TBeneathPlace Refused(TBeneathRefusal refusal, std::string why) {
  TBeneathPlace place;
  place.Refusal = refusal;
  place.Why = std::move(why);
  return place;
}

TBeneathPlace Failed(int error) {
  TBeneathPlace place = Refused(TBeneathRefusal::System, SysErrorMessage(error));
  place.Error = error;
  return place;
}

// The file name in the open folder at: a regular file, a new one, or refused.
TBeneathPlace Reached(int at, const std::string& name, const struct stat* info,
                      TFileHandle& folder) {
  if (info != nullptr && !S_ISREG(info->st_mode))
    return Refused(TBeneathRefusal::NotRegular, KindOfFile(info->st_mode));
  TBeneathPlace place;
  place.Name = name;
  place.Exists = info != nullptr;
  if (info != nullptr) place.Status = *info;
  folder.Reset(::fcntl(at, F_DUPFD_CLOEXEC, 0));
  if (folder.Get() < 0) return Failed(errno);
  return place;
}

// The open folders from root down to where a walk is, so that ".." in a
// link's text climbs back exactly as far as the walk came down.
class TFolderChain {
 public:
  explicit TFolderChain(int root) : FRoot(root) {}
  TFolderChain(const TFolderChain&) = delete;
  TFolderChain& operator=(const TFolderChain&) = delete;
  ~TFolderChain() {
    for (const int fd : FOpen) ::close(fd);
  }
  int Here() const { return FOpen.empty() ? FRoot : FOpen.back(); }
  void Down(int fd, const std::string& name) {
    FOpen.push_back(fd);
    FNames.push_back(name);
  }
  bool Up() {
    if (FOpen.empty()) return false;
    ::close(FOpen.back());
    FOpen.pop_back();
    FNames.pop_back();
    return true;
  }
  // name in the folder reached, as a path from root.
  std::string PathOf(const std::string& name) const {
    std::string path;
    for (const std::string& folder : FNames) path += folder + "/";
    return path + name;
  }

 private:
  int FRoot;
  std::vector<int> FOpen;
  std::vector<std::string> FNames;
};

bool ReadLinkAt(int at, const std::string& name, std::string& text) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlinkat(at, name.c_str(), buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  text.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

// Part by part with O_NOFOLLOW, each link's text read and walked in its place.
TBeneathPlace Walk(int root, const std::string& rootName, const std::string& relative,
                   TFileHandle& folder, const TMakeFolder& makeFolder) {
  TFolderChain chain(root);
  std::deque<std::string> pending = PartsOf(relative);
  std::string link;  // the last link followed, for the reason
  int links = 0;
  const auto outside = [&] {
    return Refused(TBeneathRefusal::Outside,
                   "leads outside " + rootName + (link.empty() ? "" : " through the link " + link));
  };
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    if (part == "." || part == "..") {
      if (part == ".." && !chain.Up()) return outside();
      if (last) return Refused(TBeneathRefusal::NotRegular, KindOfFile(S_IFDIR));
      continue;
    }
    struct stat info;
    if (::fstatat(chain.Here(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Failed(errno);
      if (last) return Reached(chain.Here(), part, nullptr, folder);
      if (!makeFolder) {
        TBeneathPlace place;
        place.Missing = true;
        return place;
      }
      const int made = makeFolder(chain.Here(), part);
      if (made < 0) return Failed(errno);
      chain.Down(made, part);
      continue;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks)
        return Refused(TBeneathRefusal::LinkLoop, "passes through more than 40 links (a loop)");
      link = chain.PathOf(part);
      std::string text;
      if (!ReadLinkAt(chain.Here(), part, text)) return Failed(errno);
      if (text.front() == '/')
        return Refused(TBeneathRefusal::Outside,
                       "goes through the link " + link + " to an absolute path (" + text + ")");
      std::deque<std::string> target = PartsOf(text);
      pending.insert(pending.begin(), target.begin(), target.end());
      continue;
    }
    if (last) return Reached(chain.Here(), part, &info, folder);
    if (!S_ISDIR(info.st_mode))
      return Refused(TBeneathRefusal::NotFolder,
                     "passes through " + chain.PathOf(part) + ", which is not a folder");
    const int next = ::openat(chain.Here(), part.c_str(), kFolderFlags);
    if (next < 0) return Failed(errno);
    chain.Down(next, part);
  }
  return Refused(TBeneathRefusal::NotRegular, KindOfFile(S_IFDIR));
}

// The kernel resolves the folders beneath root in one call; -1 when it
// cannot here (no openat2, a part missing, a link leaving: the walk tells).
int OpenFoldersInKernel(int root, const std::string& folders) {
  if (!gBeneathUsesOpenat2 || gKernelLacksOpenat2.load()) return -1;
  open_how how{};
  how.flags = kFolderFlags & ~O_NOFOLLOW;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root, folders.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) gKernelLacksOpenat2.store(true);
  return static_cast<int>(fd);
}

}  // namespace

TBeneathPlace FindBeneath(int root, const std::string& rootName, const std::string& relative,
                          TFileHandle& folder, const TMakeFolder& makeFolder) {
  const std::size_t slash = relative.rfind('/');
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  if (!name.empty() && name != "." && name != "..") {
    const TFileHandle at(
        OpenFoldersInKernel(root, slash == std::string::npos ? "." : relative.substr(0, slash)));
    struct stat info;
    if (at.Get() >= 0) {
      if (::fstatat(at.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISLNK(info.st_mode)) return Reached(at.Get(), name, &info, folder);
      } else if (errno == ENOENT) {
        return Reached(at.Get(), name, nullptr, folder);
      }
    }
  }
  return Walk(root, rootName, relative, folder, makeFolder);
}

std::string WhyNotBeneath(const std::string& root, const std::string& relative) {
  const TFileHandle dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return {};
  TFileHandle folder;
  const TBeneathPlace place = FindBeneath(dir.Get(), root, relative, folder);
  return place.Refusal == TBeneathRefusal::System ? std::string() : place.Why;
}

namespace {

// The folder that holds root/relative, found as FindBeneath finds it; the
// outcome Done with place filled, or why not.
TBeneathOutcome Locate(const std::string& root, const std::string& relative, TFileHandle& folder,
                       TBeneathPlace& place) {
  const TFileHandle dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return {TBeneathOutcome::Failed, root + ": " + SysErrorMessage(errno)};
  place = FindBeneath(dir.Get(), root, relative, folder);
  if (place.Refusal == TBeneathRefusal::System) return {TBeneathOutcome::Failed, place.Why};
  if (place.Refusal != TBeneathRefusal::None) return {TBeneathOutcome::Refused, place.Why};
  if (place.Missing || !place.Exists) return {TBeneathOutcome::Missing, {}};
  return {};
}

}  // namespace

TBeneathOutcome ReadBeneath(const std::string& root, const std::string& relative, std::size_t limit,
                            std::string& bytes) {
  TFileHandle folder;
  TBeneathPlace place;
  TBeneathOutcome outcome = Locate(root, relative, folder, place);
  if (outcome.Result != TBeneathOutcome::Done) return outcome;
  // The name found may have changed since: no link followed, no FIFO waited on.
  const TFileHandle file(::openat(folder.Get(), place.Name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status;
  if (file.Get() < 0 && errno == ENOENT) return {TBeneathOutcome::Missing, {}};
  if (file.Get() < 0 && errno == ELOOP) return {TBeneathOutcome::Refused, "is a link"};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0)
    return {TBeneathOutcome::Failed, SysErrorMessage(errno)};
  if (!S_ISREG(status.st_mode)) return {TBeneathOutcome::Refused, KindOfFile(status.st_mode)};
  std::string error;
  std::optional<std::string> read = ReadOpenFile(file.Get(), limit, error);
  if (!read) return {TBeneathOutcome::Failed, error};
  bytes = std::move(*read);
  return outcome;
}

TBeneathOutcome RemoveBeneath(const std::string& root, const std::string& relative) {
  TFileHandle folder;
  TBeneathPlace place;
  TBeneathOutcome outcome = Locate(root, relative, folder, place);
  if (outcome.Result != TBeneathOutcome::Done) return outcome;
  // Through the folder's descriptor: whatever its path leads to now, the
  // name removed is in the folder that was checked.
  if (::unlinkat(folder.Get(), place.Name.c_str(), 0) != 0)
    return {errno == ENOENT ? TBeneathOutcome::Missing : TBeneathOutcome::Failed,
            SysErrorMessage(errno)};
  return outcome;
}
