// The user's own folders, looked up in one place: on Linux HOME (else the
// password database) and the XDG base folders (relative values count as
// unset); on Windows the profile and the application data folders.
#pragma once

#include <string>

struct TUserFolders {
  std::string Home;
  std::string ConfigHome;  // $XDG_CONFIG_HOME, ~/.config; Windows: %APPDATA%
  std::string DataHome;    // $XDG_DATA_HOME, ~/.local/share; Windows: %LOCALAPPDATA%
  std::string CacheHome;   // $XDG_CACHE_HOME, ~/.cache; Windows: %LOCALAPPDATA%
};

// Read anew from the environment at each call, cleaned: no ".", ".." or trailing separator.
TUserFolders UserFoldersFromEnvironment();
