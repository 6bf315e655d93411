/*
 * Gives controls and forms native windows and turns window messages into calls on the control
 * objects. A control creates its window, records the handle in a shared map and swaps the window
 * procedure; a message then goes from ControlProc through the map to WndProc, and what is not
 * consumed there ends in the procedure the window had before. Positions, sizes and font heights
 * are stored in units of 96 per inch and scaled when applied to a window. Forms add frame styles,
 * background, dialog keys, DPI changes and a nested message loop for modal use. Parents and
 * children hold plain pointers to each other, which both destructors unlink.
 */
#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win32Gui.h"

namespace {
constexpr const wchar_t* kFormClass = L"VelvaneForm";

// The map is built on first use, so it exists for the first control whatever the order of static
// initialisation.
std::unordered_map<HWND, TControl*>& ControlWindows() {
  static std::unordered_map<HWND, TControl*> windows;
  return windows;
}

// Gives null for a window that no control registered. A null handle is never registered, because
// the constructor throws first, so callers may pass an lParam of 0 straight in.
TControl* ControlOf(HWND window) {
  const auto it = ControlWindows().find(window);
  return it == ControlWindows().end() ? nullptr : it->second;
}

// One brush per colour the forms are painted with, kept for the program's life.
HBRUSH ColorBrush(TColor color) {
  static std::map<TColor, HBRUSH> brushes;
  const TColor rgb = ColorToRGB(color);
  // The lookup inserts a null entry for a new colour. If creating the brush fails the entry stays
  // null, and the next call tries again.
  HBRUSH& brush = brushes[rgb];
  if (brush == nullptr) brush = CreateSolidBrush(static_cast<COLORREF>(rgb));
  return brush;
}

// The search starts at the control itself, so a form is its own form. A control with no form above
// it gives null.
TForm* FormOf(TControl* control) {
  for (TControl* c = control; c != nullptr; c = c->Parent())
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  return nullptr;
}

// The form's default (or cancel) button, wherever it sits among the form's controls.
TButton* DialogButton(const TWinControl& container, bool isDefault) {
  // Depth first in the order the controls were added, and the first match wins. Visibility plays
  // no part here; DialogKey checks it before pressing.
  for (TControl* control : container.Controls()) {
    if (auto* button = dynamic_cast<TButton*>(control)) {
      if (isDefault ? button->Default() : button->Cancel()) return button;
    } else if (auto* inner = dynamic_cast<TWinControl*>(control)) {
      if (TButton* found = DialogButton(*inner, isDefault)) return found;
    }
  }
  return nullptr;
}
}  // namespace

class TWin32Controls {
 public:
  static LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TControl* control = ControlOf(window);
    // A control leaves the map before its window is destroyed, so the last messages of a dying
    // window end here and do not reach a half-destroyed object.
    if (control == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return control->WndProc(message, wParam, lParam);
  }

