// The system's shell (shlobj.h, shlwapi.h, read by the window classes'
// Win32Gui.h with its renames) beside the core's stand-ins, for the folder
// dialog's seam. Windows only, and only in source files.
#pragma once

#include "platform/gui/Win32Gui.h"

// The seam's own names of these.
#undef SetWindowText
#undef SetDlgItemText

#include "platform/shell/BrowseShell.h"
