/*
 * Puts the platform's controls and forms on top of Qt widgets. Each TControl holds one widget and
 * watches it through an event filter that turns Qt events into clicks, hover calls and popup
 * menus. A parent's FControls and a child's FParent mirror each other, and fonts travel down that
 * tree to children that still follow their parent. TFormWidget passes window events to its TForm,
 * which decides about closing, size limits, placement and the modal loop.
 */
#include "platform/gui/Controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(FName));
  // The sign of the height is dropped, so -13 and 13 both give 13 pixels. Zero becomes 1 because
  // Qt rejects pixel sizes of 0 or less.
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
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

// Mouse entry, exit and clicks of widgets that have no click signal.
class TControlEventFilter : public QObject {
 public:
  // As a child of the widget the filter is deleted along with it; the control is only referred to.
  TControlEventFilter(TControl* control, QObject* parent) : QObject(parent), FControl(control) {}

  // Returns false for mouse and hover events so that the widget still handles them itself. Only a
  // menu request can be swallowed, when ShowPopupMenu answers true.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Enter:
        FControl->MouseEntered();
        break;
      case QEvent::Leave:
        FControl->MouseLeft();
        break;
      case QEvent::MouseButtonPress:
        // A press of another button clears the flag, so a click needs a left press followed by a
        // left release.
        FPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        break;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the pressed widget even when the pointer has left it, so
        // dragging off the control before letting go cancels the click.
        const bool inside =
            static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        const bool click = FPressed && mouse->button() == Qt::LeftButton && inside;
        // Reset before the handler runs, since the handler may open a modal loop in which more
        // events arrive here.
        FPressed = false;
        if (click && FControl->FClickOnMouseUp) RunHandler([this] { FControl->Click(); });
        break;
      }
      case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        const QPoint at = request->reason() == QContextMenuEvent::Keyboard
                              ? KeyboardMenuPoint(watched)
                              : request->globalPos();
        return FControl->ShowPopupMenu(at.x(), at.y());
      }
      case QEvent::KeyPress: {
        // Shift+F10 asks for the context menu as the menu key does.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be Shift alone; Ctrl+Shift+F10 goes on to the widget.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
          const QPoint at = KeyboardMenuPoint(watched);
          return FControl->ShowPopupMenu(at.x(), at.y());
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  // A menu asked for from the keyboard opens below the control's left edge.
  static QPoint KeyboardMenuPoint(QObject* watched) {
    const auto* widget = static_cast<QWidget*>(watched);
    return widget->mapToGlobal(QPoint(0, widget->height()));
  }

  TControl* FControl;
  bool FPressed = false;
};

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), FWidget(widget) {
  FEventFilter = new TControlEventFilter(this, widget);
  widget->installEventFilter(FEventFilter);
  // A font change from anywhere but ParentFontChanged means the control has a font of its own, so
  // it stops following its parent. The flag is cleared before FontChanged, which would otherwise
  // return without applying the font.
  FFont.OnChange = [this] {
    if (!FFollowingParent) FParentFont = false;
    FontChanged();
  };
}

// Cuts the links to the action and the parent before the widget goes, so neither is left with a
// pointer to a dead control. Deleting the widget takes its event filter and its child widgets
// along; a null widget is harmless.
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
  // QWidget::setParent hides the widget, so visibility is applied afterwards. The parent's font
  // comes last, once the control is in place.
  FWidget->setVisible(FVisible);
  ParentFontChanged(parent->Font());
}

int TControl::Left() const { return FWidget ? FWidget->x() : 0; }
int TControl::Top() const { return FWidget ? FWidget->y() : 0; }
int TControl::Width() const { return FWidget ? FWidget->width() : 0; }
int TControl::Height() const { return FWidget ? FWidget->height() : 0; }

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes from layout arithmetic become 0: a width of -5 is set as 0.
  if (FWidget) FWidget->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void TControl::SetVisible(bool value) {
  FVisible = value;
  // A widget without a parent would appear as a window of its own, so until then the value is only
  // stored; SetParent applies it.
  if (FWidget && FParent) FWidget->setVisible(value);
}

void TControl::SetEnabled(bool value) {
  FEnabled = value;
  if (FWidget) FWidget->setEnabled(value);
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
  // An empty font and palette remove the control's own settings, so Qt lets it inherit again.
  // Turning the property off changes only the flag and keeps the present look.
  FWidget->setFont(QFont());
  FWidget->setPalette(QPalette());
  if (FParent != nullptr) ParentFontChanged(FParent->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!FParentFont) return;
  // Assign triggers FFont.OnChange; the flag tells that handler the change came from the parent,
  // so FParentFont stays true.
  FFollowingParent = true;
  FFont.Assign(&font);
  FFollowingParent = false;
}

