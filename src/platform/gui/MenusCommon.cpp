/*
 * Fills a popup menu and runs it: Popup lets the handler prepare the items, obtains a choice and
 * clicks that item.
 */
#include "platform/gui/Menus.h"

TPopupMenuHook PopupMenuHook;

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(this);
}

TMenuItem* TPopupMenu::Add(const std::string& caption, TNotifyEvent onClick) {
  auto item = std::make_unique<TMenuItem>();
  item->SetCaption(caption);
  item->OnClick = std::move(onClick);
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TPopupMenu::Popup(int X, int Y) {
  if (OnPopup) OnPopup(this);
  // Tested after OnPopup, since that handler may add or clear items.
  if (FItems.empty()) return;
  const int chosen = PopupMenuHook ? PopupMenuHook(*this) : Track(X, Y);
  if (chosen >= 0 && chosen < Count()) Items(chosen)->Click();
}