  static void RegisterFormClass() {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS;
      // The constructor replaces this procedure right after creation, which makes DefWindowProcW
      // the default procedure of a form. Messages sent during CreateWindowExW itself do not reach
      // the control.
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.hIcon = static_cast<HICON>(
          LoadImageW(wc.hInstance, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
      wc.lpszClassName = kFormClass;
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
  }

  // The previous procedure has to be called through CallWindowProcW: the value Windows returns for
  // it may be a special handle and not a plain function address.
  static LRESULT Default(TControl& control, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(control.FDefaultProc), control.FHandle,
                           message, wParam, lParam);
  }

  // The window anew at the control's DPI: its font and its place.
  static void Rescale(TControl& control) {
    control.ApplyFont();
    control.PlaceWindow();
  }
};

TControl::TControl(TComponent* AOwner, const TWindowParams& params) : TComponent(AOwner) {
  TWin32Controls::RegisterFormClass();
  const bool child = (params.Style & WS_CHILD) != 0;
  // Windows refuses to create a WS_CHILD window without a parent, so the parking window holds the
  // control until SetParent gives it a real one. Without an Application there is no such holder,
  // and creating a child control throws below.
  HWND parent = child && Application != nullptr ? Application->ParkingWindow() : nullptr;
  FHandle = CreateWindowExW(params.ExStyle, params.WindowClass, L"",
                            params.Style | (child ? WS_CLIPSIBLINGS : 0), 0, 0, 0, 0, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (FHandle == nullptr)
    throw Exception(Format("Cannot create a window of class %s: %s",
                           Utf8FromWide(params.WindowClass).c_str(),
                           WindowsErrorText(GetLastError()).c_str()));
  // The entry must be in the map before the procedure is swapped. ControlProc sends messages for
  // unknown windows to DefWindowProcW, which would bypass the behaviour of a system class such as
  // a button.
  ControlWindows()[FHandle] = this;
  FDefaultProc = reinterpret_cast<void*>(SetWindowLongPtrW(
      FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWin32Controls::ControlProc)));
  // A font change made on the control itself ends its following of the parent's font.
  // FFollowingParent marks a change that came from the parent, which must leave FParentFont set.
  FFont.OnChange = [this] {
    if (!FFollowingParent) FParentFont = false;
    FontChanged();
  };
  // The handler above runs only on later changes, so the initial font is put on the window here.
  ApplyFont();
}

TControl::~TControl() {
  UnlinkAction();
  // FParent is already null if the parent was destroyed first, since TWinControl's destructor
  // clears it; otherwise the parent's list must lose this pointer.
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  // Unregistering comes first because DestroyWindow sends messages while it runs. The font goes
  // last, as the window uses it until then.
  ControlWindows().erase(FHandle);
  DestroyWindow(FHandle);
  if (FFontHandle != nullptr) DeleteObject(static_cast<HFONT>(FFontHandle));
}

// A case that returns has consumed the message; one that breaks lets the window's previous
// procedure see it as well.
intptr_t TControl::WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      if (!FMouseInside) {
        FMouseInside = true;
        // Windows reports WM_MOUSELEAVE once per request, so leaving clears FMouseInside and the
        // next move inside asks again.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, FHandle, 0};
        TrackMouseEvent(&track);
        MouseEntered();
      }
      break;
    case WM_MOUSELEAVE:
      FMouseInside = false;
      MouseLeft();
      break;
    case WM_LBUTTONDOWN:
      FPressed = true;
      break;
    case WM_LBUTTONUP: {
      RECT client;
      GetClientRect(FHandle, &client);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A click needs the press and the release in this same client area. PtInRect leaves out the
      // right and bottom edges: in a client area 80 wide, x = 79 counts and x = 80 does not.
      const bool click = FPressed && PtInRect(&client, at);
      FPressed = false;
      if (click && FClickOnMouseUp) RunHandler([this] { Click(); });
      break;
    }
    case WM_SETCURSOR:
      if (FCursor == crHandPoint && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_CONTEXTMENU: {
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // (-1, -1): asked from the keyboard; the menu opens below the control's left edge.
      if (at.x == -1 && at.y == -1) {
        RECT bounds;
        GetWindowRect(FHandle, &bounds);
        at = {bounds.left, bounds.bottom};
      }
      // When no menu was shown the default procedure gets the message; DefWindowProcW passes it to
      // the parent window, so a menu further up can answer.
      if (ShowPopupMenu(at.x, at.y)) return 0;
      break;
    }
    case WM_COMMAND:
      // Windows sends a control's notification to its parent, and this hands the code in the high
      // word back to the control concerned. Menu and accelerator commands carry an lParam of 0,
      // find no control and go on to the default procedure.
      if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
        RunHandler([child, wParam] { child->Command(HIWORD(wParam)); });
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Standard controls ask their parent for colours before they paint. The answer is the form's
      // colour however deeply the control is nested, with the text in the child's own font colour.
      // The brush stays owned by the cache, so nobody may delete it.
      if (TControl* child = ControlOf(reinterpret_cast<HWND>(lParam))) {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        TForm* form = FormOf(this);
        const TColor back = form != nullptr ? form->Color() : clBtnFace;
        ::SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(child->Font().Color())));
        SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(back)));
        return reinterpret_cast<LRESULT>(ColorBrush(back));
      }
      break;
    default:
      break;
  }
  return TWin32Controls::Default(*this, message, wParam, lParam);
}

int TControl::PixelsPerInch() const {
  // GetDpiForWindow returns 0 for an invalid window; the fallback is 96.
  const UINT dpi = GetDpiForWindow(FHandle);
  return dpi != 0 ? static_cast<int>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// MulDiv rounds to the nearest integer: 13 at 144 DPI is 19.5 and becomes 20. The DPI is read from
// the window on each call, so no scale factor is kept that could go stale.
int TControl::Scaled(int value) const { return MulDiv(value, PixelsPerInch(), 96); }

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  // The old parent's list must drop the control before FParent changes, or the control would sit
  // in two lists.
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  ::SetParent(FHandle, parent != nullptr        ? parent->Handle()
                       : Application != nullptr ? Application->ParkingWindow()
                                                : nullptr);
  // Without a new parent the window only moves to the parking window; visibility, font and place
  // are applied again at the next real parent.
  if (parent == nullptr) return;
  // Controls join at the end. This order decides ties in the tab order and which default button is
  // found first.
  parent->FControls.push_back(this);
  ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
  ParentFontChanged(parent->Font());
  // The parent's DPI may differ from the parking window's.
  ApplyFont();
  PlaceWindow();
}

