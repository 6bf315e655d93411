// What velvane-cli writes to its standard streams: UTF-8 text, shown as such
// in a Windows console too.
#pragma once

#include <cstdio>
#include <string_view>

// Writes text to stream; false, with errno set, when it fails.
bool WriteText(std::FILE* stream, std::string_view text);