void TControl::HintChanged() {
  if (!FWidget) return;
  FWidget->setToolTip(FShowHint ? QString::fromStdString(GetShortHint(FHint)) : QString());
  // Set whatever FShowHint says, so screen readers get the long hint even when the tooltip is off.
  FWidget->setAccessibleDescription(QString::fromStdString(GetLongHint(FHint)));
}

void TControl::SysColorChange() {
  // Only a control with its own font has a text colour of its own to compute again; the others
  // follow the form.
  if (!FParentFont) FontChanged();
}

void TControl::FontChanged() {
  if (FParentFont || !FWidget) return;
  FWidget->setFont(FFont.ToQFont());
  // Starts from the current palette so that only the text roles change and a background colour set
  // elsewhere survives.
  QPalette palette = FWidget->palette();
  SetTextColor(palette, ToQColor(FFont.Color()));
  FWidget->setPalette(palette);
}

TWinControl::~TWinControl() {
  // Children may outlive this control. With FParent cleared, their destructors do not reach into
  // an FControls that no longer exists.
  for (TControl* control : FControls) control->FParent = nullptr;
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  // NoFocus shuts out focus by mouse click as well as by Tab.
  if (Widget() && !value) Widget()->setFocusPolicy(Qt::NoFocus);
}

// Orders the tab stops of each nested container first, then those directly inside this control.
// Qt's tab order is one chain for the whole window, so it has to be run again when tab orders or
// children change.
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
    // As unsigned, -1 becomes the largest value and sorts last: orders 2, -1, 0 come out as 0, 2,
    // -1. The stable sort keeps equal orders in their FControls sequence.
    const unsigned ka = static_cast<unsigned>(a->FTabOrder);
    const unsigned kb = static_cast<unsigned>(b->FTabOrder);
    return ka < kb;
  });
  // Each stop is linked to the one before it, so with fewer than two stops nothing happens.
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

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
    // The event comes both when the window gains activation and when it loses it; isActiveWindow
    // keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FForm->OnActivate)
      RunHandler([this] { FForm->OnActivate(FForm); });
  }

 private:
  TForm* FForm;
};

// The widget gets this before the form is fully constructed, which works because TFormWidget's
// constructor only stores the pointer. Closing must not delete the widget, since the form owns it
// and may show it again.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, new TFormWidget(this)) {
  FormList().push_back(this);
  Widget()->setAttribute(Qt::WA_DeleteOnClose, false);
  ApplyWindowFlags();
  // A form shows its font and colour from the start, defaults included.
  FontChanged();
  SetColor(FColor);
}

// Qt's widget size leaves out the window frame, so it is the client size already.
int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetClientWidth(int value) {
  // A form with a fixed border has equal minimum and maximum sizes, which would clamp the resize
  // to the old size. The limits are lifted first, and ApplyFixedSize then pins the new size.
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

// Builds the window flags from the border style and icons. CustomizeWindowHint turns off Qt's
// default decorations, so only the title and buttons named here are asked for. The minimise and
// maximise boxes depend on biSystemMenu as well as their own icons.
void TForm::ApplyWindowFlags() {
  // Changing the flags hides the window, so its state is noted first and a visible window is shown
  // again at the end.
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
  // Clearing the state raises another state change, but by then the maximised bit is gone, so this
  // does not repeat. Other state bits are kept.
  if ((state & Qt::WindowMaximized) && !(Widget()->windowFlags() & Qt::WindowMaximizeButtonHint))
    Widget()->setWindowState(state & ~Qt::WindowMaximized);
}

void TForm::ApplyFixedSize() {
  const bool sizeable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
  if (sizeable) {
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // Pins whatever size the window has now, so it must run after a resize, not before.
    Widget()->setFixedSize(Widget()->size());
  }
}

void TForm::PlaceFormWindow() {
  QWidget* window = Widget();
  QRect area;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      // The main form cannot be centred on itself; the area then stays null and the screen is used
      // below.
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
      // The other positions keep the place the window already has.
      return;
  }
  if (area.isNull()) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    area = screen->availableGeometry();
  }
  // The frame is included so that the whole window is centred. In an area of 1920 by 1040 at the
  // origin, a window of 400 by 300 moves to 760, 370.
  const QSize size = window->frameGeometry().size();
  window->move(area.x() + (area.width() - size.width()) / 2,
               area.y() + (area.height() - size.height()) / 2);
}

