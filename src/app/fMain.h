// The main window: the preview, the two path fields, the fit of the picture,
// the line that tells what happened, the action list and the handlers that
// load the source picture and generate the tile set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "background/GenerationPlan.h"
#include "dialogs/BrowseDlg.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/StdCtrls.h"

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;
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
  TLabel* FitLabel = nullptr;
  TComboBox* FitCombo = nullptr;
  TButton* PadColorButton = nullptr;
  TAction* PadColorAct = nullptr;
  TLabel* StatusLabel = nullptr;
  // The context menu of the folder's field and its "...": the Steam games found.
  TPopupMenu* GamesMenu = nullptr;

  // The loaded source picture; none until a file has loaded completely.
  TGraphic* SourceGraphic() const { return FSourceGraphic.get(); }
  // How the picture fills the frame: the fit chosen and the pad colour.
  const TWindowSettings& Fit() const { return FFit; }
  // The colour dialog PadColorAct shows.
  TColorDialog* PadColorDialog() const { return FPadColorDialog; }

  void GenerateActUpdate(TPersistent* Sender);
  void BrowseDirectoryBrowseDialogShow(TPersistent* Sender);
  void BrowseDirectoryAccept(TPersistent* Sender);
  void OpenPictureAccept(TPersistent* Sender);
  void GenerateActExecute(TPersistent* Sender);
  void AboutActExecute(TPersistent* Sender);
  void SourceEditReturn(TPersistent* Sender);
  void DestEditReturn(TPersistent* Sender);
  void DestEditChange(TPersistent* Sender);
  void FitComboChange(TPersistent* Sender);
  void PadColorActExecute(TPersistent* Sender);
  void PadColorActUpdate(TPersistent* Sender);
  void GamesMenuPopup(TPersistent* Sender);
  // Loads the file as the source picture and shows it in the preview.
  void LoadSourcePicture(const std::string& FileName);

 private:
  void EnableGenerationActions();
  // A folder chosen in the folder dialog or from the games menu.
  void DestFolderChosen(const std::string& Folder);
  // Writes the tiles of the source picture for the folder Dest.
  void Generate(const std::string& Dest);
  TGenerationOptions GenerationOptions() const;
  // The fit chosen: remembered, and the preview framed anew.
  void FitChanged();
  // The target of the folder in DestEdit: the label's best size and the preview's frame.
  void PlanChanged();
  void UpdatePreview();
  void ShowStatus(const std::string& text);
  // Looks whether DestEdit's folder exists now.
  void CheckDestFolder();
  // Whether DestEdit's folder exists: looked at each time for a local folder;
  // for a network share, whose look stalls while it is offline, as last checked.
  bool DestFolderExists() const;

  std::unique_ptr<TGraphic> FSourceGraphic;
  // The source reduced to cover the preview box, or none when the source is no larger.
  std::unique_ptr<TBitmap> FPreviewSource;
  std::vector<std::string> FDamage;
  TWindowSettings FFit;
  TGenerationTarget FTarget;
  bool FDestExists = false;
  bool FDestOnNetwork = false;
  TColorDialog* FPadColorDialog = nullptr;
};

extern TMainForm* MainForm;
