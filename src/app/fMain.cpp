#include "app/fMain.h"

#include <algorithm>
#include <filesystem>

#include "app/GameOffers.h"
#include "app/fAbout.h"
#include "background/Preview.h"
#include "background/SourcePicture.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Dialogs.h"
#include "steam/SteamGames.h"

TMainForm* MainForm = nullptr;

namespace {
// text as a menu item shows it: its "&" doubled, as no access key.
std::string MenuText(const std::string& text) {
  std::string caption;
  for (const char c : text) caption += c == '&' ? std::string("&&") : std::string(1, c);
  return caption;
}
}  // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  ReadLayout("fMain",
             {FORM_HANDLER(GenerateActUpdate), FORM_HANDLER(BrowseDirectoryBrowseDialogShow),
              FORM_HANDLER(BrowseDirectoryAccept), FORM_HANDLER(OpenPictureAccept),
              FORM_HANDLER(GenerateActExecute), FORM_HANDLER(AboutActExecute),
              FORM_HANDLER(SourceEditReturn), FORM_HANDLER(DestEditReturn),
              FORM_HANDLER(DestEditChange), FORM_HANDLER(FitComboChange),
              FORM_HANDLER(PadColorActExecute), FORM_HANDLER(PadColorActUpdate)});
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
  Bind(FitLabel, "FitLabel");
  Bind(FitCombo, "FitCombo");
  Bind(PadColorButton, "PadColorButton");
  Bind(PadColorAct, "PadColorAct");
  Bind(StatusLabel, "StatusLabel");
  FPadColorDialog = new TColorDialog(this);
  GamesMenu = new TPopupMenu(this);
  GamesMenu->OnPopup = [this](TPersistent* Sender) { GamesMenuPopup(Sender); };
  BrowseSpeed->SetPopupMenu(GamesMenu);
  DestEdit->SetPopupMenu(GamesMenu);
  FFit = LoadWindowSettings();
  FitCombo->SetItemIndex(FFit.Aspect);
  // A folder may have come or gone while another window was in use.
  OnActivate = [this](TPersistent*) { CheckDestFolder(); };
  PlanChanged();
}

TMainForm::~TMainForm() = default;

void TMainForm::GenerateActUpdate(TPersistent*) {
  // Without a picture the folder is not looked at.
  GenerateAct->SetEnabled(FSourceGraphic != nullptr && DestFolderExists());
}

void TMainForm::CheckDestFolder() {
  const std::string dest = DestEdit->Text();
  FDestOnNetwork = IsNetworkPath(dest);
  FDestExists = DirectoryExists(dest);
}

bool TMainForm::DestFolderExists() const {
  return FDestOnNetwork ? FDestExists : DirectoryExists(DestEdit->Text());
}

void TMainForm::BrowseDirectoryBrowseDialogShow(TPersistent*) {
  BrowseDirectory->Dialog()->SetInitDir(DestEdit->Text());
}

void TMainForm::BrowseDirectoryAccept(TPersistent*) {
  DestFolderChosen(BrowseDirectory->Dialog()->Directory());
}

void TMainForm::DestFolderChosen(const std::string& Folder) {
  DestEdit->SetText(Folder);
  // The next showing starts at the folder just chosen.
  BrowseDirectory->Dialog()->SetInitDir(DestEdit->Text());
}

void TMainForm::GamesMenuPopup(TPersistent*) {
  // Found anew at each showing: games come and go while the window is open.
  GamesMenu->Clear();
  const std::vector<TGameFolder> games = OfferedGames();
  for (const TGameFolder& game : games) {
    // Written with the system's separators, as the folder dialog gives it.
    std::string folder = GameBackgroundFolder(game);
    std::replace(folder.begin(), folder.end(), '/',
                 static_cast<char>(std::filesystem::path::preferred_separator));
    GamesMenu->Add(MenuText(GameTitle(game)),
                   [this, folder](TPersistent*) {
                     // Made when chosen, as the folder dialog makes a game's.
                     ForceDirectories(folder);
                     DestFolderChosen(folder);
                   });
  }
  if (games.empty()) GamesMenu->Add("No Steam games found", nullptr)->SetEnabled(false);
}

void TMainForm::OpenPictureAccept(TPersistent*) {
  SourceEdit->SetText(OpenPicture->Dialog()->FileName());
  LoadSourcePicture(SourceEdit->Text());
}

void TMainForm::SourceEditReturn(TPersistent*) { OpenPicture->Execute(); }

void TMainForm::DestEditReturn(TPersistent*) { BrowseDirectory->Execute(); }

void TMainForm::DestEditChange(TPersistent*) {
  // The layout sets texts before the fields are bound.
  if (StatusLabel == nullptr) return;
  PlanChanged();
}

void TMainForm::FitComboChange(TPersistent*) {
  const int index = FitCombo->ItemIndex();
  if (index < asStretch || index > asPad) return;
  FFit.Aspect = TAspect(index);
  FitChanged();
}