void TForm::Show() {
  // Placed only when hidden, so calling Show on an open form does not move it back from where the
  // user put it.
  if (!Widget()->isVisible()) PlaceFormWindow();
  Widget()->show();
  Widget()->activateWindow();
  // With nothing focused yet, the first control in tab order takes the focus.
  if (Widget()->focusWidget() != nullptr) return;
  // The focus chain is a ring through the window's widgets, so coming back to the window itself
  // means none of them can take the focus.
  for (QWidget* w = Widget()->nextInFocusChain(); w != Widget(); w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(Widget())) {
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}

void TForm::Hide() { Widget()->hide(); }

void TForm::CaptionChanged() { Widget()->setWindowTitle(QString::fromStdString(Caption())); }

bool TForm::InModalLoop() const { return FModalLoop != nullptr; }

void TForm::SetModalResult(TModalResult value) {
  FModalResult = value;
  // Quitting the loop makes exec return in ShowModal, which then sees the result. Setting mrNone
  // leaves the form open.
  if (value != mrNone && FModalLoop != nullptr) FModalLoop->quit();
}

TModalResult TForm::ShowModal() {
  if (Widget()->isVisible() || !Enabled())
    throw EInvalidOperation("Cannot make a visible window modal");
  auto* ownerForm = dynamic_cast<TForm*>(Owner());
  SetTransientOwner(*Widget(),
                    Application->ModalOwnerWindow(ownerForm ? ownerForm->Widget() : nullptr));
  // Declared before the restore guard and therefore destroyed after it: the form is hidden first,
  // and only then does this object's scope end, by return or by exception.
  const TTaskWindowsDisabled taskWindows;
  QEventLoop loop;
  FModalLoop = &loop;
  // A result left over from an earlier run would otherwise end the wait at once.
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
  // Exec can return without a result, for example when the application is told to quit; the loop
  // is then entered again unless the program is ending, which counts as mrCancel. A result set
  // while Show runs skips exec altogether.
  while (FModalResult == mrNone) {
    if (Application->Terminated()) {
      FModalResult = mrCancel;
      break;
    }
    loop.exec();
  }
  return FModalResult;
}

namespace {
// A shortcut as the platform stores it (scShift, scCtrl, scAlt and a virtual
// key code: letters, digits, F1-F12, Enter) as Qt's key sequence.
QKeySequence ShortCutToKeySequence(int shortCut) {
  // The low byte holds the key and the higher bits the modifiers: 0x4053 is scCtrl plus 0x53, the
  // letter S, and becomes Ctrl+S.
  constexpr int scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;
  const int key = shortCut & 0xFF;
  int qtKey = 0;
  // Qt's codes for digits and capital letters equal their ASCII values, so these need no
  // translation. Function keys count up from F1: 0x73 is 3 past 0x70 and gives F4.
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
    qtKey = key;
  else if (key >= 0x70 && key <= 0x7B)
    qtKey = Qt::Key_F1 + (key - 0x70);
  else if (key == 0x0D)
    qtKey = Qt::Key_Return;
  // A key outside the supported set gives an empty sequence, which InstallShortCuts skips.
  if (qtKey == 0) return {};
  int modifiers = 0;
  if (shortCut & scShift) modifiers |= Qt::SHIFT;
  if (shortCut & scCtrl) modifiers |= Qt::CTRL;
  if (shortCut & scAlt) modifiers |= Qt::ALT;
  return QKeySequence(qtKey | modifiers);
}
}  // namespace

// Looks only at components the form itself owns, and reads each shortcut once, so later changes to
// an action's ShortCut have no effect. Call it once the actions are loaded, and only once: a
// second run would add duplicates, and Qt treats equal shortcuts as ambiguous instead of
// activating them.
void TForm::InstallShortCuts() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* action = dynamic_cast<TAction*>(Components(i));
    if (action == nullptr || action->ShortCut() == 0) continue;
    const QKeySequence keys = ShortCutToKeySequence(action->ShortCut());
    if (keys.isEmpty()) continue;
    auto* shortcut = new QShortcut(keys, Widget());
    // Execute updates the action first, so the key does nothing while the action is disabled.
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [action] { RunHandler([action] { action->Execute(); }); });
  }
}

void TForm::SysColorChange() {
  // Setting the same colour again sends it through ColorToRGB once more, which picks up changed
  // system colours. The form goes before its children, since those that follow it take their look
  // from it.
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
  // Children with a font of their own ignore this call; the others copy the form's font.
  for (TControl* control : Controls()) control->ParentFontChanged(Font());
}
