/*
 * Implements the application object on the Win32 API: start-up, the message loop, message boxes
 * and the disabling of windows under a modal one. Run calls HandleMessage until FTerminated is
 * set; each message is tried as an action's shortcut, then as a dialog key of its form, and only
 * then dispatched. When the queue is empty, Idle runs before the loop waits. One hidden window,
 * made by ParkingWindow and kept in FHandle, is the parent of controls not yet placed and the
 * target of Terminate's wake-up message. Initialize has to come before the first control, because
 * it sets the DPI awareness and creates that window.
 */
#include <algorithm>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"
#include "platform/gui/Win32Gui.h"

namespace {
constexpr const wchar_t* kApplicationClass = L"VelvaneApplication";

// The system's colours become the system colours that TColor values name.
void TakeSystemColors() {
  // The casts rely on TSysColor being numbered like the indexes GetSysColor takes, and on TColor
  // having COLORREF's layout with red in the lowest byte.
  for (int index = 0; index < kSysColorCount; ++index)
    SetSysColorRGB(static_cast<TSysColor>(index), static_cast<TColor>(GetSysColor(index)));
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A full buffer means the path was cut off: the call then returns the buffer's size, so the
    // buffer doubles from 260 to 520 and so on until the result is shorter. A failed call returns
    // 0 and gives an empty path.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::string utf8 = Utf8FromWide(path);
  // TitleFromProgramPath cuts at "/" only; with the separators changed, "C:\Tools\velvane.exe"
  // gives "Velvane".
  std::replace(utf8.begin(), utf8.end(), '\\', '/');
  return utf8;
}

// The resource a name of the Qt build's form (":/layouts/fMain.layout") stands for:
// RCDATA named by the path after ":/".
std::wstring ResourceName(const std::string& path) {
  return WideFromUtf8(path.rfind(":/", 0) == 0 ? path.substr(2) : path);
}

// A shortcut as the platform stores it: scShift, scCtrl, scAlt and a virtual key.
bool ShortCutPressed(int shortCut, WPARAM key) {
  constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
  if (static_cast<WPARAM>(shortCut & 0xFF) != key) return false;
  const auto down = [](int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; };
  // Each modifier must match exactly, pressed or not. 0x4053 is scCtrl plus the key 0x53 ("S"):
  // Ctrl+S matches, Ctrl+Shift+S does not.
  return down(VK_SHIFT) == ((shortCut & scShift) != 0) &&
         down(VK_CONTROL) == ((shortCut & scCtrl) != 0) &&
         down(VK_MENU) == ((shortCut & scAlt) != 0);
}

// Messages go to the control with the focus, so the search climbs to the top-level window first.
// Gives null for windows that belong to no form, such as a message box.
TForm* FormOfWindow(HWND window) {
  const HWND root = GetAncestor(window, GA_ROOT);
  for (TForm* form : TForm::Forms())
    if (form->Handle() == root) return form;
  return nullptr;
}

// Runs the action whose shortcut the key is, in the form the key went to.
bool RunShortCut(const MSG& msg) {
  // Keys pressed together with Alt arrive as WM_SYSKEYDOWN.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  TForm* form = FormOfWindow(msg.hwnd);
  // A form disabled under a modal window must not run its actions.
  if (form == nullptr || !IsWindowEnabled(form->Handle())) return false;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* action = dynamic_cast<TAction*>(form->Components(i));
    if (action == nullptr || action->ShortCut() == 0) continue;
    if (!ShortCutPressed(action->ShortCut(), msg.wParam)) continue;
    // The first matching action takes the key, even when its handler throws. Nothing touches the
    // form or the action after Execute, which may have freed them.
    RunHandler([action] { action->Execute(); });
    return true;
  }
  return false;
}

BOOL CALLBACK DisableTaskWindow(HWND window, LPARAM data) {
  auto& list = *reinterpret_cast<std::vector<HWND>*>(data);
  const HWND except = Application != nullptr ? Application->Handle() : nullptr;
  // Windows already disabled stay off the list. With nested modal windows, the inner one therefore
  // does not re-enable what the outer one disabled.
  if (window == except || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  EnableWindow(window, FALSE);
  list.push_back(window);
  return TRUE;
}

TApplication::TTaskWindowList DisableThreadWindows() {
  TApplication::TTaskWindowList list;
  // Visits the top-level windows of the calling thread, so it must run on the thread that created
  // the forms.
  EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&list));
  return list;
}

