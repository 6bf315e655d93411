/*
 * Implements the standard controls on the native Win32 window classes. Setters bring fields and
 * window style bits up to date, while an edit's text and read-only state and a combo box's items
 * and selection live in the native window and are read back from it. Command turns notification
 * codes such as BN_CLICKED and EN_CHANGE into Click or an event handler; the WndProc overrides
 * take over Enter in the edit and the painting of bevels and images. Measured text sizes are
 * converted from device pixels to 96 dpi layout pixels before they become bounds.
 */
#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win32Gui.h"

namespace {
// The search starts at the parent, so a form passed in is not its own answer. The result is null
// while the control is not yet placed on a form, and callers have to allow for that.
TForm* ParentForm(TControl* control) {
  for (TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent())
    if (auto* form = dynamic_cast<TForm*>(parent)) return form;
  return nullptr;
}

std::string WindowText(HWND window) {
  // One more character than the text, for the terminator GetWindowTextW writes. Its result does
  // not count the terminator, so the resize cuts it off: "abc" takes a buffer of 4 and ends with
  // size 3.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return Utf8FromWide(text);
}

void SetWindowText(HWND window, const std::string& text) {
  SetWindowTextW(window, WideFromUtf8(text).c_str());
}

// Changes only the given bits and keeps the rest of the style; the window is invalidated so that
// it draws itself by the new style.
void SetStyleBits(HWND window, LONG_PTR bits, bool on) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE, on ? style | bits : style & ~bits);
  InvalidateRect(window, nullptr, TRUE);
}

// The colour the form paints behind its controls.
TColor FaceColor(TControl* control) {
  TForm* form = ParentForm(control);
  return form != nullptr ? form->Color() : clBtnFace;
}

// Begins painting control: its client area filled with the face colour.
HDC BeginFacePaint(TControl* control, HWND window, PAINTSTRUCT& paint, RECT& client) {
  // The caller has to finish with EndPaint on the same window and PAINTSTRUCT.
  HDC dc = BeginPaint(window, &paint);
  GetClientRect(window, &client);
  // The brush lives for this one fill; kept undeleted, it would leak a GDI object at each repaint.
  HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(FaceColor(control))));
  FillRect(dc, &client, face);
  DeleteObject(face);
  return dc;
}
}  // namespace

// Without SS_NOTIFY a static control lets the mouse through to the window behind it, and the label
// would get no clicks.
TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner, {WC_STATICW, WS_CHILD | SS_LEFT | SS_NOTIFY}) {
  SetClickOnMouseUp(true);
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustSize();
}

void TLabel::SetTransparent(bool value) { FTransparent = value; }

// Fits the label to its caption. It has to run after whatever changes the text's extent: the
// caption, the font or the handling of "&".
void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  // The text's extent in the label's font, back in layout pixels.
  HDC dc = GetDC(Handle());
  // A fresh device context carries the system font, so the window's own font is selected for
  // measuring, and the old one is put back before the context is released.
  HGDIOBJ old =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
  std::wstring text = WideFromUtf8(Caption());
  RECT extent{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. An empty caption is measured as a space, which keeps the
  // label one line high, and DT_NOPREFIX counts "&" as a visible character when it marks no
  // accelerator.
  DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &extent,
            DT_CALCRECT | DT_LEFT | (FShowAccelChar ? 0 : DT_NOPREFIX));
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  const int dpi = PixelsPerInch();
  // At 144 dpi an extent of 150 device pixels becomes MulDiv(150, 96, 144) = 100. The qualified
  // call passes by SetBounds overrides, so a derived label that must react to the new size has to
  // do so itself.
  TControl::SetBounds(Left(), Top(), MulDiv(extent.right, 96, dpi), MulDiv(extent.bottom, 96, dpi));
}

void TLabel::SetFocusControl(TWinControl* value) { FFocusControl = value; }

void TLabel::SetShowAccelChar(bool value) {
  FShowAccelChar = value;
  // The style bit means the opposite of the property: SS_NOPREFIX is on when accelerators are not
  // shown.
  SetStyleBits(Handle(), SS_NOPREFIX, !value);
  AdjustSize();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
  FEllipsisPosition = value;
  // Both bits are cleared first because together they mean a third mode, SS_WORDELLIPSIS; going
  // from path to end ellipsis without this would select it.
  SetStyleBits(Handle(), SS_PATHELLIPSIS | SS_ENDELLIPSIS, false);
  if (value == epPathEllipsis) SetStyleBits(Handle(), SS_PATHELLIPSIS, true);
  if (value == epEndEllipsis) SetStyleBits(Handle(), SS_ENDELLIPSIS, true);
}

std::string TLabel::ShownText() const { return Caption(); }

