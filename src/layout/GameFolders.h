// A game's files as the game finds them: names compared without regard to
// case, and a file looked up in the mod folder, then in its fallback folder
// (liblist.gam's fallback_dir) and in the base game's folder (valve).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Looks names up case-insensitively under a root folder, each folder listed once.
class TNameFinder {
 public:
  // The path of the entry named relative under root ("/" between names),
  // spelled as on disk, or none when some name is missing. An entry of the
  // very spelling wins over others differing in case.
  std::optional<std::string> Find(const std::string& root, const std::string& relative);
  // The spelling to write relative under root with: the names that exist
  // spelled as on disk, the rest as given, so no second entry differing only
  // in case is made.
  std::string Spelling(const std::string& root, const std::string& relative);

 private:
  // The entry of folder matching name, or none.
  std::optional<std::string> Match(const std::string& folder, const std::string& name);

  std::map<std::string, std::map<std::string, std::vector<std::string>>> FListings;
};

struct TSearchFolders {
  std::string Mod;
  // Searched after the mod, in order: the fallback folder, the base game's folder.
  std::vector<std::string> After;
  // Searched before the mod when the player allows them: <mod>_addon, <mod>_hd
  // and the language folders <mod>_<language>.
  std::vector<std::string> Before;
};

// The folders the game of modDir searches; liblist is the text of its liblist.gam.
TSearchFolders SearchFoldersOf(const std::string& modDir, const std::string& liblist,
                               TNameFinder& finder);
