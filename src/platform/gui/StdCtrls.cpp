#include "platform/gui/StdCtrls.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QtMath>
#include <algorithm>

#include "platform/gui/Forms.h"
#include "platform/gui/GraphicImage.h"
#include "platform/gui/Layout.h"

namespace {
// "&&" shows one ampersand; a single one marks a mnemonic, which a label
// without a focus partner has no use for.
QString LabelText(const std::string& caption) {
  std::string text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') text += caption[++i];
      continue;
    }
    text += caption[i];
  }
  return QString::fromStdString(text);
}

TForm* ParentForm(TControl* control) {
  for (TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent())
    if (auto* form = dynamic_cast<TForm*>(parent)) return form;
  return nullptr;
}
}  // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel) {
  Label()->setTextFormat(Qt::PlainText);
  Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label()->setFocusPolicy(Qt::NoFocus);
  SetClickOnMouseUp(true);
}

QLabel* TLabel::Label() const { return static_cast<QLabel*>(Widget()); }

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustSize();
}

void TLabel::SetTransparent(bool value) {
  FTransparent = value;
  Label()->setAutoFillBackground(!value);
}

void TLabel::AdjustSize() {
  if (FAutoSize && Widget()) Widget()->resize(Label()->sizeHint());
}

void TLabel::SetFocusControl(TWinControl* value) {
  FFocusControl = value;
  Label()->setBuddy(value != nullptr ? value->Widget() : nullptr);
  CaptionChanged();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
  FEllipsisPosition = value;
  CaptionChanged();
}

std::string TLabel::ShownText() const { return Label()->text().toStdString(); }

void TLabel::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (FEllipsisPosition != epNone && !FAutoSize) CaptionChanged();
}

void TLabel::CaptionChanged() {
  // With a partner Qt reads the mnemonic itself.
  const QString text =
      FFocusControl != nullptr ? QString::fromStdString(Caption()) : LabelText(Caption());
  if (FEllipsisPosition == epNone || FAutoSize) {
    Label()->setText(text);
  } else if (FEllipsisPosition == epEndEllipsis || !text.contains('/')) {
    Label()->setText(Label()->fontMetrics().elidedText(
        text, FEllipsisPosition == epPathEllipsis ? Qt::ElideMiddle : Qt::ElideRight,
        Label()->width()));
  } else {
    // The words before the path stay whole; the path gives up its middle.
    const qsizetype slash = text.indexOf('/');
    const QString words = text.left(slash);
    const QFontMetrics metrics = Label()->fontMetrics();
    const int room = std::max(0, Label()->width() - metrics.horizontalAdvance(words));
    Label()->setText(words + metrics.elidedText(text.mid(slash), Qt::ElideMiddle, room));
  }
  // Read whole by screen readers, and by the pointer when shortened.
  Label()->setAccessibleName(LabelText(Caption()));
  AdjustSize();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  CaptionChanged();
}

void TLabel::ParentFontChanged(const TFont& font) {
  TControl::ParentFontChanged(font);
  CaptionChanged();
}

std::vector<TPropertyInfo> TLabel::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "AutoSize", [this] { return FAutoSize; }, [this](bool v) { SetAutoSize(v); }, true));
  properties.push_back(ComponentProperty(
      "FocusControl", this, [this] { return FFocusControl; },
      [this](TComponent* c) {
        auto* control = dynamic_cast<TWinControl*>(c);
        if (c != nullptr && control == nullptr)
          throw EConvertError(Format("'%s' is no windowed control", c->Name().c_str()));
        SetFocusControl(control);
      }));
  properties.push_back(EnumProperty(
      "EllipsisPosition", {"epNone", "epPathEllipsis", "epEndEllipsis"},
      [this] { return int(FEllipsisPosition); },
      [this](int v) { SetEllipsisPosition(TEllipsisPosition(v)); }, epNone));
  properties.push_back(BoolProperty(
      "Transparent", [this] { return FTransparent; }, [this](bool v) { SetTransparent(v); },
      false));
  return properties;
}

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton) {
  auto* button = static_cast<QPushButton*>(Widget());
  // Enter presses the focused button, as space does.
  button->setAutoDefault(true);
  QObject::connect(button, &QPushButton::clicked, button,
                   [this] { RunHandler([this] { Click(); }); });
}

