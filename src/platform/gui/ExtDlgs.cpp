/*
 * Adds a picture preview to the Qt open dialog. CustomizeDialog puts a TPicturePreviewPane beside
 * the file list and tells it when the current entry changes. ShowFile loads the picture into
 * FImage, from which the size label, the button state, the painted box and the full-size viewer
 * take their content.
 */
#include "platform/gui/ExtDlgs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/GraphicImage.h"

// A 640 by 480 picture in a 160 by 160 box at the origin gets 160 by 120 at (0, 20). The lower
// bound of 1 keeps a very thin picture visible: 1000 by 1 in 100 by 100 would otherwise scale to
// height 0.
QRect FittedPictureRect(const QSize& imageSize, const QRect& box) {
  if (imageSize.isEmpty() || box.isEmpty()) return {};
  const QSize size = imageSize.scaled(box.size(), Qt::KeepAspectRatio);
  return QRect(box.x() + (box.width() - size.width()) / 2,
               box.y() + (box.height() - size.height()) / 2, std::max(1, size.width()),
               std::max(1, size.height()));
}

namespace {
class TPictureBox : public QFrame {
 public:
  TPictureBox(const QImage& image, QWidget* parent) : QFrame(parent), FImage(image) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setMinimumSize(160, 160);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (FImage.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(FittedPictureRect(FImage.size(), contentsRect().adjusted(2, 2, -2, -2)),
                      FImage);
  }

 private:
  // Refers to the pane's FImage, so a new picture there needs only an update() here; the image
  // must exist whenever the box paints.
  const QImage& FImage;
};
}  // namespace

TPicturePreviewPane::TPicturePreviewPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  FSizeLabel = new QLabel(this);
  FPreviewButton = new QToolButton(this);
  FPreviewButton->setText(tr("Preview"));
  FPreviewButton->setToolTip(tr("Show the picture at full size"));
  top->addWidget(FSizeLabel, 1);
  top->addWidget(FPreviewButton);
  layout->addLayout(top);
  FPictureBox = new TPictureBox(FImage, this);
  layout->addWidget(FPictureBox, 1);
  connect(FPreviewButton, &QToolButton::clicked, this, [this] { ShowLarger(); });
  // Comes last because it writes to the label, the button and the box.
  ShowFile({});
}

void TPicturePreviewPane::ShowFile(const QString& path) {
  FPath = path;
  FImage = QImage();
  // The dialog's current entry may be a folder, which shows as none.
  if (!path.isEmpty() && QFileInfo(path).isFile()) {
    try {
      TPicture picture;
      picture.LoadFromFile(path.toStdString());
      if (picture.Graphic() != nullptr) FImage = GraphicToQImage(*picture.Graphic());
    } catch (const std::exception&) {
      // Not a picture we can read: the pane shows none.
      FImage = QImage();
    }
  }
  FSizeLabel->setText(SizeText());
  FPreviewButton->setEnabled(!FImage.isNull());
  FPictureBox->update();
}

QString TPicturePreviewPane::SizeText() const {
  if (FImage.isNull()) return tr("(None)");
  return QString("%1 x %2").arg(FImage.width()).arg(FImage.height());
}

void TPicturePreviewPane::ShowLarger() {
  if (FImage.isNull()) return;
  QDialog viewer(window());
  viewer.setWindowTitle(QFileInfo(FPath).fileName());
  auto* layout = new QVBoxLayout(&viewer);
  auto* area = new QScrollArea(&viewer);
  auto* label = new QLabel(area);
  label->setPixmap(QPixmap::fromImage(FImage));
  area->setWidget(label);
  area->setAlignment(Qt::AlignCenter);
  layout->addWidget(area);
  // The extra 40 leaves room around the picture. With 1920 by 1080 available the limit is 1536 by
  // 864, and a larger picture scrolls.
  QSize size = FImage.size() + QSize(40, 40);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 4 / 5);
  viewer.resize(size);
  viewer.exec();
}

void TOpenPictureDialog::CustomizeDialog(QFileDialog& dialog) {
  auto* pane = new TPicturePreviewPane(&dialog);
  pane->setObjectName("PicturePreviewPane");
  // Takes the first free column and spans all the rows; this relies on the widget dialog that
  // TOpenDialog::Execute asks for.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                   [pane](const QString& path) { pane->ShowFile(path); });
}
