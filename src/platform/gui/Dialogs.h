// Common dialogs (the open dialog: QFileDialog on Linux, the system's on
// Windows; the colour dialog) and message boxes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Classes.h"
#include "platform/gui/Controls.h"

#ifndef _WIN32
class QFileDialog;
#endif

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp
};
using TMsgDlgButtons = uint32_t;  // bit n for TMsgDlgBtn n
inline constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn button) { return 1u << button; }

// What a message box shows; tests receive it through TApplication::MessageBoxHook.
struct TMessageBoxRequest {
  std::string Text;
  std::string Caption;
  TMsgDlgType Type = mtCustom;
  TMsgDlgButtons Buttons = MsgDlgButton(mbOK);
};

// A modal message box captioned after its type ("Error", "Warning", ...; the
// application's title for mtCustom). Returns the modal result of the button.
TModalResult MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext);

class TCommonDialog : public TComponent, public IPublishedObjects {
 public:
  using TComponent::TComponent;
  std::string ClassName() const override { return "TCommonDialog"; }

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
  // Shows the dialog modally; true when the user accepted.
  virtual bool Execute() = 0;

  TPersistent* PublishedObject(const std::string&) override { return nullptr; }

 protected:
  void DoShow() {
    if (OnShow) OnShow(this);
  }
  void DoClose() {
    if (OnClose) OnClose(this);
  }
};

// The open-file dialog: a Qt widget dialog on Linux, the system's on Windows
// (either can take a preview pane), any name accepted, the filter in the
// platform's "Text|*.a;*.b|..." form.
class TOpenDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  std::string ClassName() const override { return "TOpenDialog"; }

  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& value) { FFilter = value; }
  // 1-based index of the filter selected when the dialog opens.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int value) { FFilterIndex = value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& value) { FInitialDir = value; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }

  bool Execute() override;
  std::vector<TPropertyInfo> PublishedProperties() override;

 protected:
#ifdef _WIN32
  // A derived dialog's pane beside the list: its size in dialog units (none
  // when zero), and the file selected in the list as the selection changes
  // (empty for a folder or nothing).
  virtual TSize PaneSize() const { return {}; }
  virtual void PaneCreated(HWND /*pane*/) {}
  virtual void SelectionChanged(const std::string& /*fileName*/) {}
#else
  // Lets a derived dialog add to the Qt dialog before it is shown.
  virtual void CustomizeDialog(QFileDialog&) {}
#endif

 private:
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FFileName;
  std::string FInitialDir;
  std::string FTitle;
};

// The colour dialog (Qt's own on Linux, ChooseColorW on Windows): Color is the colour it
// starts with and, once accepted, the one chosen.
class TColorDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  std::string ClassName() const override { return "TColorDialog"; }

  TColor Color() const { return FColor; }
  void SetColor(TColor value) { FColor = value; }

  bool Execute() override;

 private:
  TColor FColor = clBlack;
};

#ifndef _WIN32
// Converts "All (*.a;*.b)|*.a;*.b;|Text (*.t)|*.t" into Qt's name filters
// "All (*.a;*.b) (*.a *.b)", "Text (*.t) (*.t)".
std::vector<std::string> QtNameFilters(const std::string& filter);
#endif