void TButton::Click() {
  if (FModalResult != mrNone)
    if (TForm* form = ParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::CaptionChanged() {
  static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Caption()));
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

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner, new QToolButton) {
  auto* button = static_cast<QToolButton*>(Widget());
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QObject::connect(button, &QToolButton::clicked, button,
                   [this] { RunHandler([this] { Click(); }); });
}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  static_cast<QToolButton*>(Widget())->setAutoRaise(value);
}

void TSpeedButton::CaptionChanged() {
  static_cast<QToolButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

void TSpeedButton::HintChanged() {
  TControl::HintChanged();
  Widget()->setAccessibleName(QString::fromStdString(GetShortHint(Hint())));
}

std::vector<TPropertyInfo> TSpeedButton::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TControl::PublishedProperties();
  properties.push_back(BoolProperty(
      "Flat", [this] { return FFlat; }, [this](bool v) { SetFlat(v); }, false));
  return properties;
}

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new QLineEdit) {
  QObject::connect(Edit(), &QLineEdit::returnPressed, Edit(), [this] {
    if (OnReturn) RunHandler([this] { OnReturn(this); });
  });
  QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this] {
    if (OnChange) RunHandler([this] { OnChange(this); });
  });
}

QLineEdit* TEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }

std::string TEdit::Text() const { return Edit()->text().toStdString(); }

void TEdit::SetText(const std::string& value) { Edit()->setText(QString::fromStdString(value)); }

bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }

void TEdit::SetReadOnly(bool value) { Edit()->setReadOnly(value); }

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

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner, new QComboBox) {
  QObject::connect(Box(), &QComboBox::activated, Box(), [this](int) {
    if (OnChange) RunHandler([this] { OnChange(this); });
  });
}

QComboBox* TComboBox::Box() const { return static_cast<QComboBox*>(Widget()); }

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < Box()->count(); ++i) items.push_back(Box()->itemText(i).toStdString());
  return items;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  const int index = Box()->currentIndex();
  Box()->clear();
  for (const std::string& item : items) Box()->addItem(QString::fromStdString(item));
  Box()->setCurrentIndex(index < Box()->count() ? index : -1);
}

int TComboBox::ItemIndex() const { return Box()->currentIndex(); }

void TComboBox::SetItemIndex(int value) {
  Box()->setCurrentIndex(value >= 0 && value < Box()->count() ? value : -1);
}

std::vector<TPropertyInfo> TComboBox::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TWinControl::PublishedProperties();
  // The items one a line, as the platform's string lists store their text.
  properties.push_back(StringProperty(
      "Items.Text",
      [this] {
        std::string text;
        for (const std::string& item : Items()) text += item + "\r\n";
        return text;
      },
      [this](const std::string& v) {
        std::vector<std::string> items;
        std::size_t at = 0;
        while (at < v.size()) {
          std::size_t end = v.find_first_of("\r\n", at);
          if (end == std::string::npos) end = v.size();
          if (end > at) items.push_back(v.substr(at, end - at));
          at = end + 1;
        }
        SetItems(items);
      }));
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
  void SetBounds(int left, int top, int width, int height) override {
    TBoundLabel::SetBounds(left, top, width, height);
    if (!FPlacing) Place();
  }

 protected:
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
  static_cast<QLabel*>(FEditLabel->Widget())->setBuddy(Widget());
}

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

TPersistent* TLabeledEdit::PublishedObject(const std::string& name) {
  if (name == "EditLabel") return FEditLabel;
  return TEdit::PublishedObject(name);
}

