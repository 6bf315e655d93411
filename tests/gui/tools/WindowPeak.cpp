// Loads a picture into the real main window and generates its tiles, as a
// user would with the two buttons, then prints the process's peak memory in
// KiB; for bench/cli_bench.sh:
//   QT_QPA_PLATFORM=offscreen velvane-window-peak <picture> <folder>
#include <sys/resource.h>

#include <cstdio>

#include "app/GameOffers.h"
#include "app/fMain.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velvane-window-peak <picture> <folder>\n");
    return 2;
  }
  CreateApplication();
  Application->Initialize();
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  Application->CreateForm(MainForm);
  MainForm->Show();
  Application->ProcessMessages();
  try {
    MainForm->SourceEdit->SetText(argv[1]);
    MainForm->LoadSourcePicture(argv[1]);
    Application->ProcessMessages();
    MainForm->DestEdit->SetText(argv[2]);
    MainForm->GenerateActExecute(nullptr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velvane-window-peak: %s\n", error.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  DoneApplication();
  return 0;
}
