// The GUI tests run on Qt's offscreen platform: no display is needed, and
// nothing shows.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  CreateApplication();
  Application->Initialize();
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  const int result = RUN_ALL_TESTS();
  DoneApplication();
  return result;
}
