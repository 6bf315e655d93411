// libFuzzer target: the manifest of a kept set. Text that is not a whole
// manifest must be refused with an error; one that is read must name only
// paths that stay beneath its folder, and read back as it is written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "background/KeptSets.h"
#include "platform/core/SysUtils.h"

namespace {

// A kept or added line's path (after the size and checksum of a kept one)
// stays beneath the folder and holds no control character.
bool SafeLine(const std::string& line) {
  const bool kept = line.rfind("kept\t", 0) == 0;
  if (!kept && line.rfind("added\t", 0) != 0) return true;
  std::size_t at = line.find('\t');
  for (int field = 0; kept && field < 2; ++field) at = line.find('\t', at + 1);
  const std::string path = line.substr(at + 1);
  for (const unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return false;
  return !path.empty() && path.front() != '/' && path.find('\\') == std::string::npos &&
         path != ".." && path.rfind("../", 0) != 0 && path.find("/../") == std::string::npos &&
         (path.size() < 3 || path.compare(path.size() - 3, 3, "/..") != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::string written = RewriteKeptSetManifest(text);
    if (RewriteKeptSetManifest(written) != written) __builtin_trap();
    for (std::size_t at = 0; at < written.size();) {
      const std::size_t end = written.find('\n', at);
      if (!SafeLine(written.substr(at, end - at))) __builtin_trap();
      at = end + 1;
    }
  } catch (const Exception&) {
  }
  return 0;
}
