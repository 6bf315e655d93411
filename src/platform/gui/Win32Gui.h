// The system's headers the Win32 side of the window classes calls: <windows.h>,
// the common controls and dialogs, and the shell's. Only the Win32 side
// includes it; none of the program's headers declares a name of the system's.
#pragma once

#include <windows.h>
// After windows.h: these need its types.
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include "platform/core/Win32.h"
