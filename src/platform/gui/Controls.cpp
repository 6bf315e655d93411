#include "platform/gui/Controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"

namespace {
// Stores value in field and reports whether it changed.
template <class T>
bool Store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

void TFont::SetName(const std::string& value) {
  if (Store(FName, value)) Changed();
}

void TFont::SetHeight(int value) {
  if (Store(FHeight, value)) Changed();
}

void TFont::SetColor(TColor value) {
  if (Store(FColor, value)) Changed();
}

void TFont::SetStyle(TFontStyles value) {
  if (Store(FStyle, value)) Changed();
}

void TFont::SetCharset(int value) {
  if (Store(FCharset, value)) Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::Assign(const TPersistent* Source) {
  const TFont* font = OwnKindSource<TFont, TPersistent>(this, Source);
  if (font == nullptr) return;
  const bool same = FName == font->FName && FHeight == font->FHeight && FColor == font->FColor &&
                    FStyle == font->FStyle && FCharset == font->FCharset;
  FName = font->FName;
  FHeight = font->FHeight;
  FColor = font->FColor;
  FStyle = font->FStyle;
  FCharset = font->FCharset;
  if (!same) Changed();
}

namespace {
const std::vector<std::pair<int, std::string>>& CharsetNames() {
  static const std::vector<std::pair<int, std::string>> names = {
      {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
      {2, "SYMBOL_CHARSET"},          {ARABIC_CHARSET, "ARABIC_CHARSET"},
      {177, "HEBREW_CHARSET"},        {161, "GREEK_CHARSET"},
      {162, "TURKISH_CHARSET"},       {204, "RUSSIAN_CHARSET"},
      {238, "EASTEUROPE_CHARSET"},    {255, "OEM_CHARSET"}};
  return names;
}
}  // namespace

std::vector<TPropertyInfo> TFont::PublishedProperties() {
  TPropertyInfo charset{"Charset",
                        [this] {
                          for (const auto& [value, name] : CharsetNames())
                            if (value == FCharset) return name;
                          return std::to_string(FCharset);
                        },
                        [this](const std::string& text) {
                          for (const auto& [value, name] : CharsetNames())
                            if (name == text) return SetCharset(value);
                          SetCharset(static_cast<int>(TextToInt(text)));
                        },
                        [this] { return FCharset != DEFAULT_CHARSET; }};
  return {charset,
          ColorProperty(
              "Color", [this] { return FColor; }, [this](TColor v) { SetColor(v); }, clWindowText),
          IntProperty(
              "Height", [this] { return FHeight; },
              [this](int64_t v) { SetHeight(static_cast<int>(v)); }, -11),
          StringProperty(
              "Name", [this] { return FName; }, [this](const std::string& v) { SetName(v); },
              "MS Sans Serif"),
          SetProperty(
              "Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
              [this] { return FStyle; }, [this](uint32_t v) { SetStyle(v); }, 0)};
}

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(FName));
  font.setPixelSize(std::max(1, FHeight < 0 ? -FHeight : FHeight));
  font.setBold((FStyle & (1u << fsBold)) != 0);
  font.setItalic((FStyle & (1u << fsItalic)) != 0);
  font.setUnderline((FStyle & (1u << fsUnderline)) != 0);
  font.setStrikeOut((FStyle & (1u << fsStrikeOut)) != 0);
  return font;
}

void SetTextColor(QPalette& palette, const QColor& color) {
  // Disabled controls keep the style's greyed text.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(group, role, color);
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

namespace {
double RelativeLuminance(TColor color) {
  const TColor rgb = ColorToRGB(color);
  const auto linear = [](uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(GetRValue(rgb)) + 0.7152 * linear(GetGValue(rgb)) +
         0.0722 * linear(GetBValue(rgb));
}

uint8_t Mix(uint8_t from, uint8_t to, int step) {
  return static_cast<uint8_t>(from + ((to - from) * step + (to >= from ? 127 : -127)) / 255);
}
}  // namespace

double ContrastRatio(TColor a, TColor b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableColor(TColor color, TColor background, double minimum) {
  const TColor rgb = ColorToRGB(color);
  const TColor toward =
      ContrastRatio(clWhite, background) >= ContrastRatio(clBlack, background) ? clWhite : clBlack;
  for (int step = 0; step < 255; ++step) {
    const TColor mixed = RGB(Mix(GetRValue(rgb), GetRValue(toward), step),
                             Mix(GetGValue(rgb), GetGValue(toward), step),
                             Mix(GetBValue(rgb), GetBValue(toward), step));
    if (ContrastRatio(mixed, background) >= minimum) return step == 0 ? color : mixed;
  }
  return toward;
}

// Mouse entry, exit and clicks of widgets that have no click signal.
class TControlEventFilter : public QObject {
 public:
  TControlEventFilter(TControl* control, QObject* parent) : QObject(parent), FControl(control) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
        FControl->MouseEntered();
        break;
      case QEvent::Leave:
        FControl->MouseLeft();
        break;
      case QEvent::MouseButtonPress:
        FPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool inside =
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        const bool click = FPressed && mouse->button() == Qt::LeftButton && inside;
        FPressed = false;
        if (click && FControl->FClickOnMouseUp) RunHandler([this] { FControl->Click(); });
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  TControl* FControl;
  bool FPressed = false;
};

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), FWidget(widget) {
  FEventFilter = new TControlEventFilter(this, widget);
  widget->installEventFilter(FEventFilter);
  FFont.OnChange = [this] {
    if (!FFollowingParent) FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  UnlinkAction();
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  delete FWidget.data();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent != nullptr) {
    auto& siblings = FParent->FControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  FParent = parent;
  if (FWidget == nullptr) return;
  FWidget->setParent(parent != nullptr ? parent->Widget() : nullptr);
  if (parent == nullptr) return;
  parent->FControls.push_back(this);
  FWidget->setVisible(FVisible);
  ParentFontChanged(parent->Font());
}

int TControl::Left() const { return FWidget ? FWidget->x() : 0; }
int TControl::Top() const { return FWidget ? FWidget->y() : 0; }
int TControl::Width() const { return FWidget ? FWidget->width() : 0; }
int TControl::Height() const { return FWidget ? FWidget->height() : 0; }

void TControl::SetBounds(int left, int top, int width, int height) {
  if (FWidget) FWidget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void TControl::SetVisible(bool value) {
  FVisible = value;
  if (FWidget && FParent) FWidget->setVisible(value);
}

void TControl::SetEnabled(bool value) {
  FEnabled = value;
  if (FWidget) FWidget->setEnabled(value);
}

void TControl::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  CaptionChanged();
}

void TControl::SetCursor(TCursor value) {
  FCursor = value;
  if (!FWidget) return;
  if (value == crHandPoint)
    FWidget->setCursor(Qt::PointingHandCursor);
  else if (value == crArrow)
    FWidget->setCursor(Qt::ArrowCursor);
  else
    FWidget->unsetCursor();
}

void TControl::SetParentFont(bool value) {
  if (value == FParentFont) return;
  FParentFont = value;
  if (!value || !FWidget) return;
  FWidget->setFont(QFont());
  FWidget->setPalette(QPalette());
  if (FParent != nullptr) ParentFontChanged(FParent->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!FParentFont) return;
  FFollowingParent = true;
  FFont.Assign(&font);
  FFollowingParent = false;
}

std::string GetShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

std::string GetLongHint(const std::string& hint) {
  const std::size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void TControl::SetHint(const std::string& value) {
  if (value == FHint) return;
  FHint = value;
  HintChanged();
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  HintChanged();
}

void TControl::HintChanged() {
  if (!FWidget) return;
  FWidget->setToolTip(FShowHint ? QString::fromStdString(GetShortHint(FHint)) : QString());
  FWidget->setAccessibleDescription(QString::fromStdString(GetLongHint(FHint)));
}

void TControl::SysColorChange() {
  if (!FParentFont) FontChanged();
}

void TControl::FontChanged() {
  if (FParentFont || !FWidget) return;
  FWidget->setFont(FFont.ToQFont());
  QPalette palette = FWidget->palette();
  SetTextColor(palette, ToQColor(FFont.Color()));
  FWidget->setPalette(palette);
}

void TControl::SetAction(TAction* action) {
  if (action == FAction) return;
  UnlinkAction();
  FAction = action;
  if (action == nullptr) return;
  action->RegisterClient(this);
  ActionChanged();
}

void TControl::UnlinkAction() {
  if (FAction == nullptr) return;
  TAction* action = FAction;
  FAction = nullptr;
  action->UnRegisterClient(this);
}

void TControl::ActionChanged() {
  if (FAction == nullptr) return;
  SetCaption(FAction->Caption());
  SetEnabled(FAction->Enabled());
  SetVisible(FAction->Visible());
  SetHint(FAction->Hint());
}

void TControl::Click() {
  if (OnClick)
    OnClick(this);
  else if (FAction != nullptr)
    FAction->Execute();
}

void TControl::MouseEntered() {
  if (OnMouseEnter) RunHandler([this] { OnMouseEnter(this); });
}

void TControl::MouseLeft() {
  if (OnMouseLeave) RunHandler([this] { OnMouseLeave(this); });
}

std::vector<TPropertyInfo> TControl::BoundsProperties() {
  return {
      IntProperty(
          "Left", [this] { return Left(); }, [this](int64_t v) { SetLeft(int(v)); }, 0),
      IntProperty(
          "Top", [this] { return Top(); }, [this](int64_t v) { SetTop(int(v)); }, 0),
      IntProperty(
          "Width", [this] { return Width(); }, [this](int64_t v) { SetWidth(int(v)); }, 0),
      IntProperty(
          "Height", [this] { return Height(); }, [this](int64_t v) { SetHeight(int(v)); }, 0),
  };
}

std::vector<TPropertyInfo> TControl::PublishedProperties() {
  const std::vector<std::string> cursors = {"crDefault", "crArrow", "crHandPoint"};
  const std::vector<TCursor> cursorValues = {crDefault, crArrow, crHandPoint};
  std::vector<TPropertyInfo> properties = BoundsProperties();
  properties.insert(
      properties.end(),
      {
          ComponentProperty(
              "Action", this, [this] { return FAction; },
              [this](TComponent* c) {
                auto* action = dynamic_cast<TAction*>(c);
                if (c != nullptr && action == nullptr)
                  throw EConvertError(Format("'%s' is no action", c->Name().c_str()));
                SetAction(action);
              }),
          StringProperty(
              "Caption", [this] { return FCaption; },
              [this](const std::string& v) { SetCaption(v); }),
          EnumProperty(
              "Cursor", cursors,
              [this, cursorValues] {
                const auto it = std::find(cursorValues.begin(), cursorValues.end(), FCursor);
                return it == cursorValues.end() ? 0 : int(it - cursorValues.begin());
              },
              [this, cursorValues](int v) { SetCursor(cursorValues.at(std::size_t(v))); }, 0),
          BoolProperty(
              "Enabled", [this] { return FEnabled; }, [this](bool v) { SetEnabled(v); }, true),
          StringProperty(
              "Hint", [this] { return FHint; }, [this](const std::string& v) { SetHint(v); }),
          BoolProperty(
              "ParentFont", [this] { return FParentFont; }, [this](bool v) { SetParentFont(v); },
              true),
          BoolProperty(
              "ShowHint", [this] { return FShowHint; }, [this](bool v) { SetShowHint(v); }, false),
          BoolProperty(
              "Visible", [this] { return FVisible; }, [this](bool v) { SetVisible(v); }, true),
          EventProperty("OnClick", this, OnClick),
          EventProperty("OnMouseEnter", this, OnMouseEnter),
          EventProperty("OnMouseLeave", this, OnMouseLeave),
      });
  return properties;
}

TPersistent* TControl::PublishedObject(const std::string& name) {
  return name == "Font" ? &FFont : nullptr;
}

TWinControl::~TWinControl() {
  for (TControl* control : FControls) control->FParent = nullptr;
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  if (Widget() && !value) Widget()->setFocusPolicy(Qt::NoFocus);
}

void TWinControl::UpdateTabOrder() {
  std::vector<TWinControl*> stops;
  for (TControl* control : FControls) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (win == nullptr) continue;
    win->UpdateTabOrder();
    if (win->FTabStop && win->Widget()->focusPolicy() & Qt::TabFocus) stops.push_back(win);
  }
  // Controls without a tab order of their own come last, in creation order.
  std::stable_sort(stops.begin(), stops.end(), [](TWinControl* a, TWinControl* b) {
    const unsigned ka = static_cast<unsigned>(a->FTabOrder);
    const unsigned kb = static_cast<unsigned>(b->FTabOrder);
    return ka < kb;
  });
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

std::vector<TPropertyInfo> TWinControl::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(IntProperty(
      "TabOrder", [this] { return FTabOrder; }, [this](int64_t v) { SetTabOrder(int(v)); }, -1));
  properties.push_back(BoolProperty(
      "TabStop", [this] { return FTabStop; }, [this](bool v) { SetTabStop(v); }, true));
  return properties;
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* control : FControls) control->ParentFontChanged(Font());
}

void TWinControl::ParentFontChanged(const TFont& font) { TControl::ParentFontChanged(font); }

void TWinControl::SysColorChange() {
  TControl::SysColorChange();
  for (TControl* control : FControls) control->SysColorChange();
}

namespace {
std::vector<TForm*>& FormList() {
  static std::vector<TForm*> forms;
  return forms;
}
}  // namespace

class TFormWidget : public QWidget {
 public:
  explicit TFormWidget(TForm* form) : FForm(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The form decides: it hides, ends its modal loop or ends the program.
    event->ignore();
    // A disabled window takes no input, its close box included: the window
    // manager cannot close it while a task-modal dialog is up.
    if (event->spontaneous() && !isEnabled()) return;
    RunHandler([this] { FForm->CloseRequested(); });
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) FForm->WindowStateChanged();
  }

 private:
  TForm* FForm;
};

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new TFormWidget(this)) {
  FormList().push_back(this);
  Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
  ApplyWindowFlags();
  // A form shows its font and colour from the start, defaults included.
  FontChanged();
  SetColor(FColor);
}

TForm::~TForm() {
  auto& forms = FormList();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Application != nullptr) Application->FormDestroyed(this);
  // The controls go first, while the window they sit in still exists.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

const std::vector<TForm*>& TForm::Forms() { return FormList(); }

int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetClientWidth(int value) {
  Widget()->setMinimumSize(0, 0);
  Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Widget()->resize(value, Widget()->height());
  ApplyFixedSize();
}

void TForm::SetClientHeight(int value) {
  Widget()->setMinimumSize(0, 0);
  Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Widget()->resize(Widget()->width(), value);
  ApplyFixedSize();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  Widget()->move(left, top);
  if (width != Widget()->width()) SetClientWidth(width);
  if (height != Widget()->height()) SetClientHeight(height);
}

void TForm::SetBorderStyle(TBorderStyle value) {
  FBorderStyle = value;
  ApplyWindowFlags();
  ApplyFixedSize();
}

void TForm::SetBorderIcons(TBorderIcons value) {
  FBorderIcons = value;
  ApplyWindowFlags();
}

void TForm::SetColor(TColor value) {
  FColor = value;
  QPalette palette = Widget()->palette();
  palette.setColor(QPalette::Window, ToQColor(value));
  palette.setColor(QPalette::Button, ToQColor(value));
  Widget()->setPalette(palette);
}

void TForm::ApplyWindowFlags() {
  const bool visible = Widget()->isVisible();
  Qt::WindowFlags flags = Qt::Window;
  const auto has = [this](TBorderIcon icon) { return (FBorderIcons & (1u << icon)) != 0; };
  switch (FBorderStyle) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (has(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (has(biSystemMenu)) flags |= Qt::WindowCloseButtonHint;
      break;
    case bsSingle:
    case bsSizeable:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (has(biSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (has(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
        if (has(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
      }
      break;
  }
  Widget()->setWindowFlags(flags);
  if (visible) Widget()->show();
}

// Wayland's title bars drawn by Qt offer a maximise box whatever the window
// asks for; a form without one stays at its size.
void TForm::WindowStateChanged() {
  const Qt::WindowStates state = Widget()->windowState();
  if ((state & Qt::WindowMaximized) && !(Widget()->windowFlags() & Qt::WindowMaximizeButtonHint))
    Widget()->setWindowState(state & ~Qt::WindowMaximized);
}

void TForm::ApplyFixedSize() {
  const bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  if (sizeable) {
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    Widget()->setFixedSize(Widget()->size());
  }
}

void TForm::PlaceWindow() {
  QWidget* window = Widget();
  QRect area;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      if (Application->MainForm() != nullptr && Application->MainForm() != this)
        area = Application->MainForm()->Widget()->frameGeometry();
      break;
    case poOwnerFormCenter:
      if (auto* owner = dynamic_cast<TForm*>(Owner()))
        area = owner->Widget()->frameGeometry();
      else if (Application->MainForm() != nullptr && Application->MainForm() != this)
        area = Application->MainForm()->Widget()->frameGeometry();
      break;
    default:
      return;
  }
  if (area.isNull()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    area = screen->availableGeometry();
  }
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2,
               area.y() + (area.height() - size.height()) / 2);
}

void TForm::Show() {
  if (!Widget()->isVisible()) PlaceWindow();
  Widget()->show();
  Widget()->activateWindow();
  // With nothing focused yet, the first control in tab order takes the focus.
  if (Widget()->focusWidget() != nullptr) return;
  for (QWidget* w = Widget()->nextInFocusChain(); w != Widget(); w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Widget())) {
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}

void TForm::Hide() { Widget()->hide(); }

void TForm::CaptionChanged() { Widget()->setWindowTitle(QString::fromStdString(Caption())); }

void TForm::CloseRequested() { Close(); }

void TForm::Close() {
  if (FModalLoop != nullptr) {
    SetModalResult(mrCancel);
    return;
  }
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  Hide();
}

void TForm::SetModalResult(TModalResult value) {
  FModalResult = value;
  if (value != mrNone && FModalLoop != nullptr) FModalLoop->quit();
}

TModalResult TForm::ShowModal() {
  if (Widget()->isVisible() || !Enabled())
    throw EInvalidOperation("Cannot make a visible window modal");
  auto* ownerForm = dynamic_cast<TForm*>(Owner());
  SetTransientOwner(*Widget(),
                    Application->ModalOwnerWindow(ownerForm ? ownerForm->Widget() : nullptr));
  const TTaskWindowsDisabled taskWindows;
  QEventLoop loop;
  FModalLoop = &loop;
  FModalResult = mrNone;
  // Whatever happens, the form leaves its modal state (and then the other windows come back).
  struct Restore {
    TForm* form;
    ~Restore() {
      form->FModalLoop = nullptr;
      form->Hide();
      form->Widget()->setWindowModality(Qt::NonModal);
    }
  } restore{this};
  Widget()->setWindowModality(Qt::ApplicationModal);
  Show();
  while (FModalResult == mrNone) {
    if (Application->Terminated()) {
      FModalResult = mrCancel;
      break;
    }
    loop.exec();
  }
  return FModalResult;
}

void TForm::UpdateActions() {
  const std::function<void(TWinControl*)> traverse = [&](TWinControl* container) {
    for (TControl* control : std::vector<TControl*>(container->Controls())) {
      if (control->Visible() && control->Action() != nullptr) control->Action()->Update();
      if (auto* win = dynamic_cast<TWinControl*>(control)) traverse(win);
    }
  };
  traverse(this);
}

TNotifyEvent TForm::FindMethod(const std::string& name) const {
  const auto it = FMethods.find(name);
  return it == FMethods.end() ? TNotifyEvent() : it->second;
}

void TForm::ReadLayout(const std::string& name, TMethodTable methods) {
  const std::string source = name + ".layout";
  ReadLayoutText(ReadResourceText(":/layouts/" + source), source, std::move(methods));
}

void TForm::ReadLayoutText(const std::string& text, const std::string& source,
                           TMethodTable methods) {
  FMethods = std::move(methods);
  ReadComponentLayout(*this, text, source);
  UpdateTabOrder();
  InstallShortCuts();
}

namespace {
// A shortcut as the platform stores it (scShift, scCtrl, scAlt and a virtual
// key code: letters, digits, F1-F12, Enter) as Qt's key sequence.
QKeySequence ShortCutToKeySequence(int shortCut) {
  constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
  const int key = shortCut & 0xFF;
  int qtKey = 0;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    qtKey = key;
  else if (key >= 0x70 && key <= 0x7B)
    qtKey = Qt::Key_F1 + (key - 0x70);
  else if (key == 0x0D)
    qtKey = Qt::Key_Return;
  if (qtKey == 0) return {};
  int modifiers = 0;
  if (shortCut & scShift) modifiers |= Qt::SHIFT;
  if (shortCut & scCtrl) modifiers |= Qt::CTRL;
  if (shortCut & scAlt) modifiers |= Qt::ALT;
  return QKeySequence(qtKey | modifiers);
}
}  // namespace

void TForm::InstallShortCuts() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* action = dynamic_cast<TAction*>(Components(i));
    if (action == nullptr || action->ShortCut() == 0) continue;
    const QKeySequence keys = ShortCutToKeySequence(action->ShortCut());
    if (keys.isEmpty()) continue;
    auto* shortcut = new QShortcut(keys, Widget());
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [action] { RunHandler([action] { action->Execute(); }); });
  }
}

void TForm::MissingField(const std::string& name) const {
  throw EReadError(Format("Field %s.%s not found", ClassName().c_str(), name.c_str()));
}

void TForm::SysColorChange() {
  SetColor(FColor);
  FontChanged();
  for (TControl* control : Controls()) control->SysColorChange();
}

void TForm::FontChanged() {
  // A form always shows its own font; its children follow it.
  Widget()->setFont(Font().ToQFont());
  QPalette palette = Widget()->palette();
  SetTextColor(palette, ToQColor(Font().Color()));
  Widget()->setPalette(palette);
  for (TControl* control : Controls()) control->ParentFontChanged(Font());
}

std::vector<TPropertyInfo> TForm::PublishedProperties() {
  std::vector<TPropertyInfo> properties = BoundsProperties();
  properties.insert(
      properties.end(),
      {
          SetProperty(
              "BorderIcons", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"},
              [this] { return FBorderIcons; }, [this](uint32_t v) { SetBorderIcons(v); }, 7),
          EnumProperty(
              "BorderStyle",
              {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
              [this] { return int(FBorderStyle); },
              [this](int v) { SetBorderStyle(TBorderStyle(v)); }, bsSizeable),
          StringProperty(
              "Caption", [this] { return Caption(); },
              [this](const std::string& v) { SetCaption(v); }),
          IntProperty(
              "ClientHeight", [this] { return ClientHeight(); },
              [this](int64_t v) { SetClientHeight(int(v)); }, 0),
          IntProperty(
              "ClientWidth", [this] { return ClientWidth(); },
              [this](int64_t v) { SetClientWidth(int(v)); }, 0),
          ColorProperty(
              "Color", [this] { return FColor; }, [this](TColor v) { SetColor(v); }, clBtnFace),
          BoolProperty(
              "OldCreateOrder", [this] { return FOldCreateOrder; },
              [this](bool v) { FOldCreateOrder = v; }, false),
          EnumProperty(
              "Position",
              {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
               "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
              [this] { return int(FPosition); }, [this](int v) { SetPosition(TPosition(v)); },
              poDefaultPosOnly),
          IntProperty(
              "PixelsPerInch", [this] { return FPixelsPerInch; },
              [this](int64_t v) { FPixelsPerInch = int(v); }, 96),
          BoolProperty(
              "ShowHint", [this] { return FShowHint; }, [this](bool v) { FShowHint = v; }, false),
          IntProperty(
              "TextHeight", [this] { return FTextHeight; },
              [this](int64_t v) { FTextHeight = int(v); }, 13),
      });
  return properties;
}
