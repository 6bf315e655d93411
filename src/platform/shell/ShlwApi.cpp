/*
 * Fits a path into a given pixel width by measuring shortened candidates in the font that will
 * draw them, then hands the first that fits to a dialog control. The control is found by id
 * through the window calls, and its text is set as a message.
 */
#include "platform/shell/ShlwApi.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

std::string CompactPath(const std::string& path, const QFontMetrics& metrics, int width) {
  const QString text = QString::fromUtf8(path.c_str());
  auto fits = [&](const QString& candidate) {
    return metrics.horizontalAdvance(candidate) <= width;
  };
  if (fits(text)) return path;
  const QString ellipsis = "...";
  // Keep the last part whole and cut the rest from its end.
  const qsizetype slash = text.lastIndexOf('/', text.size() - 2);
  // The search skips a final slash, so "/a/b/" splits into "/a" and "/b/".
  const QString tail = slash >= 0 ? text.mid(slash) : text;
  const QString head = slash >= 0 ? text.left(slash) : QString();
  // The longest fit wins: "/usr/share/doc" is tried as "/usr/share.../doc", "/usr/shar.../doc" and
  // so on down to ".../doc".
  for (qsizetype keep = head.size(); keep >= 0; --keep) {
    const QString candidate = head.left(keep) + ellipsis + tail;
    if (fits(candidate)) return candidate.toUtf8().toStdString();
  }
  // Even the last part is too wide: cut it from its end as well.
  for (qsizetype keep = tail.size(); keep >= 0; --keep) {
    const QString candidate = ellipsis + tail.left(keep) + ellipsis;
    if (fits(candidate)) return candidate.toUtf8().toStdString();
  }
  return ellipsis.toStdString();
}

BOOL PathSetDlgItemPathA(HWND dialog, int id, const char* path) {
  const HWND control = GetDlgItem(dialog, id);
  QWidget* widget = WidgetFromHwnd(control);
  if (widget == nullptr) return FALSE;
  const std::string text = path != nullptr ? path : "";
  int width = widget->contentsRect().width();
  // A label's margin lies inside its contents rectangle, on both sides of the text.
  if (auto* label = qobject_cast<QLabel*>(widget)) width -= 2 * label->margin();
  return SetWindowTextA(control, CompactPath(text, widget->fontMetrics(), width).c_str());
}
