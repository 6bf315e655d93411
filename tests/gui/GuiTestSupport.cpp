/*
 * Lets a test run the event loop for a moment, answer modal windows and message boxes without a
 * user, and leave folders and environment values as they were. Each helper object puts its hook,
 * timer, folder or variable in place when built and takes it away when destroyed. A modal window
 * keeps its caller waiting in a nested loop, so a ModalDriver must exist before the call that
 * opens the window: its timer then fires inside that loop.
 */
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestFiles.h"

void IdleMoment() {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, &QEventLoop::quit);
  loop.exec();
}

// The hook is a single slot on Application that points at this object: a second recorder takes
// over from the first, and the end of either empties the slot.
BoxRecorder::BoxRecorder() {
  Application->MessageBoxHook = [this](const TMessageBoxRequest& request) {
    Boxes.push_back(request);
    return mrOk;
  };
}

BoxRecorder::~BoxRecorder() { Application->MessageBoxHook = nullptr; }

ModalDriver::ModalDriver(std::function<void(QWidget*)> action, std::function<QWidget*()> find)
    : FAction(std::move(action)), FFind(std::move(find)) {
  FTimer.setInterval(0);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start();
}

ModalDriver::~ModalDriver() { FTimer.stop(); }

void ModalDriver::Poll() {
  QWidget* modal = FFind ? FFind() : QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  if (!FRan) {
    // Set before the call, so the action runs once per driver and later ticks only watch the
    // clock.
    FRan = true;
    FSince.start();
    FAction(modal);
    return;
  }
  // Still open long after the action ran: close it rather than hang.
  if (FSince.elapsed() < 10000) return;
  ADD_FAILURE() << "a modal window stayed open";
  if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->reject();
  else
    modal->close();
}

void AnswerFileDialog(ModalDriver*& driver, const std::string& path) {
  driver = new ModalDriver([path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    if (path.empty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(QString::fromStdString(path));
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
}

ScratchFolder::ScratchFolder() {
  FPath = MakeScratchDir("velvane-gui").string();
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  std::filesystem::permissions(FPath, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(FPath, error);
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Only the low bytes of the sizes are filled in, so each side must be 255 or less. A 4 x 3 picture
// takes 18 + 3 * 12 = 54 bytes.
std::vector<unsigned char> SmallTGA(int width, int height, unsigned char seed) {
  std::vector<unsigned char> bytes = {0,
                                      0,
                                      2,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(width),
                                      0,
                                      static_cast<unsigned char>(height),
                                      0,
                                      24,
                                      0x20};
  // Descriptor 0x20: the first row stored is the top one.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bytes.push_back(static_cast<unsigned char>(x));
      bytes.push_back(static_cast<unsigned char>(y));
      bytes.push_back(seed);
    }
  return bytes;
}

EnvironmentVariable::EnvironmentVariable(const char* name, const std::string& value) : FName(name) {
  // Copied before setenv, which may invalidate the pointer from getenv. An unset variable leaves
  // FOld empty and is unset again at the end.
  if (const char* old = std::getenv(name)) FOld = old;
  setenv(name, value.c_str(), 1);
}

EnvironmentVariable::~EnvironmentVariable() {
  if (FOld)
    setenv(FName, FOld->c_str(), 1);
  else
    unsetenv(FName);
}