void TLabel::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
}

void TLabel::CaptionChanged() {
  SetWindowText(Handle(), Caption());
  AdjustSize();
}

void TLabel::FontChanged() {
  // The base class goes first, as AdjustSize asks the window for its font.
  TControl::FontChanged();
  AdjustSize();
}

void TLabel::ParentFontChanged(const TFont& font) { TControl::ParentFontChanged(font); }

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, {WC_BUTTONW, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON}) {}

// The form gets the modal result before the click handler runs, so the handler can still change
// it. With mrNone, or without a form, this is a plain click.
void TButton::Click() {
  if (FModalResult != mrNone)
    if (TForm* form = ParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::Command(unsigned code) {
  if (code == BN_CLICKED) Click();
}

void TButton::CaptionChanged() { SetWindowText(Handle(), Caption()); }

// Unlike TButton it has no WS_TABSTOP, so the Tab key passes it by.
TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TControl(AOwner, {WC_BUTTONW, WS_CHILD | BS_PUSHBUTTON}) {}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  SetStyleBits(Handle(), BS_FLAT, value);
}

void TSpeedButton::Command(unsigned code) {
  if (code == BN_CLICKED) Click();
}

void TSpeedButton::CaptionChanged() { SetWindowText(Handle(), Caption()); }

// Its tooltip names it; the caption ("...") is the window's text.
void TSpeedButton::HintChanged() { TControl::HintChanged(); }

TEdit::TEdit(TComponent* AOwner)
    : TWinControl(AOwner, {WC_EDITW, WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE}) {}

std::string TEdit::Text() const { return WindowText(Handle()); }

// A single-line edit sends EN_CHANGE for this too, so OnChange also runs for text set by the
// program.
void TEdit::SetText(const std::string& value) { SetWindowText(Handle(), value); }

bool TEdit::ReadOnly() const { return (GetWindowLongPtrW(Handle(), GWL_STYLE) & ES_READONLY) != 0; }

void TEdit::SetReadOnly(bool value) { SendMessageW(Handle(), EM_SETREADONLY, value, 0); }

void TEdit::Command(unsigned code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
}

// With OnReturn set, Enter is handled in three steps: the field claims the key from the dialog,
// runs the handler on the key press, and drops the character that follows. Without a handler all
// three tests fail and Enter keeps its usual meaning.
intptr_t TEdit::WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) {
  // Enter in the field is the field's, not the dialog keys'.
  if (message == WM_GETDLGCODE && wParam == VK_RETURN && OnReturn)
    return TControl::WndProc(message, wParam, lParam) | DLGC_WANTMESSAGE;
  if (message == WM_KEYDOWN && wParam == VK_RETURN && OnReturn) {
    RunHandler([this] { OnReturn(this); });
    return 0;
  }
  // The key press is still translated into a character, at which a single-line edit would beep.
  if (message == WM_CHAR && wParam == L'\r' && OnReturn) return 0;
  return TControl::WndProc(message, wParam, lParam);
}

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner, {WC_COMBOBOXW, WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST}) {}

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> items;
  const auto count = SendMessageW(Handle(), CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes; the extra character
    // makes room for it and the resize below removes it.
    std::wstring text(static_cast<std::size_t>(SendMessageW(Handle(), CB_GETLBTEXTLEN, i, 0)) + 1,
                      L'\0');
    SendMessageW(Handle(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    items.push_back(Utf8FromWide(text));
  }
  return items;
}

// Replaces the whole list, which also clears the selection. The box has no CBS_SORT, so the items
// keep the order of the vector and ItemIndex can serve as an index into it.
void TComboBox::SetItems(const std::vector<std::string>& items) {
  SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items)
    SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
}

// With nothing selected this is CB_ERR, which is -1.
int TComboBox::ItemIndex() const {
  return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}

// A value of -1 clears the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so OnChange does not
// run for it.
void TComboBox::SetItemIndex(int value) { SendMessageW(Handle(), CB_SETCURSEL, value, 0); }

void TComboBox::Command(unsigned code) {
  if (code == CBN_SELCHANGE && OnChange) OnChange(this);
}

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner, {WC_STATICW, WS_CHILD | SS_OWNERDRAW}) {}

