// The shell tests run on Qt's offscreen platform with two monitors side by
// side (1280 x 1024 each) and in a home folder of their own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QtGlobal>
#include <filesystem>
#include <string>

#include "ShellTestSupport.h"
#include "app/GameOffers.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

namespace {
std::string home;
}

const std::string& TestHome() { return home; }

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velvane-shell-XXXXXX").string();
  // mkdtemp writes its own characters over the six X in place, so from here on pattern holds the
  // path of a newly made folder that no other run shares.
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  home = pattern;
  setenv("HOME", home.c_str(), 1);
  // With these unset, the XDG folders fall back to their usual places under HOME, so values
  // inherited from the caller can't lead the tests out of their home.
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    unsetenv(variable);
  MakeFolder(home + "/.config");
  MakeFolder(home + "/Desktop");
  MakeFolder(home + "/My Documents");
  MakeFolder(home + "/Music");
  WriteFile(home + "/.config/user-dirs.dirs",
            "# written by the tests\n"
            "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n"
            "XDG_MUSIC_DIR=\"" +
                home + "/Music\"\n");
  const std::string screens = home + "/screens.json";
  WriteFile(
      screens,
      R"({"screens": [)"
      R"({"name": "Left", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},)"
      R"({"name": "Right", "x": 1280, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]})");
  // Qt reads this variable when the application object is constructed, so it has to be set before
  // CreateApplication.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());

  ::testing::InitGoogleTest(&argc, argv);
  CreateApplication();
  Application->Initialize();
  RegisterBrowseDialogClasses();
  OfferGamesInFolderDialog();
  const int result = RUN_ALL_TESTS();
  DoneApplication();
  // The error_code overload reports a failed clean-up here instead of throwing, so the test result
  // is still returned.
  std::error_code error;
  std::filesystem::remove_all(home, error);
  return result;
}
