// The tile-set generation: scales a picture to 800 x 604 and writes the top
// 800 x 600 as twelve 24-bit TGA tiles. Shared by the window and velvane-cli.
#pragma once

#include <functional>
#include <string>

#include "imaging/iwInterpolate.h"
#include "platform/core/Graphics.h"

// Writes the twelve tiles of source into the folder named by destDir (the
// folder text followed by each tile's name literal, "/800_1_a_loading.tga"
// ...). onTileWritten, when set, hears each finished file's path in order.
// Failures raise; tiles written before a failure stay written, the tile in
// hand keeps its former content.
void GenerateBackground(TGraphic& source, const std::string& destDir,
                        TResample resample = rsBilinear,
                        const std::function<void(const std::string& path)>& onTileWritten = {});
