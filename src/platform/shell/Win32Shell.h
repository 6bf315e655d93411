// The system's shell headers (shlobj.h, shlwapi.h) on top of the window
// classes' Win32Gui.h, read with the same renames, so that the folder dialog
// can call the system beside the core's stand-ins. Windows only, and only in
// source files.
#pragma once

#include "platform/gui/Win32Gui.h"

#define DWORD WinDWORD
#define HDC WinHDC
#define HBITMAP WinHBITMAP
#define HICON WinHICON
#define HICON__ WinHICON__
#define BITMAPINFOHEADER WinBITMAPINFOHEADER
#define BITMAPINFO WinBITMAPINFO
#include <shlobj.h>
#include <shlwapi.h>
#undef DWORD
#undef HDC
#undef HBITMAP
#undef HICON
#undef HICON__
#undef BITMAPINFOHEADER
#undef BITMAPINFO
// The seam's own names of these.
#undef SetWindowText
#undef SetDlgItemText

#include "platform/shell/BrowseShell.h"
