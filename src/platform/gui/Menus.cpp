/*
 * Shows a popup menu's items through Qt and maps the chosen action back to its item's index by
 * position.
 */
#include "platform/gui/Menus.h"

#include <QMenu>

#include "platform/gui/Controls.h"

int TPopupMenu::Track(int X, int Y) {
  QMenu menu(FPopupComponent != nullptr ? FPopupComponent->Widget() : nullptr);
  std::vector<QAction*> actions;
  for (const auto& item : FItems) {
    QAction* action = menu.addAction(QString::fromStdString(item->Caption()));
    action->setEnabled(item->Enabled());
    actions.push_back(action);
  }
  QAction* chosen = menu.exec(QPoint(X, Y));
  // A dismissed menu gives a null action, which matches no entry.
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return static_cast<int>(i);
  return -1;
}