void EnableWindows(const TApplication::TTaskWindowList& list) {
  // A window on the list may have been destroyed while the modal one was open.
  for (HWND window : list)
    if (IsWindow(window)) EnableWindow(window, TRUE);
}

// The control that sent a notification to its parent, or none: menus and
// accelerators send WM_COMMAND, a window's own scroll bars WM_HSCROLL, without one.
HWND NotifyingControl(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
      // In these messages lParam is the control's handle, or 0 when a menu, an accelerator or the
      // window's own scroll bar sent it.
      return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
      return reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // For a menu item hwndItem holds a menu handle, which must not be used as a window.
      return item->CtlType == ODT_MENU ? nullptr : item->hwndItem;
    }
    case WM_COMPAREITEM:
      return reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem;
    case WM_DELETEITEM:
      return reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
    default:
      return nullptr;
  }
}

// Edit and combo box controls keep sending their notifications to the window
// they were created under, this one, after they moved onto a form: each goes
// on to the control's parent of now, as if the control had sent it there.
LRESULT CALLBACK ParkingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND control = NotifyingControl(message, lParam);
  const HWND parent = control != nullptr && IsWindow(control) ? GetParent(control) : nullptr;
  // A control still parked here has this window as its parent; sending the message on would call
  // this procedure again without end, so it gets the default handling.
  if (parent != nullptr && parent != window) return SendMessageW(parent, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

bool StartApplication() {
  CreateApplication();
  Application->Initialize();
  return true;
}

void DoneApplication() {
  // The pointer is cleared after the delete, so code reached from the destructor still finds the
  // application.
  delete Application;
  Application = nullptr;
}

std::string ReadResourceText(const std::string& path) {
  const std::wstring name = ResourceName(path);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  // A failure at any of the three steps above arrives here as null.
  if (data == nullptr) throw EFOpenError(Format(Msg::FOpenError, path.c_str(), "No such resource"));
  // Resource data has no terminating zero, so the length comes from the resource itself.
  return std::string(static_cast<const char*>(data), SizeofResource(module, resource));
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// Components go last to first, and the loop relies on each one leaving the list as it is deleted.
// The hidden window goes after them, because destroying it would also destroy any control windows
// still parked in it.
TApplication::~TApplication() {
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  if (FHandle != nullptr) DestroyWindow(FHandle);
}

void TApplication::Initialize() {
  // The manifest asks for it too; a program started without one gets it here.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  TakeSystemColors();
  // Creates the hidden window now, so that Handle() is set from here on.
  ParkingWindow();
}

HWND TApplication::ParkingWindow() {
  if (FHandle != nullptr) return FHandle;
  // A window class can be registered once per process; the static keeps that true even if the
  // application object is created anew.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParkingWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kApplicationClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // Hidden for good: the parent of controls not yet placed, and the task's own window.
  FHandle =
      CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, WideFromUtf8(Title()).c_str(), WS_POPUP,
                      0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return FHandle;
}

void TApplication::SysColorChange() {
  TakeSystemColors();
  // Iterates over a copy, so a form that changes the list while handling the call does not break
  // the loop.
  for (TForm* form : std::vector<TForm*>(TForm::Forms())) form->SysColorChange();
}

void TApplication::Run() {
  if (FMainForm != nullptr) FMainForm->Show();
  FRunning = true;
  while (!FTerminated)
    if (!HandleMessage()) break;
  FRunning = false;
}

bool TApplication::HandleMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // The queue is empty: the idle moment, then wait for the next message.
    Idle();
    // An action's update may have called Terminate; returning here lets Run see the flag instead
    // of waiting for another message.
    if (FTerminated) return true;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      FTerminated = true;
      return false;
    }
  } else if (msg.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  // Shortcuts come first, because IsDialogMessageW would use up keys such as Enter or Escape
  // before an action could see them.
  if (RunShortCut(msg)) return true;
  TForm* form = FormOfWindow(msg.hwnd);
  if (form != nullptr && IsDialogMessageW(form->Handle(), &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

// Unlike HandleMessage it neither waits nor runs the idle update, so a long task can call it
// repeatedly.
void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // WM_QUIT has been taken off the queue, so the flag has to carry the news to the loop in
      // Run.
      FTerminated = true;
      return;
    }
    if (RunShortCut(msg)) continue;
    TForm* form = FormOfWindow(msg.hwnd);
    if (form != nullptr && IsDialogMessageW(form->Handle(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes the loop that waits for a message.
  if (FHandle != nullptr) PostMessageW(FHandle, WM_NULL, 0, 0);
}

std::string TApplication::Title() const { return TitleFromProgramPath(ProgramPath()); }

bool TApplication::UpdatesWhenIdle(TForm* form) {
  // A window disabled under a modal one updates nothing.
  return IsWindowVisible(form->Handle()) && IsWindowEnabled(form->Handle());
}

TModalResult TApplication::ShowMessageBox(const TMessageBoxRequest& request) {
  if (MessageBoxHook) return MessageBoxHook(request);
  const auto has = [&request](TMsgDlgBtn button) {
    return (request.Buttons & MsgDlgButton(button)) != 0;
  };
  // The widest set is tested first: Yes, No and Cancel give MB_YESNOCANCEL, Yes and No alone
  // MB_YESNO. A set that matches no case keeps the single OK button.
  UINT type = MB_OK;
  if (has(mbYes) && has(mbNo))
    type = has(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (has(mbAbort) && has(mbRetry))
    type = MB_ABORTRETRYIGNORE;
  else if (has(mbRetry))
    type = MB_RETRYCANCEL;
  else if (has(mbOK) && has(mbCancel))
    type = MB_OKCANCEL;
  switch (request.Type) {
    case mtWarning:
      type |= MB_ICONWARNING;
      break;
    case mtError:
      type |= MB_ICONERROR;
      break;
    case mtInformation:
      type |= MB_ICONINFORMATION;
      break;
    case mtConfirmation:
      type |= MB_ICONQUESTION;
      break;
    case mtCustom:
      break;
  }
  // Must be found before the windows are disabled: ModalOwnerWindow passes over an active window
  // that is not enabled.
  HWND owner = ModalOwnerWindow();
  // Lives until the function returns, so the windows come back after the box has closed, whatever
  // its result.
  const TTaskWindowsDisabled taskWindows;
  const int result =
      MessageBoxW(owner, WideFromUtf8(request.Text).c_str(), WideFromUtf8(request.Caption).c_str(),
                  type | (owner == nullptr ? MB_TASKMODAL : 0));
  switch (result) {
    case IDOK:
      return mrOk;
    case IDABORT:
      return mrAbort;
    case IDRETRY:
      return mrRetry;
    case IDIGNORE:
      return mrIgnore;
    case IDYES:
      return mrYes;
    case IDNO:
      return mrNo;
    // Covers IDCANCEL and also 0, which MessageBoxW returns when it could not show the box.
    default:
      return mrCancel;
  }
}

HWND TApplication::ModalOwnerWindow(HWND owner) const {
  if (owner != nullptr) {
    // The owner may be a control inside a form; a modal window belongs to the top-level window
    // around it.
    HWND root = GetAncestor(owner, GA_ROOT);
    if (IsWindowVisible(root)) return root;
  }
  HWND active = GetActiveWindow();
  if (active != nullptr && IsWindowVisible(active) && IsWindowEnabled(active)) return active;
  if (FMainForm != nullptr && IsWindowVisible(FMainForm->Handle())) return FMainForm->Handle();
  return nullptr;
}

TApplication::TTaskWindowList TApplication::DisableTaskWindows() { return DisableThreadWindows(); }

void TApplication::EnableTaskWindows(const TTaskWindowList& list) { EnableWindows(list); }

TTaskWindowsDisabled::TTaskWindowsDisabled(bool active) {
  // When not active the list stays empty and the destructor has nothing to enable.
  if (active) FWindows = DisableThreadWindows();
}

TTaskWindowsDisabled::~TTaskWindowsDisabled() { EnableWindows(FWindows); }
