// The GUI tests run on Qt's offscreen platform: no display is needed, and
// nothing shows. VELVANE_TEST_QPA names another platform for a run on a
// virtual display (xcb under Xvfb).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "GuiTestSupport.h"
#include "app/GameOffers.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("VELVANE_TEST_QPA");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  ::testing::InitGoogleTest(&argc, argv);
  // What the window remembers and keeps goes to folders of the run's own, never the user's.
  const ScratchFolder config, data;
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.Path()));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.Path()));
  CreateApplication();
  Application->Initialize();
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  const int result = RUN_ALL_TESTS();
  DoneApplication();
  return result;
}
