// What the main window knows of the game it writes for: the fit of the
// picture, the preview framed as the game shows it, the line that says what
// was written, the warning of a damaged picture, the layouts of a found game,
// and every action by keyboard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "app/Settings.h"
#include "app/fMain.h"
#include "background/Generation.h"
#include "background/SourcePicture.h"
#include "platform/gui/GraphicImage.h"
#include "platform/gui/Menus.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Windows.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Three bands of a 4:3 picture: red rows at the top fifth, blue at the
// bottom fifth, green between.
QImage BandedPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixel(x, y,
                       y < height / 5        ? qRgb(255, 0, 0)
                       : y >= height * 4 / 5 ? qRgb(0, 0, 255)
                                             : qRgb(0, 255, 0));
  return picture;
}

// A home with a Steam library holding a game folder, so that the window
// finds the game behind its background folder:
//   player/.local/share/Steam/steamapps/common/Half-Life/<mod>/
class GameWindow : public ShownMainWindow {
 protected:
  GameWindow()
      : Home(Folder.File("player")),
        HomeVariable("HOME", Home),
        ConfigVariable("XDG_CONFIG_HOME", Home + "/.config"),
        DataVariable("XDG_DATA_HOME", Home + "/.local/share"),
        Steam(Home + "/.local/share/Steam") {
    fs::create_directories(Steam + "/steamapps");
    std::ofstream(Steam + "/steamapps/libraryfolders.vdf")
        << "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"" + Steam + "\" }\n}\n";
  }

  // Makes the game folder mod with the liblist.gam text given; its
  // background folder is returned.
  std::string MakeGame(const std::string& mod, const std::string& liblist) {
    const std::string game = GameFolder(mod);
    fs::create_directories(game + "/resource/background");
    std::ofstream(game + "/liblist.gam") << liblist;
    return game + "/resource/background";
  }
  std::string GameFolder(const std::string& mod) const {
    return Steam + "/steamapps/common/Half-Life/" + mod;
  }
  // Half-Life with HD backgrounds on and a 3840 x 1600 HD layout of two tiles.
  std::string MakeHDGame() {
    const std::string background = MakeGame("valve", "game \"Half-Life\"\nhd_background \"1\"\n");
    const std::string layout =
        "resolution\t3840\t1600\nresource/background/HD_a.tga\tscaled\t0\t0\n"
        "resource/background/HD_b.tga\tscaled\t1920\t0\n";
    for (const char* name : {"HD_BackgroundLayout.txt", "HD_BackgroundLoadingLayout.txt"})
      std::ofstream(GameFolder("valve") + "/resource/" + name) << layout;
    return background;
  }

  std::string Picture(int width = 400, int height = 300) {
    const std::string path = Folder.File("bands.png");
    EXPECT_TRUE(BandedPicture(width, height).save(QString::fromStdString(path)));
    return path;
  }
  void ChooseFit(TAspect aspect) {
    auto* box = static_cast<QComboBox*>(MainForm->FitCombo->Widget());
    box->setCurrentIndex(aspect);
    emit box->activated(aspect);
  }
  void SetFolder(const std::string& folder) { MainForm->DestEdit->SetText(folder); }
  void Generate() {
    IdleMoment();
    ASSERT_TRUE(MainForm->GenerateButton->Widget()->isEnabled());
    static_cast<QPushButton*>(MainForm->GenerateButton->Widget())->click();
  }
  std::string Status() const { return MainForm->StatusLabel->Caption(); }
  QRgb Shown(int x, int y) const { return MainForm->PreviewImage->DisplayImage().pixel(x, y); }

  ScratchFolder Folder;
  const std::string Home;
  EnvironmentVariable HomeVariable;
  EnvironmentVariable ConfigVariable;
  EnvironmentVariable DataVariable;
  const std::string Steam;
  BoxRecorder Boxes;
};

// The fit chosen in the window writes the very tiles the generation writes
// with that aspect (velvane-cli's --aspect), and is remembered.
struct FitCase {
  const char* Name;
  TAspect Aspect;
  TColor PadColor;  // chosen in the colour dialog when not black
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.Name; }

class WindowFit : public GameWindow, public testing::WithParamInterface<FitCase> {};

