/*
 * Starts Qt, runs the application object and shows modal dialogs over its windows.
 * StartApplication checks for a display, creates the application and calls Initialize, which sets
 * up the QApplication, the system colours, the fonts and the FHandle window; Run then enters the
 * event loop and Terminate ends it. Message boxes and other dialogs go through ExecuteDialog,
 * which picks an owner, disables the other windows while the dialog runs and centres it.
 * DoneApplication takes it all down, Qt last.
 */
#include "platform/gui/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QPalette>
#include <QWindow>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gui/Layout.h"

namespace {
// An empty value counts as unset. QT_QPA_PLATFORM counts too, since a platform such as "offscreen"
// needs no display server.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// What Qt said while the display was being opened; its first line names the
// cause of a failure ("could not connect to display :1").
QByteArray gFirstMessage, gStartMessages;

// Until the window is up, a fatal message from Qt (a display it cannot open)
// ends the program with one line and status 1 instead of an abort.
void StartMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (gFirstMessage.isEmpty()) gFirstMessage = message.toLocal8Bit();
  if (type != QtFatalMsg) {
    gStartMessages += message.toLocal8Bit() + '\n';
    return;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (display == nullptr || *display == '\0') display = std::getenv("DISPLAY");
  std::fprintf(stderr, "velvane: cannot open the display %s: %s\n",
               display != nullptr ? display : "", gFirstMessage.constData());
  std::fflush(stderr);
  // Ends the process without destructors or exit handlers, which would otherwise run on a
  // half-built QApplication. _Exit need not flush streams, hence the fflush before it.
  std::_Exit(1);
}
}  // namespace

// Returns false only when no display is named; one that is named but cannot be opened ends the
// program in StartMessageHandler.
bool StartApplication() {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "velvane: no display to open the window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set). Run it on a desktop, or use velvane-cli.\n");
    return false;
  }
  CreateApplication();
  // Initialize opens the display.
  const QtMessageHandler previous = qInstallMessageHandler(StartMessageHandler);
  Application->Initialize();
  qInstallMessageHandler(previous);
  // What Qt only warned about while starting is passed on as it would have been.
  std::fputs(gStartMessages.constData(), stderr);
  return true;
}

// Throws EFOpenError when the path cannot be opened; the bytes come back as stored, with no
// line-end conversion.
std::string ReadResourceText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    throw EFOpenError(Format(Msg::FOpenError, path.c_str(), "No such resource"));
  return file.readAll().toStdString();
}

// The pointer stays set while the destructor runs and is null afterwards, so a second call does
// nothing.
void DoneApplication() {
  delete Application;
  Application = nullptr;
}

namespace {
std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("velvane") : path.string();
}

// The desktop's colours become the system colours that TColor values name.
void TakeSystemColors() {
  const QPalette palette = QApplication::palette();
  const auto set = [](TSysColor element, const QColor& c) {
    SetSysColorRGB(element, RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
  };
  set(TSysColor::BtnFace, palette.color(QPalette::Button));
  set(TSysColor::Light3D, palette.color(QPalette::Midlight));
  set(TSysColor::BtnHighlight, palette.color(QPalette::Light));
  set(TSysColor::BtnShadow, palette.color(QPalette::Mid));
  set(TSysColor::DkShadow3D, palette.color(QPalette::Shadow));
  set(TSysColor::BtnText, palette.color(QPalette::ButtonText));
  set(TSysColor::Window, palette.color(QPalette::Base));
  set(TSysColor::WindowText, palette.color(QPalette::WindowText));
  set(TSysColor::Highlight, palette.color(QPalette::Highlight));
  set(TSysColor::HighlightText, palette.color(QPalette::HighlightedText));
  set(TSysColor::GrayText, palette.color(QPalette::Disabled, QPalette::Text));
  set(TSysColor::InfoBk, palette.color(QPalette::ToolTipBase));
  set(TSysColor::InfoText, palette.color(QPalette::ToolTipText));
  set(TSysColor::HotLight, palette.color(QPalette::Link));
}

// Stand-ins for the Windows fonts the layouts name, close to their widths;
// where none of them is installed Qt picks a font as usual.
void SubstituteWindowsFonts() {
  const QStringList narrowSans = {"DejaVu Sans Condensed", "Liberation Sans Narrow",
                                  "Arial Narrow"};
  QFont::insertSubstitutions("MS Sans Serif", narrowSans);
  QFont::insertSubstitutions("Tahoma", narrowSans);
  QFont::insertSubstitutions("Comic Sans MS", {"Comic Neue", "Comic Relief", "DejaVu Sans"});
}

// The program's icon: every size of it that its resources carry under :/icons/.
QIcon ProgramIcon() {
  QIcon icon;
  const QDir icons(":/icons", "velvane-*.png");
  for (const QString& name : icons.entryList()) icon.addFile(icons.filePath(name));
  return icon;
}

// Tells the application when the desktop's palette changes (a dark theme
// switched on, for one).
class TPaletteWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object also sees events meant for other objects, so those are
    // passed over. Returning false lets the event go on as usual.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange && Application != nullptr)
      RunHandler([] { Application->SysColorChange(); });
    return false;
  }
};

