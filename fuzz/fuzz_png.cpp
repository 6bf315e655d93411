// libFuzzer target: TPNGObject::LoadFromStream, then conversion to 32 bits.
#include "fuzz/ReaderFuzz.h"
#include "formats/PNGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TPNGObject>(data, size);
  return 0;
}