TEST_P(WindowFit, GivesTheTilesOfThatAspectAndIsRemembered) {
  const FitCase& c = GetParam();
  const std::string picture = Picture(500, 200);
  MainForm->LoadSourcePicture(picture);
  ChooseFit(c.Aspect);
  EXPECT_EQ(MainForm->PadColorButton->Widget()->isEnabled(), false) << "until the next idle moment";
  IdleMoment();
  EXPECT_EQ(MainForm->PadColorButton->Widget()->isEnabled(), c.Aspect == asPad);
  if (c.PadColor != clBlack) {
    ModalDriver driver([&](QWidget* modal) {
      auto* dialog = qobject_cast<QColorDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->setCurrentColor(ToQColor(c.PadColor));
      dialog->accept();
    });
    static_cast<QPushButton*>(MainForm->PadColorButton->Widget())->click();
    EXPECT_TRUE(driver.Ran());
  }
  const std::string windowDir = Folder.File("window"), expectedDir = Folder.File("expected");
  fs::create_directories(windowDir);
  fs::create_directories(expectedDir);
  SetFolder(windowDir);
  Generate();
  EXPECT_TRUE(Boxes.Boxes.empty());

  TGenerationOptions options;
  options.Aspect = c.Aspect;
  options.PadColor = c.PadColor;
  const std::unique_ptr<TGraphic> source = LoadSourcePictureFile(picture);
  GenerateBackground(*source, expectedDir, options);
  for (const TTilePiece& piece : kTilePieces) {
    const std::vector<char> written = FileBytes(windowDir + piece.Name);
    ASSERT_FALSE(written.empty()) << piece.Name;
    EXPECT_TRUE(written == FileBytes(expectedDir + piece.Name)) << piece.Name << " differs";
  }

  // The next window starts with the same choice.
  delete MainForm;
  MainForm = nullptr;
  const TWindowSettings remembered = LoadWindowSettings();
  EXPECT_EQ(remembered.Aspect, c.Aspect);
  EXPECT_EQ(remembered.PadColor, c.PadColor);
  Application->CreateForm(MainForm);
  EXPECT_EQ(MainForm->FitCombo->ItemIndex(), int(c.Aspect));
  EXPECT_EQ(MainForm->Fit().PadColor, c.PadColor);
}

INSTANTIATE_TEST_SUITE_P(Fits, WindowFit,
                         testing::Values(FitCase{"Stretch", asStretch, clBlack},
                                         FitCase{"Crop", asCrop, clBlack},
                                         FitCase{"Pad", asPad, clBlack},
                                         FitCase{"PadInAColour", asPad, RGBColor(200, 30, 90)}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GameWindow, StretchIsTheFitOfAFirstRun) {
  fs::remove_all(Home + "/.config");
  delete MainForm;
  Application->CreateForm(MainForm);
  EXPECT_EQ(MainForm->FitCombo->ItemIndex(), int(asStretch));
  EXPECT_EQ(MainForm->FitCombo->Items(), (std::vector<std::string>{"Stretch", "Crop", "Pad"}));
  EXPECT_EQ(MainForm->Fit().PadColor, clBlack);
}

// The preview is framed at the target's proportions inside its 160 x 145
// box, with the fit chosen; the label names the target's best size.
struct FramingCase {
  const char* Name;
  bool HDGame;
  TAspect Aspect;
  QSize Frame;
  // Expected colours: top-left, top centre, bottom centre, left middle.
  QRgb TopLeft, TopCentre, BottomCentre, LeftMiddle;
};
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.Name; }

class PreviewFraming : public GameWindow, public testing::WithParamInterface<FramingCase> {};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kBlack = qRgb(0, 0, 0);