QMessageBox::Icon BoxIcon(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QMessageBox::Warning;
    case mtError:
      return QMessageBox::Critical;
    case mtInformation:
      return QMessageBox::Information;
    case mtConfirmation:
      return QMessageBox::Question;
    case mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

// Decides only which buttons appear; QMessageBox arranges them itself by role.
const std::pair<TMsgDlgBtn, QMessageBox::StandardButton> kBoxButtons[] = {
    {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},
    {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel},
    {mbAbort, QMessageBox::Abort},
    {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
    {mbNoToAll, QMessageBox::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll},
    {mbHelp, QMessageBox::Help}};

TModalResult ResultOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Cancel:
      return mrCancel;
    case QMessageBox::Abort:
      return mrAbort;
    case QMessageBox::Retry:
      return mrRetry;
    case QMessageBox::Ignore:
      return mrIgnore;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    // A box closed with no button clicked ends up here: a null clicked button maps to NoButton,
    // and so to mrCancel.
    default:
      return mrCancel;
  }
}
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
  // Forms and windows go while Qt is still there.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  // Takes the palette watch and the idle connection with it, and goes before the QApplication,
  // which widgets must not outlive.
  delete FHandle.data();
  FQtApplication.reset();
}

void TApplication::Initialize() {
  if (QApplication::instance() == nullptr) {
    // Static because QApplication keeps references to argc and argv for its whole life.
    static std::string programPath = ProgramPath();
    static int argc = 1;
    static char* argv[] = {programPath.data(), nullptr};
    FQtApplication = std::make_unique<QApplication>(argc, argv);
  }
  // Closing the last window must not end the loop; Terminate does that.
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName("velvane");
  QApplication::setWindowIcon(ProgramIcon());
  TakeSystemColors();
  SubstituteWindowsFonts();
  // A second call keeps the window, so Idle is not connected twice.
  if (FHandle == nullptr) {
    FHandle = new QWidget(nullptr, Qt::Window);
    FHandle->setWindowTitle(QString::fromStdString(Title()));
    // The queue is empty when the dispatcher is about to wait: the idle moment.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     FHandle, [this] { Idle(); });
    QCoreApplication::instance()->installEventFilter(new TPaletteWatch(FHandle));
  }
}

void TApplication::SysColorChange() {
  TakeSystemColors();
  // The colours are renewed before any form is told. The loop runs over a copy, so a change to the
  // list meanwhile does not invalidate its iterators.
  for (TForm* form : std::vector<TForm*>(TForm::Forms())) form->SysColorChange();
}

void TApplication::Run() {
  if (FMainForm != nullptr) FMainForm->Show();
  // Showing the main form may already have led to Terminate, which outside the loop only sets this
  // flag; exec() would not see it and would wait on.
  if (FTerminated) return;
  FRunning = true;
  QApplication::exec();
  FRunning = false;
}

// Handles what is pending and returns without waiting. User input is included, so a handler can
// run again inside the caller.
void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Terminate() {
  FTerminated = true;
  // Outside Run() nothing waits for the loop to end; leaving Qt's loops alone
  // then keeps later modal loops working.
  if (FRunning) QCoreApplication::exit(0);
}

