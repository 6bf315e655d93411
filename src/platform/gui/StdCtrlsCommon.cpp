/*
 * Publishes the standard controls' properties to the layout system and holds the control behaviour
 * that does not depend on the platform's drawing. A PublishedProperties method starts from its
 * base class's list and appends entries whose lambdas read the current value and write through the
 * setter, so a value from a layout has the same effects as one set in code; the lambdas capture
 * this, so a list must not outlive its control. A labeled edit and its label keep each other in
 * place through PlaceLabel, and a changed picture reaches its image through OnChange.
 */
#include "platform/gui/StdCtrls.h"

#ifndef _WIN32
#include <QLabel>
#endif

#include "platform/gui/Layout.h"

std::vector<TPropertyInfo> TLabel::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "AutoSize", [this] { return FAutoSize; }, [this](bool v) { SetAutoSize(v); }, true));
  properties.push_back(ComponentProperty(
      "FocusControl", this, [this] { return FFocusControl; },
      [this](TComponent* c) {
        // A null component casts to null and clears the link. A component that is not a
        // TWinControl also casts to null, so c is tested as well to tell the two apart, and the
        // error leaves the old link in place.
        auto* control = dynamic_cast<TWinControl*>(c);
        if (c != nullptr && control == nullptr)
          throw EConvertError(Format("'%s' is no windowed control", c->Name().c_str()));
        SetFocusControl(control);
      }));
  // The value travels as the enumerator's ordinal, cast to int and back, so the names have to stay
  // in the order in which the enumeration declares its values.
  properties.push_back(EnumProperty(
      "EllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis"},
      [this] { return int(FEllipsisPosition); },
      [this](int v) { SetEllipsisPosition(TEllipsisPosition(v)); }, epNone));
  properties.push_back(BoolProperty(
      "ShowAccelChar", [this] { return FShowAccelChar; }, [this](bool v) { SetShowAccelChar(v); },
      true));
  properties.push_back(BoolProperty(
      "Transparent", [this] { return FTransparent; }, [this](bool v) { SetTransparent(v); },
      false));
  return properties;
}

std::vector<TPropertyInfo> TButton::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TWinControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "Cancel", [this] { return FCancel; }, [this](bool v) { SetCancel(v); }, false));
  properties.push_back(BoolProperty(
      "Default", [this] { return FDefault; }, [this](bool v) { SetDefault(v); }, false));
  properties.push_back(IntProperty(
      "ModalResult", [this] { return FModalResult; }, [this](int64_t v) { SetModalResult(int(v)); },
      mrNone));
  return properties;
}

std::vector<TPropertyInfo> TSpeedButton::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "Flat", [this] { return FFlat; }, [this](bool v) { SetFlat(v); }, false));
  return properties;
}

std::vector<TPropertyInfo> TEdit::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TWinControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "ReadOnly", [this] { return ReadOnly(); }, [this](bool v) { SetReadOnly(v); }, false));
  properties.push_back(StringProperty(
      "Text", [this] { return Text(); }, [this](const std::string& v) { SetText(v); }));
  properties.push_back(EventProperty("OnChange", this, OnChange));
  properties.push_back(EventProperty("OnReturn", this, OnReturn));
  return properties;
}

std::vector<TPropertyInfo> TComboBox::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TWinControl::PublishedProperties();
  // The items one a line, as the platform's string lists store their text.
  properties.push_back(StringProperty(
      "Items.Text",
      [this] {
        // A line end follows the last item too: "a" and "b" give "a\r\nb\r\n".
        std::string text;
        for (const std::string& item : Items()) text += item + "\r\n";
        return text;
      },
      [this](const std::string& v) {
        std::vector<std::string> items;
        std::size_t at = 0;
        // Splits at CR or LF alone, so text with any of the usual line ends loads. In "a\r\nb" the
        // first cut is at 1 and stores "a"; the next search starts at 2, finds the LF at once and
        // stores nothing; the last starts at 3 and stores "b". Empty lines are dropped in the same
        // way, so an empty item does not survive a round trip.
        while (at < v.size()) {
          std::size_t end = v.find_first_of("\r\n", at);
          // A last line without a line end runs to the end of the text; at then becomes size + 1,
          // which ends the loop.
          if (end == std::string::npos) end = v.size();
          if (end > at) items.push_back(v.substr(at, end - at));
          at = end + 1;
        }
        SetItems(items);
      }));
  // The index refers to the items present when it is set, and on Win32 SetItems empties the list
  // and with it the selection, so the items have to be in before the index.
  properties.push_back(IntProperty(
      "ItemIndex", [this] { return ItemIndex(); }, [this](int64_t v) { SetItemIndex(int(v)); },
      -1));
  properties.push_back(EventProperty("OnChange", this, OnChange));
  return properties;
}

namespace {
// The edit's label; when its text or font changes the edit places it anew.
class TEditLabel : public TBoundLabel {
 public:
  TEditLabel(TLabeledEdit* edit) : TBoundLabel(edit), FEdit(edit) {}
  // A move or resize from outside is undone at once: Place puts the label back beside its edit.
  // FPlacing marks the call that comes from PlaceLabel itself, without which SetBounds and Place
  // would call each other endlessly.
  void SetBounds(int left, int top, int width, int height) override {
    TBoundLabel::SetBounds(left, top, width, height);
    if (!FPlacing) Place();
  }

 protected:
  // The base class goes first, so that PlaceLabel reads the width and height the label has after
  // the change.
  void CaptionChanged() override {
    TBoundLabel::CaptionChanged();
    Place();
  }
  void FontChanged() override {
    TBoundLabel::FontChanged();
    Place();
  }

