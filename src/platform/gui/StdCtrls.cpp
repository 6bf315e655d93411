/*
 * Implements the standard controls on Qt: each constructor hands its base class a widget, and the
 * setters pass their values on to it. Label changes that affect the text meet in CaptionChanged,
 * which works out what to show and then resizes the label. Qt signals go through RunHandler to
 * Click or to the event handlers. Bevels and pictures are painted by two small widget classes that
 * read the control's private fields at paint time, so their setters only store a value and ask for
 * a repaint.
 */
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
      // The increment skips the second ampersand of a pair, so "A && B" gives "A & B" and "&&&x"
      // gives "&x". A lone one at the end is dropped.
      if (i + 1 < caption.size() && caption[i + 1] == '&') text += caption[++i];
      continue;
    }
    text += caption[i];
  }
  return QString::fromStdString(text);
}

// The search starts at the parent, so the nearest enclosing form wins and a control without a
// parent gives null.
TForm* ParentForm(TControl* control) {
  for (TWinControl* parent = control->Parent(); parent != nullptr; parent = parent->Parent())
    if (auto* form = dynamic_cast<TForm*>(parent)) return form;
  return nullptr;
}
}  // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel) {
  // Plain text keeps a caption such as "<b>" from being rendered as markup.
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
  // Resizes the widget directly instead of calling SetBounds, which may itself call
  // CaptionChanged.
  if (FAutoSize && Widget()) Widget()->resize(Label()->sizeHint());
}

void TLabel::SetFocusControl(TWinControl* value) {
  FFocusControl = value;
  Label()->setBuddy(value != nullptr ? value->Widget() : nullptr);
  // The partner decides who interprets "&", Qt or LabelText, so the text has to be rebuilt.
  CaptionChanged();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
  FEllipsisPosition = value;
  CaptionChanged();
}

void TLabel::SetShowAccelChar(bool value) {
  FShowAccelChar = value;
  CaptionChanged();
}

std::string TLabel::ShownText() const { return Label()->text().toStdString(); }

void TLabel::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  // Only a shortened text depends on the width, and it is fitted again after the base class has
  // taken the new bounds.
  if (FEllipsisPosition != epNone && !FAutoSize) CaptionChanged();
}

void TLabel::CaptionChanged() {
  // With a partner Qt reads the mnemonic itself.
  const QString text = !FShowAccelChar || FFocusControl != nullptr
                           ? QString::fromStdString(Caption())
                           : LabelText(Caption());
  // A label that sizes itself grows to its text, so nothing needs shortening.
  if (FEllipsisPosition == epNone || FAutoSize) {
    Label()->setText(text);
  } else if (FEllipsisPosition == epEndEllipsis || !text.contains('/')) {
    // A path ellipsis without any "/" in the text also ends up here and drops the middle of the
    // whole text.
    Label()->setText(Label()->fontMetrics().elidedText(
        text, FEllipsisPosition == epPathEllipsis ? Qt::ElideMiddle : Qt::ElideRight,
        Label()->width()));
  } else {
    // The words before the path stay whole; the path gives up its middle.
    const qsizetype slash = text.indexOf('/');
    // "Saved to /home/a/b.png" splits into "Saved to " and "/home/a/b.png". In a label 200 pixels
    // wide, words taking 60 leave the path 140.
    const QString words = text.left(slash);
    const QFontMetrics metrics = Label()->fontMetrics();
    // Words wider than the label would make the room negative, hence the floor of zero.
    const int room = std::max(0, Label()->width() - metrics.horizontalAdvance(words));
    Label()->setText(words + metrics.elidedText(text.mid(slash), Qt::ElideMiddle, room));
  }
  // Read whole by screen readers, and by the pointer when shortened.
  Label()->setAccessibleName(FShowAccelChar ? LabelText(Caption())
                                            : QString::fromStdString(Caption()));
  // Comes last because the size hint depends on the text just set.
  AdjustSize();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  // A new font changes the text's measured width, and with it both the shortening and the
  // automatic size.
  CaptionChanged();
}

void TLabel::ParentFontChanged(const TFont& font) {
  TControl::ParentFontChanged(font);
  CaptionChanged();
}

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton) {
  auto* button = static_cast<QPushButton*>(Widget());
  // Enter presses the focused button, as space does.
  button->setAutoDefault(true);
  // The button is also the context object, so the connection ends when the button is destroyed.
  QObject::connect(button, &QPushButton::clicked, button,
                   [this] { RunHandler([this] { Click(); }); });
}

