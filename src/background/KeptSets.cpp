#include "background/KeptSets.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>

#include "files/Beneath.h"
#include "platform/core/FileSystem.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"
#include "safesave/SafeSave.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestName = "manifest";
constexpr const char* kManifestHead = "velvane kept set 2";
// Sets kept before sizes and checksums were noted; still read, never written.
constexpr const char* kFirstManifestHead = "velvane kept set 1";
constexpr const char* kManifestEnd = "end";
// Tiles are at most a few megabytes; HD sets are a hundred of them.
constexpr std::size_t kMaxKeptFile = std::size_t{1} << 30;
constexpr std::size_t kMaxManifest = std::size_t{16} << 20;

// Names are UTF-8 inside; std::filesystem takes them as such only from char8_t.
fs::path PathOf(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Canonical(const std::string& folder) {
  std::error_code error;
  const fs::path real = fs::canonical(PathOf(folder), error);
  if (error) throw Exception(folder + ": " + error.message());
  return Utf8Of(real);
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(PathOf(path), error));
}

struct TKeptFile {
  std::string Path;
  std::size_t Size = 0;
  uint64_t Hash = 0;
  std::string Bytes;  // once read and checked
};

struct TManifest {
  std::string Folder;
  std::vector<TKeptFile> Kept;
  std::vector<std::string> Added;
};

// A kept set that cannot be used as it is: refused, and left alone.
class EDamagedSet : public Exception {
 public:
  EDamagedSet(const std::string& store, const std::string& why)
      : Exception(store + ": the kept set is damaged (" + why +
                  "); it is left as it is, and nothing was changed") {}
};

std::string ManifestText(const TManifest& manifest) {
  std::string text = std::string(kManifestHead) + "\nfolder\t" + manifest.Folder + "\n";
  for (const TKeptFile& file : manifest.Kept)
    text += Format("kept\t%zu\t%016llx\t", file.Size, static_cast<unsigned long long>(file.Hash)) +
            file.Path + "\n";
  for (const std::string& file : manifest.Added) text += "added\t" + file + "\n";
  return text + kManifestEnd + "\n";
}

// A whole number in base, digits only.
template <typename T>
bool ParseNumber(const std::string& text, int base, T& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t number = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'                 ? c - '0'
                      : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : -1;
    if (digit < 0 || number > (UINT64_MAX - digit) / base) return false;
    number = number * base + digit;
  }
  value = static_cast<T>(number);
  return static_cast<uint64_t>(value) == number;
}

// A path a manifest may name: relative, '/'-separated, with no way out.
bool SafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      (path.size() >= 2 && path[1] == ':') ||  // a drive
      std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return false;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}

// The manifest's lines, checked to the last: a set whose manifest is cut
// short, or says anything unexpected, is refused.
TManifest ParseManifest(const std::string& store, const std::string& text) {
  if (text.empty()) throw EDamagedSet(store, "its manifest is empty");
  if (text.back() != '\n') throw EDamagedSet(store, "its manifest is cut short");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const bool first = lines.front() == kFirstManifestHead;
  if (!first && lines.front() != kManifestHead)
    throw EDamagedSet(store, "its manifest is not one this Velvane reads");
  // The first format has no end line; its files are checked against files/.
  if (!first) {
    if (lines.back() != kManifestEnd) throw EDamagedSet(store, "its manifest is cut short");
    lines.pop_back();
  }
  TManifest manifest;
  bool folder = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto bad = [&] { return EDamagedSet(store, Format("line %zu of its manifest", i + 1)); };
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) throw bad();
    const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
    if (key == "folder") {
      if (folder || value.empty()) throw bad();
      folder = true;
      manifest.Folder = value;
      continue;
    }
    TKeptFile file;
    file.Path = value;
    if (key == "kept" && !first) {
      // size, checksum and path, each after a tab
      const std::size_t second = value.find('\t');
      const std::size_t third = second == std::string::npos ? second : value.find('\t', second + 1);
      if (third == std::string::npos || !ParseNumber(value.substr(0, second), 10, file.Size) ||
          !ParseNumber(value.substr(second + 1, third - second - 1), 16, file.Hash))
        throw bad();
      file.Path = value.substr(third + 1);
    } else if (key != "added" && !(key == "kept" && first)) {
      throw bad();
    }
    if (!SafeRelative(file.Path)) throw bad();
    if (key == "added")
      manifest.Added.push_back(file.Path);
    else
      manifest.Kept.push_back(std::move(file));
  }
  if (!folder) throw EDamagedSet(store, "its manifest names no folder");
  return manifest;
}

