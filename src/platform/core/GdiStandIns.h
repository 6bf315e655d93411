// The Windows GDI and icon calls the core makes on its own bitmaps and icons,
// under the names Windows gives them. <windows.h> declares the same names for
// the system's, so a source includes this header or the system's, never both:
// the Win32 window code talks to the system alone.
#pragma once

#include <cstdint>

#include "platform/core/Graphics.h"
#include "platform/core/Icon.h"

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

using HDC = TDeviceContext*;
using HBITMAP = TBitmap*;
using HICON = TIconHandle*;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  TRGBQuad bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);

// A memory device context; with a null reference it is not tied to a bitmap.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Copies a rectangle between the bitmaps behind two canvases (SRCCOPY only),
// converting the pixel format and clipping to both bitmaps.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Copies scan lines of a bitmap into a 24- or 32-bit BI_RGB buffer laid out as
// the header asks (positive height: bottom-up). Returns the lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info,
              UINT usage);

// A copy of an icon handle's images; DestroyIcon frees a handle.
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
