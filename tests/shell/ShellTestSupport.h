// Helpers of the shell tests: the private home every test runs in, and ways
// to drive a shown browse dialog from inside its own events.
#pragma once

#include <QTimer>
#include <string>

#include "platform/shell/ShlObj.h"
#include "platform/shell/Windows.h"

// The home folder the tests run in (HOME points there): Desktop, "My Documents"
// and Music exist, user-dirs.dirs names them.
const std::string& TestHome();
// Makes the folder (and its parents) and returns its path.
std::string MakeFolder(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Presses the dialog's button as the user would; nothing happens when it is disabled.
void ClickButton(HWND dialog, int id);
// The text of a window, read through GetWindowTextA.
std::string TextOf(HWND hwnd);
bool ButtonEnabled(HWND dialog, int id);

// Closes any browse dialog still open after a few seconds and fails the
// test, so that no test can hang.
class TSafetyNet {
 public:
  TSafetyNet();
  ~TSafetyNet();
  TSafetyNet(const TSafetyNet&) = delete;
  TSafetyNet& operator=(const TSafetyNet&) = delete;

 private:
  QTimer FTimer;
};
