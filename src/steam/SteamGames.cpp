/*
 * Walks from a home's Steam roots to the libraries their libraryfolders.vdf names, and on to the
 * folders under steamapps/common/Half-Life that hold a liblist.gam. FindSteamGames drives the
 * walk; three sets of FolderIdentity results, for roots, libraries and games, keep a folder that
 * several paths reach from being listed twice. The lookups by mod name and by background folder
 * repeat the walk on each call, so they see the disk as it is then. The title functions start from
 * a TGameFolder and may read its liblist.gam. Failures to read a folder or a vdf shorten the
 * result instead of ending the search.
 */
#include "steam/SteamGames.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>

#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"
#include "steam/KeyValues.h"

namespace fs = std::filesystem;

namespace {

// Real files are a few kilobytes; the caps keep a stray huge file from being read.
constexpr std::size_t kMaxVdfSize = std::size_t{1} << 20;
constexpr std::size_t kMaxLiblistSize = std::size_t{64} << 10;

// Paths below a folder, written as the system writes them.
std::string Below(const std::string& folder, std::initializer_list<const char*> names) {
  std::string path = folder;
  for (const char* name : names) {
    // A separator goes in only where the path lacks one: "/" and "steamapps" give "/steamapps",
    // not "//steamapps".
    if (path.empty() || !IsPathDelimiter(path.back())) path += kPathDelimiter;
    path += name;
  }
  return path;
}

// Paths are UTF-8 inside; std::filesystem takes them as such only from char8_t.
fs::path PathOf(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool IsAbsolute(const std::string& path) { return !path.empty() && PathOf(path).is_absolute(); }

// An absolute path without ".", ".." or a trailing separator.
std::string CleanPath(const std::string& path) {
  // lexically_normal works on the text and does not look at the disk: "/a/b/../c/" becomes
  // "/a/c/", and the last separator is then taken off.
  return ExcludeTrailingSlashes(Utf8Of(PathOf(path).lexically_normal()));
}

bool IsDirectory(const std::string& path) {
  // With an error_code a path that is missing or cannot be examined gives false instead of an
  // exception.
  std::error_code error;
  return fs::is_directory(PathOf(path), error);
}

bool IsNumber(std::string_view text) {
  // all_of is true for an empty range, so without the first test an empty key would pass as a
  // number.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The libraries a root's libraryfolders.vdf adds; none without the file (a
// fresh install has none yet), or none with a warning when it cannot be used.
std::vector<std::string> LibrariesOfRoot(const std::string& root,
                                         const TSteamWarningEvent& onWarning) {
  const std::string vdf = Below(root, {"steamapps", "libraryfolders.vdf"});
  std::string reason;
  std::vector<std::string> libraries;
  std::error_code error;
  // symlink_status does not follow the last link, so a link whose target is gone still counts as
  // present and goes on to the read, instead of passing for a fresh install.
  if (!fs::exists(fs::symlink_status(PathOf(vdf), error))) return libraries;
  if (const std::optional<std::string> text = ReadSmallFile(vdf, kMaxVdfSize, reason)) {
    try {
      // Relative entries are dropped without a warning; on Linux that includes a Windows path such
      // as D:\Games.
      for (const std::string& library : LibraryFoldersOf(*text))
        if (IsAbsolute(library)) libraries.push_back(CleanPath(library));
      return libraries;
    } catch (const EKeyValuesError& error) {
      // LibraryFoldersOf throws before the loop has its first library, so a damaged file adds
      // none, not even those named before the damage.
      reason = error.Message();
    }
  }
  // Callers may pass no handler, and calling an empty std::function would throw.
  if (onWarning) onWarning(vdf + ": " + reason + ", skipped");
  return libraries;
}

// Adds the library's game folders, sorted by name, that no earlier path reached.
void AddGamesOfLibrary(const std::string& library, std::set<std::string>& seen,
                       std::vector<TGameFolder>& games) {
  const std::string folder = Below(library, {"steamapps", "common", "Half-Life"});
  std::vector<std::string> names;
  std::error_code error;
  // A missing or unreadable folder sets error and ends the loop; what was gathered up to then is
  // kept.
  for (fs::directory_iterator entry(PathOf(folder), error), end; !error && entry != end;
       entry.increment(error)) {
    // An error of its own, so that one entry that cannot be examined is passed over without ending
    // the loop through error.
    std::error_code statError;
    if (entry->is_directory(statError) &&
        fs::is_regular_file(entry->path() / "liblist.gam", statError))
      names.push_back(Utf8Of(entry->path().filename()));
  }
  // Directories are listed in no particular order. Sorting makes the output repeatable and settles
  // which name wins when two lead to one folder.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = Below(folder, {name.c_str()});
    const std::optional<std::string> real = FolderIdentity(path);
    // The set holds the resolved path, while the game keeps the path as this library spells it.
    if (real && seen.insert(*real).second) games.push_back({name, path});
  }
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The value of liblist.gam's game "..." line, or empty.
std::string LiblistGameName(const std::string& folder) {
  std::string error;
  const std::optional<std::string> text =
      ReadSmallFile(Below(folder, {"liblist.gam"}), kMaxLiblistSize, error);
  if (!text) return {};
  std::size_t at = 0;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + at, end - at);
    // Steps over the newline. For a last line without one, at becomes size + 1, which ends the
    // loop.
    at = end + 1;
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // The size test guards line[4]. The blank after the word keeps out longer keys: "gamedir" has
    // a "d" in that place.
    if (line.size() < 5 || !SameTextAscii(line.substr(0, 4), "game") ||
        (line[4] != ' ' && line[4] != '\t'))
      continue;
    line.remove_prefix(5);
    const std::size_t open = line.find('"');
    // A missing first quote is passed on as npos, so the one test below covers a line with no
    // quote and a line with a single one.
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    // For game "Mine" the rest of the line is "Mine" in its quotes: open is 0, close is 5, and the
    // 4 characters between them are the name.
    std::string name(line.substr(open + 1, close - open - 1));
    // A name with control characters is no name to show.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
      return {};
    return name;
  }
  return {};
}

}  // namespace

