// The tile-set generation: frames a picture into a layout's W x H picture and
// writes it cut into the layout's tiles, 24-bit TGA files; the classic twelve
// tiles scale it to 800 x 604 and take the top 800 x 600. Shared by the
// window and velvane-cli.
#pragma once

#include <functional>
#include <string>

#include "imaging/iwInterpolate.h"
#include "layout/ModLayouts.h"
#include "platform/core/Graphics.h"

// How the picture fills the 800 x 600 that the game shows: stretched on each
// axis to 800 x 604 (the window's way), or scaled by one factor, either
// filling the frame with a part of the picture (crop) or showing it whole
// between bands (pad).
enum TAspect { asStretch, asCrop, asPad };
// The aspects' names as the user writes them, in TAspect's order.
inline constexpr const char* kAspectNames[] = {"stretch", "crop", "pad"};

// "#rrggbb" (hexadecimal digits of either case) as a colour; false for
// anything else. ColorText writes a colour so.
bool ParseColorText(const std::string& text, TColor& color);
std::string ColorText(TColor color);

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
  // The player's screen, 0 x 0 when not given. A layout of scaled tiles is
  // stretched to the screen, so crop and pad frame the picture for the
  // screen's proportions and the frame is stretched into the layout; a fit
  // layout keeps its own proportions.
  int ScreenWidth = 0;
  int ScreenHeight = 0;
  // The user's data folder: the first time a folder's files are replaced,
  // they are kept there (see KeptSets.h). Empty keeps nothing.
  std::string KeepIn = {};
};

// Told the path of each file written, in order.
using TFileWrittenEvent = std::function<void(const std::string& path)>;

// Renders source as the generation scales it, into a pf32bit bitmap: 800 x 604
// when stretched (the tiles take its top 800 x 600), 800 x 600 otherwise.
// Crop and pad map the axes exactly (see TResizeAxis): the point samplers
// read each output pixel's footprint centre, so that at a scale of 1 with a
// whole-pixel origin they copy the source pixels. Raises EZeroDivide for a
// picture without pixels, EInvalidGraphic when its pixels cannot be read.
void RenderBackgroundFrame(TGraphic& source, const TGenerationOptions& options, TBitmap& frame);
// Renders source framed for layout into a pf32bit bitmap of the layout's
// size (of the classic frame's 800 x 604 for an 800 x 600 layout stretched).
void RenderLayoutFrame(TGraphic& source, const TGenerationOptions& options,
                       const TBackgroundLayout& layout, TBitmap& frame);
// What a screen of width x height shows of a layout's picture (pf32bit):
// stretched to it whole, or for a fit layout scaled to the screen's height,
// centred, what overflows cut off and black bands beside a narrower picture.
void RenderScreen(TGraphic& picture, bool fit, int width, int height, TBitmap& screen);

// Writes the twelve tiles of source into the folder named by destDir (the
// folder text followed by each tile's name literal, "/800_1_a_loading.tga"
// ...), all at once: a failure raises and leaves every tile as it was.
// onTileWritten, when set, then hears each file's path in order.
void GenerateBackground(TGraphic& source, const std::string& destDir,
                        const TGenerationOptions& options,
                        const TFileWrittenEvent& onTileWritten = {});
// The window's generation: stretched, with the given sampler.
void GenerateBackground(TGraphic& source, const std::string& destDir,
                        TResample resample = rsBilinear,
                        const TFileWrittenEvent& onTileWritten = {});

// Writes what the game of a mod folder reads: every tile file its layouts
// name (each once) at its path under layouts.ModDir, the folders made where
// missing, each layout framed on its own; then the classic layout files the
// mod lacks. onFileWritten hears each file's path. Raises Exception "cannot
// create the folder ..." for a folder that cannot be made.
void GenerateModBackground(TGraphic& source, const TModLayouts& layouts,
                           const TGenerationOptions& options,
                           const TFileWrittenEvent& onFileWritten = {});