void TBevel::SetShape(TBevelShape value) {
  FShape = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TBevel::SetStyle(TBevelStyle value) {
  FStyle = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

// Paints the whole control itself, background included, so the static class's own drawing never
// runs.
intptr_t TBevel::WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (message != WM_PAINT) return TControl::WndProc(message, wParam, lParam);
  PAINTSTRUCT paint;
  RECT client;
  HDC dc = BeginFacePaint(this, Handle(), paint, client);
  // A frame needs a double line, so bsFrame takes the two-part edges, etched or bump; the box and
  // the single lines take one part. A lowered bsTopLine, for example, draws BDR_SUNKENOUTER along
  // BF_TOP.
  const UINT edge = FStyle == bsLowered ? (FShape == bsFrame ? EDGE_ETCHED : BDR_SUNKENOUTER)
                                        : (FShape == bsFrame ? EDGE_BUMP : BDR_RAISEDINNER);
  UINT sides = 0;
  switch (FShape) {
    case bsBox:
    case bsFrame:
      sides = BF_RECT;
      break;
    case bsTopLine:
      sides = BF_TOP;
      break;
    case bsBottomLine:
      sides = BF_BOTTOM;
      break;
    case bsLeftLine:
      sides = BF_LEFT;
      break;
    case bsRightLine:
      sides = BF_RIGHT;
      break;
    // Sides stay 0, so a spacer shows nothing but the face colour.
    case bsSpacer:
      break;
  }
  if (sides != 0) DrawEdge(dc, &client, edge, sides);
  EndPaint(Handle(), &paint);
  return 0;
}

// The handler is set before any picture can be loaded, so FImage follows each change that FPicture
// reports.
TImage::TImage(TComponent* AOwner) : TControl(AOwner, {WC_STATICW, WS_CHILD | SS_OWNERDRAW}) {
  FPicture.OnChange = [this] { PictureChanged(); };
  SetClickOnMouseUp(true);
}

// Keeps a 32-bit copy of the picture so that painting need not decode it again. The old copy goes
// first: with an empty graphic FImage stays null and only the background is painted.
void TImage::PictureChanged() {
  FImage.reset();
  InvalidateRect(Handle(), nullptr, TRUE);
  TGraphic* graphic = FPicture.Graphic();
  if (graphic == nullptr || graphic->Empty()) return;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(graphic);
  bitmap->SetPixelFormat(pf32bit);
  FImage = std::move(bitmap);
}

TSize TImage::DrawnSize(int width, int height) const {
  if (!FStretch) return {width, height};
  return {Scaled(Width()), Scaled(Height())};
}

void TImage::SetStretch(bool value) {
  FStretch = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TImage::SetCenter(bool value) {
  FCenter = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TImage::SetProportional(bool value) {
  FProportional = value;
  InvalidateRect(Handle(), nullptr, TRUE);
}

intptr_t TImage::WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) {
  if (message != WM_PAINT) return TControl::WndProc(message, wParam, lParam);
  PAINTSTRUCT paint;
  RECT client;
  HDC dc = BeginFacePaint(this, Handle(), paint, client);
  if (FImage != nullptr) {
    const int width = FImage->Width(), height = FImage->Height();
    const int boxWidth = client.right, boxHeight = client.bottom;
    int drawWidth = width, drawHeight = height;
    // The products compare the two proportions without rounding, in 64 bits so that they cannot
    // overflow. A picture of 200 by 100 in a box of 100 by 100 gives 10000 <= 20000, so the width
    // limits: it is drawn 100 wide and 100 * 100 / 200 = 50 high.
    if (FStretch && FProportional) {
      // As large as the box allows with the proportions kept.
      if (int64_t(boxWidth) * height <= int64_t(boxHeight) * width) {
        drawWidth = boxWidth;
        drawHeight = static_cast<int>(int64_t(height) * boxWidth / width);
      } else {
        drawHeight = boxHeight;
        drawWidth = static_cast<int>(int64_t(width) * boxHeight / height);
      }
    } else if (FStretch) {
      drawWidth = boxWidth;
      drawHeight = boxHeight;
    }
    // A plain stretch fills the box and leaves nothing to centre. For a picture larger than the
    // box the offsets are negative, which cuts it equally at both sides: 300 in a box of 100
    // starts at -100.
    const bool centred = FCenter && !(FStretch && !FProportional);
    const int x = centred ? (boxWidth - drawWidth) / 2 : 0;
    const int y = centred ? (boxHeight - drawHeight) / 2 : 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // StretchDIBits needs the rows in one block, so they are copied one by one through ScanLine.
    // Rows of 32-bit pixels need no padding, hence width * height values.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
      const auto* line = reinterpret_cast<const uint32_t*>(FImage->ScanLine(row));
      std::copy(line, line + width, pixels.begin() + std::ptrdiff_t(row) * width);
    }
    // HALFTONE averages the source pixels, where the default mode would drop rows and columns on
    // shrinking.
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, x, y, drawWidth, drawHeight, 0, 0, width, height, pixels.data(), &info,
                  0 /* DIB_RGB_COLORS */, 0x00CC0020 /* SRCCOPY */);
  }
  EndPaint(Handle(), &paint);
  return 0;
}