#ifndef _WIN32  // Windows: the registry's, in SteamGamesWin32.cpp
std::optional<std::string> FolderIdentity(const std::string& path) {
  std::error_code error;
  // canonical needs the path to exist, so a missing folder or a link to nowhere ends here as
  // "leads nowhere".
  const fs::path real = fs::canonical(PathOf(path), error);
  if (error) return std::nullopt;
  return Utf8Of(real);
}

TSteamHome SteamHomeFromEnvironment() {
  const TUserFolders user = UserFoldersFromEnvironment();
  return {user.Home, user.DataHome};
}

std::vector<std::string> SteamRoots(const TSteamHome& home) {
  // A home of "/" becomes empty, so that the roots read "/.steam/steam" and not "//.steam/steam".
  const std::string h = home.Home == "/" ? "" : home.Home;
  return {home.DataHome + "/Steam",
          h + "/.steam/steam",
          h + "/.steam/root",
          h + "/.var/app/com.valvesoftware.Steam/.local/share/Steam",
          h + "/.var/app/com.valvesoftware.Steam/data/Steam",
          h + "/snap/steam/common/.local/share/Steam"};
}
#endif

std::vector<TGameFolder> FindSteamGames(const TSteamHome& home,
                                        const TSteamWarningEvent& onWarning) {
  // The sets must stay apart: a root is also its own first library, and with one shared set it
  // would count as seen before its games were read.
  std::set<std::string> seenRoots, seenLibraries, seenGames;
  std::vector<TGameFolder> games;
  for (const std::string& root : SteamRoots(home)) {
    const std::optional<std::string> realRoot = FolderIdentity(root);
    // FolderIdentity also succeeds for a plain file, hence the directory test. ~/.steam/steam
    // linked to the native root has the same identity and is skipped.
    if (!realRoot || !IsDirectory(root) || !seenRoots.insert(*realRoot).second) continue;
    // The root is a library of its own; its vdf, when Steam has set it up, names the others.
    std::vector<std::string> libraries{root};
    if (IsDirectory(Below(root, {"steamapps"}))) {
      const std::vector<std::string> named = LibrariesOfRoot(root, onWarning);
      // The vdf may name the root again among its libraries; seenLibraries drops the repeat below.
      libraries.insert(libraries.end(), named.begin(), named.end());
    }
    for (const std::string& library : libraries) {
      const std::optional<std::string> real = FolderIdentity(library);
      if (!real || !seenLibraries.insert(*real).second) continue;
      AddGamesOfLibrary(library, seenGames, games);
    }
  }
  return games;
}

