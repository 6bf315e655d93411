// The picture the window's preview box keeps: reduced to the size the box
// draws it at, so that a large picture is not held a second time whole.
#pragma once

#include <memory>

#include "background/Generation.h"
#include "platform/core/Graphics.h"

// A pf32bit copy of picture at most width x height pixels, each axis reduced
// on its own and never enlarged; each pixel the exact average of the part of
// the picture it covers (as the area sampler averages). A JPEG is decoded
// scaled down by libjpeg first, to no less than that size. nullptr when the
// picture is no larger than width x height: it is shown as it is then. The
// readers' errors pass through.
std::unique_ptr<TBitmap> ReducedPreview(const TGraphic& picture, int width, int height);

// The reduced copy the preview frames: picture scaled by one factor, the
// least that covers boxWidth x boxHeight (so that any frame fitting the box
// can be cropped from it), never enlarged; as ReducedPreview, nullptr when
// the picture is no larger than that.
std::unique_ptr<TBitmap> CoveringPreview(const TGraphic& picture, int boxWidth, int boxHeight);

// The size of a targetWidth x targetHeight frame drawn in a box: as large
// as fits, its proportions kept, at least a pixel a side.
void PreviewFrameSize(int targetWidth, int targetHeight, int boxWidth, int boxHeight, int& width,
                      int& height);

// What the game shows of the generation of picture (the reduced copy) with
// options, for a target of targetWidth x targetHeight, drawn at the frame
// size PreviewFrameSize gives (pf32bit): crop and pad frame the picture for
// the target's proportions, and the classic 800 x 600 shows the top 600
// rows of a stretch to 604.
std::unique_ptr<TBitmap> FramedPreview(TGraphic& picture, const TGenerationOptions& options,
                                       int targetWidth, int targetHeight, int boxWidth,
                                       int boxHeight);
