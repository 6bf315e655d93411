// Where Steam keeps the GoldSrc games on Linux: the Steam roots of a home,
// the libraries each root's steamapps/libraryfolders.vdf names, and the game
// folders in each library's steamapps/common/Half-Life (a folder there is a
// game when it holds liblist.gam).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two places the roots hang from: the home folder and the XDG data home.
// On Windows: Steam's folder from HKCU\Software\Valve\Steam "SteamPath" and
// from HKLM\SOFTWARE\WOW6432Node\Valve\Steam "InstallPath", the roots themselves.
struct TSteamHome {
  std::string Home;
  std::string DataHome;
};

// HOME (else the user's entry in the password database) and XDG_DATA_HOME
// (else ~/.local/share); relative values count as unset.
TSteamHome SteamHomeFromEnvironment();

// The roots in the order they are searched: the native install, the two links
// in ~/.steam, Flatpak's two places and Snap's. They need not exist.
std::vector<std::string> SteamRoots(const TSteamHome& home);

struct TGameFolder {
  std::string Mod;   // the folder's name: "cstrike", "valve", ...
  std::string Path;  // the folder's absolute path, as the first library leading to it gives it
};

// Told about each libraryfolders.vdf that is there but skipped (unreadable or
// damaged), with a line naming the file; a root without one is no news.
using TSteamWarningEvent = std::function<void(const std::string& message)>;

// Every game folder of every library of every root, roots and libraries in
// order, each folder once however many roots, links or libraries lead to it.
// Roots and library paths that do not exist are passed over silently.
std::vector<TGameFolder> FindSteamGames(const TSteamHome& home,
                                        const TSteamWarningEvent& onWarning = nullptr);

// The library paths a libraryfolders.vdf names: the "path" of each numbered
// block (the current format) or each numbered key's value (the older one).
// Raises EKeyValuesError for text that is cut short or malformed, or that
// holds no "libraryfolders" block.
std::vector<std::string> LibraryFoldersOf(std::string_view vdfText);

// What every path to one existing folder or file has in common, to tell
// whether two paths lead to the same one; none when the path leads nowhere.
// Linux: the canonical path. Windows: the final path (links, junctions and
// the case of each name resolved, GetFinalPathNameByHandleW) in upper case,
// as Windows compares names; where that cannot be had, the full path
// normalised and in upper case.
std::optional<std::string> FolderIdentity(const std::string& path);

// The roots joined by ", ", for messages that say where the search looked.
std::string SteamRootsText(const TSteamHome& home);

// The one game folder of mod that FindSteamGames finds. Raises Exception when
// there is none (naming the roots searched) or several (naming the folders),
// telling the user to give the folder instead.
TGameFolder FindInstalledGame(const TSteamHome& home, const std::string& mod,
                              const TSteamWarningEvent& onWarning = nullptr);

// Where the loading tiles of a game go.
std::string GameBackgroundFolder(const TGameFolder& game);
// The game, among those FindSteamGames finds, whose background folder folder
// is (the same folder, whatever the path leading to it); none when it is no
// found game's.
std::optional<TGameFolder> FindGameOfBackgroundFolder(const TSteamHome& home,
                                                      const std::string& folder);
// The game folder a background folder belongs to (its grandparent).
TGameFolder GameOfBackgroundFolder(const std::string& background);

// The game's name: the known name of a Valve game, else the game "..." line
// of its liblist.gam, else the folder's name.
std::string GameTitle(const TGameFolder& game);
// The name shown for the game's background folder: "Counter-Strike (cstrike)".
std::string GameLabel(const TGameFolder& game);
