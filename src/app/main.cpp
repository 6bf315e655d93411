// Velvane: turns one picture into the background tiles Counter-Strike and the
// other GoldSrc games show while a map loads.
#include <cstdio>
#include <cstring>

#include "Version.h"
#include "app/GameOffers.h"
#include "app/fMain.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"
#ifdef _WIN32
#include "platform/core/Win32Running.h"
#endif

namespace {

void PrintHelp() {
  std::printf(
      "Usage: velvane [--help | --version]\n"
      "Open the window that turns a picture into the background tiles of\n"
      "Counter-Strike and the other GoldSrc games.\n"
      "\n"
      "  Ctrl+O          choose the picture\n"
      "  Ctrl+D          choose the destination folder\n"
      "  Alt+B           generate the background\n"
      "\n"
      "      --help      show this help and exit\n"
      "      --version   show the version and exit\n"
      "\n"
      "For scripts and batch work: velvane-cli.\n");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The installer waits while a Velvane program runs.
  MarkVelvaneRunning();
#endif
  // Options are handled before the application starts, so neither of them opens a window. The
  // first one recognised wins: "--version --help" prints only the version. Other arguments are
  // passed over silently.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      // The text may still sit in the stdio buffer, so a write error such as a full disk can
      // surface only at the close; it then becomes exit status 1.
      return std::fclose(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velvane %s\n", VELVANE_VERSION);
      return std::fclose(stdout) == 0 ? 0 : 1;
    }
  }
  if (!StartApplication()) return 1;
  // The registrations come before the form and the event loop, so the picture formats and dialog
  // classes are in place when the user first loads a picture or browses.
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  Application->CreateForm(MainForm);
  Application->Run();
  DoneApplication();
  return 0;
}
