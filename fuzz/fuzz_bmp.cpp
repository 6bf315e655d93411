// libFuzzer target: TBitmap::LoadFromStream, then conversion to 32 bits.
#include "fuzz/ReaderFuzz.h"
#include "platform/core/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TBitmap>(data, size);
  return 0;
}
