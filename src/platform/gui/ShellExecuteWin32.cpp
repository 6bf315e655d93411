#include "platform/gui/ShellExecute.h"
#include "platform/gui/Win32Gui.h"

// shellapi.h's ShellExecute is a macro that picks ShellExecuteA or W; the
// function defined here is the program's own, which takes UTF-8 and calls W.
#undef ShellExecute

TShellExecuteHook ShellExecuteHook;

intptr_t ShellExecute(TWindowHandle parent, const std::string& operation, const std::string& file,
                      const std::string& parameters, const std::string& directory,
                      int showCommand) {
  if (ShellExecuteHook) {
    ShellExecuteHook(parent, operation, file);
    return 42;
  }
  const auto wide = [](const std::string& text) { return WideFromUtf8(text); };
  const std::wstring op = wide(operation), target = wide(file), params = wide(parameters),
                     dir = wide(directory);
  return reinterpret_cast<intptr_t>(ShellExecuteW(
      parent, op.empty() ? nullptr : op.c_str(), target.c_str(),
      params.empty() ? nullptr : params.c_str(), dir.empty() ? nullptr : dir.c_str(), showCommand));
}
