// Pictures of the core as Qt images, for display.
#pragma once

#include <QImage>

#include "platform/core/Graphics.h"

// The graphic assigned to a bitmap, converted to 32 bits and copied row by row
// into an RGB32 image; a null image for an empty graphic. Reader errors pass through.
QImage GraphicToQImage(const TGraphic& graphic);
