// The open-picture dialog: the open dialog with a picture preview pane.
#pragma once

#include <memory>

#include "platform/gui/Dialogs.h"

#ifdef _WIN32
// Where a picture of imageSize goes in box: as large as fits with its
// proportions kept, centred.
TRect FittedPictureRect(TSize imageSize, const TRect& box);

class TOpenPictureDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  ~TOpenPictureDialog() override;
  std::string ClassName() const override { return "TOpenPictureDialog"; }

  // The picture the pane shows (none when the selection is no picture) and
  // its size line ("640 x 480", "(None)").
  const TBitmap* PreviewBitmap() const { return FPreview.get(); }
  const std::string& SizeText() const { return FSizeText; }

 protected:
  TSize PaneSize() const override;
  void PaneCreated(HWND pane) override;
  void SelectionChanged(const std::string& fileName) override;

 private:
  friend class TPreviewPaneWin32;
  HWND FPane = nullptr;
  std::unique_ptr<TBitmap> FPreview;
  std::string FSizeText;
};
#else
#include <QImage>
#include <QRect>
#include <QWidget>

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
#endif
