// Settings through which tests reach the paths of older or damaged systems:
// the version the shell library reports, libraries and functions that cannot
// be found, and how often a library was loaded.
#pragma once

#include <string>

#include "platform/shell/Windows.h"

namespace ShellTesting {

// What Shell32.dll's DllGetVersion reports (6.0.2900 until changed).
void SetShellVersion(DWORD major, DWORD minor, DWORD build);
// LoadLibraryA fails for the library while missing is true.
void SetLibraryMissing(const std::string& library, bool missing);
// GetProcAddress fails for the library's function while missing is true.
void SetExportMissing(const std::string& library, const std::string& function, bool missing);
// Successful LoadLibraryA calls for the library since the last Reset.
int LibraryLoads(const std::string& library);
// Libraries loaded and not yet freed.
int LibrariesInUse();
// Back to the defaults: version 6.0.2900, everything present, counts zero.
void Reset();

}  // namespace ShellTesting
