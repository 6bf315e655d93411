// Opening a picture's rows for a render, and the rule of when a second
// thread serves their decoding. The row contract itself (pixel layout,
// TRowSource) is the picture readers': platform/core/Rows.h.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Rows.h"

class TGraphic;

// How a render reads the source's rows.
enum TRowOrder {
  roTopDown,  // each row once, from the top down
  roAnyOrder
};

// The rows of a picture for one render: streamed from the picture
// (ReadScanLines32), so that no 32-bit copy of the whole picture is made,
// where the render reads them from the top down and the picture hands them
// out; otherwise the picture's whole working buffer (TGraphicRGB). nullptr
// when the picture yields no pixels. A decoding stream can decode ahead
// (DecodeAhead). The picture must outlive the rows and stay unchanged
// meanwhile.
std::unique_ptr<TRowSource> OpenRows(TGraphic& picture, TRowOrder order);

// How many threads may serve one render: 1 decodes on the caller's thread,
// 2 or more let a second thread serve it (SecondThreadFor). The default (and
// SetRowThreads(0)) is 2 where this process may run on two or more
// processors, else 1; a decoder splits its own work only when 2 or more
// were set.
int RowThreads();
void SetRowThreads(int threads);

// A consumer's work on each row, next to decoding the row.
enum TRowWork {
  rwLight,  // summing, a light blend: decoding is nearly all of the job
  rwHeavy   // a sampler with work enough of its own to pay for a thread
};

// What a second thread does for a streamed decoding source.
enum TSecondThread {
  stNone,          // the consumer's thread decodes
  stReadAhead,     // a second thread decodes whole rows ahead of the consumer
  stShareDecoding  // the decoder splits its own work with a second thread
};

// The one rule of when a second thread serves the decoding of a picture of
// width x height read by a consumer whose work is work.
TSecondThread SecondThreadFor(int32_t width, int32_t height, TRowWork work);
