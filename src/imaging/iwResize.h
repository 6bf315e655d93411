// Axis-aligned resizing over an exact mapping of each axis: the box average
// of each output pixel's footprint, and the positions at which the point
// samplers read the same mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// One axis of an axis-aligned resize. Output pixel n covers the source span
// [(Origin + n * Span) / Unit, (Origin + (n + 1) * Span) / Unit) in source
// pixels: a scale of Unit / Span, the first footprint starting Origin / Unit
// pixels into the source. Working in units of 1 / Unit pixel keeps every
// footprint edge and every covered share a whole number.
struct TResizeAxis {
  int32_t Length = 0;  // source pixels along the axis
  int32_t Count = 0;   // output pixels
  int64_t Origin = 0;
  int64_t Span = 1;
  int64_t Unit = 1;
};

// The axis with Origin, Span and Unit reduced by their common divisor.
// Raises EInvalidGraphic unless length, count, span and unit are positive,
// origin is not negative and every footprint lies within the source.
TResizeAxis MakeResizeAxis(int32_t length, int32_t count, int64_t origin, int64_t span,
                           int64_t unit);

// Where the point samplers read the axis: the centre of each footprint less
// half a pixel (whole numbers are the pixels themselves), held within
// 0 .. Length - 1. At a scale of 1 with a whole-pixel origin these are the
// pixels themselves. Reversed lists the positions from the last output pixel
// to the first and counts them from the source's far end, for an axis that
// runs against the buffer's row order (top-down over bottom-up rows).
std::vector<float> SamplePositions(const TResizeAxis& axis, bool reversed = false);

// Hands out the pixels of one source row. Rows are requested in increasing
// order, each once, from the first row a footprint touches to the last; a
// row is read before the next one is requested.
using TSourceRowFunc = std::function<const uint32_t*(int32_t row)>;

// The box average: output pixel (i, n) is the mean of the source area that
// the footprints across[i] x down[n] cover, a partly covered pixel counting by
// the share covered, each colour channel rounded to the nearest integer with
// ties to even; the fourth byte is 0. Output row n holds across.Count pixels
// at dest + n * destStride pixels. The weights are whole units and every
// footprint has the same area, so the arithmetic is exact: two separable
// integer passes and one division by a constant.
void AreaResize(const TResizeAxis& across, const TResizeAxis& down, const TSourceRowFunc& sourceRow,
                uint32_t* dest, std::ptrdiff_t destStride);
