// The set a generation replaces, kept: the first time Velvane writes into a
// tile folder (a DEST_DIR, or a mod folder), the files it is about to
// replace are copied into the user's data folder, and the files it adds are
// noted, so that the folder can be put back as it was. Later runs never
// overwrite what is kept; they only note files they add.
//
// A kept set is a folder: files/ holds the kept files under their paths,
// and its manifest names the tile folder, each kept file with its size and
// checksum, each added file, and ends with a line that says it is whole. A
// set is used only whole and only for its own folder: a damaged or foreign
// set is refused and left as it is, never deleted.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/Files.h"

// The user's folder for kept sets: Velvane's in the user's data folder
// ($XDG_DATA_HOME/velvane, ~/.local/share/velvane; %LOCALAPPDATA%\velvane).
std::string UserKeepFolder();

// Where the kept set of folder lies under keepIn (the user's data folder):
// one folder a tile folder, named after it.
std::string KeptSetFolder(const std::string& keepIn, const std::string& folder);

// How a generation writes into its folder, and so how its files are read
// to be kept and written to be put back.
enum class TKeptWrites {
  Beneath,       // a mod's folder: beneath it, links that lead outside refused
  ThroughLinks,  // a folder of tiles the user named: its links as they stand
};

// One generation's hold on a folder's kept set: the set's lock, taken before
// the files are read and kept until the generation is over, so that two runs
// into one folder take turns. A set this run made is forgotten again unless
// Written() says that the generation replaced the files.
class TKeeping {
 public:
  TKeeping(TFileLock lock, std::string made) : FLock(std::move(lock)), FMade(std::move(made)) {}
  TKeeping(TKeeping&& other) noexcept
      : FLock(std::move(other.FLock)), FMade(std::exchange(other.FMade, {})) {}
  TKeeping& operator=(TKeeping&&) = delete;
  ~TKeeping();
  void Written() { FMade.clear(); }

 private:
  TFileLock FLock;
  std::string FMade;  // the set's folder, while this run made it and wrote nothing yet
};

// Keeps what writing files (paths relative to folder) is about to replace.
// Raises when the set cannot be kept (nothing may be replaced then), or when
// the set kept before is damaged.
TKeeping KeepBeforeReplacing(const std::string& keepIn, const std::string& folder,
                             const std::vector<std::string>& files, TKeptWrites writes);

// What a restore did, for the user: each file put back, each added file
// removed, and each added file left in place with the reason.
struct TRestored {
  std::vector<std::string> Restored, Removed, Left;
};

// Puts the kept files of folder back and removes the files generations
// added, all kept files or none; then forgets the kept set. Raises when
// nothing is kept for folder, and when the kept set is damaged or another
// folder's: nothing is touched then.
TRestored RestoreKeptSet(const std::string& keepIn, const std::string& folder, TKeptWrites writes);

// A manifest's text read as a restore reads it and written anew: the same
// text for a manifest that Velvane wrote. Raises when the text is not a
// whole manifest (for the fuzz target, which checks that the two agree).
std::string RewriteKeptSetManifest(const std::string& text);
