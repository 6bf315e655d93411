// Writers of the Windows picture files the tests build their fixtures with:
// the program reads .bmp and .ico files but never writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Graphics.h"
#include "platform/core/Icon.h"

// Writes the bitmap as an uncompressed bitmap file in its own pixel format
// (nothing for an empty bitmap). Raises EOutOfMemory for pictures the file's
// 32-bit size fields cannot address.
void WriteBitmapFile(const TBitmap& bitmap, TStream& stream);
// The bitmap file's bytes.
std::vector<uint8_t> BitmapFileBytes(const TBitmap& bitmap);

// Encodes images as an .ico file, each at its BitCount: 8-bit images get a
// palette of their colours (at most 256), 1/4/8/24-bit ones take
// transparency from the mask (alpha below 128 is transparent), 32-bit ones
// keep their alpha. Raises EInvalidGraphic when an image cannot be stored so.
std::vector<uint8_t> WriteIconFile(const std::vector<TIconImage>& images);
// Loads into icon the .ico file WriteIconFile makes of the images.
void LoadIconFromImages(TIcon& icon, const std::vector<TIconImage>& images);
