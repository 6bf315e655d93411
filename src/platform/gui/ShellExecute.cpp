#include "platform/gui/ShellExecute.h"

#include <QDesktopServices>
#include <QUrl>

TShellExecuteHook ShellExecuteHook;

namespace {
// "scheme:..." as URLs write it; a path has a "/" before any ":".
bool HasScheme(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ':') return i > 1;  // "C:" would be a drive, not a scheme
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}
}  // namespace

intptr_t ShellExecute(QWidget* parent, const std::string& operation, const std::string& file,
                      const std::string& /*parameters*/, const std::string& /*directory*/,
                      int /*showCommand*/) {
  if (ShellExecuteHook) {
    ShellExecuteHook(parent, operation, file);
    return 42;
  }
  const QString text = QString::fromStdString(file);
  const QUrl url = HasScheme(file) ? QUrl(text) : QUrl::fromLocalFile(text);
  constexpr intptr_t kNoAssociation = 31;  // SE_ERR_NOASSOC
  return QDesktopServices::openUrl(url) ? 42 : kNoAssociation;
}
