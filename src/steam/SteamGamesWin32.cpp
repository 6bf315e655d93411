// Where Steam is on Windows: the folder its client records in the user's
// registry, else the one its installer records for the machine.
#include <windows.h>

#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/core/Win32.h"
#include "steam/SteamGames.h"

namespace {

// A string value of the registry, or empty.
std::string RegistryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return Utf8FromWide(buffer);
}

}  // namespace

TSteamHome SteamHomeFromEnvironment() {
  return {RegistryText(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"SteamPath"),
          RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Valve\\Steam", L"InstallPath")};
}

std::vector<std::string> SteamRoots(const TSteamHome& home) {
  std::vector<std::string> roots;
  for (std::string root : {home.Home, home.DataHome}) {
    // Steam writes its own folder with "/": shown as Windows spells paths.
    std::replace(root.begin(), root.end(), '/', '\\');
    root = ExcludeTrailingSlashes(root);
    if (!root.empty() && (roots.empty() || !SameTextAscii(roots.front(), root)))
      roots.push_back(root);
  }
  return roots;
}
