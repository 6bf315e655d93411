// Helpers of the GUI tests: idle moments, boxes captured instead of shown,
// modal windows driven from inside their loop, and scratch folders.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"

// Lets Qt run its loop until the queue is empty once: the application's idle
// update runs then.
void IdleMoment();

// Captures every message box while it lives; each answers mrOk.
class BoxRecorder {
 public:
  BoxRecorder();
  ~BoxRecorder();
  std::vector<TMessageBoxRequest> Boxes;
};

// Runs action on the first modal window that shows while the driver lives
// (or the first window find gives). The action must close the window (accept,
// reject, a modal result), or the driver's safety net rejects it so that no
// test can hang.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> action,
                       std::function<QWidget*()> find = nullptr);
  ~ModalDriver();
  bool Ran() const { return FRan; }

 private:
  void Poll();
  std::function<void(QWidget*)> FAction;
  std::function<QWidget*()> FFind;
  QTimer FTimer;
  bool FRan = false;
  QElapsedTimer FSince;
};

// Selects path in the next file dialog and accepts it; an empty path cancels.
void AnswerFileDialog(ModalDriver*& driver, const std::string& path);

// A folder of its own, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// An uncompressed 24-bit TGA of width x height; pixel (x, y) has blue x, green
// y, red seed.
std::vector<unsigned char> SmallTGA(int width, int height, unsigned char seed);

// Sets an environment variable for the lifetime of the object.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value);
  ~EnvironmentVariable();
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};
