// Writes pictures as PNG data through libpng: 8-bit true colour, not
// interlaced, every row filtered as libpng chooses.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Graphics.h"

// The PNG file of a pf24bit or pf32bit picture (its colour bytes; a fourth
// byte is dropped). Raises EInvalidGraphic for another pixel format or an
// empty picture, EPNGError when libpng fails, EOutOfMemory when memory runs out.
std::vector<uint8_t> EncodePNG(const TBitmap& picture);
