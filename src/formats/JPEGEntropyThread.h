// The entropy decoding of a JPEG on a second thread, for a consumer
// decompression of the same data that does the rest (inverse DCT,
// upsampling, colour conversion) on its own thread. Built only against the
// libjpeg-turbo versions whose internals it was checked on (CMake sets
// VELVANE_ENTROPY_THREAD); elsewhere nothing starts and the consumer decodes
// alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
// clang-format off
#include <jpeglib.h>
// clang-format on

class TEntropyThread;
struct TEntropyThreadEnd {
  void operator()(TEntropyThread* thread) const;
};
// A running entropy thread; destroying it stops the thread and gives the
// consumer its own entropy decoder back.
using TEntropyAhead = std::unique_ptr<TEntropyThread, TEntropyThreadEnd>;

// Whether this build has the thread (libjpeg-turbo was one it was checked on).
bool EntropyThreadBuilt();
// Whether the thread is built here and decoded its known-answer picture
// exactly as one thread does; checked on the first call in a process.
bool EntropyThreadWorks();

// Starts reading data ahead for consumer, a decompression of it that has been
// started and has decoded nothing. The consumer's entropy decoder then takes
// each MCU's blocks from the thread; its warnings reach the consumer's
// emit_message, at most notesPerRow of them an MCU row (the rest counted in
// num_warnings), and an error its error_exit, each in the MCU row where the
// consumer's own decoder would have met it. nullptr, consumer unchanged, where
// the thread is not built or failed its check, for a picture of several scans,
// arithmetic coding, a lossless or 12-bit file, one whose blocks the thread's
// raw decompression would not lay out as the consumer's, or when no thread
// could be started.
TEntropyAhead StartEntropyThread(const uint8_t* data, std::size_t size,
                                 jpeg_decompress_struct& consumer, int notesPerRow);
