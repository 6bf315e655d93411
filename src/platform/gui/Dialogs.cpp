/*
 * Runs the Qt open-file and colour dialogs modally and copies the choice back into the dialog
 * object. Each Execute fills a Qt dialog from the object's fields, fires OnShow, hands the dialog
 * to Application->ExecuteDialog and fires OnClose, accepted or not. The fields change only after
 * acceptance and after OnClose, so a cancelled dialog leaves them as they were.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>

#include "platform/gui/Forms.h"

std::vector<std::string> QtNameFilters(const std::string& filter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::vector<std::string> filters;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns;
    std::size_t from = 0;
    const std::string& list = parts[i + 1];
    while (from <= list.size()) {
      std::size_t semicolon = list.find(';', from);
      if (semicolon == std::string::npos) semicolon = list.size();
      const std::string pattern = list.substr(from, semicolon - from);
      // Skips the empty piece that a trailing or doubled semicolon leaves.
      if (!pattern.empty()) patterns += (patterns.empty() ? "" : " ") + pattern;
      from = semicolon + 1;
    }
    filters.push_back(parts[i] + " (" + patterns + ")");
  }
  return filters;
}

bool TOpenDialog::Execute() {
  QFileDialog dialog;
  // The widget dialog has a Qt layout, which CustomizeDialog overrides can extend.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Any name may be typed; whether the file exists is the caller's concern.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!FTitle.empty()) dialog.setWindowTitle(QString::fromStdString(FTitle));
  QStringList filters;
  for (const std::string& filter : QtNameFilters(FFilter))
    filters << QString::fromStdString(filter);
  if (!filters.isEmpty()) {
    // Qt reads the patterns from the trailing "(...)" it is given; the user sees
    // each entry's own text once.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    // The index is 1-based; one outside the list, such as 5 with three filters, falls back to 1.
    const int index = FFilterIndex >= 1 && FFilterIndex <= filters.size() ? FFilterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!FInitialDir.empty()) dialog.setDirectory(QString::fromStdString(FInitialDir));
  if (!FFileName.empty()) dialog.selectFile(QString::fromStdString(FFileName));
  CustomizeDialog(dialog);
  DoShow();
  const bool accepted =
      Application->ExecuteDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  DoClose();
  if (!accepted) return false;
  FFileName = dialog.selectedFiles().first().toStdString();
  // Qt names the chosen filter by the text it shows: the entry's own text.
  const QString chosen = dialog.selectedNameFilter();
  // The " (" keeps a chosen "Text" from matching "Textures (*.x)"; with no match FFilterIndex
  // keeps its value.
  for (int i = 0; i < filters.size(); ++i)
    if (filters[i] == chosen || filters[i].startsWith(chosen + " (")) {
      FFilterIndex = i + 1;
      break;
    }
  return true;
}

bool TColorDialog::Execute() {
  QColorDialog dialog;
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setCurrentColor(ToQColor(FColor));
  DoShow();
  const bool accepted = Application->ExecuteDialog(dialog) == QDialog::Accepted;
  DoClose();
  if (!accepted) return false;
  const QColor chosen = dialog.selectedColor();
  FColor = RGBColor(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
  return true;
}
