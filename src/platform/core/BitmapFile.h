// Reading Windows bitmap files (.bmp) for TBitmap.
#pragma once

#include "platform/core/Graphics.h"

// Reads a bitmap file at its own size and pixel format (top-down files keep
// top-down memory). Raises EInvalidGraphic "Bitmap image is not valid" on a
// damaged or unsupported file; the bitmap is unchanged then. Returns the rows
// the pixel data filled complete, in the file's order: the height unless the
// data ends early (the missing pixels stay zero).
int ReadBitmapFile(TBitmap& bitmap, TStream& stream);
