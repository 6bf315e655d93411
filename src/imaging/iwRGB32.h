// Working-buffer helpers and the pixel loop of the transform.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/iwInterpolate.h"
#include "imaging/iwTransform.h"
#include "platform/core/Graphics.h"

// A colour (system colours resolved) as a buffer pixel: blue, green, red, 0.
uint32_t ColorToPixel32(TColor Color);

// Width * Height * 4, the byte size of a working buffer; a size beyond the
// 32-bit range (or a negative one) raises EOutOfMemory.
int32_t BufferSize32(int32_t Width, int32_t Height);

// Renders the source buffer through M into the destination buffer: each
// destination pixel maps back through the inverse of M, about the centres of
// both pictures, and is sampled there, or gets Fill when that lies outside.
// DestWidth and DestHeight receive the transformed size; when DestBits is
// nullptr a malloc block is made for it, which the caller frees with std::free.
void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, uint8_t*& DestBits,
                     int32_t& DestWidth, int32_t& DestHeight);

// Renders a grid of sample positions, as a transform without rotation or skew
// samples: destination pixel (i, j) is Sampler at (Xs[i], Ys[j]) in the
// source, or Fill where that lies outside. The destination holds Ys.size()
// rows of Xs.size() pixels, back to back, in the order of Ys.
void SamplePixelGrid(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits);

// The pixel loop uses AVX2 where the processor has it and SSE2 otherwise,
// with the same results; false keeps it to SSE2 (tests cover both this way).
void SetAVX2Allowed(bool allowed);