class TBevelWidget : public QWidget {
 public:
  explicit TBevelWidget(TBevel* bevel) : FBevel(bevel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const bool lowered = FBevel->FStyle == bsLowered;
    const QColor first = lowered ? shadow : light;  // top and left
    const QColor second = lowered ? light : shadow;
    const int r = width() - 1;
    const int b = height() - 1;
    const auto frame = [&](QRect rect, QColor topLeft, QColor bottomRight) {
      painter.setPen(topLeft);
      painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
      painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
      painter.setPen(bottomRight);
      painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    };
    switch (FBevel->FShape) {
      case bsBox:
        frame(rect(), first, second);
        break;
      case bsFrame:
        frame(QRect(0, 0, width() - 1, height() - 1), first, first);
        frame(QRect(1, 1, width() - 1, height() - 1), second, second);
        break;
      case bsTopLine:
        painter.setPen(first);
        painter.drawLine(0, 0, r, 0);
        painter.setPen(second);
        painter.drawLine(0, 1, r, 1);
        break;
      case bsBottomLine:
        painter.setPen(first);
        painter.drawLine(0, b - 1, r, b - 1);
        painter.setPen(second);
        painter.drawLine(0, b, r, b);
        break;
      case bsLeftLine:
        painter.setPen(first);
        painter.drawLine(0, 0, 0, b);
        painter.setPen(second);
        painter.drawLine(1, 0, 1, b);
        break;
      case bsRightLine:
        painter.setPen(first);
        painter.drawLine(r - 1, 0, r - 1, b);
        painter.setPen(second);
        painter.drawLine(r, 0, r, b);
        break;
      case bsSpacer:
        break;
    }
  }

 private:
  TBevel* FBevel;
};

TBevel::TBevel(TComponent* AOwner) : TControl(AOwner, new TBevelWidget(this)) {}

void TBevel::SetShape(TBevelShape value) {
  FShape = value;
  Widget()->update();
}

void TBevel::SetStyle(TBevelStyle value) {
  FStyle = value;
  Widget()->update();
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

class TImageWidget : public QWidget {
 public:
  explicit TImageWidget(TImage* image) : FImage(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& image = FImage->FImage;
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (FImage->FStretch && FImage->FProportional) {
      QSize size = image.size();
      size.scale(this->size(), Qt::KeepAspectRatio);
      const QPoint at = FImage->FCenter
                            ? QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)
                            : QPoint(0, 0);
      painter.drawImage(QRect(at, size), image);
    } else if (FImage->FStretch) {
      painter.drawImage(rect(), image);
    } else if (FImage->FCenter)
      painter.drawImage((width() - image.width()) / 2, (height() - image.height()) / 2, image);
    else
      painter.drawImage(0, 0, image);
  }

 private:
  TImage* FImage;
};

TImage::TImage(TComponent* AOwner) : TControl(AOwner, new TImageWidget(this)) {
  SetClickOnMouseUp(true);
  FPicture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
  const TGraphic* graphic = FPicture.Graphic();
  try {
    FImage = graphic != nullptr ? GraphicToQImage(*graphic) : QImage();
  } catch (...) {
    FImage = QImage();
    Widget()->update();
    throw;
  }
  Widget()->update();
}

TSize TImage::DrawnSize(int width, int height) const {
  if (!FStretch) return {width, height};
  const qreal ratio = Widget()->devicePixelRatioF();
  return {qCeil(Widget()->width() * ratio), qCeil(Widget()->height() * ratio)};
}

void TImage::SetStretch(bool value) {
  FStretch = value;
  Widget()->update();
}

void TImage::SetCenter(bool value) {
  FCenter = value;
  Widget()->update();
}

void TImage::SetProportional(bool value) {
  FProportional = value;
  Widget()->update();
}

void TImage::LoadPictureResource(const std::string& name) {
  FPictureResource = name;
  const std::string text = ReadResourceText(name);
  const TGraphicFactory graphicClass = TPicture::GraphicClassForFile(name);
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), text.size());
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
