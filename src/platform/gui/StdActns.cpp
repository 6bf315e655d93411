/*
 * Sets up two ready-made actions, one that closes the main form and one that supplies a picture
 * dialog.
 */
#include "platform/gui/StdActns.h"

#include "platform/gui/Forms.h"

TFileExit::TFileExit(TComponent* AOwner) : TAction(AOwner) {
  SetCaption("E&xit");
  SetHint("Exit|Quits the application");
  SetImageIndex(43);
}

void TFileExit::ExecuteTarget() {
  if (Application->MainForm() != nullptr) Application->MainForm()->Close();
}

TOpenPicture::TOpenPicture(TComponent* AOwner) : TCommonDialogAction(AOwner) {
  SetCaption("&Open...");
  SetHint("Open|Opens an existing file");
  SetImageIndex(7);
  // Virtual calls reach this class's overrides only once its own constructor runs, so the dialog
  // is made here.
  MakeDialog();
}

TOpenPictureDialog* TOpenPicture::Dialog() const {
  return static_cast<TOpenPictureDialog*>(DialogBase());
}

TCommonDialog* TOpenPicture::NewDialog() { return new TOpenPictureDialog(this); }