// The files beneath store/files, as '/'-separated paths; the replacer's
// temporary names of a run killed outright are no part of the set.
std::set<std::string> StoredFiles(const std::string& store) {
  std::set<std::string> found;
  const fs::path files = PathOf(store + "/files");
  std::error_code error;
  if (!fs::exists(fs::symlink_status(files, error))) return found;
  for (fs::recursive_directory_iterator it(files, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) continue;
    const std::string name = Utf8Of(it->path().filename());
    if (name.front() == '.' && (name.ends_with(".tmp") || name.ends_with(".old"))) continue;
    found.insert(Utf8Of(it->path().lexically_relative(files).generic_u8string()));
  }
  if (error) throw EDamagedSet(store, "files/ cannot be read: " + error.message());
  return found;
}

// Reads every kept file and checks it against the manifest and files/
// against the manifest's list: the set is whole, or refused.
void CheckKeptFiles(const std::string& store, bool noted, TManifest& manifest) {
  std::set<std::string> stored = StoredFiles(store);
  for (TKeptFile& file : manifest.Kept) {
    const TBeneathOutcome read = ReadBeneath(store, "files/" + file.Path, kMaxKeptFile, file.Bytes);
    if (read.Result == TBeneathOutcome::Missing)
      throw EDamagedSet(store, file.Path + " is missing");
    if (read.Result != TBeneathOutcome::Done)
      throw EDamagedSet(store, file.Path + " cannot be read: " + read.Why);
    if (noted && (file.Bytes.size() != file.Size || Fnv1a(file.Bytes) != file.Hash))
      throw EDamagedSet(store, file.Path + " is not the file that was kept");
    file.Size = file.Bytes.size();
    file.Hash = Fnv1a(file.Bytes);
    stored.erase(file.Path);
  }
  if (!stored.empty())
    throw EDamagedSet(store, "files/" + *stored.begin() + " is not in its manifest");
}

// The kept set in store, read and checked whole; none when nothing is kept.
std::optional<TManifest> ReadKeptSet(const std::string& store, const std::string& canonical) {
  if (!Exists(store)) return std::nullopt;
  std::string text;
  const TBeneathOutcome read = ReadBeneath(store, kManifestName, kMaxManifest, text);
  // The manifest is committed last: a set without one was never kept.
  if (read.Result == TBeneathOutcome::Missing) return std::nullopt;
  if (read.Result != TBeneathOutcome::Done)
    throw EDamagedSet(store, "its manifest cannot be read: " + read.Why);
  TManifest manifest = ParseManifest(store, text);
  if (manifest.Folder != canonical)
    throw Exception(store + ": the kept set is that of " + manifest.Folder + ", not of " +
                    canonical + "; it is left as it is, and nothing was changed");
  CheckKeptFiles(store, text.rfind(kManifestHead, 0) == 0, manifest);
  return manifest;
}

// The lock of the kept set in store, beside it.
TFileLock LockKeptSet(const std::string& store) {
  std::error_code error;
  fs::create_directories(PathOf(store).parent_path(), error);
  if (error) throw Exception(Utf8Of(PathOf(store).parent_path()) + ": " + error.message());
  return TFileLock(store + ".lock");
}

// What folder/file is to the generation about to replace it.
struct TCurrentFile {
  enum { Regular, Missing, Other } Kind;
  std::string Bytes;  // of a regular file
};

// folder/file as the generation will reach it: a regular file's bytes, a
// missing file (one the generation adds), or something else that the write
// will refuse with its own reason. Raises when a file cannot be read.
TCurrentFile CurrentFile(const std::string& folder, const std::string& file, TKeptWrites writes) {
  const std::string path = folder + "/" + file;
  TCurrentFile current{TCurrentFile::Regular, {}};
  std::string error;
  if (writes == TKeptWrites::Beneath) {
    const TBeneathOutcome read = ReadBeneath(folder, file, kMaxKeptFile, current.Bytes);
    if (read.Result == TBeneathOutcome::Done) return current;
    if (read.Result == TBeneathOutcome::Missing) return {TCurrentFile::Missing, {}};
    if (read.Result == TBeneathOutcome::Refused) return {TCurrentFile::Other, {}};
    error = read.Why;
  } else {
    if (!Exists(path)) return {TCurrentFile::Missing, {}};
    struct stat status;
    if (StatFile(path, &status) != 0 || !S_ISREG(status.st_mode)) return {TCurrentFile::Other, {}};
    const TFileHandle opened(OpenRegularFile(path, error));
    if (opened.Get() >= 0)
      if (std::optional<std::string> read = ReadOpenFile(opened.Get(), kMaxKeptFile, error)) {
        current.Bytes = std::move(*read);
        return current;
      }
  }
  throw Exception("cannot keep " + path + " before replacing it: " + error);
}

}  // namespace

