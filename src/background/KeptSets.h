// The set a generation replaces, kept: the first time Velvane writes into a
// tile folder (a DEST_DIR, or a mod folder), the files it is about to
// replace are copied into the user's data folder, and the files it adds are
// noted, so that the folder can be put back as it was. Later runs never
// overwrite what is kept; they only note files they add.
#pragma once

#include <string>
#include <vector>

// The user's folder for kept sets: Velvane's in the user's data folder
// ($XDG_DATA_HOME/velvane, ~/.local/share/velvane; %LOCALAPPDATA%\velvane).
std::string UserKeepFolder();

// Where the kept set of folder lies under keepIn (the user's data folder):
// one folder a tile folder, named after it.
std::string KeptSetFolder(const std::string& keepIn, const std::string& folder);

// Keeps what writing files (paths relative to folder) is about to replace.
// Raises when the set cannot be kept: nothing is replaced then.
void KeepBeforeReplacing(const std::string& keepIn, const std::string& folder,
                         const std::vector<std::string>& files);

// What a restore did, for the user: each file put back, each added file removed.
struct TRestored {
  std::vector<std::string> Restored, Removed;
};

// Puts the kept files of folder back and removes the files generations
// added, all kept files or none; then forgets the kept set. Raises when
// nothing is kept for folder.
TRestored RestoreKeptSet(const std::string& keepIn, const std::string& folder);
