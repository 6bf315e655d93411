#include "app/fMain.h"

#include "app/fAbout.h"
#include "background/Generation.h"
#include "background/Preview.h"
#include "background/SourcePicture.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Dialogs.h"
#include "steam/SteamGames.h"

TMainForm* MainForm = nullptr;

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  ReadLayout("fMain",
             {FORM_HANDLER(GenerateActUpdate), FORM_HANDLER(BrowseDirectoryBrowseDialogShow),
              FORM_HANDLER(BrowseDirectoryAccept), FORM_HANDLER(OpenPictureAccept),
              FORM_HANDLER(GenerateActExecute), FORM_HANDLER(AboutActExecute)});
  Bind(PreviewImage, "PreviewImage");
  Bind(SourceEdit, "SourceEdit");
  Bind(ImageSpeed, "ImageSpeed");
  Bind(DestEdit, "DestEdit");
  Bind(BrowseSpeed, "BrowseSpeed");
  Bind(GenerateButton, "GenerateButton");
  Bind(MainAction, "MainAction");
  Bind(BrowseDirectory, "BrowseDirectory");
  Bind(OpenPicture, "OpenPicture");
  Bind(XPManifest, "XPManifest");
  Bind(GenerateAct, "GenerateAct");
  Bind(AboutButton, "AboutButton");
  Bind(ExitButton, "ExitButton");
  Bind(FileExit, "FileExit");
  Bind(AboutAct, "AboutAct");
}

void TMainForm::GenerateActUpdate(TPersistent*) {
  // Without a picture the folder is not looked at.
  GenerateAct->SetEnabled(FSourceGraphic != nullptr && DirectoryExists(DestEdit->Text()));
}

void TMainForm::BrowseDirectoryBrowseDialogShow(TPersistent*) {
  BrowseDirectory->Dialog()->SetInitDir(DestEdit->Text());
}

void TMainForm::BrowseDirectoryAccept(TPersistent*) {
  DestEdit->SetText(BrowseDirectory->Dialog()->Directory());
  // The next showing starts at the folder just chosen.
  BrowseDirectory->Dialog()->SetInitDir(DestEdit->Text());
}

void TMainForm::OpenPictureAccept(TPersistent*) {
  SourceEdit->SetText(OpenPicture->Dialog()->FileName());
  LoadSourcePicture(SourceEdit->Text());
}

void TMainForm::LoadSourcePicture(const std::string& FileName) {
  FSourceGraphic.reset();
  std::unique_ptr<TGraphic> picture = CreatePictureForFile(FileName);
  if (picture == nullptr) {
    MessageDlg(kUnsupportedPictureMessage, mtError, MsgDlgButton(mbOK), 0);
    return;
  }
  // A picture that fails to load is freed here; none is held then.
  picture->LoadFromFile(FileName);
  FSourceGraphic = std::move(picture);
  // The preview keeps its own copy only at the size it draws it.
  const QSize drawn = PreviewImage->DrawnSize(FSourceGraphic->Width(), FSourceGraphic->Height());
  if (std::unique_ptr<TBitmap> reduced =
          ReducedPreview(*FSourceGraphic, drawn.width(), drawn.height()))
    PreviewImage->Picture().SetGraphic(std::move(reduced));
  else
    PreviewImage->Picture().Assign(FSourceGraphic.get());
}

void TMainForm::GenerateActExecute(TPersistent*) {
  if (FSourceGraphic == nullptr) return;
  GenerateAct->SetEnabled(false);
  FileExit->SetEnabled(false);
  AboutAct->SetEnabled(false);
  Application->ProcessMessages();
  try {
    Generate(DestEdit->Text());
  } catch (...) {
    EnableGenerationActions();
    throw;
  }
  EnableGenerationActions();
}

void TMainForm::Generate(const std::string& Dest) {
  // The background folder of a found game whose layouts are its own gets
  // the tiles those layouts name; every other folder the twelve tiles.
  if (const std::optional<TGameFolder> game =
          FindGameOfBackgroundFolder(SteamHomeFromEnvironment(), Dest)) {
    const TModLayouts layouts = ReadModLayouts(game->Path);
    if (!layouts.Classic()) {
      GenerateModBackground(*FSourceGraphic, layouts, TGenerationOptions{});
      return;
    }
  }
  GenerateBackground(*FSourceGraphic, Dest);
}

void TMainForm::EnableGenerationActions() {
  GenerateAct->SetEnabled(true);
  AboutAct->SetEnabled(true);
  FileExit->SetEnabled(true);
  Application->ProcessMessages();
}

void TMainForm::AboutActExecute(TPersistent*) {
  // A new box for every showing, gone again however the showing ends.
  std::unique_ptr<TAboutForm> about(new TAboutForm(this));
  AboutForm = about.get();
  struct Forget {
    ~Forget() { AboutForm = nullptr; }
  } forget;
  about->ShowModal();
}
