// Standard actions: Exit and the open-picture action.
#pragma once

#include "platform/gui/ActnList.h"
#include "platform/gui/ExtDlgs.h"

// Closes the application's main form, which ends the program.
class TFileExit : public TAction {
 public:
  explicit TFileExit(TComponent* AOwner);
  std::string ClassName() const override { return "TFileExit"; }

 protected:
  void ExecuteTarget() override;
};

// Shows an open-picture dialog.
class TOpenPicture : public TCommonDialogAction {
 public:
  explicit TOpenPicture(TComponent* AOwner);
  std::string ClassName() const override { return "TOpenPicture"; }

  TOpenPictureDialog* Dialog() const;

 protected:
  TCommonDialog* NewDialog() override;
};