TEST_P(PreviewFraming, ShowsThePictureAsTheGameWill) {
  const FramingCase& c = GetParam();
  const std::string folder = c.HDGame ? MakeHDGame() : Folder.File("tiles");
  fs::create_directories(folder);
  MainForm->LoadSourcePicture(Picture());
  SetFolder(folder);
  ChooseFit(c.Aspect);
  EXPECT_EQ(
      MainForm->SourceEdit->EditLabel()->Caption(),
      c.HDGame ? "Source Image (Best size 3840x1600) :" : "Source Image (Best size 800x604) :");
  const QImage& shown = MainForm->PreviewImage->DisplayImage();
  ASSERT_EQ(shown.size(), c.Frame);
  const int w = shown.width(), h = shown.height();
  EXPECT_EQ(Shown(0, 0) & 0xFFFFFF, c.TopLeft & 0xFFFFFF);
  EXPECT_EQ(Shown(w / 2, 0) & 0xFFFFFF, c.TopCentre & 0xFFFFFF);
  EXPECT_EQ(Shown(w / 2, h - 1) & 0xFFFFFF, c.BottomCentre & 0xFFFFFF);
  EXPECT_EQ(Shown(0, h / 2) & 0xFFFFFF, c.LeftMiddle & 0xFFFFFF);
  // Drawn whole inside the box, centred, never stretched out of proportion.
  const QImage painted = MainForm->PreviewImage->Widget()->grab().toImage();
  EXPECT_EQ(painted.pixel(80, 72) & 0xFFFFFF, Shown(w / 2, h / 2) & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PreviewFraming,
    testing::Values(
        // 160 x 120: 4:3 in the 160 x 145 box.
        FramingCase{"ClassicStretch", false, asStretch, {160, 120}, kRed, kRed, kBlue, kGreen},
        FramingCase{"ClassicCrop", false, asCrop, {160, 120}, kRed, kRed, kBlue, kGreen},
        FramingCase{"ClassicPad", false, asPad, {160, 120}, kRed, kRed, kBlue, kGreen},
        // 160 x 67: 3840 x 1600 in the box. The 4:3 picture is cut to its
        // green middle, or stands between black bands.
        FramingCase{"HDStretch", true, asStretch, {160, 67}, kRed, kRed, kBlue, kGreen},
        FramingCase{"HDCrop", true, asCrop, {160, 67}, kGreen, kGreen, kGreen, kGreen},
        FramingCase{"HDPad", true, asPad, {160, 67}, kBlack, kRed, kBlue, kBlack}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GameWindow, PreviewFollowsTheFolderAndTheFit) {
  const std::string hd = MakeHDGame();
  MainForm->LoadSourcePicture(Picture());
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage().size(), QSize(160, 120)) << "no folder yet";
  SetFolder(hd);
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage().size(), QSize(160, 67));
  ChooseFit(asPad);
  EXPECT_EQ(Shown(0, 33) & 0xFFFFFF, kBlack & 0xFFFFFF);
  ChooseFit(asCrop);
  EXPECT_EQ(Shown(0, 0) & 0xFFFFFF, kGreen & 0xFFFFFF);
  SetFolder(Folder.Path());
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage().size(), QSize(160, 120));
  EXPECT_EQ(MainForm->SourceEdit->EditLabel()->Caption(), "Source Image (Best size 800x604) :");
}

// The preview is drawn from a copy no larger than it needs to cover its box.
TEST_F(GameWindow, PreviewIsFramedFromAReducedCopy) {
  MainForm->LoadSourcePicture(Picture(3000, 2250));
  const QImage& shown = MainForm->PreviewImage->DisplayImage();
  EXPECT_EQ(shown.size(), QSize(160, 120));
  EXPECT_EQ(Shown(80, 60) & 0xFFFFFF, kGreen & 0xFFFFFF);
}

