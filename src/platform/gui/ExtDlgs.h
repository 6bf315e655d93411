// The open-picture dialog: the open dialog with a picture preview pane.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include "platform/gui/Dialogs.h"

class QLabel;
class QToolButton;

// Where a picture of imageSize goes in box: as large as fits with its
// proportions kept, centred.
QRect FittedPictureRect(const QSize& imageSize, const QRect& box);

// Shows the picture of a file: loaded through the graphic-format registry,
// fitted into the pane and centred, its size in pixels above it, and a button
// that opens it at full size.
class TPicturePreviewPane : public QWidget {
 public:
  explicit TPicturePreviewPane(QWidget* parent = nullptr);
  // Shows the file's picture, or "(None)" when it cannot be loaded.
  void ShowFile(const QString& path);
  const QImage& Image() const { return FImage; }
  QString SizeText() const;
  QToolButton* PreviewButton() const { return FPreviewButton; }

 private:
  void ShowLarger();

  QLabel* FSizeLabel;
  QToolButton* FPreviewButton;
  QWidget* FPictureBox;
  QImage FImage;
  QString FPath;
};

class TOpenPictureDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  std::string ClassName() const override { return "TOpenPictureDialog"; }

 protected:
  void CustomizeDialog(QFileDialog& dialog) override;
};
