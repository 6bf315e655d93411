// The standard controls: labels, push buttons, edits, speed buttons, bevels,
// pictures and the edit with a label above it.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Controls.h"

#ifndef _WIN32
#include <QImage>
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
#endif

// Where a label that does not fit its width drops characters for "...".
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis };

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  std::string ClassName() const override { return "TLabel"; }

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // The control its mnemonic ("&F") focuses, and that screen readers name after it.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* value);
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition value);
  // Whether "&" in the caption marks a mnemonic ("&&" one ampersand); off,
  // the caption shows exactly as it is (a path, a message).
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool value);
  // The text as shown: the caption, shortened to the width when the label
  // has an ellipsis position and does not size itself.
  std::string ShownText() const;

  void SetBounds(int left, int top, int width, int height) override;
  std::vector<TPropertyInfo> PublishedProperties() override;

 protected:
  void CaptionChanged() override;
  void FontChanged() override;
  void ParentFontChanged(const TFont& font) override;

 private:
#ifndef _WIN32
  QLabel* Label() const;
#endif
  void AdjustSize();

  bool FAutoSize = true;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TEllipsisPosition FEllipsisPosition = epNone;
  TWinControl* FFocusControl = nullptr;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string ClassName() const override { return "TButton"; }

  // Clicking sets the parent form's ModalResult to this value first.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult value) { FModalResult = value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }

  void Click() override;
  std::vector<TPropertyInfo> PublishedProperties() override;
#ifdef _WIN32
  void Command(unsigned code) override;
#endif

 protected:
  void CaptionChanged() override;

 private:
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

// A small flat button that never takes the keyboard focus.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  std::string ClassName() const override { return "TSpeedButton"; }

  bool Flat() const { return FFlat; }
  void SetFlat(bool value);

  std::vector<TPropertyInfo> PublishedProperties() override;
#ifdef _WIN32
  void Command(unsigned code) override;
#endif

 protected:
  void CaptionChanged() override;
  // Its caption ("...") says nothing: screen readers name it by its hint.
  void HintChanged() override;

 private:
  bool FFlat = false;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TEdit"; }

  std::string Text() const;
  void SetText(const std::string& value);
  bool ReadOnly() const;
  void SetReadOnly(bool value);

  // The text changed, by the user or the program.
  TNotifyEvent OnChange;
  // Enter or Return pressed in the edit.
  TNotifyEvent OnReturn;

  std::vector<TPropertyInfo> PublishedProperties() override;

 private:
#ifdef _WIN32
 public:
  void Command(unsigned code) override;
  intptr_t WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) override;

 private:
  bool FSettingText = false;
#else
  QLineEdit* Edit() const;
#endif
};

// A drop-down list to pick one of its items from (csDropDownList).
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  std::string ClassName() const override { return "TComboBox"; }

  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  // -1: none chosen.
  int ItemIndex() const;
  void SetItemIndex(int value);

  // The user chose another item (not raised by SetItemIndex).
  TNotifyEvent OnChange;

  std::vector<TPropertyInfo> PublishedProperties() override;

 private:
#ifdef _WIN32
 public:
  void Command(unsigned code) override;
#else
  QComboBox* Box() const;
#endif
};

enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The label of a TLabeledEdit; it follows the edit around.
class TBoundLabel : public TLabel {
 public:
  using TLabel::TLabel;
  std::string ClassName() const override { return "TBoundLabel"; }
};

class TLabeledEdit : public TEdit {
 public:
  explicit TLabeledEdit(TComponent* AOwner);
  std::string ClassName() const override { return "TLabeledEdit"; }

  TBoundLabel* EditLabel() const { return FEditLabel; }
  TLabelPosition LabelPosition() const { return FLabelPosition; }
  void SetLabelPosition(TLabelPosition value);
  int LabelSpacing() const { return FLabelSpacing; }
  void SetLabelSpacing(int value);

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetVisible(bool value) override;
  std::vector<TPropertyInfo> PublishedProperties() override;
  // "EditLabel".
  TPersistent* PublishedObject(const std::string& name) override;
  // Places the label beside the edit.
  void PlaceLabel();

 private:
  TBoundLabel* FEditLabel;
  TLabelPosition FLabelPosition = lpAbove;
  int FLabelSpacing = 3;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* AOwner);
  std::string ClassName() const override { return "TBevel"; }

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape value);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle value);

  std::vector<TPropertyInfo> PublishedProperties() override;

 private:
#ifdef _WIN32
  intptr_t WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) override;
#else
  friend class TBevelWidget;
#endif
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// A picture box's picture: changes repaint the box.
class TImagePicture : public TPicture {
 public:
  void Assign(const TPersistent* Source) override;
  void LoadFromFile(const std::string& fileName);
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  std::function<void()> OnChange;
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  std::string ClassName() const override { return "TImage"; }

  // The picture; assigning to it converts it for display (errors of a reader
  // that decodes late come out of the assignment).
  TImagePicture& Picture() { return FPicture; }
  // Stretched: the picture fills the box, width and height independently.
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  bool Center() const { return FCenter; }
  void SetCenter(bool value);
  // With Stretch: the picture as large as the box allows, its proportions kept.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool value);
  // The size in device pixels at which the box draws a picture of this size:
  // the box's own when it stretches its picture, else the picture's.
  TSize DrawnSize(int width, int height) const;
#ifdef _WIN32
  // What the box shows, 32 bits a pixel (none when it holds no picture).
  const TBitmap* DisplayBitmap() const { return FImage.get(); }
#else
  // What the box shows (null when it holds no picture).
  const QImage& DisplayImage() const { return FImage; }
#endif

  std::vector<TPropertyInfo> PublishedProperties() override;

 private:
#ifdef _WIN32
  intptr_t WndProc(unsigned message, uintptr_t wParam, intptr_t lParam) override;
  std::unique_ptr<TBitmap> FImage;
#else
  friend class TImageWidget;
  QImage FImage;
#endif
  void PictureChanged();
  // Loads the picture from a file of the program's resources, by its extension.
  void LoadPictureResource(const std::string& name);

  TImagePicture FPicture;
  std::string FPictureResource;
  bool FStretch = false;
  bool FCenter = false;
  bool FProportional = false;
};

// Marks a program as drawn in the desktop's visual style; Qt always is, and on
// Windows the program's manifest asks for it, so the component has no behaviour.
class TXPManifest : public TComponent {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TXPManifest"; }
};
