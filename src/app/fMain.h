// The main window: the preview, the two path fields, the action list and the
// handlers that load the source picture and generate the tile set.
#pragma once

#include <memory>
#include <string>

#include "dialogs/BrowseDlg.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/StdCtrls.h"

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);
  std::string ClassName() const override { return "TMainForm"; }

  TImage* PreviewImage = nullptr;
  TLabeledEdit* SourceEdit = nullptr;
  TSpeedButton* ImageSpeed = nullptr;
  TLabeledEdit* DestEdit = nullptr;
  TSpeedButton* BrowseSpeed = nullptr;
  TButton* GenerateButton = nullptr;
  TActionList* MainAction = nullptr;
  TBrowseDialogAction* BrowseDirectory = nullptr;
  TOpenPicture* OpenPicture = nullptr;
  TXPManifest* XPManifest = nullptr;
  TAction* GenerateAct = nullptr;
  TButton* AboutButton = nullptr;
  TButton* ExitButton = nullptr;
  TFileExit* FileExit = nullptr;
  TAction* AboutAct = nullptr;

  // The loaded source picture; none until a file has loaded completely.
  TGraphic* SourceGraphic() const { return FSourceGraphic.get(); }

  void GenerateActUpdate(TPersistent* Sender);
  void BrowseDirectoryBrowseDialogShow(TPersistent* Sender);
  void BrowseDirectoryAccept(TPersistent* Sender);
  void OpenPictureAccept(TPersistent* Sender);
  void GenerateActExecute(TPersistent* Sender);
  void AboutActExecute(TPersistent* Sender);
  // Loads the file as the source picture and shows it in the preview.
  void LoadSourcePicture(const std::string& FileName);

 private:
  void EnableGenerationActions();
  // Writes the tiles of the source picture for the folder Dest.
  void Generate(const std::string& Dest);

  std::unique_ptr<TGraphic> FSourceGraphic;
};

extern TMainForm* MainForm;