void TMainForm::PadColorActExecute(TPersistent*) {
  FPadColorDialog->SetColor(FFit.PadColor);
  if (!FPadColorDialog->Execute()) return;
  FFit.PadColor = FPadColorDialog->Color();
  FitChanged();
}

void TMainForm::PadColorActUpdate(TPersistent*) { PadColorAct->SetEnabled(FFit.Aspect == asPad); }

void TMainForm::FitChanged() {
  SaveWindowSettings(FFit);
  UpdatePreview();
}

void TMainForm::PlanChanged() {
  FTarget = TGenerationTarget();
  const std::string dest = DestEdit->Text();
  CheckDestFolder();
  if (FDestExists) {
    try {
      FTarget = TGenerationPlan(SteamHomeFromEnvironment(), dest).Target();
    } catch (const std::exception& error) {
      // Generate says it again if it is still so then.
      ShowStatus(error.what());
    }
  }
  // The classic frame is scaled to 800 x 604 before its top 600 rows are cut.
  const bool classic = FTarget.Width == kFrameWidth && FTarget.Height == kFrameHeight;
  SourceEdit->EditLabel()->SetCaption(
      Format("Source Image (Best size %dx%d) :", FTarget.Width, classic ? 604 : FTarget.Height));
  UpdatePreview();
}

TGenerationOptions TMainForm::GenerationOptions() const {
  TGenerationOptions options;
  options.Aspect = FFit.Aspect;
  options.PadColor = FFit.PadColor;
  return options;
}

void TMainForm::UpdatePreview() {
  if (FSourceGraphic == nullptr) return;
  // A picture without pixels has no frame: shown as it is (nothing); Generate says why.
  if (FSourceGraphic->Empty()) {
    PreviewImage->Picture().Assign(FSourceGraphic.get());
    return;
  }
  const TSize box = PreviewImage->DrawnSize(FSourceGraphic->Width(), FSourceGraphic->Height());
  TGraphic& shown = FPreviewSource ? *FPreviewSource : *FSourceGraphic;
  PreviewImage->Picture().SetGraphic(
      FramedPreview(shown, GenerationOptions(), FTarget.Width, FTarget.Height, box.cx, box.cy));
}

void TMainForm::ShowStatus(const std::string& text) {
  StatusLabel->SetCaption(text);
  StatusLabel->SetHint(text);
}

void TMainForm::LoadSourcePicture(const std::string& FileName) {
  FSourceGraphic.reset();
  FPreviewSource.reset();
  FDamage.clear();
  ShowStatus("");
  std::unique_ptr<TGraphic> picture = CreatePictureForFile(FileName);
  if (picture == nullptr) {
    MessageDlg(kUnsupportedPictureMessage, mtError, MsgDlgButton(mbOK), 0);
    return;
  }
  // Damage the reader works around is told as velvane-cli tells it, once each.
  picture->OnDamage = [this, FileName](const std::string& what) {
    for (const std::string& told : FDamage)
      if (told == what) return;
    FDamage.push_back(what);
    const std::size_t more = FDamage.size() - 1;
    ShowStatus("Warning: " + FileName + ": " + FDamage.front() +
               (more == 0 ? std::string() : Format(" (and %zu more)", more)));
  };
  // A picture that fails to load is freed here; none is held then.
  picture->LoadFromFile(FileName);
  // The preview frames a copy reduced to cover its box, never the whole picture twice.
  const TSize box = PreviewImage->DrawnSize(picture->Width(), picture->Height());
  std::unique_ptr<TBitmap> reduced = CoveringPreview(*picture, box.cx, box.cy);
  FSourceGraphic = std::move(picture);
  FPreviewSource = std::move(reduced);
  UpdatePreview();
}

void TMainForm::GenerateActExecute(TPersistent*) {
  if (FSourceGraphic == nullptr) return;
  GenerateAct->SetEnabled(false);
  FileExit->SetEnabled(false);
  AboutAct->SetEnabled(false);
  ShowStatus("Generating...");
  Application->ProcessMessages();
  try {
    Generate(DestEdit->Text());
  } catch (const EInvalidGraphic& error) {
    ShowStatus("Error: " + SourcePictureError(SourceEdit->Text(), error));
  } catch (const std::exception& error) {
    ShowStatus(std::string("Error: ") + error.what());
  } catch (...) {
    EnableGenerationActions();
    throw;
  }
  EnableGenerationActions();
}

void TMainForm::Generate(const std::string& Dest) {
  // One plan decides for the window and velvane-cli: a found game's
  // background folder gets what the game reads, any other folder the twelve tiles.
  const TGenerationPlan plan(SteamHomeFromEnvironment(), Dest);
  ShowStatus(DescribeGeneration(plan.Run(*FSourceGraphic, GenerationOptions())));
}

void TMainForm::EnableGenerationActions() {
  CheckDestFolder();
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
