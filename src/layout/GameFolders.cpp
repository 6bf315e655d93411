/*
 * Resolves slash-separated names against what is on disk, ignoring ASCII case, and works out which
 * folders beside a mod the game searches before and after it. Match lists a folder the first time
 * it is asked about and answers from FListings from then on, so a finder does not notice entries
 * made or removed later. Find and Spelling both walk a path name by name through Match; they
 * differ in what a missing name does. SearchFoldersOf resolves the later folders through the
 * finder but lists the parent folder afresh for the earlier ones.
 */
#include "layout/GameFolders.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "layout/BackgroundLayout.h"
#include "platform/core/SysUtils.h"

namespace {

constexpr const char* kBaseGame = "valve";

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

namespace fs = std::filesystem;

// Names are UTF-8 inside; std::filesystem takes them as such only from char8_t.
fs::path PathOf(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string NameOf(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(PathOf(path), error);
}

// The names of a folder's entries; none when it cannot be listed.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  // The error_code forms report failure instead of throwing; a listing that fails midway keeps the
  // names gathered so far.
  std::error_code error;
  for (fs::directory_iterator entry(PathOf(folder), error), end; !error && entry != end;
       entry.increment(error))
    names.push_back(NameOf(entry->path()));
  return names;
}

std::vector<std::string> Names(const std::string& relative) {
  // Empty names are dropped: "a//b/" gives "a" and "b".
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find('/', at);
    if (end == std::string::npos) end = relative.size();
    if (end > at) names.push_back(relative.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

}  // namespace

std::optional<std::string> TNameFinder::Match(const std::string& folder, const std::string& name) {
  auto listing = FListings.find(folder);
  if (listing == FListings.end()) {
    std::map<std::string, std::vector<std::string>> entries;
    for (const std::string& found : EntriesOf(folder))
      entries[LowerCaseAscii(found)].push_back(found);
    // Directory order is unspecified; sorting keeps the fallback to the first spelling from
    // depending on it.
    for (auto& [lower, spellings] : entries) std::sort(spellings.begin(), spellings.end());
    listing = FListings.emplace(folder, std::move(entries)).first;
  }
  const auto entry = listing->second.find(LowerCaseAscii(name));
  if (entry == listing->second.end()) return std::nullopt;
  const std::vector<std::string>& spellings = entry->second;
  return std::find(spellings.begin(), spellings.end(), name) != spellings.end() ? name
                                                                                : spellings.front();
}

std::optional<std::string> TNameFinder::Find(const std::string& root, const std::string& relative) {
  std::string path;
  for (const std::string& name : Names(relative)) {
    const std::optional<std::string> found = Match(Join(root, path), name);
    if (!found) return std::nullopt;
    path = Join(path, *found);
  }
  // An empty relative meets no missing name, so it gives an empty path rather than none.
  return path;
}

std::string TNameFinder::Spelling(const std::string& root, const std::string& relative) {
  std::string path;
  bool missing = false;
  for (const std::string& name : Names(relative)) {
    // Nothing can lie under a missing name, so no folder is listed past it: with only "resource"
    // on disk, "Resource/New/a.tga" becomes "resource/New/a.tga".
    const std::optional<std::string> found = missing ? std::nullopt : Match(Join(root, path), name);
    missing = !found;
    path = Join(path, found ? *found : name);
  }
  return path;
}

TSearchFolders SearchFoldersOf(const std::string& modDir, const std::string& liblist,
                               TNameFinder& finder) {
  TSearchFolders folders;
  folders.Mod = modDir;
  // modDir must not end in a separator, as the text after the last one is taken for the mod's
  // name.
  const std::size_t slash = modDir.find_last_of(kPathDelimiters);
  const std::string parent = slash == std::string::npos ? "." : modDir.substr(0, slash);
  // Folders beside the mod are spelled with the mod folder's own separator.
  const std::string beside = parent + (slash == std::string::npos ? '/' : modDir[slash]);
  const std::string mod = LowerCaseAscii(modDir.substr(slash == std::string::npos ? 0 : slash + 1));
  std::vector<std::string> after;
  if (const std::optional<std::string> fallback = LastValueOf(liblist, "fallback_dir"))
    after.push_back(*fallback);
  after.push_back(kBaseGame);
  for (const std::string& name : after) {
    // A folder beside the mod, named plainly.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
        name == ".." || LowerCaseAscii(name) == mod)
      continue;
    const std::optional<std::string> found = finder.Find(parent, name);
    if (!found) continue;
    const std::string path = beside + *found;
    // fallback_dir may name the base game itself; the resolved path is then added once.
    if (IsFolder(path) &&
        std::find(folders.After.begin(), folders.After.end(), path) == folders.After.end())
      folders.After.push_back(path);
  }
  for (const std::string& name : EntriesOf(parent)) {
    const std::string lower = LowerCaseAscii(name);
    // At least one character must follow the underscore: for "cstrike", "cstrike_hd" is taken and
    // "cstrike_" is not.
    if (lower.size() > mod.size() + 1 && lower.compare(0, mod.size() + 1, mod + "_") == 0 &&
        lower != mod + "_downloads" && IsFolder(beside + name))
      folders.Before.push_back(beside + name);
  }
  std::sort(folders.Before.begin(), folders.Before.end());
  return folders;
}
