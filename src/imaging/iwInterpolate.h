// Samplers that read a 32-bit bottom-up pixel buffer at a fractional position.
#pragma once

#include <cstdint>

enum TResample { rsNearestNeighbor, rsBilinear, rsBicubic };