void TButton::Click() {
  // The form gets the result before the base class handles the click, so code run by the click
  // already finds it. With mrNone, or outside a form, the form's result is left alone.
  if (FModalResult != mrNone)
    if (TForm* form = ParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::CaptionChanged() {
  static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(Caption()));
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner, new QToolButton) {
  auto* button = static_cast<QToolButton*>(Widget());
  // Clicking leaves the keyboard focus on the control that had it.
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

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new QLineEdit) {
  // The handler is tested when the signal arrives, so it can be assigned at any time after
  // construction.
  QObject::connect(Edit(), &QLineEdit::returnPressed, Edit(), [this] {
    if (OnReturn) RunHandler([this] { OnReturn(this); });
  });
  // Qt emits textChanged for setText as well, so SetText raises OnChange when the new text differs
  // from the old.
  QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this] {
    if (OnChange) RunHandler([this] { OnChange(this); });
  });
}

QLineEdit* TEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }

std::string TEdit::Text() const { return Edit()->text().toStdString(); }

void TEdit::SetText(const std::string& value) { Edit()->setText(QString::fromStdString(value)); }

bool TEdit::ReadOnly() const { return Edit()->isReadOnly(); }

void TEdit::SetReadOnly(bool value) { Edit()->setReadOnly(value); }

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner, new QComboBox) {
  // Qt emits activated only for the user's choice, which keeps SetItems and SetItemIndex from
  // raising OnChange.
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
  // Saved first because clearing the box resets its current index.
  const int index = Box()->currentIndex();
  Box()->clear();
  for (const std::string& item : items) Box()->addItem(QString::fromStdString(item));
  // The position is kept, not the item: index 2 survives a new list of three items but becomes -1
  // with two. Setting it explicitly also undoes Qt's selecting the first item added to an empty
  // box, when nothing was chosen before.
  Box()->setCurrentIndex(index < Box()->count() ? index : -1);
}

int TComboBox::ItemIndex() const { return Box()->currentIndex(); }

void TComboBox::SetItemIndex(int value) {
  // An index out of range clears the choice instead of being ignored.
  Box()->setCurrentIndex(value >= 0 && value < Box()->count() ? value : -1);
}

// Paints a bevel from its current shape and style. It does not own the bevel and keeps no copy of
// its settings, so a repaint is enough to show a change.
class TBevelWidget : public QWidget {
 public:
  explicit TBevelWidget(TBevel* bevel) : FBevel(bevel) {
    // Mouse events pass through to whatever lies beneath the bevel.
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
    // The last column and row inside the widget: a width of 100 gives 99.
    const int r = width() - 1;
    const int b = height() - 1;
    // Draws a one-pixel rectangle in two colours. The bottom and right lines come second, so they
    // take the shared top-right and bottom-left corners.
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
        // Two outlines one pixel apart form a groove or ridge. At 100 by 50 the first spans
        // columns 0 to 98 and rows 0 to 48, the second 1 to 99 and 1 to 49, covering the first
        // where they cross.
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
        // The pair of lines sits on the last two rows: a height of 10 gives rows 8 and 9.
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
      // A spacer takes up room but draws nothing.
      case bsSpacer:
        break;
    }
  }

 private:
  TBevel* FBevel;
};

// The widget only stores the pointer at this point, because the bevel's own fields are not
// initialised until the base constructor has finished.
TBevel::TBevel(TComponent* AOwner) : TControl(AOwner, new TBevelWidget(this)) {}

void TBevel::SetShape(TBevelShape value) {
  FShape = value;
  Widget()->update();
}

void TBevel::SetStyle(TBevelStyle value) {
  FStyle = value;
  Widget()->update();
}

// Paints the image that PictureChanged has already converted, so painting never decodes the
// picture. A null image leaves the box unpainted.
class TImageWidget : public QWidget {
 public:
  explicit TImageWidget(TImage* image) : FImage(image) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& image = FImage->FImage;
    if (image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Proportional counts only together with Stretch. A 400 by 200 image in a 100 by 100 box is
    // scaled to 100 by 50 and, when centred, drawn at (0, 25).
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
  // Connects the picture to the box, so that a change to it is converted at once.
  FPicture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged() {
  const TGraphic* graphic = FPicture.Graphic();
  try {
    FImage = graphic != nullptr ? GraphicToQImage(*graphic) : QImage();
  } catch (...) {
    // A failed conversion empties the box, so the previous picture does not stay on show, and the
    // error then goes on to whoever changed the picture.
    FImage = QImage();
    Widget()->update();
    throw;
  }
  Widget()->update();
}

TSize TImage::DrawnSize(int width, int height) const {
  if (!FStretch) return {width, height};
  // Widget sizes are in logical pixels, so they are scaled to device pixels and rounded up: 101 at
  // a ratio of 1.5 is 151.5, giving 152.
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
