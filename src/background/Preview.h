// The picture the window's preview box keeps: reduced to the size the box
// draws it at, so that a large picture is not held a second time whole.
#pragma once

#include <memory>

#include "platform/core/Graphics.h"

// A pf32bit copy of picture at most width x height pixels, each axis reduced
// on its own and never enlarged; each pixel the exact average of the part of
// the picture it covers (as the area sampler averages). A JPEG is decoded
// scaled down by libjpeg first, to no less than that size. nullptr when the
// picture is no larger than width x height: it is shown as it is then. The
// readers' errors pass through.
std::unique_ptr<TBitmap> ReducedPreview(const TGraphic& picture, int width, int height);