TKeeping::~TKeeping() {
  if (FMade.empty()) return;
  std::error_code ignored;
  fs::remove_all(PathOf(FMade), ignored);
}

std::string UserKeepFolder() { return UserFoldersFromEnvironment().DataHome + "/velvane"; }

std::string KeptSetFolder(const std::string& keepIn, const std::string& folder) {
  const std::string canonical = Canonical(folder);
  std::string name = Utf8Of(PathOf(canonical).filename());
  if (name.empty()) name = "root";
  return keepIn + "/kept/" + name +
         Format("-%016llx", static_cast<unsigned long long>(Fnv1a(canonical)));
}

TKeeping KeepBeforeReplacing(const std::string& keepIn, const std::string& folder,
                             const std::vector<std::string>& files, TKeptWrites writes) {
  const std::string canonical = Canonical(folder);
  const std::string store = KeptSetFolder(keepIn, folder);
  TFileLock lock = LockKeptSet(store);
  if (std::optional<TManifest> known = ReadKeptSet(store, canonical)) {
    // Only files added since are noted; what was kept stays as it is.
    std::set<std::string> listed(known->Added.begin(), known->Added.end());
    for (const TKeptFile& file : known->Kept) listed.insert(file.Path);
    const std::size_t before = known->Added.size();
    for (const std::string& file : files)
      if (!listed.count(file) && CurrentFile(folder, file, writes).Kind == TCurrentFile::Missing)
        known->Added.push_back(file);
    if (known->Added.size() != before) {
      const std::string text = ManifestText(*known);
      ReplaceFile(store + "/" + kManifestName, text.data(), text.size());
    }
    return TKeeping(std::move(lock), {});
  }
  // Left by a run that never got to its manifest: the files are still in place.
  std::error_code error;
  fs::remove_all(PathOf(store), error);
  fs::create_directories(PathOf(store), error);
  if (error)
    throw Exception("cannot keep the files of " + folder + ": " + store + ": " + error.message());
  TKeeping keeping(std::move(lock), store);
  TManifest manifest;
  manifest.Folder = canonical;
  TFileReplacer replacer;
  for (const std::string& file : files) {
    const TCurrentFile current = CurrentFile(folder, file, writes);
    if (current.Kind == TCurrentFile::Missing) manifest.Added.push_back(file);
    if (current.Kind != TCurrentFile::Regular) continue;
    replacer.ReplaceBeneath(store, "files/" + file, current.Bytes.data(), current.Bytes.size());
    manifest.Kept.push_back({file, current.Bytes.size(), Fnv1a(current.Bytes), {}});
  }
  // The manifest goes last in the same set: a set without one was never kept.
  const std::string text = ManifestText(manifest);
  replacer.ReplaceBeneath(store, kManifestName, text.data(), text.size());
  replacer.Commit();
  return keeping;
}

TRestored RestoreKeptSet(const std::string& keepIn, const std::string& folder, TKeptWrites writes) {
  const std::string canonical = Canonical(folder);
  const std::string store = KeptSetFolder(keepIn, folder);
  if (!Exists(store)) throw Exception(folder + ": Velvane has kept nothing of this folder");
  const TFileLock lock = LockKeptSet(store);
  const std::optional<TManifest> manifest = ReadKeptSet(store, canonical);
  if (!manifest) throw Exception(folder + ": Velvane has kept nothing of this folder");
  TFileReplacer replacer;
  TRestored restored;
  for (const TKeptFile& file : manifest->Kept) {
    if (writes == TKeptWrites::Beneath)
      replacer.ReplaceBeneath(folder, file.Path, file.Bytes.data(), file.Bytes.size());
    else
      replacer.Replace(folder + "/" + file.Path, file.Bytes.data(), file.Bytes.size());
    restored.Restored.push_back(folder + "/" + file.Path);
  }
  replacer.Commit();
  for (const std::string& file : manifest->Added) {
    const TBeneathOutcome removed = RemoveBeneath(folder, file);
    if (removed.Result == TBeneathOutcome::Done)
      restored.Removed.push_back(folder + "/" + file);
    else if (removed.Result != TBeneathOutcome::Missing)
      restored.Left.push_back(folder + "/" + file + ": " + removed.Why);
  }
  std::error_code ignored;
  fs::remove_all(PathOf(store), ignored);
  return restored;
}

std::string RewriteKeptSetManifest(const std::string& text) {
  return ManifestText(ParseManifest("manifest", text));
}
