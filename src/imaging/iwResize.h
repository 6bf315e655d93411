// Axis-aligned resizing over an exact mapping of each axis: the box average
// of each output pixel's footprint, and the positions at which the point
// samplers read the same mapping.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/iwRows.h"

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

// The box average: output pixel (i, n) is the mean of the source area that
// the footprints across[i] x down[n] cover, a partly covered pixel counting by
// the share covered, each colour channel rounded to the nearest integer with
// ties to even; the fourth byte is 0. The down axis runs from the top, as the
// source hands out its rows: each is read once, down to the last row a
// footprint touches. The result fills a working buffer of across.Count x
// down.Count at dest (output row n from the top is its row down.Count - 1 - n).
// The weights are whole units and every footprint has the same area, so the
// arithmetic is exact: two separable integer passes and one division by a
// constant.
void AreaResize(const TResizeAxis& across, const TResizeAxis& down, TRowSource& source,
                uint8_t* dest);
