// The system's shell (shlobj.h, shlwapi.h through Win32Gui.h) beside the
// folder dialog's seam. Windows only, and only in source files.
#pragma once

#include "platform/gui/Win32Gui.h"
#include "platform/shell/BrowseShell.h"
