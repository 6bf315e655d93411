// The application object: start-up, the message loop (Qt's on Linux, the
// system's on Windows), the idle-time update of actions, modal windows and the
// default exception handler.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Dialogs.h"

#ifndef _WIN32
#include <QPointer>
#include <QWidget>
class QApplication;
#endif

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  std::string ClassName() const override { return "TApplication"; }

  // Starts Qt (unless it already runs), creates the application's hidden
  // window, takes the desktop's colours and hooks the idle-time update.
  void Initialize();
  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& ref) {
    T* form = new T(this);
    ref = form;
    if (FMainForm == nullptr) SetMainForm(form);
  }
  // Shows the main form and runs the message loop until the application terminates.
  void Run();
  // Handles the messages waiting in the queue and returns.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // The program file's name without folder and from its first dot, the first
  // letter upper-cased and the others lower-cased.
  std::string Title() const;
  TForm* MainForm() const { return FMainForm; }
  // The application's own hidden top-level window; exists from Initialize on.
  TWindowHandle Handle() const { return FHandle; }

  // The default exception handler: an error box with the message (a full stop
  // added when its last character sorts after "."), titled with Title().
  void HandleException(const std::exception& e);
  // Shows a message box (or hands it to MessageBoxHook) and returns the result.
  TModalResult ShowMessageBox(const TMessageBoxRequest& request);

  // Tests replace the boxes: MessageBoxHook receives every message box instead
  // of showing it and answers its modal result; ExceptionHook, when set, receives
  // the text the default exception handler would show, instead of the box.
  std::function<TModalResult(const TMessageBoxRequest&)> MessageBoxHook;
  std::function<void(const std::string&)> ExceptionHook;

#ifndef _WIN32
  // Runs a Qt dialog modally the way the platform's dialogs run: every other
  // window disabled meanwhile, the dialog attached to and centred over the
  // window it belongs to (ModalOwnerWindow).
  int ExecuteDialog(class QDialog& dialog);
#endif
  // The visible window that a modal window opened now belongs to: owner when
  // it is shown, else the active window, else the main form's; none when no
  // window of the application shows.
  TWindowHandle ModalOwnerWindow(TWindowHandle owner = nullptr) const;

#ifdef _WIN32
  using TTaskWindowList = std::vector<HWND>;
  // Hands a message of the queue to the window it is for (dialog keys, the
  // forms' shortcuts included); false when the application quits.
  bool HandleMessage();
  // Parent of the controls that have none yet: a hidden message-only window.
  HWND ParkingWindow();
#else
  using TTaskWindowList = std::vector<QPointer<QWidget>>;
#endif
  // Disables every visible, enabled top-level window of the application and
  // returns them, so that EnableTaskWindows re-enables exactly those.
  TTaskWindowList DisableTaskWindows();
  void EnableTaskWindows(const TTaskWindowList& list);

  // The desktop's colours changed: the system colours and every form take them.
  void SysColorChange();

  // Called by forms as they go.
  void FormDestroyed(TForm* form);

 private:
  void SetMainForm(TForm* form);
  // Updates the actions of each form that takes updates while idle.
  void Idle();
  // A form that shows and is not blocked by a modal window (per toolkit).
  static bool UpdatesWhenIdle(TForm* form);

#ifdef _WIN32
  HWND FHandle = nullptr;
#else
  std::unique_ptr<QApplication> FQtApplication;
  QPointer<QWidget> FHandle;
#endif
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FRunning = false;
  bool FInIdle = false;
};

// The application object: null until CreateApplication().
extern TApplication* Application;

// Creates the application object; main() calls it first, before Initialize().
void CreateApplication();

// Disables the application's task windows while it lives (a task-modal
// window's time) and enables exactly those again when it goes, however that
// time ends. Without an application object it takes every visible, enabled
// top-level widget.
class TTaskWindowsDisabled {
 public:
  explicit TTaskWindowsDisabled(bool active = true);
  ~TTaskWindowsDisabled();
  TTaskWindowsDisabled(const TTaskWindowsDisabled&) = delete;
  TTaskWindowsDisabled& operator=(const TTaskWindowsDisabled&) = delete;

 private:
  TApplication::TTaskWindowList FWindows;
};

#ifndef _WIN32
// Keeps window above owner's window and lets the desktop place it there: its
// transient parent on X11, its parent toplevel on Wayland. Call before showing.
void SetTransientOwner(QWidget& window, QWidget* owner);
#endif

// Creates the application object and opens the desktop for it (the display on
// Linux). When the desktop cannot be had, prints one line saying why to stderr
// and returns false. Passes on what the toolkit only warned about meanwhile.
bool StartApplication();

// Frees the application with its forms and Qt; main() calls it after Run().
void DoneApplication();

// Runs an event handler; an exception that leaves it goes to the application's
// default handler and the program goes on.
void RunHandler(const std::function<void()>& handler);

// The title rule on a program path ("/usr/bin/velvane" gives "Velvane").
std::string TitleFromProgramPath(const std::string& path);
// The message the default handler shows: a full stop added when the last
// character sorts after ".".
std::string ExceptionMessageText(const std::string& message);