 private:
  void Place() {
    FPlacing = true;
    FEdit->PlaceLabel();
    FPlacing = false;
  }
  TLabeledEdit* FEdit;
  bool FPlacing = false;
};
}  // namespace

TLabeledEdit::TLabeledEdit(TComponent* AOwner) : TEdit(AOwner), FEditLabel(new TEditLabel(this)) {
  FEditLabel->SetName("SubLabel");
  FEditLabel->SetSubComponent(true);
#ifndef _WIN32
  // The buddy makes the label's mnemonic key move the focus to the edit.
  static_cast<QLabel*>(FEditLabel->Widget())->setBuddy(Widget());
#endif
}

// The label becomes a sibling of the edit, not its child. Both then share one coordinate system,
// which PlaceLabel relies on when it derives the label's position from the edit's Left and Top.
void TLabeledEdit::SetParent(TWinControl* parent) {
  TEdit::SetParent(parent);
  FEditLabel->SetParent(parent);
  PlaceLabel();
}

void TLabeledEdit::SetBounds(int left, int top, int width, int height) {
  TEdit::SetBounds(left, top, width, height);
  PlaceLabel();
}

void TLabeledEdit::SetVisible(bool value) {
  TEdit::SetVisible(value);
  FEditLabel->SetVisible(value);
}

void TLabeledEdit::SetLabelPosition(TLabelPosition value) {
  FLabelPosition = value;
  PlaceLabel();
}

void TLabeledEdit::SetLabelSpacing(int value) {
  FLabelSpacing = value;
  PlaceLabel();
}

// Puts the label beside the edit without changing its size. For an edit at 100, 50 sized 120 by
// 24, a label of 40 by 16 and a spacing of 3, lpAbove gives 100, 31; lpBelow 100, 77; lpLeft 57,
// 54 and lpRight 223, 54. At the sides a label taller than the edit sticks out above and below it.
void TLabeledEdit::PlaceLabel() {
  if (FEditLabel == nullptr) return;
  const int width = FEditLabel->Width();
  const int height = FEditLabel->Height();
  int left = Left();
  int top = Top();
  switch (FLabelPosition) {
    case lpAbove:
      top = Top() - height - FLabelSpacing;
      break;
    case lpBelow:
      top = Top() + Height() + FLabelSpacing;
      break;
    case lpLeft:
      left = Left() - width - FLabelSpacing;
      top = Top() + (Height() - height) / 2;
      break;
    case lpRight:
      left = Left() + Width() + FLabelSpacing;
      top = Top() + (Height() - height) / 2;
      break;
  }
  FEditLabel->SetBounds(left, top, width, height);
}

std::vector<TPropertyInfo> TLabeledEdit::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TEdit::PublishedProperties();
  properties.push_back(EnumProperty(
      "LabelPosition", {"lpAbove", "lpBelow", "lpLeft", "lpRight"},
      [this] { return int(FLabelPosition); },
      [this](int v) { SetLabelPosition(TLabelPosition(v)); }, lpAbove));
  properties.push_back(IntProperty(
      "LabelSpacing", [this] { return FLabelSpacing; },
      [this](int64_t v) { SetLabelSpacing(int(v)); }, 3));
  return properties;
}

// The label is found here as "EditLabel", although its component name is "SubLabel"; other names
// are left to the base class.
TPersistent* TLabeledEdit::PublishedObject(const std::string& name) {
  if (name == "EditLabel") return FEditLabel;
  return TEdit::PublishedObject(name);
}

std::vector<TPropertyInfo> TBevel::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(EnumProperty(
      "Shape",
      {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"},
      [this] { return int(FShape); }, [this](int v) { SetShape(TBevelShape(v)); }, bsBox));
  properties.push_back(EnumProperty(
      "Style", {"bsLowered", "bsRaised"}, [this] { return int(FStyle); },
      [this](int v) { SetStyle(TBevelStyle(v)); }, bsLowered));
  return properties;
}

// As in the two methods below, the base class makes the change first, so OnChange finds the new
// graphic in place; when the base class throws, OnChange does not run.
void TImagePicture::Assign(const TPersistent* Source) {
  TPicture::Assign(Source);
  if (OnChange) OnChange();
}

void TImagePicture::LoadFromFile(const std::string& fileName) {
  TPicture::LoadFromFile(fileName);
  if (OnChange) OnChange();
}

void TImagePicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  TPicture::SetGraphic(std::move(graphic));
  if (OnChange) OnChange();
}

// Reads the resource into memory and lets the graphic class chosen by the file name decode it.
// SetGraphic takes over the result and reports the change, so no repaint is asked for here.
void TImage::LoadPictureResource(const std::string& name) {
  FPictureResource = name;
  const std::string text = ReadResourceText(name);
  const TGraphicFactory graphicClass = TPicture::GraphicClassForFile(name);
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), text.size());
  // Writing left the position at the end; the graphic reads from the current position and would
  // find no data.
  stream.SetPosition(0);
  std::unique_ptr<TGraphic> graphic = graphicClass();
  graphic->LoadFromStream(stream);
  FPicture.SetGraphic(std::move(graphic));
}

std::vector<TPropertyInfo> TImage::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "Center", [this] { return FCenter; }, [this](bool v) { SetCenter(v); }, false));
  // The picture stored with the layout: a file of the program's resources.
  properties.push_back(StringProperty(
      "Picture.Resource", [this] { return FPictureResource; },
      [this](const std::string& v) { LoadPictureResource(v); }));
  properties.push_back(BoolProperty(
      "Proportional", [this] { return FProportional; }, [this](bool v) { SetProportional(v); },
      false));
  properties.push_back(BoolProperty(
      "Stretch", [this] { return FStretch; }, [this](bool v) { SetStretch(v); }, false));
  return properties;
}
