/*
 * Implements the part of fonts, controls and forms that makes no direct toolkit or window system
 * call. Setters store a value and then call a hook such as Changed, CaptionChanged or HintChanged,
 * through which the rest of the program reacts. The PublishedProperties lists pair a property's
 * name with a getter and a setter, so values set by name take the same path as values set in code.
 * A form keeps its handler table, has its layout read, and only then links tab order and
 * shortcuts. Font and colour changes pass from a container to its children, and two colour
 * functions measure and raise contrast.
 */
#include <algorithm>
#include <cmath>

#include "platform/gui/ActnList.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"
#include "platform/gui/Menus.h"

namespace {
// Stores value in field and reports whether it changed.
template <class T>
bool Store(T& field, const T& value) {
  // Returning false here is what lets the font setters stay silent when the value is already the
  // current one.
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

// Calling an empty std::function throws std::bad_function_call, so a font without a listener must
// be checked for first.
void TFont::Changed() {
  if (OnChange) OnChange();
}

void TFont::Assign(const TPersistent* Source) {
  const TFont* font = OwnKindSource<TFont, TPersistent>(this, Source);
  // A null result leaves the font untouched and sends no notification.
  if (font == nullptr) return;
  // Compared before the copy, since afterwards the two fonts would be equal in any case. The
  // fields are then written directly rather than through the setters, so a change of several of
  // them calls OnChange once, with the whole font already in place.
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
  // Built on the first call and shared from then on. Both directions of the Charset property
  // search this one table, so a new entry is readable and writable at once.
  static const std::vector<std::pair<int, std::string>> names = {
      {Charset::Ansi, "ANSI_CHARSET"}, {Charset::Default, "DEFAULT_CHARSET"},
      {2, "SYMBOL_CHARSET"},           {Charset::Arabic, "ARABIC_CHARSET"},
      {177, "HEBREW_CHARSET"},         {161, "GREEK_CHARSET"},
      {162, "TURKISH_CHARSET"},        {204, "RUSSIAN_CHARSET"},
      {238, "EASTEUROPE_CHARSET"},     {255, "OEM_CHARSET"}};
  return names;
}
}  // namespace

std::vector<TPropertyInfo> TFont::PublishedProperties() {
  // Charset travels as text: a number in the table by its name, any other as decimal digits. 178
  // reads as "ARABIC_CHARSET" and 200 as "200"; writing tries the names first and parses the text
  // as a number only when none matches.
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
                        [this] { return FCharset != Charset::Default; }};
  // The last argument of the entries below repeats the field's initial value in the class, for
  // example -11 for Height; change both together.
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

namespace {
// The result runs from 0 for black to 1 for white, because the three weights add up to 1.
// ColorToRGB comes first so that a system colour is measured by the colour it stands for.
double RelativeLuminance(TColor color) {
  const TColor rgb = ColorToRGB(color);
  const auto linear = [](uint8_t channel) {
    const double c = channel / 255.0;
    // Dark channels use the straight part of the sRGB curve: 10 / 255 is about 0.039 and is
    // divided by 12.92, while 11 / 255 is about 0.043 and takes the power.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(RedOf(rgb)) + 0.7152 * linear(GreenOf(rgb)) + 0.0722 * linear(BlueOf(rgb));
}

// Moves a channel step 255ths of the way: step 0 gives from, step 255 gives to. Integer division
// cuts toward zero, so 127 is added with the sign of the difference to round to the nearest value.
// From 100 to 0 at step 2 this is (-200 - 127) / 255 = -1, giving 99; without the 127 it would
// stay at 100.
uint8_t Mix(uint8_t from, uint8_t to, int step) {
  return static_cast<uint8_t>(from + ((to - from) * step + (to >= from ? 127 : -127)) / 255);
}
}  // namespace

double ContrastRatio(TColor a, TColor b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // Taking the larger luminance on top makes the order of the arguments irrelevant. The 0.05 also
  // keeps the divisor above zero: white and black give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ReadableColor(TColor color, TColor background, double minimum) {
  const TColor rgb = ColorToRGB(color);
  // Picks the end with more contrast, white on a tie. The contrasts of white and black with one
  // background multiply to 21, so the better one is at least about 4.58 and the default minimum of
  // 4.5 can be reached on every background.
  const TColor toward =
      ContrastRatio(clWhite, background) >= ContrastRatio(clBlack, background) ? clWhite : clBlack;
  // Steps upward from the unmixed colour, so the first mix that passes is the one nearest to it.
  for (int step = 0; step < 255; ++step) {
    const TColor mixed =
        RGBColor(Mix(RedOf(rgb), RedOf(toward), step), Mix(GreenOf(rgb), GreenOf(toward), step),
                 Mix(BlueOf(rgb), BlueOf(toward), step));
    // Step 0 returns the argument itself, not its resolved RGB value, so a system colour that is
    // already readable stays a system colour.
    if (ContrastRatio(mixed, background) >= minimum) return step == 0 ? color : mixed;
  }
  // Stands for step 255, the pure end colour. It is returned even when minimum is higher than the
  // background allows, for example above 21.
  return toward;
}

// Without a bar, find gives npos and substr takes the whole text.
std::string GetShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

std::string GetLongHint(const std::string& hint) {
  // Only the first bar separates: "a|b|c" has the long part "b|c", and "a|" has an empty one.
  const std::size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

void TControl::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  // Stored before the hook runs, so an override of CaptionChanged already reads the new text from
  // Caption().
  FCaption = value;
  CaptionChanged();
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

void TControl::SetAction(TAction* action) {
  if (action == FAction) return;
  // The old action must drop this control as a client before the pointer is replaced, since
  // UnlinkAction finds it through FAction.
  UnlinkAction();
  FAction = action;
  // Unlinking with null keeps the caption, hint, enabled and visible state that the last action
  // gave the control.
  if (action == nullptr) return;
  action->RegisterClient(this);
  ActionChanged();
}

// The free notification moves along with the pointer: the old menu stops reporting to this
// control, and the new one will announce its destruction through Notification.
void TControl::SetPopupMenu(TPopupMenu* value) {
  if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = value;
  if (value != nullptr) value->FreeNotification(this);
}

bool TControl::ShowPopupMenu(int X, int Y) {
  if (FPopupMenu == nullptr) return false;
  // A handler run from the menu may give the control another menu; the local copy makes sure that
  // the component is cleared on the menu it was set on.
  TPopupMenu* menu = FPopupMenu;
  RunHandler([this, menu, X, Y] {
    // The destructor clears the popup component on every way out of the handler, also when Popup
    // throws.
    struct Forget {
      TPopupMenu* Menu;
      ~Forget() { Menu->SetPopupComponent(nullptr); }
    } forget{menu};
    menu->SetPopupComponent(this);
    menu->Popup(X, Y);
  });
  return true;
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Without this, ShowPopupMenu and SetPopupMenu would go on to use a destroyed menu.
  if (Operation == TOperation::opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::UnlinkAction() {
  if (FAction == nullptr) return;
  TAction* action = FAction;
  // Cleared before the action is told, so an ActionChanged that arrives meanwhile finds no action
  // and returns at once.
  FAction = nullptr;
  action->UnRegisterClient(this);
}

// Copies through the setters rather than into the fields, so overrides of SetEnabled and
// SetVisible take effect and the caption and hint hooks run only on a real change.
void TControl::ActionChanged() {
  if (FAction == nullptr) return;
  SetCaption(FAction->Caption());
  SetEnabled(FAction->Enabled());
  SetVisible(FAction->Visible());
  SetHint(FAction->Hint());
}

// Unlike MouseEntered and MouseLeft, this does not go through RunHandler, so an exception from the
// handler or action reaches the caller.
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
  // The two lists run in parallel: the position of a name is the position of its value, so
  // crHandPoint is index 2 in both. Extend them together and in the same order.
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
                // A null component is allowed and unlinks the action; only a component of another
                // class is an error.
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
                // A cursor outside the list reads as index 0, crDefault.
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

// The font is handed out as an object with properties of its own; changes made through it reach
// FFont directly. Any other name gives null.
TPersistent* TControl::PublishedObject(const std::string& name) {
  return name == "Font" ? &FFont : nullptr;
}

std::vector<TPropertyInfo> TWinControl::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(IntProperty(
      "TabOrder", [this] { return FTabOrder; }, [this](int64_t v) { SetTabOrder(int(v)); }, -1));
  properties.push_back(BoolProperty(
      "TabStop", [this] { return FTabStop; }, [this](bool v) { SetTabStop(v); }, true));
  return properties;
}

// The control deals with its own font first, then offers it to its direct children, which decide
// in ParentFontChanged whether to follow.
void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* control : FControls) control->ParentFontChanged(Font());
}

void TWinControl::ParentFontChanged(const TFont& font) { TControl::ParentFontChanged(font); }

void TWinControl::SysColorChange() {
  TControl::SysColorChange();
  // The call is virtual, so a child that is itself a container carries the change on to its own
  // children.
  for (TControl* control : FControls) control->SysColorChange();
}

std::vector<TForm*>& TForm::FormList() {
  // A local static exists from the first call on, so the list is ready whenever a form needs it,
  // whatever the order in which other statics are set up.
  static std::vector<TForm*> forms;
  return forms;
}

const std::vector<TForm*>& TForm::Forms() { return FormList(); }

TForm::~TForm() {
  auto& forms = FormList();
  // Leaves the list before anything is torn down, so code that walks Forms() during the
  // destruction no longer meets this form.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Application != nullptr) Application->FormDestroyed(this);
  // The controls go first, while the window they sit in still exists.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TForm::CloseRequested() { Close(); }

void TForm::Close() {
  // Checked before the main form test: a main form running modally ends its loop with mrCancel and
  // does not terminate the application.
  if (InModalLoop()) {
    SetModalResult(mrCancel);
    return;
  }
  if (Application != nullptr && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  Hide();
}

void TForm::UpdateActions() {
  // Held in a named std::function because the lambda has to call itself for nested containers.
  const std::function<void(TWinControl*)> traverse = [&](TWinControl* container) {
    // Walks a copy of the list, since an action's update may add or remove controls and would
    // otherwise invalidate the iteration.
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
  // For the name "Main" the resource is ":/layouts/Main.layout", and error messages say
  // "Main.layout".
  const std::string source = name + ".layout";
  ReadLayoutText(ReadResourceText(":/layouts/" + source), source, std::move(methods));
}

void TForm::ReadLayoutText(const std::string& text, const std::string& source,
                           TMethodTable methods) {
  // The table must be in place before the layout is read, because the handlers named there are
  // looked up in it. Tab order and shortcuts follow last, as they work on the components that
  // reading creates.
  FMethods = std::move(methods);
  ReadComponentLayout(*this, text, source);
  UpdateTabOrder();
  InstallShortCuts();
}

void TForm::MissingField(const std::string& name) const {
  // ClassName is virtual, so the message names the derived form class whose field is missing.
  throw EReadError(Format("Field %s.%s not found", ClassName().c_str(), name.c_str()));
}

std::vector<TPropertyInfo> TForm::PublishedProperties() {
  // Starts from the bounds alone instead of the inherited list, so Action, Cursor, TabOrder and
  // the like are not published for a form. The enum names below must keep the order of their
  // enumerators, because the index is cast straight to the type: "bsDialog" is index 3. The
  // BorderIcons default 7 is bits 0 to 2, the system menu, minimize and maximize icons that the
  // field starts with.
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
