/*
 * Builds the tests' files and works dialogs by handle and control id, with a single-shot timer
 * that cancels dialogs left open and can fire only while an event loop, such as the dialog's own,
 * is running.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <fstream>

std::string MakeFolder(const std::string& path) {
  std::filesystem::create_directories(path);
  return path;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// A missing button fails the test, but ASSERT_NE returns from this helper only; the calling test
// runs on.
void ClickButton(HWND dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(WidgetFromHwnd(GetDlgItem(dialog, id)));
  ASSERT_NE(button, nullptr) << "no button " << id;
  button->click();
}

std::string TextOf(HWND hwnd) {
  // The extra character makes room for the terminator; the resize to the returned count cuts it
  // off again.
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool ButtonEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

TSafetyNet::TSafetyNet() {
  FTimer.setSingleShot(true);
  FTimer.setInterval(10000);
  QObject::connect(&FTimer, &QTimer::timeout, [] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(window);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      ADD_FAILURE() << "a browse dialog stayed open";
      SendMessageA(HwndFromWidget(dialog), WM_COMMAND, IDCANCEL, 0);
    }
  });
  FTimer.start();
}

TSafetyNet::~TSafetyNet() { FTimer.stop(); }
