// Working-buffer helpers and the pixel loop of the transform.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/iwInterpolate.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwRows.h"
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
// DestWidth and DestHeight receive the transformed size, which DestBits must
// hold. A transform without rotation or skew reads the source a row at a time
// with one decoding of each axis; any other, or a sampler outside Samplers,
// calls the sampler for each pixel.
void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits,
                     int32_t& DestWidth, int32_t& DestHeight);
// The same; an empty DestBits first receives zeroed memory of the
// transformed size, which it owns.
void TransformPixels(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill, TBits32& DestBits,
                     int32_t& DestWidth, int32_t& DestHeight);

// Renders the rows of Source as TransformPixels renders a working buffer,
// byte for byte. A whole source renders any transform; a streamed one is read
// from the top down, holding only the few rows the sampler reads at once (1
// nearest, 2 bilinear, 4 bicubic), which a transform allows that neither
// rotates nor skews, uses one of Samplers and meets the rows from the top
// down (no mirroring upwards): false otherwise, before any row is read.
bool TransformRows(TRowSource& Source, const TAffineMatrix& M, TSampleFunc Sampler, uint32_t Fill,
                   uint8_t* DestBits, int32_t& DestWidth, int32_t& DestHeight);

// Renders a grid of sample positions, as a transform without rotation or skew
// samples: destination pixel (i, j) is Sampler at (Xs[i], Ys[j]) in the
// source, or Fill where that lies outside. The destination holds Ys.size()
// rows of Xs.size() pixels, back to back, in the order of Ys.
void SamplePixelGrid(const uint8_t* SrcBits, int32_t SrcWidth, int32_t SrcHeight,
                     const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TSampleFunc Sampler, uint32_t Fill, uint8_t* DestBits);
// The same over a row source; its rows are read from the last of Ys to the
// first, so a streamed source needs Ys rising.
void SamplePixelGrid(TRowSource& Rows, const std::vector<float>& Xs, const std::vector<float>& Ys,
                     TResample Resample, uint32_t Fill, uint8_t* DestBits);

// The pixel loop uses AVX2 where the processor has it and SSE2 otherwise,
// with the same results; false keeps it to SSE2 (tests cover both this way).
void SetAVX2Allowed(bool allowed);
