// libFuzzer target: TJPEGImage::LoadFromStream, then conversion to 32 bits.
#include "fuzz/ReaderFuzz.h"
#include "platform/core/JPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TJPEGImage>(data, size);
  return 0;
}
