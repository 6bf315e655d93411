// libFuzzer target: TJPEGImage::LoadFromStream, then conversion to 32 bits;
// then the picture's rows streamed on one thread and with the entropy
// decoding on a second, which must meet the same rows, damage and error.
#include <string>
#include <vector>

#include "fuzz/ReaderFuzz.h"
#include "imaging/iwRows.h"
#include "formats/JPEGImage.h"

namespace {

// Everything a consumer of the rows meets, in order.
std::string Streamed(const uint8_t* data, std::size_t size, bool share) {
  std::string met;
  try {
    TJPEGImage picture;
    picture.OnDamage = [&met](const std::string& what) { met += "damage: " + what + "\n"; };
    LoadInput(picture, data, size);
    if (int64_t{picture.Width()} * picture.Height() > kFuzzMaxPixels) return met;
    const std::unique_ptr<TRowSource> rows = picture.ReadScanLines32();
    if (rows == nullptr) return met;
    if (share) rows->ShareDecoding();
    std::vector<uint32_t> row(static_cast<std::size_t>(rows->Width()));
    for (int y = 0; y < rows->Height(); ++y) {
      const uint32_t* pixels = rows->NextRow(row.data());
      met.append(reinterpret_cast<const char*>(pixels), row.size() * 4);
    }
  } catch (const Exception& e) {
    met += "error: " + e.Message();
  }
  return met;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  LoadAndConvert<TJPEGImage>(data, size);
  if (Streamed(data, size, false) != Streamed(data, size, true)) __builtin_trap();
  return 0;
}
