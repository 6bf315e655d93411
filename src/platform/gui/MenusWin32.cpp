/*
 * Shows a popup menu's items as a native Win32 menu and turns the command picked into an item
 * index.
 */
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win32Gui.h"

int TPopupMenu::Track(int X, int Y) {
  const HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return -1;
  // Command n + 1 is item n: zero is what TrackPopupMenuEx returns for none.
  for (int i = 0; i < Count(); ++i)
    AppendMenuW(menu, MF_STRING | (Items(i)->Enabled() ? MF_ENABLED : MF_GRAYED),
                static_cast<UINT_PTR>(i + 1), WideFromUtf8(Items(i)->Caption()).c_str());
  const HWND owner = FPopupComponent != nullptr ? FPopupComponent->Handle() : Application->Handle();
  // TPM_RETURNCMD makes the call return the chosen identifier: command 3 gives index 2, and 0 for
  // a dismissed menu gives -1.
  const int command = static_cast<int>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, X, Y,
      owner, nullptr));
  DestroyMenu(menu);
  return command - 1;
}
