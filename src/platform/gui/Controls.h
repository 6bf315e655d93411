// Controls and forms: every control owns one window of the toolkit (a QWidget
// on Linux, a Win32 window on Windows), placed at its pixel position inside its
// parent; a form is a top-level window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Graphics.h"

#ifdef _WIN32
// The system's window handle, declared as <windows.h> declares it.
struct HWND__;
typedef HWND__* HWND;
using TWindowHandle = HWND;
#else
#include <QPointer>
#include <QWidget>
using TWindowHandle = QWidget*;
#endif

class TAction;
class TPopupMenu;
class TWinControl;

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};
class TForm;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = uint32_t;  // bit n for TFontStyle n
// Character sets a font asks for (the layouts name them ANSI_CHARSET, ...).
namespace Charset {
inline constexpr int Ansi = 0;
inline constexpr int Default = 1;
inline constexpr int Arabic = 178;
}  // namespace Charset

class TFont : public TPersistent {
 public:
  std::string ClassName() const override { return "TFont"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  // Negative: character height in pixels; positive: cell height in pixels.
  int Height() const { return FHeight; }
  void SetHeight(int value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  int Charset() const { return FCharset; }
  void SetCharset(int value);

  void Assign(const TPersistent* Source) override;
  std::vector<TPropertyInfo> PublishedProperties() override;
#ifndef _WIN32
  // The Qt font; a name the system lacks falls back to Qt's choice.
  QFont ToQFont() const;
#endif

  std::function<void()> OnChange;

 private:
  void Changed();

  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  int FCharset = Charset::Default;
};

#ifndef _WIN32
QColor ToQColor(TColor color);
// The font colour as the palette's text colours of enabled widgets.
void SetTextColor(QPalette& palette, const QColor& color);
#endif
// The parts of a hint "Short|Long"; a hint without "|" is both.
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);
// The contrast ratio of two colours as WCAG defines it from their relative
// luminance: 1 (the same) to 21 (black on white).
double ContrastRatio(TColor a, TColor b);
// color when it shows on background with at least the given contrast, else the
// least mix of it with white (on a dark background) or black (on a light one)
// that does, so that it keeps as much of its hue as it can.
TColor ReadableColor(TColor color, TColor background, double minimum = 4.5);

// A size in pixels.
struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHandPoint = -21;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

#ifdef _WIN32
// What a control's window is made of: a window class and its styles.
struct TWindowParams {
  const wchar_t* WindowClass;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
};
#endif

class TControl : public TComponent, public IPublishedObjects {
  friend class TWinControl;

 public:
#ifdef _WIN32
  // Creates the control's window; until it has a parent it waits hidden
  // inside the application's parking window.
  TControl(TComponent* AOwner, const TWindowParams& params);
  // The control's window.
  HWND Handle() const { return FHandle; }
  // Messages of the control's window; unhandled ones go to the class's procedure.
  virtual intptr_t WndProc(unsigned message, uintptr_t wParam, intptr_t lParam);
  // A notification (WM_COMMAND) the parent received from this control's window.
  virtual void Command(unsigned /*code*/) {}
  // The pixels per inch the control is shown at (96 unscaled).
  int PixelsPerInch() const;
  // A length in layout pixels (at 96 per inch) as device pixels at the control's DPI.
  int Scaled(int value) const;
#else
  // The control takes ownership of widget.
  TControl(TComponent* AOwner, QWidget* widget);
  QWidget* Widget() const { return FWidget; }
  // The window that calls taking a parent window (ShellExecute) are given.
  QWidget* Handle() const { return FWidget; }
#endif
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);

