// Shows the folder browse dialog as the main window shows it and saves a
// picture of its window, frame included:
//   browse_dialog_shot <picture.png>
// It needs a display with a window manager, for instance
//   xvfb-run -a sh -c 'openbox & sleep 1; browse_dialog_shot docs/browse-dialog.png'
#include <stdlib.h>

#include <QAbstractButton>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/GameOffers.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: browse_dialog_shot <picture.png>\n");
    return 2;
  }
  const std::string output = argv[1];
  // A home of its own, so that the picture shows no machine's folders.
  std::string base = (std::filesystem::temp_directory_path() / "velvane-shot-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 2;
  const std::string home = base + "/player";
  for (const char* folder :
       {"Desktop", "Documents", "Downloads", "Games", "Music", "Pictures", "Videos"})
    std::filesystem::create_directories(home + "/" + folder);
  setenv("HOME", home.c_str(), 1);

  CreateApplication();
  Application->Initialize();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  int result = 1;
  try {
    TBrowseDialogAction action(nullptr);
    TBrowseDialog* dialog = action.Dialog();
    dialog->SetOptionsEx(BrowseOptionsEx({boXNewDialogStyle, boXUaHint}));
    dialog->SetOptions(BrowseOptions({boStatusText, boEditBox, boValidate}));
    dialog->SetCaption("Select dest Directory");
    dialog->SetTitle(
        "Select background folder. \r\nUsually your program "
        "files\\Valve\\cstrike\\resource\\background");
    dialog->SetOKCaption("&Select");
    dialog->SetCancelCaption("Cancel");
    TIcon icon;
    icon.LoadFromFile(VELVANE_SOURCE_DIR "/resources/icons/velvane.ico");
    dialog->SetIcon(&icon);
    dialog->SetSyncStatus(true);
    dialog->SetHotTrack(true);
    dialog->SetHasLineToParent(false);
    dialog->SetAutoValidate(true);
    dialog->OnShow = [&](TPersistent*) {
      // Taken once the window manager has framed the shown dialog.
      QTimer::singleShot(1500, [&] {
        QWidget* window = WidgetFromHwnd(dialog->DialogHandle());
        const QRect frame = window->frameGeometry();
        const QPixmap shot =
            window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (shot.save(QString::fromStdString(output))) result = 0;
        auto* cancel = qobject_cast<QAbstractButton*>(
            WidgetFromHwnd(GetDlgItem(dialog->DialogHandle(), IDCANCEL)));
        cancel->click();
      });
    };
    action.Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  DoneApplication();
  std::error_code error;
  std::filesystem::remove_all(base, error);
  return result;
}
