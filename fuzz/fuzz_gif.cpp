// libFuzzer target: TGIFImage::LoadFromStream, then conversion to 32 bits.
#include "fuzz/ReaderFuzz.h"
#include "formats/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TGIFImage>(data, size);
  return 0;
}