  // Bounds in layout pixels (96 per inch), inside the parent's client area.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
  void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
  void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
  void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool value);
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool value);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  // "Short|Long": the short part is the tooltip (when ShowHint) and, on a
  // control without words of its own, the name screen readers say; the long
  // part is its description for them.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor value);

  TFont& Font() { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  TAction* Action() const { return FAction; }
  void SetAction(TAction* action);
  // Takes the linked action's caption, enabled and visible state.
  virtual void ActionChanged();

  // The menu a right-click, the menu key or Shift+F10 on the control shows.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* value);

  TNotifyEvent OnClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  // Runs OnClick, else the linked action (which updates itself first and runs
  // only when still enabled).
  virtual void Click();

  std::vector<TPropertyInfo> PublishedProperties() override;
  TPersistent* PublishedObject(const std::string& name) override;

  // The parent's font changed; a control that follows it takes a copy.
  virtual void ParentFontChanged(const TFont& font);
  // The desktop's colours changed: system colours are resolved anew.
  virtual void SysColorChange();

 protected:
  // Left, Top, Width and Height, the first of every control's properties.
  std::vector<TPropertyInfo> BoundsProperties();
  virtual void CaptionChanged() {}
  virtual void HintChanged();
  virtual void FontChanged();
  // Called from the widget's events; exceptions go to the application.
  void MouseEntered();
  void MouseLeft();
  // Labels and pictures click on a release inside them.
  void SetClickOnMouseUp(bool value) { FClickOnMouseUp = value; }
  // Shows PopupMenu at the screen point for this control; true when it has one.
  bool ShowPopupMenu(int X, int Y);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void UnlinkAction();

#ifdef _WIN32
 protected:
  // Places the window at the bounds scaled for its DPI.
  void PlaceWindow();
  // The font for the window, made anew when the font or the DPI changes.
  void ApplyFont();
  // Applies the enabled state; a derived control may show more.
  virtual void EnabledChanged();

 private:
  friend class TWin32Controls;
  HWND FHandle = nullptr;
  void* FDefaultProc = nullptr;
  void* FFontHandle = nullptr;
  bool FMouseInside = false;
  bool FPressed = false;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
#else
  friend class TControlEventFilter;
  QPointer<QWidget> FWidget;
  QObject* FEventFilter = nullptr;
#endif
  TWinControl* FParent = nullptr;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  std::string FHint;
  bool FShowHint = false;
  TCursor FCursor = crDefault;
  TFont FFont;
  bool FParentFont = true;
  bool FFollowingParent = false;
  bool FClickOnMouseUp = false;
  TAction* FAction = nullptr;
  TPopupMenu* FPopupMenu = nullptr;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  const std::vector<TControl*>& Controls() const { return FControls; }
  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int value) { FTabOrder = value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value);
  // Chains the keyboard focus through the windowed children by TabOrder.
  void UpdateTabOrder();

  std::vector<TPropertyInfo> PublishedProperties() override;
  void ParentFontChanged(const TFont& font) override;
  void SysColorChange() override;

 protected:
  void FontChanged() override;

 private:
  friend class TControl;
  std::vector<TControl*> FControls;
  int FTabOrder = -1;
  bool FTabStop = true;
};

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = uint32_t;  // bit n for TBorderIcon n
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }

  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  void SetBounds(int left, int top, int width, int height) override;

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition value) { FPosition = value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  void Show();
  void Hide();
  // Hides the form; closing the main form terminates the application, closing
  // a modal form ends its modal loop with mrCancel. The close box does the same.
  void Close();
  // Shows the form with every other window of the application disabled and
  // returns when ModalResult becomes non-zero.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value);

  // Updates the actions of the visible controls (the application's idle work).
  void UpdateActions();

  // The window became the active one.
  TNotifyEvent OnActivate;

  // The handler that a layout names; empty when the form has none of that name.
  TNotifyEvent FindMethod(const std::string& name) const;

  // Every form alive, in creation order.
  static const std::vector<TForm*>& Forms();

  std::vector<TPropertyInfo> PublishedProperties() override;
  void SysColorChange() override;

 protected:
  // Handlers by the names a layout gives them; FORM_HANDLER makes an entry.
  using TMethodTable = std::map<std::string, TNotifyEvent>;
  // Reads the stored layout ":/layouts/<name>.layout" into this form: its own
  // properties and the components it lists; handlers named there come from methods.
  void ReadLayout(const std::string& name, TMethodTable methods);
  // The same from a layout's text; source names it in error messages.
  void ReadLayoutText(const std::string& text, const std::string& source, TMethodTable methods);
  // Lets each action's ShortCut run it while the form is the active window.
  void InstallShortCuts();
  // Sets field to the component of that name read from the layout; raises
  // EReadError when it is missing or of another class.
  template <class T>
  void Bind(T*& field, const std::string& name) {
    field = dynamic_cast<T*>(FindComponent(name));
    if (field == nullptr) MissingField(name);
  }
  void CaptionChanged() override;
  void FontChanged() override;

 private:
#ifdef _WIN32
  friend class TWin32Controls;
  intptr_t WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  // The monitor's DPI changed (or the window moved to another): everything is placed anew.
  void DpiChanged(int pixelsPerInch, const void* suggested);
  // Enter (IDOK) or Escape (IDCANCEL), as the dialog keys report them.
  void DialogKey(unsigned id);
  void ApplyWindowStyle();
  int FDpi = 96;
  bool FInModalLoop = false;
  HWND FFocused = nullptr;
#else
  friend class TFormWidget;
  void ApplyWindowFlags();
  void ApplyFixedSize();
  void WindowStateChanged();
  class QEventLoop* FModalLoop = nullptr;
#endif
  [[noreturn]] void MissingField(const std::string& name) const;
  static std::vector<TForm*>& FormList();
  void PlaceFormWindow();
  void CloseRequested();
  // A ShowModal of this form is running.
  bool InModalLoop() const;

  TBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
  TPosition FPosition = poDefaultPosOnly;
  TColor FColor = clBtnFace;
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  bool FOldCreateOrder = false;
  bool FShowHint = false;
  TModalResult FModalResult = mrNone;
  TMethodTable FMethods;
};

// An entry of a form's method table: the member function of that name, called
// with the event's sender. Used inside the form's own member functions.
#define FORM_HANDLER(name)                                \
  {                                                       \
#name, [this](TPersistent * Sender) { name(Sender); } \
  }