TEST_F(GameWindow, TheLineSaysWhatWasWrittenForAFolderOfNoGame) {
  const std::string folder = Folder.File("my tiles");
  fs::create_directories(folder);
  MainForm->LoadSourcePicture(Picture());
  SetFolder(folder);
  Generate();
  EXPECT_EQ(Status(), "12 tiles in " + folder);
  EXPECT_TRUE(MainForm->StatusLabel->Widget()->isVisible());
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(GameWindow, TheLineSaysWhatWasWrittenForAnHDGame) {
  const std::string background = MakeHDGame();
  MainForm->LoadSourcePicture(Picture());
  SetFolder(background);
  Generate();
  EXPECT_EQ(Status(), "2 tiles for Half-Life, HD layout 3840 \u00d7 1600, in " + background);
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_TRUE(fs::exists(background + "/HD_a.tga"));
  EXPECT_FALSE(fs::exists(background + "/800_1_a_loading.tga"));
}

TEST_F(GameWindow, TheLineSaysTheErrorWithoutABox) {
  const std::string folder = Folder.File("tiles");
  // A folder where the fifth tile should go: that tile cannot be written.
  fs::create_directories(folder + "/800_2_a_loading.tga");
  MainForm->LoadSourcePicture(Picture());
  SetFolder(folder);
  Generate();
  EXPECT_EQ(Status().rfind("Error: ", 0), 0u) << Status();
  EXPECT_NE(Status().find(folder + "/800_2_a_loading.tga"), std::string::npos) << Status();
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_FALSE(fs::exists(folder + "/800_1_a_loading.tga")) << "all tiles or none";
  IdleMoment();
  EXPECT_TRUE(MainForm->GenerateButton->Widget()->isEnabled());
  EXPECT_TRUE(MainForm->ExitButton->Widget()->isEnabled());
}

// A mod Steam has but without layout files: the game would show nothing of
// the twelve tiles alone, so it gets the classic layout files too.
TEST_F(GameWindow, AModWithoutLayoutsGetsItsLayoutFiles) {
  const std::string background = MakeGame("mymod", "game \"My Mod\"\n");
  MainForm->LoadSourcePicture(Picture());
  SetFolder(background);
  Generate();
  EXPECT_EQ(Status(), "12 tiles and 2 layout files for My Mod, classic layout 800 \u00d7 600, in " +
                          background);
  for (const TTilePiece& piece : kTilePieces)
    EXPECT_TRUE(fs::exists(background + piece.Name)) << piece.Name;
  for (const char* name : {"BackgroundLayout.txt", "BackgroundLoadingLayout.txt"})
    EXPECT_TRUE(fs::exists(GameFolder("mymod") + "/resource/" + name)) << name;
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// A picture the reader loads with damage: the warning in velvane-cli's
// words, in the line, no box; the picture is held and can be generated.
TEST_F(GameWindow, ADamagedPictureShowsTheWarning) {
  std::vector<char> jpeg = FileBytes(VELVANE_EXAMPLES "/sample.jpg");
  jpeg.resize(jpeg.size() / 2);
  const std::string path = Folder.File("cut.jpg");
  std::ofstream(path, std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
  MainForm->LoadSourcePicture(path);
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  // libjpeg's words, as velvane-cli prints them: the file ends early.
  EXPECT_EQ(Status().rfind("Warning: " + path + ": ", 0), 0u) << Status();
  EXPECT_TRUE(Status().find("Premature end of JPEG file") != std::string::npos ||
              Status().find("Corrupt JPEG data: premature end of data segment") !=
                  std::string::npos)
      << Status();
  EXPECT_TRUE(Boxes.Boxes.empty());
  // Another picture clears it.
  MainForm->LoadSourcePicture(Picture());
  EXPECT_EQ(Status(), "");
}

// Every action by keyboard: the shortcuts, Enter on a field, the Tab order,
// and names for screen readers.
class Keys : public GameWindow {
 protected:
  void Press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
  }
  void Activate() {
    MainForm->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm->Widget()));
  }
  // Runs keys and answers the file dialog they open with path.
  bool OpensThePictureDialog(const std::function<void()>& keys, const std::string& path) {
    ModalDriver* driver = nullptr;
    AnswerFileDialog(driver, path);
    keys();
    const bool ran = driver->Ran();
    delete driver;
    return ran;
  }
  // Runs keys and cancels the folder dialog they open; true when it opened.
  bool OpensTheFolderDialog(const std::function<void()>& keys) {
    TBrowseDialog* dialog = MainForm->BrowseDirectory->Dialog();
    const TNotifyEvent formHandler = dialog->OnShow;
    bool shown = false;
    dialog->OnShow = [&](TPersistent* Sender) {
      formHandler(Sender);
      shown = true;
      auto* cancel = qobject_cast<QAbstractButton*>(
          WidgetFromHwnd(GetDlgItem(dialog->DialogHandle(), IDCANCEL)));
      ASSERT_NE(cancel, nullptr);
      cancel->click();
    };
    keys();
    dialog->OnShow = formHandler;
    return shown;
  }
};

