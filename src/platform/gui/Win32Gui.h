// <windows.h>, the common controls and the shell's headers beside the core's stand-ins for GDI
// (Graphics.h, Icon.h), which use some of the same names for their own types.
// The system's clashing names are renamed while its headers are read: its
// handles and structures then go by "Win..." (WinHDC, WinBITMAPINFO), the
// core's keep the plain names. Only the Win32 side of platform/gui includes it.
#pragma once

#define DWORD WinDWORD
#define HDC WinHDC
#define HBITMAP WinHBITMAP
#define HICON WinHICON
#define HICON__ WinHICON__
#define BITMAPINFOHEADER WinBITMAPINFOHEADER
#define BITMAPINFO WinBITMAPINFO
#define CreateCompatibleDC WinCreateCompatibleDC
#define DeleteDC WinDeleteDC
#define BitBlt WinBitBlt
#define GetDIBits WinGetDIBits
#define GetSysColor WinGetSysColor
#define CopyIcon WinCopyIcon
#define DestroyIcon WinDestroyIcon
#include <windows.h>
// After windows.h: these need its types.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windowsx.h>

#include "platform/core/Win32.h"
#undef DWORD
#undef HDC
#undef HBITMAP
#undef HICON
#undef HICON__
#undef BITMAPINFOHEADER
#undef BITMAPINFO
#undef CreateCompatibleDC
#undef DeleteDC
#undef BitBlt
#undef GetDIBits
#undef GetSysColor
#undef CopyIcon
#undef DestroyIcon
// Macros that would rewrite the core's constants and functions of the same meaning.
#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue
#undef SRCCOPY
#undef DIB_RGB_COLORS
#undef BI_RGB
#undef BI_RLE8
#undef BI_RLE4
#undef BI_BITFIELDS
#undef ShellExecute
#undef MessageBox
#undef CreateDialog
#undef ANSI_CHARSET
#undef DEFAULT_CHARSET
#undef ARABIC_CHARSET
#undef COLOR_SCROLLBAR
#undef COLOR_BACKGROUND
#undef COLOR_ACTIVECAPTION
#undef COLOR_INACTIVECAPTION
#undef COLOR_MENU
#undef COLOR_WINDOW
#undef COLOR_WINDOWFRAME
#undef COLOR_MENUTEXT
#undef COLOR_WINDOWTEXT
#undef COLOR_CAPTIONTEXT
#undef COLOR_ACTIVEBORDER
#undef COLOR_INACTIVEBORDER
#undef COLOR_APPWORKSPACE
#undef COLOR_HIGHLIGHT
#undef COLOR_HIGHLIGHTTEXT
#undef COLOR_BTNFACE
#undef COLOR_BTNSHADOW
#undef COLOR_GRAYTEXT
#undef COLOR_BTNTEXT
#undef COLOR_INACTIVECAPTIONTEXT
#undef COLOR_BTNHIGHLIGHT
#undef COLOR_3DDKSHADOW
#undef COLOR_3DLIGHT
#undef COLOR_INFOTEXT
#undef COLOR_INFOBK
#undef COLOR_HOTLIGHT
#undef COLOR_GRADIENTACTIVECAPTION
#undef COLOR_GRADIENTINACTIVECAPTION
#undef COLOR_MENUHILIGHT
#undef COLOR_MENUBAR

#include "platform/core/Graphics.h"
#include "platform/core/Icon.h"
// The system's colour of a display element (GetSysColor), as an RGB TColor.
TColor SystemColorRGB(int index);
