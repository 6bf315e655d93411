// Velvane's text and file names are UTF-8; Windows takes UTF-16 at its "...W"
// calls. The conversions, the path form those calls need, and the system's
// error texts.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The path for a "...W" call: UTF-16, "/" turned into "\", and long absolute
// paths (drive or UNC) made absolute in the "\\?\" form that lifts MAX_PATH.
std::wstring WidePath(const std::string& path);

// Sets errno to the nearest C error for a Windows error code, and remembers
// the code so that SysErrorMessage gives the system's own text for it.
void SetErrnoFromWindows(DWORD code);

// The system's text for a Windows error code (FormatMessageW), without
// trailing blanks, line breaks and full stops.
std::string WindowsErrorText(DWORD code);

// Writes UTF-8 text to a C stream: a console gets it as UTF-16
// (WriteConsoleW), which shows every character whatever the console's code
// page; a file or a pipe gets the UTF-8 bytes through the stream (in text
// mode "\n" as "\r\n"). False, with errno set, when it fails.
bool WriteStreamText(std::FILE* stream, std::string_view text);
