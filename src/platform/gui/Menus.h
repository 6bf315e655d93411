// Context menus: a popup menu of plain items that a control shows when it is
// right-clicked or asked from the keyboard (the menu key, Shift+F10).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

class TControl;
class TPopupMenu;

class TMenuItem : public TPersistent {
 public:
  std::string ClassName() const override { return "TMenuItem"; }

  // "&" marks the access key; "&&" is a plain "&".
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value) { FCaption = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  TNotifyEvent OnClick;
  void Click();

 private:
  std::string FCaption;
  bool FEnabled = true;
};

// Tests replace the tracking: the hook receives the menu, filled, instead of
// its being shown, and answers the index of the item chosen, or -1 for none.
using TPopupMenuHook = std::function<int(const TPopupMenu& menu)>;
extern TPopupMenuHook PopupMenuHook;

class TPopupMenu : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TPopupMenu"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(index).get(); }
  // Appends an item the menu owns.
  TMenuItem* Add(const std::string& caption, TNotifyEvent onClick);
  void Clear() { FItems.clear(); }

  // The control the menu is shown for; its window owns the menu while it is open.
  TControl* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TControl* value) { FPopupComponent = value; }

  // Runs OnPopup, then shows the items at the screen point (as the toolkit
  // counts screen pixels) and clicks the one chosen. Without items nothing shows.
  void Popup(int X, int Y);

  // The menu is about to show: the time to fill it.
  TNotifyEvent OnPopup;

 private:
  // Shows the menu until it is dismissed; the index chosen, or -1.
  int Track(int X, int Y);

  std::vector<std::unique_ptr<TMenuItem>> FItems;
  TControl* FPopupComponent = nullptr;
};
