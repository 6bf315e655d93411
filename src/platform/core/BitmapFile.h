// Reading Windows bitmap files (.bmp) for TBitmap.
#pragma once

#include "platform/core/Graphics.h"

// Reads a bitmap file at its own size and pixel format (top-down files keep
// top-down memory). Raises EInvalidGraphic "Bitmap image is not valid" on a
// damaged or unsupported file; the bitmap is unchanged then.
void ReadBitmapFile(TBitmap& bitmap, TStream& stream);