std::string TApplication::Title() const { return TitleFromProgramPath(ProgramPath()); }

// A form qualifies when it is visible, enabled and not behind a modal window; the modal window
// itself still qualifies.
bool TApplication::UpdatesWhenIdle(TForm* form) {
  QWidget* window = form->Widget();
  if (!window->isVisible() || !window->isEnabled()) return false;
  // A window blocked by a modal one updates nothing.
  QWidget* modal = QApplication::activeModalWidget();
  return modal == nullptr || modal == window;
}

TModalResult TApplication::ShowMessageBox(const TMessageBoxRequest& request) {
  if (MessageBoxHook) return MessageBoxHook(request);
  QMessageBox box(BoxIcon(request.Type), QString::fromStdString(request.Caption),
                  QString::fromStdString(request.Text), QMessageBox::NoButton, nullptr);
  // Without this a text that looks like HTML would be shown as formatted.
  box.setTextFormat(Qt::PlainText);
  // For example mbYes and mbNo are bits 0 and 1, so Buttons = 3 adds Yes and No.
  for (const auto& [button, standard] : kBoxButtons)
    if (request.Buttons & MsgDlgButton(button)) box.addButton(standard);
  ExecuteDialog(box);
  return ResultOf(box.standardButton(box.clickedButton()));
}

int TApplication::ExecuteDialog(QDialog& dialog) {
  // Chosen before the guard below disables the windows, since ModalOwnerWindow passes over a
  // disabled active window.
  QWidget* owner = ModalOwnerWindow();
  const TTaskWindowsDisabled taskWindows;
  if (owner != nullptr) {
    SetTransientOwner(dialog, owner);
    // Centring needs the final size, so a dialog not sized explicitly takes its size hint first.
    // An owner at (100, 100) of 800 by 600 puts a 400 by 300 dialog at (300, 250).
    if (!dialog.testAttribute(Qt::WA_Resized)) dialog.resize(dialog.sizeHint());
    const QRect area = owner->frameGeometry();
    dialog.move(area.x() + (area.width() - dialog.width()) / 2,
                area.y() + (area.height() - dialog.height()) / 2);
  }
  return dialog.exec();
}

// Tries the given owner, then the active window, then the main form. Null, when none is usable,
// makes ExecuteDialog leave owner and position alone.
QWidget* TApplication::ModalOwnerWindow(QWidget* owner) const {
  if (owner != nullptr && owner->window()->isVisible()) return owner->window();
  // A disabled active window is itself waiting for a modal window to close.
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active->isVisible() && active->isEnabled()) return active;
  if (FMainForm != nullptr && FMainForm->Widget()->isVisible()) return FMainForm->Widget();
  return nullptr;
}

void SetTransientOwner(QWidget& window, QWidget* owner) {
  if (owner == nullptr) return;
  // winId() creates the native window; before that windowHandle() may be null, with nothing to
  // link.
  window.winId();
  owner->window()->winId();
  window.windowHandle()->setTransientParent(owner->window()->windowHandle());
}

namespace {
// Lists only the windows it disabled itself. With nested dialogs the inner list holds the outer
// dialog but not the windows already disabled under it, so those stay disabled when the inner one
// closes.
TApplication::TTaskWindowList DisableTopLevelWindows(const QWidget* except) {
  TApplication::TTaskWindowList list;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == except || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    list.emplace_back(window);
  }
  return list;
}

void EnableWindows(const TApplication::TTaskWindowList& list) {
  // A QPointer turns null when its window is deleted while the dialog runs.
  for (const QPointer<QWidget>& window : list)
    if (window != nullptr) window->setEnabled(true);
}
}  // namespace

TApplication::TTaskWindowList TApplication::DisableTaskWindows() {
  return DisableTopLevelWindows(FHandle);
}

void TApplication::EnableTaskWindows(const TTaskWindowList& list) { EnableWindows(list); }

// With active false the list stays empty and the destructor does nothing.
TTaskWindowsDisabled::TTaskWindowsDisabled(bool active) {
  if (active) FWindows = DisableTopLevelWindows(Application ? Application->Handle() : nullptr);
}

TTaskWindowsDisabled::~TTaskWindowsDisabled() { EnableWindows(FWindows); }