TEST_F(Keys, CtrlOAndEnterOnTheSourceFieldChooseThePicture) {
  Activate();
  const std::string picture = Picture();
  EXPECT_TRUE(OpensThePictureDialog(
      [&] { Press(MainForm->Widget(), Qt::Key_O, Qt::ControlModifier); }, picture));
  EXPECT_EQ(MainForm->SourceEdit->Text(), picture);
  EXPECT_NE(MainForm->SourceGraphic(), nullptr);
  QWidget* field = MainForm->SourceEdit->Widget();
  field->setFocus();
  EXPECT_TRUE(OpensThePictureDialog([&] { Press(field, Qt::Key_Return); }, ""));
}

TEST_F(Keys, CtrlDAndEnterOnTheFolderFieldChooseTheFolder) {
  Activate();
  EXPECT_TRUE(
      OpensTheFolderDialog([&] { Press(MainForm->Widget(), Qt::Key_D, Qt::ControlModifier); }));
  QWidget* field = MainForm->DestEdit->Widget();
  field->setFocus();
  EXPECT_TRUE(OpensTheFolderDialog([&] { Press(field, Qt::Key_Enter); }));
}

TEST_F(Keys, TabRunsThroughTheFieldsTheFitAndTheButtons) {
  // Everything enabled: a picture, a folder, and the fit that has a colour.
  MainForm->LoadSourcePicture(Picture());
  SetFolder(Folder.Path());
  ChooseFit(asPad);
  IdleMoment();
  const std::vector<QWidget*> order = {
      MainForm->SourceEdit->Widget(),     MainForm->DestEdit->Widget(),
      MainForm->FitCombo->Widget(),       MainForm->PadColorButton->Widget(),
      MainForm->GenerateButton->Widget(), MainForm->AboutButton->Widget(),
      MainForm->ExitButton->Widget()};
  Activate();
  order.front()->setFocus();
  for (std::size_t i = 1; i <= order.size(); ++i) {
    Press(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << i;
  }
}

TEST_F(Keys, ShortcutsShowInTooltipsAndTheButtonsHaveNames) {
  const struct {
    TControl* Control;
    const char* Tip;
    const char* Name;
  } cases[] = {
      {MainForm->ImageSpeed, "Choose the picture (Ctrl+O)", "Choose the picture (Ctrl+O)"},
      {MainForm->BrowseSpeed, "Choose the folder (Ctrl+D); right-click: a Steam game",
       "Choose the folder (Ctrl+D); right-click: a Steam game"},
      {MainForm->SourceEdit, "Enter or Ctrl+O: choose the picture", nullptr},
      {MainForm->DestEdit, "Enter or Ctrl+D: choose the folder; right-click: a Steam game",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Control->Name());
    EXPECT_EQ(c.Control->Widget()->toolTip().toStdString(), c.Tip);
    if (c.Name != nullptr) {
      EXPECT_EQ(c.Control->Widget()->accessibleName().toStdString(), c.Name);
    }
  }
  EXPECT_EQ(MainForm->BrowseSpeed->Widget()->accessibleDescription().toStdString(),
            "Chooses the folder the tiles are written to; its context menu lists the Steam games "
            "found");
  // The fit's label names the list and gives it Alt+F.
  auto* label = static_cast<QLabel*>(MainForm->FitLabel->Widget());
  EXPECT_EQ(label->buddy(), MainForm->FitCombo->Widget());
  EXPECT_EQ(label->text(), "&Fit :");
}

// The context menu of the folder's field and its "..." lists the Steam games
// found; choosing one puts its background folder in the field as the folder
// dialog would. The menu is answered instead of shown.
struct GamesMenuCase {
  const char* Name;
  const char* Control;  // "BrowseSpeed" or "DestEdit"
  enum { Mouse, MenuKey, ShiftF10 } Ask;
};
void PrintTo(const GamesMenuCase& c, std::ostream* os) { *os << c.Name; }

class GamesMenu : public Keys, public testing::WithParamInterface<GamesMenuCase> {
 protected:
  // Asks for the control's context menu the case's way; the captions the menu
  // held are returned, and the item at choose is picked (-1: none).
  std::vector<std::string> AskForMenu(int choose) {
    const GamesMenuCase& c = GetParam();
    auto* control = dynamic_cast<TControl*>(MainForm->FindComponent(c.Control));
    EXPECT_NE(control, nullptr);
    QWidget* widget = control->Widget();
    std::vector<std::string> captions;
    PopupMenuHook = [&](const TPopupMenu& menu) {
      for (int i = 0; i < menu.Count(); ++i)
        captions.push_back(std::string(menu.Items(i)->Enabled() ? "" : "(disabled) ") +
                           menu.Items(i)->Caption());
      return choose;
    };
    const QPoint inside(3, 3);
    switch (c.Ask) {
      case GamesMenuCase::Mouse: {
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, widget->mapToGlobal(inside));
        QApplication::sendEvent(widget, &event);
        break;
      }
      case GamesMenuCase::MenuKey: {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, inside, widget->mapToGlobal(inside));
        QApplication::sendEvent(widget, &event);
        break;
      }
      case GamesMenuCase::ShiftF10:
        widget->setFocus();
        Press(widget, Qt::Key_F10, Qt::ShiftModifier);
        break;
    }
    PopupMenuHook = nullptr;
    return captions;
  }
};

