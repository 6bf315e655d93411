// Opening a document or an address with the desktop's handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/Controls.h"

#ifndef SW_SHOWNORMAL  // <windows.h> has it as a macro
inline constexpr int SW_SHOWNORMAL = 1;
#endif

// Opens file (an address with a scheme such as "https:" or "mailto:", or a
// local path) with the program the desktop has for it. Returns a value above 32
// on success, as the system call does; parent, parameters, directory and
// showCommand are accepted for the call's shape.
intptr_t ShellExecute(TWindowHandle parent, const std::string& operation, const std::string& file,
                      const std::string& parameters, const std::string& directory, int showCommand);

// Tests replace the launch: when set, the hook receives each call instead.
using TShellExecuteHook = std::function<void(TWindowHandle parent, const std::string& operation,
                                             const std::string& file)>;
extern TShellExecuteHook ShellExecuteHook;
