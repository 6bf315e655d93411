/*
 * Works out a user's folders from the environment, one after another, since later entries fall
 * back on earlier ones. On Linux the home folder comes first and the three XDG folders are built
 * under it; on Windows the configuration folder falls back to the profile and the data folder to
 * the configuration folder. Values pass through Clean before they are stored.
 */
#include "platform/core/UserFolders.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/SysUtils.h"

#ifdef _WIN32
#include "platform/core/Win32.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// The char8_t strings make std::filesystem read and return the bytes as UTF-8 on Windows too,
// where plain char would mean the code page. "/home/u/./x/../" normalises to "/home/u/" and leaves
// here as "/home/u".
std::string Clean(const std::string& path) {
  const std::u8string text =
      fs::path(std::u8string(path.begin(), path.end())).lexically_normal().u8string();
  return ExcludeTrailingSlashes(std::string(text.begin(), text.end()));
}

#ifdef _WIN32
// An environment variable's value in UTF-8; empty when unset.
std::string Variable(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value == nullptr ? std::string() : Utf8FromWide(value);
}
#else
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return Clean(home);
  if (const passwd* entry = getpwuid(getuid());
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
    return Clean(entry->pw_dir);
  return std::string(1, '/');
}

// An absolute value of the variable, else under home.
std::string XdgFolder(const char* variable, const std::string& home, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return Clean(value);
  // A home of "/" is dropped before joining, so the result is "/.config" and not "//.config".
  return Clean((home == "/" ? std::string() : home) + underHome);
}
#endif

}  // namespace

TUserFolders UserFoldersFromEnvironment() {
  TUserFolders folders;
#ifdef _WIN32
  folders.Home = Clean(Variable(L"USERPROFILE"));
  const std::string roaming = Variable(L"APPDATA"), local = Variable(L"LOCALAPPDATA");
  folders.ConfigHome = Clean(!roaming.empty() ? roaming : folders.Home);
  folders.DataHome = Clean(!local.empty() ? local : folders.ConfigHome);
  folders.CacheHome = folders.DataHome;
#else
  folders.Home = HomeFolder();
  folders.ConfigHome = XdgFolder("XDG_CONFIG_HOME", folders.Home, "/.config");
  folders.DataHome = XdgFolder("XDG_DATA_HOME", folders.Home, "/.local/share");
  folders.CacheHome = XdgFolder("XDG_CACHE_HOME", folders.Home, "/.cache");
#endif
  return folders;
}