int TControl::Left() const { return FLeft; }
int TControl::Top() const { return FTop; }
int TControl::Width() const { return FWidth; }
int TControl::Height() const { return FHeight; }

void TControl::SetBounds(int left, int top, int width, int height) {
  FLeft = left;
  FTop = top;
  // Negative sizes become 0. The values are stored unscaled, and PlaceWindow converts them to
  // pixels.
  FWidth = std::max(0, width);
  FHeight = std::max(0, height);
  PlaceWindow();
}

void TControl::PlaceWindow() {
  // A combo box gets nine times its height in all: 21 at 96 DPI gives 21 + 168 = 189.
  int height = Scaled(FHeight);
  // A drop-down list's window reaches down over its open list.
  if (dynamic_cast<TComboBox*>(this) != nullptr) height += Scaled(FHeight) * 8;
  // Keeping the z-order matters here, because UpdateTabOrder expresses the tab order through it.
  SetWindowPos(FHandle, nullptr, Scaled(FLeft), Scaled(FTop), Scaled(FWidth), height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControl::SetVisible(bool value) {
  // Without a parent only the flag changes; SetParent reads it when the control gets one.
  FVisible = value;
  if (FParent != nullptr) ShowWindow(FHandle, value ? SW_SHOWNA : SW_HIDE);
}

void TControl::SetEnabled(bool value) {
  FEnabled = value;
  EnabledChanged();
}

void TControl::EnabledChanged() { EnableWindow(FHandle, FEnabled); }

void TControl::SetCursor(TCursor value) { FCursor = value; }

void TControl::SetParentFont(bool value) {
  if (value == FParentFont) return;
  FParentFont = value;
  // Turning this on takes over the parent's font at once. Turning it off leaves the current font
  // as it is.
  if (value && FParent != nullptr) ParentFontChanged(FParent->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!FParentFont) return;
  // Tells the OnChange handler that this change comes from the parent, so it does not clear
  // FParentFont.
  FFollowingParent = true;
  FFont.Assign(&font);
  FFollowingParent = false;
}

void TControl::HintChanged() {
  // The short hint as a tooltip: one tooltip window per control that shows one.
  const std::string tip = FShowHint ? GetShortHint(FHint) : std::string();
  HWND tooltip = reinterpret_cast<HWND>(GetPropW(FHandle, L"VelvaneTooltip"));
  if (tooltip == nullptr && tip.empty()) return;
  if (tooltip == nullptr) {
    tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, FHandle, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (tooltip == nullptr) return;
    // The tooltip's handle is kept as a window property, and later calls find it there and reuse
    // the window.
    SetPropW(FHandle, L"VelvaneTooltip", tooltip);
  }
  std::wstring text = WideFromUtf8(tip);
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  // With TTF_IDISHWND the tool is the whole window named by uId; TTF_SUBCLASS lets the tooltip
  // watch that window's mouse messages by itself.
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = FHandle;
  info.uId = reinterpret_cast<UINT_PTR>(FHandle);
  info.lpszText = text.data();
  // Removing the tool before adding it replaces the old text and avoids a second entry. An empty
  // hint stops after the removal, leaving a tooltip window with no tool.
  SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  if (!text.empty()) SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void TControl::SysColorChange() { InvalidateRect(FHandle, nullptr, TRUE); }

void TControl::FontChanged() { ApplyFont(); }

void TControl::ApplyFont() {
  // CreateFontW reads a negative height as character height and a positive one as cell height, so
  // the magnitude is scaled and the sign put back: -11 at 144 DPI is 16.5, rounded to 17, giving
  // -17.
  const int height = FFont.Height() < 0 ? -Scaled(-FFont.Height()) : Scaled(FFont.Height());
  const TFontStyles style = FFont.Style();
  const std::wstring name = WideFromUtf8(FFont.Name());
  HFONT font = CreateFontW(height, 0, 0, 0, (style & (1u << fsBold)) ? FW_BOLD : FW_NORMAL,
                           (style & (1u << fsItalic)) != 0, (style & (1u << fsUnderline)) != 0,
                           (style & (1u << fsStrikeOut)) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           name.c_str());
  // On failure the window keeps its present font.
  if (font == nullptr) return;
  // The window must switch to the new font before the old one is deleted, since it still draws
  // with the old handle until then.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (FFontHandle != nullptr) DeleteObject(static_cast<HFONT>(FFontHandle));
  FFontHandle = font;
  InvalidateRect(FHandle, nullptr, TRUE);
}

TWinControl::~TWinControl() {
  // A child that outlives its parent must not reach into the parent's list from its own
  // destructor.
  for (TControl* control : FControls) control->FParent = nullptr;
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
  style = value ? style | WS_TABSTOP : style & ~LONG_PTR(WS_TABSTOP);
  SetWindowLongPtrW(Handle(), GWL_STYLE, style);
}

void TWinControl::UpdateTabOrder() {
  std::vector<TWinControl*> stops;
  for (TControl* control : FControls) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (win == nullptr) continue;
    // Each container orders its own children, so nested ones are handled by recursion.
    win->UpdateTabOrder();
    if (win->FTabStop && (GetWindowLongPtrW(win->Handle(), GWL_STYLE) & WS_TABSTOP))
      stops.push_back(win);
  }
  // Comparing as unsigned puts negative orders last: -1 becomes the largest value. The sort is
  // stable, so controls with equal orders keep the order in which they were added.
  std::stable_sort(stops.begin(), stops.end(), [](TWinControl* a, TWinControl* b) {
    return static_cast<unsigned>(a->FTabOrder) < static_cast<unsigned>(b->FTabOrder);
  });
  // The dialog keys walk the children in their z-order.
  HWND after = HWND_TOP;
  // Each stop goes directly behind the one before it: A to the top, B behind A, C behind B.
  for (TWinControl* stop : stops) {
    SetWindowPos(stop->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = stop->Handle();
  }
  // A bevel is drawn beneath the controls it frames.
  for (TControl* control : FControls)
    if (dynamic_cast<TBevel*>(control) != nullptr)
      SetWindowPos(control->Handle(), HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A label's mnemonic focuses the control after it: it goes just before its partner.
  for (TControl* control : FControls) {
    // Labels come last because the passes above move their partners.
    auto* label = dynamic_cast<TLabel*>(control);
    if (label == nullptr || label->FocusControl() == nullptr) continue;
    // The label is inserted behind the window just above its partner: X, Edit becomes X, Label,
    // Edit. If nothing is above the partner, the label goes to the top.
    HWND before = GetWindow(label->FocusControl()->Handle(), GW_HWNDPREV);
    if (before == label->Handle()) continue;
    SetWindowPos(label->Handle(), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

namespace {
// WS_CLIPCHILDREN keeps the background fill in WM_ERASEBKGND from painting over the controls.
constexpr uint32_t kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
}  // namespace

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner, {kFormClass, kFormStyle, WS_EX_CONTROLPARENT}) {
  FormList().push_back(this);
  FDpi = PixelsPerInch();
  // The base constructor created the window before the form's own border fields existed, so the
  // frame they describe is applied now.
  ApplyWindowStyle();
  FontChanged();
  SetColor(FColor);
}

// A form's Width and Height are those of its client area; ApplyWindowStyle adds the frame around
// them.
int TForm::ClientWidth() const { return Width(); }
int TForm::ClientHeight() const { return Height(); }

void TForm::SetClientWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
void TForm::SetClientHeight(int value) { SetBounds(Left(), Top(), Width(), value); }

void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  ApplyWindowStyle();
}

void TForm::ApplyWindowStyle() {
  const auto has = [this](TBorderIcon icon) { return (FBorderIcons & (1u << icon)) != 0; };
  DWORD style = kFormStyle;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (has(biSystemMenu)) style |= WS_SYSMENU;
  switch (FBorderStyle) {
    case bsNone:
      // Assigned, not added, so the caption and any system menu bit set above are dropped.
      style = WS_POPUP | WS_CLIPCHILDREN;
      break;
    case bsDialog:
      exStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      exStyle |= WS_EX_TOOLWINDOW;
      if (FBorderStyle == bsSizeToolWin) style |= WS_THICKFRAME;
      break;
    case bsSingle:
    case bsSizeable:
      if (has(biSystemMenu) && has(biMinimize)) style |= WS_MINIMIZEBOX;
      if (FBorderStyle == bsSizeable) {
        style |= WS_THICKFRAME;
        if (has(biSystemMenu) && has(biMaximize)) style |= WS_MAXIMIZEBOX;
      }
      break;
  }
  // Writing GWL_STYLE replaces all the bits, so the visible and disabled states must be carried
  // over from the window.
  if (IsWindowVisible(Handle())) style |= WS_VISIBLE;
  if (!IsWindowEnabled(Handle())) style |= WS_DISABLED;
  SetWindowLongPtrW(Handle(), GWL_STYLE, style);
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, exStyle);
  // The client area is the layout's size at the window's DPI; the frame goes around it.
  RECT frame{0, 0, Scaled(Width()), Scaled(Height())};
  // The rectangle grows outwards from the client area, so left and top turn negative. With borders
  // of 8 and a top of 31, a 400 by 300 client area gives (-8, -31, 408, 308), a window of 416 by
  // 339.
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(PixelsPerInch()));
  // SWP_FRAMECHANGED makes Windows recompute the frame; without it the new styles may not show.
  SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TBorderStyle value) {
  FBorderStyle = value;
  ApplyWindowStyle();
}

void TForm::SetBorderIcons(TBorderIcons value) {
  FBorderIcons = value;
  ApplyWindowStyle();
}

void TForm::SetColor(TColor value) {
  FColor = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

intptr_t TForm::WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    // Not passed on, because DefWindowProcW would destroy the window; CloseRequested handles the
    // request.
    case WM_CLOSE:
      // A disabled window takes no input, its close box included.
      if (IsWindowEnabled(Handle())) RunHandler([this] { CloseRequested(); });
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(Handle(), &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, ColorBrush(FColor));
      return 1;
    }
    case WM_DPICHANGED:
      DpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && OnActivate) RunHandler([this] { OnActivate(this); });
      // The focused control is remembered on deactivation and gets the focus back on activation,
      // if it is still inside this form. Returning 0 then matters: DefWindowProcW would move the
      // focus to the form itself.
      if (LOWORD(wParam) == WA_INACTIVE) {
        FFocused = GetFocus();
      } else if (FFocused != nullptr && IsChild(Handle(), FFocused)) {
        SetFocus(FFocused);
        return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      // The dialog keys ask the window for the next control, as a dialog box
      // would answer: the control given, or the next (previous) tab stop.
      HWND next = LOWORD(lParam) != 0
                      ? reinterpret_cast<HWND>(wParam)
                      : GetNextDlgTabItem(Handle(), GetFocus(), wParam != 0 ? TRUE : FALSE);
      if (next != nullptr) SetFocus(next);
      return 0;
    }
    // Top-level windows each receive this message, so only the main form passes it on and the
    // application handles it once.
    case WM_SYSCOLORCHANGE:
      if (Application != nullptr && this == Application->MainForm())
        RunHandler([] { Application->SysColorChange(); });
      break;
    case WM_COMMAND:
      // The dialog keys send IDOK and IDCANCEL without a control: no control has those ids.
      if (lParam == 0 && HIWORD(wParam) == 0 &&
          (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        RunHandler([this, id = LOWORD(wParam)] { DialogKey(id); });
        return 0;
      }
      break;
    default:
      break;
  }
  return TControl::WndProc(message, wParam, lParam);
}

void TForm::DialogKey(unsigned id) {
  // A hidden or disabled button is not pressed, and no other button is tried in its place, so the
  // key then does nothing.
  const auto press = [](TButton* button) {
    if (IsWindowVisible(button->Handle()) && IsWindowEnabled(button->Handle())) button->Click();
  };
  if (id == IDOK) {
    // Enter presses the focused button, as the space bar does; elsewhere the default button.
    auto* focused = dynamic_cast<TButton*>(ControlOf(GetFocus()));
    if (focused != nullptr && FormOf(focused) == this) return press(focused);
    if (TButton* button = DialogButton(*this, true)) press(button);
    return;
  }
  // Escape presses the cancel button; a modal form without one closes as by its close box.
  if (TButton* button = DialogButton(*this, false))
    press(button);
  else if (InModalLoop())
    CloseRequested();
}

void TForm::DpiChanged(int pixelsPerInch, const void* suggested) {
  FDpi = pixelsPerInch;
  // A std::function, because a lambda has no name by which to call itself.
  const std::function<void(TWinControl*)> rescale = [&](TWinControl* container) {
    for (TControl* control : container->Controls()) {
      TWin32Controls::Rescale(*control);
      if (auto* win = dynamic_cast<TWinControl*>(control)) rescale(win);
    }
  };
  ApplyFont();
  rescale(this);
  const auto* rect = static_cast<const RECT*>(suggested);
  // The suggested rectangle supplies the position. ApplyWindowStyle then sets the size again from
  // the stored layout size, so the client area fits at the new DPI.
  SetWindowPos(Handle(), nullptr, rect->left, rect->top, rect->right - rect->left,
               rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyWindowStyle();
}

void TForm::PlaceFormWindow() {
  RECT area{};
  HWND over = nullptr;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      if (Application->MainForm() != nullptr && Application->MainForm() != this)
        over = Application->MainForm()->Handle();
      break;
    case poOwnerFormCenter:
      if (auto* owner = dynamic_cast<TForm*>(Owner()))
        over = owner->Handle();
      else if (Application->MainForm() != nullptr && Application->MainForm() != this)
        over = Application->MainForm()->Handle();
      break;
    default:
      SetWindowPos(Handle(), nullptr, Left(), Top(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return;
  }
  // With no form to centre over, or if its rectangle cannot be read, the form is centred in the
  // work area of its monitor, which leaves out the taskbar.
  if (over == nullptr || !GetWindowRect(over, &area)) {
    MONITORINFO info{sizeof info, {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &info);
    area = info.rcWork;
  }
  RECT frame;
  GetWindowRect(Handle(), &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  // In an area from 0 to 1920, a form 400 wide starts at (1920 - 400) / 2 = 760. The window must
  // already have its final size.
  SetWindowPos(Handle(), nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
  // A form already on screen stays where it is and only comes to the front.
  if (!IsWindowVisible(Handle())) PlaceFormWindow();
  ShowWindow(Handle(), SW_SHOW);
  SetForegroundWindow(Handle());
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(Handle(), focus)) return;
  // With nothing focused yet, the first control in tab order takes the focus.
  if (HWND first = GetNextDlgTabItem(Handle(), nullptr, FALSE)) SetFocus(first);
}

void TForm::Hide() { ShowWindow(Handle(), SW_HIDE); }

void TForm::CaptionChanged() { SetWindowTextW(Handle(), WideFromUtf8(Caption()).c_str()); }

bool TForm::InModalLoop() const { return FInModalLoop; }

void TForm::SetModalResult(TModalResult value) {
  FModalResult = value;
  // Wakes the modal loop, which looks at the result after each message.
  if (value != mrNone && FInModalLoop) PostMessageW(Handle(), WM_NULL, 0, 0);
}

TModalResult TForm::ShowModal() {
  if (IsWindowVisible(Handle()) || !Enabled())
    throw EInvalidOperation("Cannot make a visible window modal");
  auto* ownerForm = dynamic_cast<TForm*>(Owner());
  HWND owner = Application->ModalOwnerWindow(ownerForm ? ownerForm->Handle() : nullptr);
  // For a top-level window this sets the owner, not a parent, which keeps the form above that
  // window.
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  const TTaskWindowsDisabled taskWindows;
  FInModalLoop = true;
  // Cleared first, or the result of an earlier showing would end the loop at once.
  FModalResult = mrNone;
  // A destructor does the clean-up so that it also runs when showing the form or handling a
  // message throws.
  struct Restore {
    TForm* form;
    HWND owner;
    ~Restore() {
      form->FInModalLoop = false;
      // The owner comes back before the box goes, so that it takes the activation.
      if (owner != nullptr) EnableWindow(owner, TRUE);
      form->Hide();
    }
  } restore{this, owner};
  Show();
  while (FModalResult == mrNone) {
    // When the application is ending or handles no further message, the form counts as cancelled.
    if (Application->Terminated() || !Application->HandleMessage()) {
      FModalResult = mrCancel;
      break;
    }
  }
  return FModalResult;
}

void TForm::InstallShortCuts() {
  // The application's message loop looks the keys up in the active form's actions.
}

void TForm::SysColorChange() {
  // The same colour is set again for the repaint it triggers, which looks the brush up anew.
  SetColor(FColor);
  FontChanged();
  for (TControl* control : Controls()) control->SysColorChange();
}

void TForm::FontChanged() {
  ApplyFont();
  // Children that do not follow the parent's font ignore this call.
  for (TControl* control : Controls()) control->ParentFontChanged(Font());
}