TEST_P(GamesMenu, ListsTheGamesAndChoosingOneSetsTheFolder) {
  MakeGame("cstrike", "game \"Counter-Strike\"\n");
  const std::string fish = MakeGame("fish", "game \"Fish & Chips\"\n");
  MainForm->LoadSourcePicture(Picture());
  IdleMoment();
  EXPECT_FALSE(MainForm->GenerateButton->Widget()->isEnabled());
  EXPECT_EQ(AskForMenu(1), (std::vector<std::string>{"Counter-Strike", "Fish && Chips"}));
  EXPECT_EQ(MainForm->DestEdit->Text(), fish);
  // As after the folder dialog: the next showing starts there, and Generate is on.
  EXPECT_EQ(MainForm->BrowseDirectory->Dialog()->InitDir(), fish);
  IdleMoment();
  EXPECT_TRUE(MainForm->GenerateButton->Widget()->isEnabled());
  // Dismissed: nothing changes.
  MainForm->DestEdit->SetText("");
  EXPECT_EQ(AskForMenu(-1).size(), 2u);
  EXPECT_EQ(MainForm->DestEdit->Text(), "");
  // A game without a background folder yet gets it when chosen.
  fs::create_directories(GameFolder("valve"));
  std::ofstream(GameFolder("valve") + "/liblist.gam") << "game \"Half-Life\"\n";
  EXPECT_EQ(AskForMenu(2),
            (std::vector<std::string>{"Counter-Strike", "Fish && Chips", "Half-Life"}));
  EXPECT_EQ(MainForm->DestEdit->Text(), GameFolder("valve") + "/resource/background");
  EXPECT_TRUE(fs::is_directory(GameFolder("valve") + "/resource/background"));
  IdleMoment();
  EXPECT_TRUE(MainForm->GenerateButton->Widget()->isEnabled());
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_P(GamesMenu, SaysSoWhenNoGameIsFound) {
  MainForm->DestEdit->SetText("");
  EXPECT_EQ(AskForMenu(0), (std::vector<std::string>{"(disabled) No Steam games found"}));
  EXPECT_EQ(MainForm->DestEdit->Text(), "");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , GamesMenu,
    testing::Values(GamesMenuCase{"RightClickOnTheButton", "BrowseSpeed", GamesMenuCase::Mouse},
                    GamesMenuCase{"RightClickOnTheField", "DestEdit", GamesMenuCase::Mouse},
                    GamesMenuCase{"MenuKeyOnTheField", "DestEdit", GamesMenuCase::MenuKey},
                    GamesMenuCase{"ShiftF10OnTheField", "DestEdit", GamesMenuCase::ShiftF10}),
    [](const testing::TestParamInfo<GamesMenuCase>& info) { return info.param.Name; });

TEST_F(Keys, ArrowKeysChooseTheFit) {
  MainForm->LoadSourcePicture(Picture());
  QWidget* box = MainForm->FitCombo->Widget();
  box->setFocus();
  Press(box, Qt::Key_Down);
  EXPECT_EQ(MainForm->Fit().Aspect, asCrop);
  Press(box, Qt::Key_Down);
  EXPECT_EQ(MainForm->Fit().Aspect, asPad);
  EXPECT_EQ(LoadWindowSettings().Aspect, asPad);
}

}  // namespace
