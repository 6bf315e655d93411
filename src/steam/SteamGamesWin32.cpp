// Where Steam is on Windows: the folder its client records in the user's
// registry, else the one its installer records for the machine; and paths
// compared as Windows compares them.
#include <windows.h>

#include <algorithm>
#include <optional>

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

// Names compared as the file system compares them: in upper case, whatever
// the user's language.
std::string UpperCaseName(const std::wstring& name) {
  if (name.empty()) return {};
  std::wstring upper(name.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                                   static_cast<int>(name.size()), upper.data(),
                                   static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return Utf8FromWide(name);
  upper.resize(length);
  return Utf8FromWide(upper);
}

// The path GetFinalPathNameByHandleW gives for the open handle, or empty.
std::wstring FinalPath(HANDLE handle) {
  std::wstring final(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(handle, final.data(), final.size(),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < final.size()) return final.substr(0, length);
    final.assign(length, L'\0');  // the size it needs, its terminator included
  }
  return {};
}

// The full path without ".", "..", "/" or a trailing separator, in the
// "\\?\" form; empty when the system cannot make it.
std::wstring NormalisedPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  while (full.size() > 1 && full.back() == L'\\' && full[full.size() - 2] != L':') full.pop_back();
  if (full.starts_with(L"\\\\?\\")) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace

std::optional<std::string> FolderIdentity(const std::string& path) {
  const std::wstring wide = WidePath(path);
  // No access asked: neither a sharing conflict nor the lack of rights to
  // read stands in the way; FILE_FLAG_BACKUP_SEMANTICS opens folders.
  const HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring final = FinalPath(handle);
  CloseHandle(handle);
  if (final.empty()) final = NormalisedPath(wide);
  if (final.empty()) return std::nullopt;
  return UpperCaseName(final);
}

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
