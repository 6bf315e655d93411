// The tile-set generation: scales a picture to 800 x 604 and writes the top
// 800 x 600 as twelve 24-bit TGA tiles. Shared by the window and velvane-cli.
#pragma once

#include <functional>
#include <string>

#include "imaging/iwInterpolate.h"
#include "platform/core/Graphics.h"

// How the picture fills the 800 x 600 that the game shows: stretched on each
// axis to 800 x 604 (the window's way), or scaled by one factor, either
// filling the frame with a part of the picture (crop) or showing it whole
// between bands (pad).
enum TAspect { asStretch, asCrop, asPad };

// How pixels are scaled: read by one of the engine's samplers, or averaged
// exactly over the source area each output pixel covers.
enum TScaleFilter { sfNearest, sfBilinear, sfBicubic, sfArea };

struct TGenerationOptions {
  TScaleFilter Filter = sfBilinear;
  TAspect Aspect = asStretch;
  // Crop: the part's left edge lies FocusX of the spare width into the
  // picture, its top FocusY of the spare height; both 0 .. 1 (values
  // beyond are held to it).
  double FocusX = 0.5;
  double FocusY = 0.5;
  // Pad: the colour of the bands around the picture.
  TColor PadColor = clBlack;
};

// Renders source as the generation scales it, into a pf32bit bitmap: 800 x 604
// when stretched (the tiles take its top 800 x 600), 800 x 600 otherwise.
// Crop and pad map the axes exactly (see TResizeAxis): the point samplers
// read each output pixel's footprint centre, so that at a scale of 1 with a
// whole-pixel origin they copy the source pixels. Raises EZeroDivide for a
// picture without pixels, EInvalidGraphic when its pixels cannot be read.
void RenderBackgroundFrame(TGraphic& source, const TGenerationOptions& options, TBitmap& frame);

// Writes the twelve tiles of source into the folder named by destDir (the
// folder text followed by each tile's name literal, "/800_1_a_loading.tga"
// ...), all at once: a failure raises and leaves every tile as it was.
// onTileWritten, when set, then hears each file's path in order.
void GenerateBackground(TGraphic& source, const std::string& destDir,
                        const TGenerationOptions& options,
                        const std::function<void(const std::string& path)>& onTileWritten = {});
// The window's generation: stretched, with the given sampler.
void GenerateBackground(TGraphic& source, const std::string& destDir,
                        TResample resample = rsBilinear,
                        const std::function<void(const std::string& path)>& onTileWritten = {});
