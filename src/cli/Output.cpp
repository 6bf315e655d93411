/*
 * Passes text to the platform's own stream write.
 */
#include "cli/Output.h"

#ifdef _WIN32
#include "platform/core/Win32.h"
#endif

bool WriteText(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  return WriteStreamText(stream, text);  // UTF-16 to a console
#else
  // A partial write counts as failure; empty text succeeds.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
#endif
}
