// The libraries of the stand-in, their exports and versions, the last-error
// value and COM start-up.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/shell/ShellTesting.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/ShlwApi.h"
#include "platform/shell/Windows.h"

// The address of an element of this type serves as its HMODULE, so whoever holds one must be able
// to count on the element staying in place. Name has to be in the form ModuleKey yields, since
// LoadLibraryA compares the two as plain strings.
struct HINSTANCE__ {
  std::string Name;  // lower case, without ".dll"
  std::vector<std::pair<std::string, FARPROC>> Exports;
};

namespace {

// ShellVersion's size field never reaches a caller, because ReportVersion writes its own. Both
// library names held here are ModuleKey results, while function names keep their case.
struct TModuleState {
  DLLVERSIONINFO ShellVersion{20, 6, 0, 2900, DLLVER_PLATFORM_NT};
  std::set<std::string> MissingLibraries;
  std::set<std::pair<std::string, std::string>> MissingExports;
  std::map<std::string, int> Loads;
  int InUse = 0;
};

// Created on first use and shared by all threads, unlike the thread_local values below.
TModuleState& State() {
  static TModuleState state;
  return state;
}

thread_local DWORD lastError = ERROR_SUCCESS;
thread_local UINT errorMode = 0;
thread_local int comInitialized = 0;

// "Shell32.DLL" and "shell32" both become "shell32", so they share one load counter and one
// missing flag. A bare ".dll" is not longer than four characters and stays as it is.
std::string ModuleKey(std::string name) {
  name = LowerCaseAscii(std::move(name));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
    name.resize(name.size() - 4);
  return name;
}

HRESULT ReportVersion(DLLVERSIONINFO* info, const DLLVERSIONINFO& version) {
  // The caller must fill in cbSize beforehand; with any other size the structure is left
  // untouched.
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  *info = version;
  info->cbSize = sizeof(DLLVERSIONINFO);
  return S_OK;
}

HRESULT Shell32DllGetVersion(DLLVERSIONINFO* info) {
  return ReportVersion(info, State().ShellVersion);
}

HRESULT ShlwApiDllGetVersion(DLLVERSIONINFO* info) {
  return ReportVersion(info, {sizeof(DLLVERSIONINFO), 6, 0, 2900, DLLVER_PLATFORM_NT});
}

// The cast erases the signature, so a caller must cast the pointer back to the function's exact
// type before calling it.
template <class F>
FARPROC Export(F function) {
  return reinterpret_cast<FARPROC>(function);
}

// Handles point into this vector, so it must not grow or shrink once LoadLibraryA has given one
// out: moved elements would leave them dangling.
std::vector<HINSTANCE__>& Modules() {
  static std::vector<HINSTANCE__> modules = {
      {"shell32",
       {{"DllGetVersion", Export(&Shell32DllGetVersion)},
        {"SHBrowseForFolderA", Export(&SHBrowseForFolderA)},
        {"SHGetPathFromIDListA", Export(&SHGetPathFromIDListA)},
        {"SHGetSpecialFolderLocation", Export(&SHGetSpecialFolderLocation)},
        {"SHGetDesktopFolder", Export(&SHGetDesktopFolder)},
        {"SHGetFileInfoA", Export(&SHGetFileInfoA)}}},
      {"shlwapi",
       {{"DllGetVersion", Export(&ShlwApiDllGetVersion)},
        {"PathSetDlgItemPathA", Export(&PathSetDlgItemPathA)}}}};
  return modules;
}

// Stands outside Modules(), so LoadLibraryA cannot find it and FreeLibrary rejects it.
// GetProcAddress accepts it but finds no exports.
HINSTANCE__ programModule{"velvane", {}};

}  // namespace

const HINSTANCE HInstance = &programModule;

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

std::string SysErrorMessageA(DWORD error) {
  static const std::map<DWORD, const char*> kTexts = {
      {ERROR_SUCCESS, "The operation completed successfully"},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified"},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified"},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect"},
      {ERROR_MOD_NOT_FOUND, "The specified module could not be found"},
      {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found"},
      {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle"},
      {ERROR_TLW_WITH_WSCHILD, "Cannot create a top-level child window"},
      {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class"},
      {ERROR_INVALID_INDEX, "Invalid index"}};
  const auto it = kTexts.find(error);
  return it != kTexts.end() ? it->second : Format("Unknown error %u", error);
}

void RaiseLastOSError() {
  // Error 2 gives "System Error.  Code: 2." and, on the next line, "The system cannot find the
  // file specified".
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) throw EOSError("A call to an OS function failed");
  throw EOSError(Format("System Error.  Code: %u.\n%s", error, SysErrorMessageA(error).c_str()));
}

HMODULE LoadLibraryA(const char* name) {
  // A null name becomes an empty key, which matches no module and ends in ERROR_MOD_NOT_FOUND.
  const std::string key = ModuleKey(name != nullptr ? name : "");
  TModuleState& state = State();
  for (HINSTANCE__& module : Modules()) {
    // The missing flag is looked up at each load, so setting it later does not affect handles
    // already given out.
    if (module.Name != key || state.MissingLibraries.count(key)) continue;
    ++state.Loads[key];
    ++state.InUse;
    return &module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Only the count of libraries in use changes. The module stays in the table, and the handle is
// checked by address alone.
BOOL FreeLibrary(HMODULE module) {
  for (HINSTANCE__& each : Modules()) {
    if (&each != module) continue;
    --State().InUse;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const auto& [exportName, function] : module->Exports) {
    // Names are compared with their case, and the missing set is consulted on each call, so an
    // export can vanish while its library stays loaded.
    if (exportName != name || State().MissingExports.count({module->Name, exportName})) continue;
    return function;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

// Returns the previous mode, which lets a caller put it back afterwards.
UINT SetErrorMode(UINT mode) { return std::exchange(errorMode, mode); }

// The first call on a thread gives S_OK and nested ones S_FALSE. Both raise the count, so each
// needs its own CoUninitialize.
HRESULT CoInitializeEx(void*, DWORD) { return comInitialized++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (comInitialized > 0) --comInitialized;
}

namespace ShellTesting {

void SetShellVersion(DWORD major, DWORD minor, DWORD build) {
  State().ShellVersion = {sizeof(DLLVERSIONINFO), major, minor, build, DLLVER_PLATFORM_NT};
}

void SetLibraryMissing(const std::string& library, bool missing) {
  if (missing)
    State().MissingLibraries.insert(ModuleKey(library));
  else
    State().MissingLibraries.erase(ModuleKey(library));
}

void SetExportMissing(const std::string& library, const std::string& function, bool missing) {
  const std::pair<std::string, std::string> entry{ModuleKey(library), function};
  if (missing)
    State().MissingExports.insert(entry);
  else
    State().MissingExports.erase(entry);
}

int LibraryLoads(const std::string& library) {
  // Uses find rather than the index operator, so that asking about a library adds no entry for it.
  const auto it = State().Loads.find(ModuleKey(library));
  return it != State().Loads.end() ? it->second : 0;
}

int LibrariesInUse() { return State().InUse; }

void Reset() {
  // The count in use survives the reset, because handles still held will each lower it when they
  // are freed.
  const int inUse = State().InUse;
  State() = TModuleState{};
  State().InUse = inUse;
}

}  // namespace ShellTesting