std::vector<std::string> LibraryFoldersOf(std::string_view vdfText) {
  const std::vector<TKeyValue> pairs = ParseKeyValues(vdfText);
  const auto top = std::find_if(pairs.begin(), pairs.end(), [](const TKeyValue& pair) {
    return pair.IsBlock && SameTextAscii(pair.Key, "libraryfolders");
  });
  // The same exception type as for malformed text lets LibrariesOfRoot handle both in one catch.
  if (top == pairs.end()) throw EKeyValuesError("no \"libraryfolders\" block");
  std::vector<std::string> libraries;
  for (const TKeyValue& entry : top->Children) {
    // Other keys stand beside the numbered ones, such as "TimeNextStatsReport" in the older
    // format.
    if (!IsNumber(entry.Key)) continue;
    if (!entry.IsBlock) {
      libraries.push_back(entry.Value);
    } else if (const TKeyValue* path = entry.Find("path"); path != nullptr && !path->IsBlock) {
      libraries.push_back(path->Value);
    }
  }
  return libraries;
}

std::string SteamRootsText(const TSteamHome& home) { return Joined(SteamRoots(home)); }

TGameFolder FindInstalledGame(const TSteamHome& home, const std::string& mod,
                              const TSteamWarningEvent& onWarning) {
  std::vector<TGameFolder> found;
  // The list is a temporary that lives until the loop ends, so its matches can be moved out.
  for (TGameFolder& game : FindSteamGames(home, onWarning))
    if (game.Mod == mod) found.push_back(std::move(game));
  if (found.empty())
    throw Exception(mod + " is installed in no Steam library (searched " + SteamRootsText(home) +
                    "); give its folder with --mod-dir instead");
  if (found.size() > 1) {
    std::vector<std::string> paths;
    for (const TGameFolder& game : found) paths.push_back(game.Path);
    throw Exception(mod + " is installed in several Steam libraries (" + Joined(paths) +
                    "); give one of them with --mod-dir instead");
  }
  return found.front();
}

std::string GameBackgroundFolder(const TGameFolder& game) {
  return Below(game.Path, {"resource", "background"});
}

std::optional<TGameFolder> FindGameOfBackgroundFolder(const TSteamHome& home,
                                                      const std::string& folder) {
  for (const TGameFolder& game : FindSteamGames(home)) {
    std::error_code error;
    // Compares the folders themselves, not their spelling. If either cannot be found the answer is
    // false, so a game without a background folder does not match.
    if (fs::equivalent(PathOf(GameBackgroundFolder(game)), PathOf(folder), error)) return game;
  }
  return std::nullopt;
}

TGameFolder GameOfBackgroundFolder(const std::string& background) {
  // Works on the text alone: "/m/resource/background" gives "/m". The path must come without a
  // trailing separator, which would use up one of the two steps.
  const fs::path folder = PathOf(background).parent_path().parent_path();
  return {Utf8Of(folder.filename()), Utf8Of(folder)};
}

std::string GameTitle(const TGameFolder& game) {
  static const std::pair<const char*, const char*> kKnownGames[] = {
      {"valve", "Half-Life"},   {"cstrike", "Counter-Strike"},    {"czero", "Condition Zero"},
      {"dod", "Day of Defeat"}, {"tfc", "Team Fortress Classic"}, {"gearbox", "Opposing Force"},
      {"bshift", "Blue Shift"}, {"ricochet", "Ricochet"},         {"dmc", "Deathmatch Classic"}};
  // A listed mod gets its title without its liblist.gam being read, whatever name that file gives.
  for (const auto& [mod, title] : kKnownGames)
    if (game.Mod == mod) return title;
  const std::string name = LiblistGameName(game.Path);
  return name.empty() ? game.Mod : name;
}

std::string GameLabel(const TGameFolder& game) {
  const std::string title = GameTitle(game);
  // When the title fell back to the folder's name, the brackets would only repeat it.
  return title == game.Mod ? title : title + " (" + game.Mod + ")";
}
