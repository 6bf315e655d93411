// Saves a picture of an X window, given its id, as the documentation's
// screenshots need: velvane-grab-window <window id> <file.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velvane-grab-window <window id> <file.png>\n");
    return 2;
  }
  bool ok = false;
  const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
  if (!ok) {
    std::fprintf(stderr, "velvane-grab-window: '%s' is no window id\n", argv[1]);
    return 2;
  }
  const QPixmap shot = application.primaryScreen()->grabWindow(window);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "velvane-grab-window: cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
