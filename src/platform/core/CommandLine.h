// The program's arguments in UTF-8 on Windows, where main's argv holds the
// ANSI code page's approximation of what was typed.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

// The arguments, the program's name first, from GetCommandLineW.
std::vector<std::string> Utf8CommandLine();
#endif
