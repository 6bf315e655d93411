/*
 * Gives Qt widgets Windows-style handles, window procedures and messages. One table maps each
 * handle number to a record that watches its widget, and the widget carries the number back in a
 * dynamic property. SendMessageA looks up the record and runs the procedure it names, or
 * DefWindowProcA, which does the real work for texts, icons and closing. Text calls travel as
 * messages so that a replaced procedure sees them, while style, state and geometry calls act on
 * the widget directly. A record ends through DestroyWindow or when Qt deletes the widget. The
 * table has no lock, so calls belong on the GUI thread.
 */
#include "platform/shell/Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char* kHandleProperty = "velvaneHwnd";

// Owned by the table. The widget pointer turns null by itself when the widget is deleted, and Find
// then treats the handle as dead.
struct TWindow {
  QPointer<QWidget> Widget;
  std::string ClassName;
  LONG Id = 0;
  DWORD Style = 0;  // WS_VISIBLE and WS_DISABLED are read from the widget
  DWORD ExStyle = 0;
  // Number of the window procedure; 0 sends messages straight to DefWindowProcA.
  LONG Proc = 0;
  LONG_PTR UserData = 0;
  HICON SmallIcon = nullptr;
  HICON BigIcon = nullptr;
  std::string Text;  // for widgets that show no text of their own
  std::function<void(DWORD, DWORD)> StyleObserver;
  QMetaObject::Connection Destroyed;
};

struct TWindowTable {
  std::map<uintptr_t, std::unique_ptr<TWindow>> Windows;
  uintptr_t NextHandle = 0x10010;  // never reused, so a stale handle stays invalid
  std::map<LONG, std::shared_ptr<TWindowProc>> Procs;
  // Starts above 0 because 0 means "no procedure" in a window's record.
  LONG NextProc = 0x1000;
};

TWindowTable& Table() {
  static TWindowTable table;
  return table;
}

