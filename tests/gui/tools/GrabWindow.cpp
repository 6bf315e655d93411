// Saves a picture of an X window, given its id, as the documentation's
// screenshots need:
//   velvane-grab-window <window id> <file.png> [x y width height]
// The rectangle, in the window's coordinates, picks a part of it: of the root
// window, say, to show a dialog together with the window it came from.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3 && argc != 7) {
    std::fprintf(stderr, "usage: velvane-grab-window <window id> <file.png> [x y width height]\n");
    return 2;
  }
  bool ok = false;
  const WId window = QString::fromLocal8Bit(argv[1]).toULongLong(&ok, 0);
  if (!ok) {
    std::fprintf(stderr, "velvane-grab-window: '%s' is no window id\n", argv[1]);
    return 2;
  }
  int area[4] = {0, 0, -1, -1};
  for (int i = 0; argc == 7 && i < 4; ++i) {
    area[i] = QString::fromLocal8Bit(argv[3 + i]).toInt(&ok);
    if (!ok) {
      std::fprintf(stderr, "velvane-grab-window: '%s' is no number\n", argv[3 + i]);
      return 2;
    }
  }
  const QPixmap shot =
      application.primaryScreen()->grabWindow(window, area[0], area[1], area[2], area[3]);
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "velvane-grab-window: cannot grab window %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
