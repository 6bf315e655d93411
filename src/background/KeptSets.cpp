#include "background/KeptSets.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "files/Beneath.h"
#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"
#include "safesave/SafeSave.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestName = "manifest";
constexpr const char* kManifestHead = "velvane kept set 1";
// Tiles are at most a few megabytes; HD sets are a hundred of them.
constexpr std::size_t kMaxKeptFile = std::size_t{1} << 30;
constexpr std::size_t kMaxManifest = std::size_t{16} << 20;

// Names are UTF-8 inside; std::filesystem takes them as such only from char8_t.
fs::path PathOf(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }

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

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  return hash;
}

struct TManifest {
  std::string Folder;
  std::vector<std::string> Kept, Added;
};

std::string ManifestText(const TManifest& manifest) {
  std::string text = std::string(kManifestHead) + "\nfolder\t" + manifest.Folder + "\n";
  for (const std::string& file : manifest.Kept) text += "kept\t" + file + "\n";
  for (const std::string& file : manifest.Added) text += "added\t" + file + "\n";
  return text;
}

std::optional<TManifest> ReadManifest(const std::string& store) {
  std::string error;
  const std::optional<std::string> text =
      ReadSmallFile(store + "/" + kManifestName, kMaxManifest, error);
  if (!text) return std::nullopt;
  TManifest manifest;
  std::size_t at = 0;
  bool head = true;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(at, end - at);
    at = end + 1;
    if (head) {
      if (line != kManifestHead) throw Exception(store + ": not a kept set of this Velvane");
      head = false;
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    // Kept paths come from this program, but the folder is the user's: no way out of it.
    if (key != "folder" && (value.empty() || value.front() == '/' || value == ".." ||
                            value.rfind("../", 0) == 0 || value.find("/../") != std::string::npos))
      throw Exception(store + ": a damaged kept set");
    if (key == "folder") manifest.Folder = value;
    else if (key == "kept") manifest.Kept.push_back(value);
    else if (key == "added") manifest.Added.push_back(value);
  }
  return manifest;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(PathOf(path), error));
}

}  // namespace

std::string UserKeepFolder() { return UserFoldersFromEnvironment().DataHome + "/velvane"; }

std::string KeptSetFolder(const std::string& keepIn, const std::string& folder) {
  const std::string canonical = Canonical(folder);
  std::string name = Utf8Of(PathOf(canonical).filename());
  if (name.empty()) name = "root";
  return keepIn + "/kept/" + name + Format("-%016llx", static_cast<unsigned long long>(Fnv1a(canonical)));
}

void KeepBeforeReplacing(const std::string& keepIn, const std::string& folder,
                         const std::vector<std::string>& files) {
  const std::string store = KeptSetFolder(keepIn, folder);
  std::optional<TManifest> known = ReadManifest(store);
  if (known) {
    // Only files added since are noted; what was kept stays as it is.
    std::set<std::string> listed(known->Kept.begin(), known->Kept.end());
    listed.insert(known->Added.begin(), known->Added.end());
    const std::size_t before = known->Added.size();
    for (const std::string& file : files)
      if (!listed.count(file) && !Exists(folder + "/" + file)) known->Added.push_back(file);
    if (known->Added.size() != before) {
      const std::string text = ManifestText(*known);
      ReplaceFile(store + "/" + kManifestName, text.data(), text.size());
    }
    return;
  }
  TManifest manifest;
  manifest.Folder = Canonical(folder);
  std::error_code error;
  fs::create_directories(PathOf(store), error);
  if (error) throw Exception("cannot keep the files of " + folder + ": " + store + ": " + error.message());
  TFileReplacer replacer;
  for (const std::string& file : files) {
    const std::string path = folder + "/" + file;
    if (!Exists(path)) {
      manifest.Added.push_back(file);
      continue;
    }
    // What is no regular file cannot be replaced either: the write says why.
    std::error_code status;
    if (!fs::is_regular_file(PathOf(path), status)) continue;
    std::string error;
    const std::optional<std::string> bytes = ReadSmallFile(path, kMaxKeptFile, error);
    if (!bytes) throw Exception("cannot keep " + path + " before replacing it: " + error);
    replacer.ReplaceBeneath(store, "files/" + file, bytes->data(), bytes->size());
    manifest.Kept.push_back(file);
  }
  // The manifest goes last in the same set: a set without one was never kept.
  const std::string text = ManifestText(manifest);
  replacer.ReplaceBeneath(store, kManifestName, text.data(), text.size());
  replacer.Commit();
}

TRestored RestoreKeptSet(const std::string& keepIn, const std::string& folder) {
  const std::string store = KeptSetFolder(keepIn, folder);
  const std::optional<TManifest> manifest = ReadManifest(store);
  if (!manifest) throw Exception(folder + ": Velvane has kept nothing of this folder");
  TFileReplacer replacer;
  TRestored restored;
  for (const std::string& file : manifest->Kept) {
    std::string error;
    const std::optional<std::string> bytes =
        ReadSmallFile(store + "/files/" + file, kMaxKeptFile, error);
    if (!bytes) throw Exception(store + "/files/" + file + ": " + error);
    replacer.ReplaceBeneath(folder, file, bytes->data(), bytes->size());
    restored.Restored.push_back(folder + "/" + file);
  }
  replacer.Commit();
  for (const std::string& file : manifest->Added) {
    const std::string path = folder + "/" + file;
    std::error_code error;
    if (!WhyNotBeneath(folder, file).empty() || !fs::remove(PathOf(path), error)) continue;
    restored.Removed.push_back(path);
  }
  std::error_code ignored;
  fs::remove_all(PathOf(store), ignored);
  return restored;
}
