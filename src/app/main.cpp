// Velvane: turns one picture into the twelve background tiles Counter-Strike
// shows while a map loads.
#include <cstdio>
#include <cstdlib>

#include "app/fMain.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

namespace {
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}
}  // namespace

int main() {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "velvane: no display to open the window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set). Run it on a desktop, or use velvane-cli.\n");
    return 1;
  }
  CreateApplication();
  Application->Initialize();
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  Application->CreateForm(MainForm);
  Application->Run();
  DoneApplication();
  return 0;
}
