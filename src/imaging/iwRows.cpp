#include "imaging/iwRows.h"

#include <algorithm>

TSourceRows::TSourceRows(const uint8_t* bits, int32_t width, int32_t height)
    : FBits(reinterpret_cast<const uint32_t*>(bits)), FWidth(width), FHeight(height) {}

TSourceRows::TSourceRows(TScanLineReader& reader, int32_t keep)
    : FReader(&reader),
      FWidth(reader.Width()),
      FHeight(reader.Height()),
      FKeep(std::max(keep, 1)),
      FStore(static_cast<std::size_t>(FKeep) * static_cast<std::size_t>(FWidth)),
      FSlots(static_cast<std::size_t>(FKeep), nullptr) {}

void TSourceRows::ReadDownTo(int32_t top) {
  if (top >= FHeight) RaiseGone();
  for (; FRead <= top; ++FRead) {
    const std::size_t slot = static_cast<std::size_t>(FRead % FKeep);
    uint32_t* row = FStore.data() + slot * static_cast<std::size_t>(FWidth);
    FSlots[slot] =
        reinterpret_cast<const uint32_t*>(FReader->NextRow(reinterpret_cast<uint8_t*>(row)));
  }
}

void TSourceRows::RaiseGone() {
  throw EInvalidGraphicOperation("Source rows were asked for out of order");
}
