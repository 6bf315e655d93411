// The window tests on Win32: the application started as velvane.exe starts it,
// with the user's folders (APPDATA, LOCALAPPDATA) in folders of the run's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestFiles.h"
#include "app/GameOffers.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::filesystem::path config = MakeScratchDir("velvane-config");
  const std::filesystem::path data = MakeScratchDir("velvane-data");
  _wputenv_s(L"APPDATA", config.wstring().c_str());
  _wputenv_s(L"LOCALAPPDATA", data.wstring().c_str());
  if (!StartApplication()) return 1;
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  const int result = RUN_ALL_TESTS();
  DoneApplication();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  std::filesystem::remove_all(data, ignored);
  return result;
}
