// libFuzzer target: TTGAImage::LoadFromStream, then conversion to 32 bits.
#include "formats/TGA.h"
#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TTGAImage>(data, size);
  return 0;
}
