// Velvane: turns one picture into the background tiles Counter-Strike and the
// other GoldSrc games show while a map loads.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Version.h"
#include "app/fMain.h"
#include "background/SourcePicture.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/Forms.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

void PrintHelp() {
  std::printf(
      "Usage: velvane [--help | --version]\n"
      "Open the window that turns a picture into the background tiles of\n"
      "Counter-Strike and the other GoldSrc games.\n"
      "\n"
      "  Ctrl+O          choose the picture\n"
      "  Ctrl+D          choose the destination folder\n"
      "  Alt+B           generate the background\n"
      "\n"
      "      --help      show this help and exit\n"
      "      --version   show the version and exit\n"
      "\n"
      "For scripts and batch work: velvane-cli.\n");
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
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp();
      return std::fclose(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("velvane %s\n", VELVANE_VERSION);
      return std::fclose(stdout) == 0 ? 0 : 1;
    }
  }
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "velvane: no display to open the window on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set). Run it on a desktop, or use velvane-cli.\n");
    return 1;
  }
  CreateApplication();
  // Initialize opens the display.
  const QtMessageHandler previous = qInstallMessageHandler(StartMessageHandler);
  Application->Initialize();
  qInstallMessageHandler(previous);
  // What Qt only warned about while starting is passed on as it would have been.
  std::fputs(gStartMessages.constData(), stderr);
  RegisterPictureFormats();
  RegisterBrowseDialogClasses();
  Application->CreateForm(MainForm);
  Application->Run();
  DoneApplication();
  return 0;
}