uintptr_t Value(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }
HWND Handle(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// Leaves the last error alone, unlike FindOrFail. The result is valid only until the record is
// erased, which a window procedure can cause, so look the handle up again after sending a message.
TWindow* Find(HWND hwnd) {
  auto& windows = Table().Windows;
  const auto it = windows.find(Value(hwnd));
  if (it == windows.end() || it->second->Widget.isNull()) return nullptr;
  return it->second.get();
}

// The live window of a handle; for any other handle null, with the system's
// error for a bad handle set, as the window calls report it.
TWindow* FindOrFail(HWND hwnd) {
  TWindow* window = Find(hwnd);
  if (window == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// Forgets the window: no message reaches it any more.
void Forget(HWND hwnd) {
  auto& windows = Table().Windows;
  const auto it = windows.find(Value(hwnd));
  if (it == windows.end()) return;
  QObject::disconnect(it->second->Destroyed);
  // The widget still exists at this point; with the property cleared, the old handle can no longer
  // be read from it.
  if (QWidget* widget = it->second->Widget) widget->setProperty(kHandleProperty, QVariant());
  windows.erase(it);
}

// A widget deleted by its owner rather than through DestroyWindow.
void WidgetDestroyed(uintptr_t value) {
  auto& windows = Table().Windows;
  const auto it = windows.find(value);
  if (it == windows.end()) return;
  const LONG proc = it->second->Proc;
  // The number of the procedure is copied and the record erased first, so while the two messages
  // below run the handle is already dead: IsWindow gives FALSE and DefWindowProcA returns 0.
  windows.erase(it);
  if (proc != 0) {
    CallWindowProcA(proc, Handle(value), WM_DESTROY, 0, 0);
    CallWindowProcA(proc, Handle(value), WM_NCDESTROY, 0, 0);
  }
}

std::string DefaultClassName(QWidget* widget) {
  if (qobject_cast<QDialog*>(widget)) return "#32770";
  if (qobject_cast<QAbstractButton*>(widget)) return "Button";
  if (qobject_cast<QLabel*>(widget)) return "Static";
  if (qobject_cast<QLineEdit*>(widget)) return "Edit";
  if (qobject_cast<QTreeView*>(widget)) return "SysTreeView32";
  return widget->isWindow() ? "VelvaneWindow" : "VelvaneControl";
}

// Merges the stored bits with the widget's present state. Both bits describe the widget itself and
// not its ancestors: isHidden stays false for a shown child of a parent not yet shown, and
// WA_ForceDisabled is set only by an explicit disable, not by one inherited from the parent.
DWORD LiveStyle(const TWindow& window) {
  DWORD style = window.Style & ~(WS_VISIBLE | WS_DISABLED);
  if (!window.Widget->isHidden()) style |= WS_VISIBLE;
  if (window.Widget->testAttribute(Qt::WA_ForceDisabled)) style |= WS_DISABLED;
  return style;
}

// The top-level test comes first, so a label or button that is itself a window gets a title
// instead of a caption. WindowText tests the kinds in the same order; keep the two in step, or a
// text is read from a different place than it was written to.
void ApplyText(TWindow& window, const std::string& text) {
  QWidget* widget = window.Widget;
  const QString qtext = QString::fromUtf8(text.c_str());
  if (widget->isWindow())
    widget->setWindowTitle(qtext);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(qtext);
  else if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(QString(qtext).replace("\r\n", "\n"));
  else if (auto* edit = qobject_cast<QLineEdit*>(widget))
    edit->setText(qtext);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(qtext);
  else
    window.Text = text;
}

std::string WindowText(const TWindow& window) {
  QWidget* widget = window.Widget;
  if (widget->isWindow()) return widget->windowTitle().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title().toStdString();
  return window.Text;
}

// The widget and its descendants, parents before children, in creation order.
void CollectTree(QWidget* widget, std::vector<HWND>& handles) {
  const QVariant value = widget->property(kHandleProperty);
  // Widgets without a handle are left out, but their children are still visited.
  if (value.isValid()) handles.push_back(Handle(value.value<qulonglong>()));
  for (QObject* child : widget->children())
    if (auto* childWidget = qobject_cast<QWidget*>(child)) CollectTree(childWidget, handles);
}

// Null for any other class, which CreateWindowExA turns into an error. Without a parent the widget
// is a top-level window that no Qt parent will delete.
QWidget* MakeClassWidget(const std::string& className, QWidget* parent) {
  const std::string upper = UpperCaseAscii(className);  // class names ignore case
  if (upper == "STATIC") return new QLabel(parent);
  if (upper == "BUTTON") return new QPushButton(parent);
  if (upper == "EDIT") return new QLineEdit(parent);
  return nullptr;
}

// The spelling GetClassNameA reports: "static" and "STATIC" both become "Static".
std::string CanonicalClassName(const std::string& className) {
  const std::string upper = UpperCaseAscii(className);  // class names ignore case
  if (upper == "STATIC") return "Static";
  if (upper == "BUTTON") return "Button";
  if (upper == "EDIT") return "Edit";
  return className;
}

}  // namespace

// Numbers go 0x1000, 0x1004, 0x1008 and are not handed out again after unregistering, so a stale
// number cannot reach a newer procedure.
LONG RegisterWindowProc(TWindowProc proc) {
  TWindowTable& table = Table();
  const LONG id = table.NextProc;
  table.NextProc += 4;
  table.Procs[id] = std::make_shared<TWindowProc>(std::move(proc));
  return id;
}

// Windows that still name this number fall back to DefWindowProcA, because CallWindowProcA no
// longer finds it.
void UnregisterWindowProc(LONG proc) { Table().Procs.erase(proc); }

// Also the way for a replacing procedure to pass a message on to the previous one, using the
// number SetWindowLongPtrA returned. Unknown numbers, 0 included, get the default handling.
LRESULT CallWindowProcA(LONG proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto it = Table().Procs.find(proc);
  if (it == Table().Procs.end()) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Held while it runs: the procedure may unregister itself.
  const std::shared_ptr<TWindowProc> function = it->second;
  return (*function)(hwnd, msg, wParam, lParam);
}

// The method does not receive the window handle; it answers through Result, which is 0 unless it
// sets it. Whatever the method is bound to must stay alive until FreeObjectInstance.
LONG MakeObjectInstance(TWndMethod method) {
  return RegisterWindowProc(
      [method = std::move(method)](HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
        TMessage message{msg, wParam, lParam, 0};
        method(message);
        return message.Result;
      });
}

void FreeObjectInstance(LONG instance) { UnregisterWindowProc(instance); }

// A widget that already has a live handle keeps it: class, id, style and procedure are replaced,
// while user data, icons and extended style stay. The style is only recorded here; showing or
// disabling the widget is up to the caller.
HWND RegisterWindow(QWidget* widget, const std::string& className, LONG id, DWORD style,
                    LONG proc) {
  if (widget == nullptr) return nullptr;
  const QVariant existing = widget->property(kHandleProperty);
  if (existing.isValid()) {
    const HWND hwnd = Handle(existing.value<qulonglong>());
    if (TWindow* window = Find(hwnd)) {
      window->ClassName = className;
      window->Id = id;
      window->Style = style;
      window->Proc = proc;
      return hwnd;
    }
  }
  TWindowTable& table = Table();
  const uintptr_t value = table.NextHandle;
  table.NextHandle += 4;
  auto window = std::make_unique<TWindow>();
  window->Widget = widget;
  window->ClassName = className;
  window->Id = id;
  window->Style = style;
  window->Proc = proc;
  // Captures the number rather than the record, so WidgetDestroyed looks it up afresh and does
  // nothing if the record has gone.
  window->Destroyed =
      QObject::connect(widget, &QObject::destroyed, [value] { WidgetDestroyed(value); });
  widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(value));
  table.Windows[value] = std::move(window);
  return Handle(value);
}

HWND HwndFromWidget(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  const QVariant existing = widget->property(kHandleProperty);
  if (existing.isValid()) {
    const HWND hwnd = Handle(existing.value<qulonglong>());
    if (Find(hwnd) != nullptr) return hwnd;
  }
  const DWORD style = widget->isWindow() ? WS_POPUP | WS_CAPTION | WS_SYSMENU : WS_CHILD;
  return RegisterWindow(widget, DefaultClassName(widget), 0, style);
}

QWidget* WidgetFromHwnd(HWND hwnd) {
  TWindow* window = Find(hwnd);
  return window != nullptr ? window->Widget.data() : nullptr;
}

// One observer per window: a new one replaces the old, and an empty function removes it. A dead
// handle is ignored.
void SetWindowStyleObserver(HWND hwnd, std::function<void(DWORD, DWORD)> observer) {
  if (TWindow* window = Find(hwnd)) window->StyleObserver = std::move(observer);
}

QIcon IconFromHandle(HICON icon) {
  QIcon result;
  if (icon == nullptr) return result;
  for (const TIconImage& image : icon->Images) {
    QImage picture(image.Width, image.Height, QImage::Format_ARGB32);
    // Copied row by row because QImage may pad its scan lines, while the source rows lie end to
    // end. With a width of 16, row 2 starts at element 32 and 64 bytes are copied.
    for (int y = 0; y < image.Height; ++y)
      std::memcpy(picture.scanLine(y),
                  image.Pixels.data() + static_cast<std::size_t>(y) * image.Width,
                  static_cast<std::size_t>(image.Width) * 4);
    result.addPixmap(QPixmap::fromImage(picture));
  }
  return result;
}

// Runs the procedure before returning, so the window may be gone afterwards. A result of 0 can be
// the procedure's answer or a dead handle; only the latter sets the last error here.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWindow* window = FindOrFail(hwnd);
  if (window == nullptr) return 0;
  const LONG proc = window->Proc;
  if (proc == 0) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return CallWindowProcA(proc, hwnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (Find(hwnd) == nullptr || qApp == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The arguments are copied, but not what they point to: a pointer passed in lParam must still be
  // valid when the event loop delivers the message.
  QMetaObject::invokeMethod(
      qApp, [=] { SendMessageA(hwnd, msg, wParam, lParam); }, Qt::QueuedConnection);
  return TRUE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWindow* window = Find(hwnd);
  if (window == nullptr) return 0;
  switch (msg) {
    case WM_SETTEXT:
      ApplyText(*window, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
      return TRUE;
    case WM_GETTEXTLENGTH:
      // Counted in UTF-8 bytes without the null, so a buffer needs one byte more.
      return static_cast<LRESULT>(WindowText(*window).size());
    case WM_GETTEXT: {
      if (wParam == 0 || lParam == 0) return 0;
      const std::string text = WindowText(*window);
      // wParam is the buffer size with the null: for "Folder" and a size of 4, n is 3, the buffer
      // holds "Fol" and the result is 3.
      const std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
      auto* buffer = reinterpret_cast<char*>(lParam);
      std::memcpy(buffer, text.data(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETICON: {
      // Any wParam other than ICON_SMALL means the big icon. The previous handle goes back to the
      // caller; nothing is freed here.
      HICON& slot = wParam == ICON_SMALL ? window->SmallIcon : window->BigIcon;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if (window->Widget->isWindow()) {
        // A window shows its small icon if it has one, else the big one.
        HICON shown = window->SmallIcon != nullptr ? window->SmallIcon : window->BigIcon;
        window->Widget->setWindowIcon(IconFromHandle(shown));
      }
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(wParam == ICON_SMALL ? window->SmallIcon : window->BigIcon);
    case WM_CLOSE:
      // Reached only if the window's own procedure passes WM_CLOSE on, so a procedure can keep its
      // window open by not doing so. The record is erased by this call; window must not be used
      // after it.
      DestroyWindow(hwnd);
      return 0;
    default:
      return 0;
  }
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE,
                     void*) {
  QWidget* parentWidget = nullptr;
  if (parent != nullptr) {
    parentWidget = WidgetFromHwnd(parent);
    if (parentWidget == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) != 0 && parentWidget == nullptr) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  const std::string name = className != nullptr ? className : "";
  // A parent given without WS_CHILD must be a live window, but the new widget does not become its
  // Qt child and is not deleted with it.
  QWidget* widget = MakeClassWidget(name, (style & WS_CHILD) != 0 ? parentWidget : nullptr);
  if (widget == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // For a child the menu argument carries the control id, not a menu.
  const LONG id = (style & WS_CHILD) != 0 ? static_cast<LONG>(reinterpret_cast<intptr_t>(menu)) : 0;
  const HWND hwnd = RegisterWindow(widget, CanonicalClassName(name), id, style);
  Find(hwnd)->ExStyle = exStyle;
  if (windowName != nullptr) SetWindowTextA(hwnd, windowName);
  widget->setGeometry(x, y, width, height);
  if ((style & WS_DISABLED) != 0) widget->setEnabled(false);
  // Done last, so the window appears with its text, size and enabled state in place. Hiding a
  // child explicitly also keeps Qt from showing it along with its parent.
  widget->setVisible((style & WS_VISIBLE) != 0);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  TWindow* window = FindOrFail(hwnd);
  if (window == nullptr) return FALSE;
  QPointer<QWidget> widget = window->Widget;
  // The handles are gathered before any message goes out, since a procedure may destroy windows
  // while it runs. Each handle is therefore checked again before use.
  std::vector<HWND> tree;
  CollectTree(widget, tree);
  for (HWND each : tree)
    if (Find(each) != nullptr) SendMessageA(each, WM_DESTROY, 0, 0);
  // Backwards through the list, so children get WM_NCDESTROY before their parents. Forget then
  // cuts the link to the widget's destroyed signal, and the deletion below does not send the
  // messages a second time.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    if (Find(*it) == nullptr) continue;
    SendMessageA(*it, WM_NCDESTROY, 0, 0);
    Forget(*it);
  }
  // The guarded pointer is null if a procedure has already deleted the widget; otherwise Qt
  // deletes the children with it.
  delete widget.data();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

// A top-level widget gives null even when it has a Qt parent. A parent widget without a handle
// gets one here, so this query can add to the table.
HWND GetParent(HWND hwnd) {
  TWindow* window = Find(hwnd);
  if (window == nullptr || window->Widget->isWindow()) return nullptr;
  return HwndFromWidget(window->Widget->parentWidget());
}

HWND GetDlgItem(HWND dialog, int id) {
  TWindow* window = FindOrFail(dialog);
  if (window == nullptr) return nullptr;
  for (QObject* child : window->Widget->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Dialogs that are Qt children of this window are windows of their own, not controls.
    if (widget == nullptr || widget->isWindow()) continue;
    const QVariant value = widget->property(kHandleProperty);
    if (!value.isValid()) continue;
    const HWND hwnd = Handle(value.value<qulonglong>());
    // Handles made by HwndFromWidget have id 0, so a search for 0 finds the first such child.
    if (TWindow* control = Find(hwnd); control != nullptr && control->Id == id) return hwnd;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  TWindow* window = Find(hwnd);
  return window != nullptr ? window->Id : 0;
}

int GetClassNameA(HWND hwnd, char* buffer, int maxCount) {
  TWindow* window = Find(hwnd);
  if (window == nullptr || buffer == nullptr || maxCount <= 0) return 0;
  // One byte is kept for the null: "Button" with a maxCount of 4 gives "But" and 3.
  const std::size_t n = std::min<std::size_t>(window->ClassName.size(), maxCount - 1);
  std::memcpy(buffer, window->ClassName.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  // Checked here so that a dead handle returns FALSE without setting the last error, which
  // SendMessageA would do. The result otherwise is the procedure's answer to WM_SETTEXT; a null
  // text clears the window's text by default.
  if (Find(hwnd) == nullptr) return FALSE;
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int GetWindowTextA(HWND hwnd, char* buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  // Emptied first, so the caller has a valid string even when the handle is dead or the procedure
  // writes nothing.
  buffer[0] = '\0';
  if (Find(hwnd) == nullptr) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (Find(hwnd) == nullptr) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  // A missing control gives a null handle, for which the text call returns FALSE.
  return SetWindowTextA(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int maxCount) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), buffer, maxCount));
}

namespace {
// The 32-bit calls refuse the indexes of pointer-sized values, as Windows'
// 64-bit ones do, setting the system's error.
bool RefusedBy32BitCall(int index) {
  if (index != GWLP_HINSTANCE && index != GWLP_HWNDPARENT && index != GWLP_USERDATA) return false;
  SetLastError(ERROR_INVALID_INDEX);
  return true;
}
}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  TWindow* window = FindOrFail(hwnd);
  if (window == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return window->Proc;
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(HInstance);
    case GWLP_HWNDPARENT:
      return static_cast<LONG_PTR>(Value(GetParent(hwnd)));
    case GWLP_ID:
      return window->Id;
    case GWL_STYLE:
      // Passes through a signed 32-bit value, so a style with WS_POPUP (0x80000000) comes back
      // negative; cast it to DWORD before comparing.
      return static_cast<LONG>(LiveStyle(*window));
    case GWL_EXSTYLE:
      return static_cast<LONG>(window->ExStyle);
    case GWLP_USERDATA:
      return window->UserData;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  TWindow* window = FindOrFail(hwnd);
  if (window == nullptr) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      // The old number is returned so that the new procedure can pass messages on to it.
      return std::exchange(window->Proc, static_cast<LONG>(value));
    case GWLP_ID:
      return std::exchange(window->Id, static_cast<LONG>(value));
    case GWL_EXSTYLE:
      return static_cast<LONG>(std::exchange(window->ExStyle, static_cast<DWORD>(value)));
    case GWLP_USERDATA:
      return std::exchange(window->UserData, value);
    case GWL_STYLE: {
      // Taken before the record changes, because the comparison below acts only on bits that
      // differ: going from 0x10000000 to 0x18000000 flips just WS_DISABLED, so the widget is
      // disabled and its visibility left alone.
      const DWORD oldStyle = LiveStyle(*window);
      const auto newStyle = static_cast<DWORD>(value);
      window->Style = newStyle;
      QPointer<QWidget> widget = window->Widget;
      if ((oldStyle ^ newStyle) & WS_DISABLED) widget->setEnabled((newStyle & WS_DISABLED) == 0);
      if ((oldStyle ^ newStyle) & WS_VISIBLE) widget->setVisible((newStyle & WS_VISIBLE) != 0);
      // Called on a copy, so the observer may replace itself while it runs. It is called even when
      // the old and new styles are equal.
      if (auto observer = window->StyleObserver) observer(oldStyle, newStyle);
      return static_cast<LONG>(oldStyle);
    }
    // This includes the module instance and the parent, which can be read but not set.
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG GetWindowLongA(HWND hwnd, int index) {
  if (RefusedBy32BitCall(index)) return 0;
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (RefusedBy32BitCall(index)) return 0;
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  TWindow* window = Find(hwnd);
  if (window == nullptr) return FALSE;
  const bool wasDisabled = window->Widget->testAttribute(Qt::WA_ForceDisabled);
  window->Widget->setEnabled(enable != FALSE);
  // Equal values mean a real change: disabled before and enabled now, or enabled before and
  // disabled now. Disabling a window twice sends WM_ENABLE once.
  if (wasDisabled == (enable != FALSE)) SendMessageA(hwnd, WM_ENABLE, enable != FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  TWindow* window = Find(hwnd);
  // Looks at the window's own flag, so a control in a disabled parent still counts as enabled.
  return window != nullptr && !window->Widget->testAttribute(Qt::WA_ForceDisabled);
}

BOOL IsWindowVisible(HWND hwnd) {
  TWindow* window = Find(hwnd);
  // Needs the ancestors to be visible too, so this can be FALSE while the style has WS_VISIBLE.
  return window != nullptr && window->Widget->isVisible();
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  TWindow* window = Find(hwnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  QWidget* widget = window->Widget;
  // The far edges are computed from the size because QRect::right() is one less than left plus
  // width: left 10 and width 100 must give 110, not 109.
  QRect r = widget->isWindow() ? widget->frameGeometry()
                               : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  TWindow* window = Find(hwnd);
  if (window == nullptr || rect == nullptr) return FALSE;
  *rect = {0, 0, window->Widget->width(), window->Widget->height()};
  return TRUE;
}

// The window to insert after is ignored and the stacking order stays as it is.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  TWindow* window = Find(hwnd);
  if (window == nullptr) return FALSE;
  QWidget* widget = window->Widget;
  if ((flags & SWP_NOMOVE) == 0) widget->move(x, y);
  if ((flags & SWP_NOSIZE) == 0) {
    // The outer size: a window's frame is not part of its widget.
    const QRect frame = widget->frameGeometry(), inner = widget->geometry();
    const int extraW = widget->isWindow() ? frame.width() - inner.width() : 0;
    const int extraH = widget->isWindow() ? frame.height() - inner.height() : 0;
    // If the frame adds 8 pixels, a cx of 400 makes the widget 392 wide. Sizes smaller than the
    // frame stop at 0.
    widget->resize(std::max(cx - extraW, 0), std::max(cy - extraH, 0));
  }
  if (flags & SWP_SHOWWINDOW) widget->show();
  // Comes last, so hiding wins if both flags are given.
  if (flags & SWP_HIDEWINDOW) widget->hide();
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT*, HRGN, UINT flags) {
  TWindow* window = Find(hwnd);
  if (window == nullptr) return FALSE;
  // Paints before returning, while update() leaves the painting to the event loop. The rectangle
  // and region are ignored: the whole widget is redrawn either way.
  if (flags & RDW_UPDATENOW)
    window->Widget->repaint();
  else if (flags & (RDW_INVALIDATE | RDW_FRAME))
    window->Widget->update();
  return TRUE;
}
