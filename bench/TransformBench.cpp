// Speed of the transform engine on the main window's job: a source picture
// scaled to 800 x 604, and the conversion of a 24-bit source to the working
// buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/iwBuffer.h"
#include "imaging/iwPixelLoop.h"
#include "imaging/iwResize.h"
#include "imaging/iwTransform.h"

namespace {

std::vector<uint32_t> Noise(std::size_t count) {
  std::vector<uint32_t> pixels(count);
  uint32_t state = 12345;
  for (uint32_t& v : pixels) {
    state = state * 1664525u + 1013904223u;
    v = state;
  }
  return pixels;
}

// TransformPixels from a W x H source into an 800 x 604 buffer, as the
// generation scales it.
void BM_TransformPixels(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const auto resample = static_cast<TResample>(state.range(2));
  const std::vector<uint32_t> source = Noise(static_cast<std::size_t>(width) * height);
  TImageTransform transform;
  transform.SetScaleX(static_cast<float>(800.0L / width * 100));
  transform.SetScaleY(static_cast<float>(604.0L / height * 100));
  std::vector<uint32_t> dest(800 * 604);
  for (auto _ : state) {
    auto* bits = reinterpret_cast<uint8_t*>(dest.data());
    int32_t w, h;
    TransformPixels(reinterpret_cast<const uint8_t*>(source.data()), width, height,
                    transform.Matrix(), Samplers[resample], 0, bits, w, h);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * 800 * 604);
}

void RenderArguments(benchmark::internal::Benchmark* b) {
  for (int resample = rsNearestNeighbor; resample <= rsBicubic; ++resample) {
    b->Args({1024, 768, resample});
    b->Args({4000, 3000, resample});
  }
  b->ArgNames({"w", "h", "sampler"});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_TransformPixels)->Apply(RenderArguments);

// Pixels listed top row first, handed out in place as a streamed picture
// hands out its rows.
class TListedRows : public TRowSource {
 public:
  TListedRows(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
      : TRowSource(width, height), FNext(pixels.data()) {}
  const uint32_t* NextRow(uint32_t*) override {
    const uint32_t* row = FNext;
    FNext += Width();
    return row;
  }

 private:
  const uint32_t* FNext;
};

// The exact box average of a W x H source into 800 x 604, the stretch of the
// generation with --resample area; compare with the samplers above.
void BM_AreaResize(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const std::vector<uint32_t> source = Noise(static_cast<std::size_t>(width) * height);
  const TResizeAxis across = MakeResizeAxis(width, 800, 0, width, 800);
  const TResizeAxis down = MakeResizeAxis(height, 604, 0, height, 604);
  std::vector<uint32_t> dest(800 * 604);
  for (auto _ : state) {
    TListedRows rows(source, width, height);
    AreaResize(across, down, rows, reinterpret_cast<uint8_t*>(dest.data()));
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * 800 * 604);
}
BENCHMARK(BM_AreaResize)
    ->Args({1024, 768})
    ->Args({4000, 3000})
    ->ArgNames({"w", "h"})
    ->Unit(benchmark::kMillisecond);

// GetBitmapBits32 on a 24-bit bitmap: one GetDIBits copy into a fresh block.
void BM_GetBitmapBits32(benchmark::State& state) {
  TBitmap bitmap;
  bitmap.NewImage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pf24bit,
                  false);
  std::memset(bitmap.ScanLine(bitmap.Height() - 1), 0x5A, bitmap.ImageSize());
  for (auto _ : state) {
    TBits32 bits;
    GetBitmapBits32(bitmap, bits);
    benchmark::DoNotOptimize(bits.Get());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 4);
}
BENCHMARK(BM_GetBitmapBits32)->Args({4000, 3000})->Unit(benchmark::kMillisecond);

}  // namespace
