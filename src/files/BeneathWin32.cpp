// Writes beneath a folder on Windows: the path's parts are checked one by one,
// and any reparse point on the way (a symbolic link or a junction, which may
// lead anywhere) is refused rather than followed.
#include <windows.h>

#include "files/Beneath.h"
#include "platform/core/Win32.h"

std::string WhyNotBeneath(const std::string& root, const std::string& relative) {
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find('/', at);
    const bool last = end == std::string::npos;
    if (last) end = relative.size();
    const std::string part = relative.substr(0, end);
    const DWORD attributes = GetFileAttributesW(WidePath(root + "/" + part).c_str());
    // Missing parts are made when written; other failures are the write's to report.
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return "goes through the link " + part + ", which may lead outside " + root;
    if (!last && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return "passes through " + part + ", which is not a folder";
    if (last && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder";
    at = end + 1;
  }
  return {};
}
