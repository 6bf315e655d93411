// libFuzzer target: the KeyValues reader and, on top of it, the reading of
// the library paths of a libraryfolders.vdf. Cut-short or malformed text must
// end in EKeyValuesError; anything else (a crash, a sanitizer report, a hang,
// a stack overflow) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam/KeyValues.h"
#include "steam/SteamGames.h"

namespace {

int Depth(const TKeyValue& pair) {
  int deepest = 0;
  for (const TKeyValue& child : pair.Children) deepest = std::max(deepest, Depth(child));
  return pair.IsBlock ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const TKeyValue& pair : ParseKeyValues(text))
      if (Depth(pair) > kKeyValuesMaxDepth) __builtin_trap();
  } catch (const EKeyValuesError&) {
  }
  try {
    LibraryFoldersOf(text);
  } catch (const EKeyValuesError&) {
  }
  return 0;
}
