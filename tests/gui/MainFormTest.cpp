/*
 * Works the main window as a user would, through its buttons, dialogs and keys, and checks the
 * widgets, the state of the actions and the files written. The fixture picks pictures and folders
 * through the real dialogs, records message boxes and owns a scratch folder. A typical test writes
 * a picture, chooses it, sets the destination, lets an idle moment pass and only then reads
 * whether Generate is enabled, because that state is worked out at idle. A parameterised suite
 * compares the painted preview with the whole picture drawn at the same scale.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "MainWindowFixture.h"
#include "GuiTestSupport.h"
#include "TestFiles.h"
#include "app/fMain.h"
#include "formats/TGA.h"
#include "platform/gui/GraphicImage.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Windows.h"

namespace {

namespace fs = std::filesystem;

// Boxes and Folder are members, so they exist before SetUp and outlast TearDown. Tests that call
// TearDown and SetUp again get a new window but keep their files and the boxes recorded so far.
class MainWindow : public ShownMainWindow {
 protected:
  // Picks path in the open-picture dialog through the "..." button; an empty
  // path cancels the dialog.
  void Choose(const std::string& path) {
    ModalDriver* driver = nullptr;
    AnswerFileDialog(driver, path);
    // click() returns only after the dialog has closed, so the driver has to be waiting already.
    static_cast<QToolButton*>(MainForm->ImageSpeed->Widget())->click();
    EXPECT_TRUE(driver->Ran());
    delete driver;
  }
  // Chooses path in the folder browse dialog through its "..." button, from
  // inside the dialog once it is set up; an empty path cancels it.
  void Browse(const std::string& path) {
    TBrowseDialog* dialog = MainForm->BrowseDirectory->Dialog();
    // The form has its own OnShow handler, which must still run. The wrapper calls it first, so
    // the dialog is set up before the test acts on it, and it is put back below because the
    // wrapper refers to locals of this call.
    const TNotifyEvent formHandler = dialog->OnShow;
    bool shown = false;
    dialog->OnShow = [&](TPersistent* Sender) {
      formHandler(Sender);
      shown = true;
      // Both values hold only while the dialog is up, so they are kept in members for the test to
      // check after Browse returns.
      InitDirAtShow = dialog->InitDir();
      MainEnabledAtShow = MainForm->Widget()->isEnabled();
      const HWND window = dialog->DialogHandle();
      // A wParam of 1 says that lParam is a path string, not an item list. The selection is sent
      // before the click, as OK accepts whatever is selected then.
      if (!path.empty())
        SendMessageA(window, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(path.c_str()));
      auto* button = qobject_cast<QAbstractButton*>(
          WidgetFromHwnd(GetDlgItem(window, path.empty() ? IDCANCEL : IDOK)));
      ASSERT_NE(button, nullptr);
      button->click();
    };
    static_cast<QToolButton*>(MainForm->BrowseSpeed->Widget())->click();
    dialog->OnShow = formHandler;
    EXPECT_TRUE(shown);
  }
  std::string InitDirAtShow;
  // Starts as true, so a dialog that never showed cannot pass for one that disabled the window.
  bool MainEnabledAtShow = true;

  void ClickGenerate() { static_cast<QPushButton*>(MainForm->GenerateButton->Widget())->click(); }
  bool GenerateEnabled() const { return MainForm->GenerateButton->Widget()->isEnabled(); }

  BoxRecorder Boxes;
  ScratchFolder Folder;
};

TEST_F(MainWindow, WindowIsLaidOutAsStored) {
  QWidget* window = MainForm->Widget();
  EXPECT_EQ(window->windowTitle(), "Velvane");
  // The fit and the line after Generate lie below the controls of old, which keep their places.
  EXPECT_EQ(window->size(), QSize(518, 214));
  // Equal minimum and maximum sizes are what makes the window fixed.
  EXPECT_EQ(window->minimumSize(), QSize(518, 214));
  EXPECT_EQ(window->maximumSize(), QSize(518, 214));
  EXPECT_EQ(MainForm->Left(), 307);
  EXPECT_EQ(MainForm->Top(), 182);
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(MainForm->Font().Name(), "Tahoma");
  EXPECT_EQ(MainForm->Font().Height(), -11);
  EXPECT_EQ(MainForm->Font().Charset(), Charset::Arabic);
  EXPECT_EQ(window->font().pixelSize(), 11);
  const QList<QSize> iconSizes = window->windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)));
  EXPECT_TRUE(iconSizes.contains(QSize(32, 32)));

  // Bounds are relative to the window. The preview ends at 8 + 145 = 153, level with the bottom of
  // About and Exit (128 + 25); the fit controls start below it, and the status line ends at 192 +
  // 14 = 206, 8 pixels above the bottom edge.
  const struct {
    TControl* Control;
    QRect Bounds;
  } controls[] = {
      {MainForm->PreviewImage, {8, 8, 160, 145}},   {MainForm->SourceEdit, {184, 24, 297, 21}},
      {MainForm->ImageSpeed, {488, 23, 23, 22}},    {MainForm->DestEdit, {184, 66, 297, 21}},
      {MainForm->BrowseSpeed, {488, 65, 23, 22}},   {MainForm->GenerateButton, {182, 97, 329, 25}},
      {MainForm->AboutButton, {184, 128, 161, 25}}, {MainForm->ExitButton, {352, 128, 161, 25}},
      {MainForm->FitCombo, {36, 161, 76, 21}},      {MainForm->PadColorButton, {116, 160, 52, 23}},
      {MainForm->StatusLabel, {8, 192, 503, 14}},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(c.Control->Widget()->geometry(), c.Bounds) << c.Control->Name();
    EXPECT_EQ(c.Control->Widget()->parentWidget(), window) << c.Control->Name();
    EXPECT_TRUE(c.Control->Widget()->isVisible()) << c.Control->Name();
  }
}

TEST_F(MainWindow, FieldsAreReadOnlyWithTheirLabelsThreePixelsAbove) {
  const struct {
    TLabeledEdit* Edit;
    const char* Label;
  } edits[] = {{MainForm->SourceEdit, "Source Image (Best size 800x604) :"},
               {MainForm->DestEdit, "Dest Directory :"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.Label);
    EXPECT_TRUE(e.Edit->ReadOnly());
    EXPECT_TRUE(static_cast<QLineEdit*>(e.Edit->Widget())->isReadOnly());
    EXPECT_EQ(e.Edit->Text(), "");
    TBoundLabel* label = e.Edit->EditLabel();
    EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text().toStdString(), e.Label);
    EXPECT_EQ(label->Left(), 184);
    // The label ends 3 pixels above its field: at 21 for the source field at 24, and at 63 for the
    // destination field at 66.
    EXPECT_EQ(label->Top() + label->Height() + 3, e.Edit->Top());
    EXPECT_TRUE(label->Widget()->isVisible());
  }
}

TEST_F(MainWindow, ButtonsShowTheirActionsWithMnemonicsAndNoDefaultOrCancel) {
  const struct {
    TControl* Control;
    const char* Text;
    QKeySequence Mnemonic;
  } buttons[] = {{MainForm->GenerateButton, "Generate &Background", QKeySequence("Alt+B")},
                 {MainForm->AboutButton, "&About", QKeySequence("Alt+A")},
                 {MainForm->ExitButton, "E&xit", QKeySequence("Alt+X")}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.Text);
    auto* button = static_cast<QPushButton*>(b.Control->Widget());
    EXPECT_EQ(button->text().toStdString(), b.Text);
    EXPECT_EQ(QKeySequence::mnemonic(button->text()), b.Mnemonic);
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(static_cast<TButton*>(b.Control)->Default());
    EXPECT_FALSE(static_cast<TButton*>(b.Control)->Cancel());
  }
  for (TSpeedButton* speed : {MainForm->ImageSpeed, MainForm->BrowseSpeed}) {
    EXPECT_EQ(static_cast<QToolButton*>(speed->Widget())->text(), "...");
    // Without a focus policy these buttons are left out of the tab order, and a click on one
    // leaves the focus where it was.
    EXPECT_EQ(speed->Widget()->focusPolicy(), Qt::NoFocus);
  }
  // Both buttons read "...", so only the linked action tells them apart.
  EXPECT_EQ(MainForm->ImageSpeed->Action(), MainForm->OpenPicture);
  EXPECT_EQ(MainForm->BrowseSpeed->Action(), MainForm->BrowseDirectory);
}

TEST_F(MainWindow, TabOrderRunsThroughTheFieldsAndButtons) {
  EXPECT_EQ(MainForm->Widget()->focusWidget(), MainForm->SourceEdit->Widget());
  const std::vector<QWidget*> order = {
      MainForm->SourceEdit->Widget(),     MainForm->DestEdit->Widget(),
      MainForm->FitCombo->Widget(),       MainForm->PadColorButton->Widget(),
      MainForm->GenerateButton->Widget(), MainForm->AboutButton->Widget(),
      MainForm->ExitButton->Widget()};
  // Checks the six neighbouring pairs of the seven stops. Labels and speed buttons also sit in the
  // focus chain, so the walk passes over what Tab does not stop at.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* next = order[i]->nextInFocusChain();
    while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    EXPECT_EQ(next, order[i + 1]) << i;
  }
}

TEST_F(MainWindow, ActionListHoldsTheSixActionsInOrder) {
  const struct {
    TAction* Action;
    const char* ClassName;
    const char* Category;
    const char* Caption;
  } actions[] = {
      {MainForm->BrowseDirectory, "TBrowseDialogAction", "Dialog", "..."},
      {MainForm->OpenPicture, "TOpenPicture", "Dialog", "..."},
      {MainForm->GenerateAct, "TAction", "Misc", "Generate &Background"},
      {MainForm->FileExit, "TFileExit", "File", "E&xit"},
      {MainForm->AboutAct, "TAction", "Misc", "&About"},
      {MainForm->PadColorAct, "TAction", "Misc", "C&olour..."},
  };
  // Fatal on a wrong count, because the loop below reads the actions by index.
  ASSERT_EQ(MainForm->MainAction->ActionCount(), 6);
  for (int i = 0; i < 6; ++i) {
    TAction* action = MainForm->MainAction->Actions(i);
    EXPECT_EQ(action, actions[i].Action) << i;
    EXPECT_EQ(action->ClassName(), actions[i].ClassName);
    EXPECT_EQ(action->Category(), actions[i].Category);
    EXPECT_EQ(action->Caption(), actions[i].Caption);
  }
  EXPECT_EQ(MainForm->FileExit->Hint(), "Exit|Quits the application");
  EXPECT_EQ(MainForm->FileExit->ImageIndex(), 43);
  EXPECT_TRUE(MainForm->OpenPicture->OnAccept != nullptr);
  EXPECT_EQ(MainForm->OpenPicture->Dialog()->Filter(),
            "All (*.tga;*.png;*.gif;*.jpg;*.jpeg;*.bmp)|*.tga;*.png;*.gif;*.jpg;*.jpeg;*.bmp;|"
            "Targa (*.tga)|*.tga|Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|"
            "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
  // Filter indexes count from 1, so this is the entry for all picture types.
  EXPECT_EQ(MainForm->OpenPicture->Dialog()->FilterIndex(), 1);
}

TEST_F(MainWindow, BrowseActionIsSetUpFromTheLayout) {
  TBrowseDialogAction* action = MainForm->BrowseDirectory;
  TBrowseDialog* dialog = action->Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Caption(), "Select dest Directory");
  EXPECT_EQ(dialog->Title(),
            "Select background folder. \r\nUsually your program "
            "files\\Valve\\cstrike\\resource\\background");
  EXPECT_EQ(dialog->OKCaption(), "&Select");
  EXPECT_EQ(dialog->CancelCaption(), "Cancel");
  EXPECT_EQ(dialog->Options(), BrowseOptions({boStatusText, boEditBox, boValidate}));
  EXPECT_EQ(dialog->OptionsEx(), BrowseOptionsEx({boXNewDialogStyle, boXUaHint}));
  // The Windows flags of the five options above added up: status text 0x4, edit box 0x10,
  // validation 0x20, new style 0x40 and usage hint 0x100 make 0x174.
  EXPECT_EQ(dialog->BrowseFlags(), 0x0174u);
  EXPECT_EQ(dialog->Icon()->Images().size(), 4u);
  EXPECT_TRUE(dialog->SyncStatus());
  EXPECT_TRUE(dialog->HotTrack());
  EXPECT_FALSE(dialog->HasLineToParent());
  EXPECT_TRUE(dialog->AutoValidate());
  EXPECT_EQ(dialog->RootFolder(), rfDesktop);
  EXPECT_EQ(dialog->InitDir(), "");
  EXPECT_TRUE(dialog->OnShow != nullptr);
  EXPECT_TRUE(action->OnAccept != nullptr);
  // With no cancel handler, cancelling has nothing to run and the destination field keeps its
  // text.
  EXPECT_TRUE(action->OnCancel == nullptr);
}

// Follows one folder through three showings. The first starts with no folder and stores the choice
// in both the field and InitDir, the second starts from that choice and is cancelled, and the
// third takes the root, whose path is a single slash and must not be trimmed to nothing.
TEST_F(MainWindow, AChosenFolderFillsTheFieldAndTheNextShowingStartsThere) {
  const std::string dest = Folder.File("backgrounds");
  fs::create_directory(dest);
  Browse(dest);
  EXPECT_FALSE(MainEnabledAtShow);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
  EXPECT_EQ(InitDirAtShow, "");
  EXPECT_EQ(MainForm->DestEdit->Text(), dest);
  EXPECT_EQ(MainForm->BrowseDirectory->Dialog()->InitDir(), dest);
  Browse("");
  EXPECT_EQ(InitDirAtShow, dest);
  EXPECT_EQ(MainForm->DestEdit->Text(), dest) << "cancelling keeps the folder";
  Browse("/");
  EXPECT_EQ(MainForm->DestEdit->Text(), "/");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(MainWindow, PictureAndChosenFolderEnableGenerate) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  Choose(Folder.File("p.tga"));
  IdleMoment();
  // The picture alone is not enough; the folder chosen next completes the rule.
  EXPECT_FALSE(GenerateEnabled());
  Browse(Folder.Path());
  IdleMoment();
  EXPECT_TRUE(GenerateEnabled());
}

TEST_F(MainWindow, PreviewStartsWithTheBuiltInPictureStretched) {
  TGraphic* start = MainForm->PreviewImage->Picture().Graphic();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->ClassName(), "TGIFImage");
  EXPECT_EQ(start->Width(), 160);
  EXPECT_EQ(start->Height(), 140);
  EXPECT_TRUE(MainForm->PreviewImage->Stretch());
  // The box is 145 high, but the display image keeps the picture's own height of 140.
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage().size(), QSize(160, 140));
  // The built-in picture is only for show. It does not count as a source, so it cannot enable
  // Generate.
  EXPECT_EQ(MainForm->SourceGraphic(), nullptr);
}

TEST_F(MainWindow, AtStartOnlyGenerateIsDisabled) {
  EXPECT_FALSE(GenerateEnabled());
  // Checked on the action as well as on the button, since the button only mirrors its action.
  EXPECT_FALSE(MainForm->GenerateAct->Enabled());
  for (TControl* control :
       {static_cast<TControl*>(MainForm->ImageSpeed), static_cast<TControl*>(MainForm->BrowseSpeed),
        static_cast<TControl*>(MainForm->AboutButton),
        static_cast<TControl*>(MainForm->ExitButton)})
    EXPECT_TRUE(control->Widget()->isEnabled()) << control->Name();
  // Its text is greyed as the style greys disabled buttons.
  const QPalette palette = MainForm->GenerateButton->Widget()->palette();
  EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText),
            palette.color(QPalette::Active, QPalette::ButtonText));
}

// Tries the rule case by case, with a new window each time so that no picture is left from the
// case before. The destination is written straight into the field, which allows paths that do not
// exist or are plain files. A path that exists is not enough: it must be a folder.
TEST_F(MainWindow, GenerateNeedsBothAPictureAndAnExistingFolder) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  WriteBytes(Folder.File("plain-file"), {1});
  const struct {
    bool Picture;
    std::string Dest;
    bool Enabled;
  } cases[] = {
      {false, "", false},
      {false, Folder.Path(), false},
      {true, "", false},
      {true, Folder.File("missing"), false},
      {true, Folder.File("plain-file"), false},
      {true, Folder.Path(), true},
      {true, "/", true},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    if (c.Picture) Choose(Folder.File("p.tga"));
    MainForm->DestEdit->SetText(c.Dest);
    IdleMoment();
    EXPECT_EQ(GenerateEnabled(), c.Enabled) << c.Picture << " '" << c.Dest << "'";
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// Nothing tells the window that a folder has gone or come back, so the disk has to be looked at on
// each idle update and not only when the field changes. The picture stays loaded throughout, so
// the folder alone decides.
TEST_F(MainWindow, FolderRemovedAndRestoredBetweenIdleMoments) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  const std::string dest = Folder.File("dest");
  fs::create_directory(dest);
  Choose(Folder.File("p.tga"));
  MainForm->DestEdit->SetText(dest);
  IdleMoment();
  EXPECT_TRUE(GenerateEnabled());
  fs::remove(dest);
  IdleMoment();
  EXPECT_FALSE(GenerateEnabled());
  fs::create_directory(dest);
  IdleMoment();
  EXPECT_TRUE(GenerateEnabled());
}

TEST_F(MainWindow, AClickAfterTheFolderVanishedDoesNothing) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  const std::string dest = Folder.File("dest");
  fs::create_directory(dest);
  Choose(Folder.File("p.tga"));
  MainForm->DestEdit->SetText(dest);
  IdleMoment();
  ASSERT_TRUE(GenerateEnabled());
  fs::remove(dest);
  // The button still looks enabled here, because the folder went after the last idle update. The
  // click has to check the rule again, which is why the next line expects it disabled without an
  // idle moment in between.
  ClickGenerate();  // before the next idle moment
  EXPECT_FALSE(GenerateEnabled());
  // The missing folder is not created again to hold the tiles.
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(Boxes.Boxes.empty());
  // Exit is switched off during a generation, so finding it enabled shows that none was left half
  // done.
  EXPECT_TRUE(MainForm->FileExit->Enabled());
}

// Each way gets a new window and a loaded picture, and must set Terminated with no question asked.
// Testing the flag before each way makes sure that it was this way that set it.
TEST_F(MainWindow, ExitAltXAndTheCloseBoxEndTheProgramWithAPictureLoaded) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  const std::vector<std::function<void()>> ways = {
      [] { static_cast<QPushButton*>(MainForm->ExitButton->Widget())->click(); },
      [] {
        // The key goes to the focus widget, which exists only because the window was made active
        // before. The wait below lasts at most 500 * 10 ms, or 5 seconds.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::AltModifier);
        // A mnemonic presses the button and releases it a moment later.
        for (int i = 0; i < 500 && !Application->Terminated(); ++i) QTest::qWait(10);
      },
      [] { MainForm->Widget()->close(); },
  };
  for (std::size_t i = 0; i < ways.size(); ++i) {
    TearDown();
    SetUp();
    Choose(Folder.File("p.tga"));
    QApplication::setActiveWindow(MainForm->Widget());
    ASSERT_NE(MainForm->SourceGraphic(), nullptr);
    EXPECT_FALSE(Application->Terminated());
    ways[i]();
    EXPECT_TRUE(Application->Terminated()) << i;
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(MainWindow, RunReturnsWhenExitIsClicked) {
  // Queued before Run is called, so the click comes from inside the application's own loop.
  QTimer::singleShot(0, [] { static_cast<QPushButton*>(MainForm->ExitButton->Widget())->click(); });
  // Should the click not end the loop, the loop is ended here and the test fails.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    ADD_FAILURE() << "Run did not return";
    QCoreApplication::exit(1);
  });
  // Long enough not to disturb a normal run; the timer is a local, so it goes when the test ends.
  watchdog.start(20000);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(MainWindow, ATGAPictureIsHeldAndShownFramedAsTheGameShowsIt) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(3, 2, 77));
  Choose(Folder.File("p.tga"));
  EXPECT_EQ(MainForm->SourceEdit->Text(), Folder.File("p.tga"));
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  EXPECT_EQ(MainForm->SourceGraphic()->ClassName(), "TTGAImage");
  TGraphic* shown = MainForm->PreviewImage->Picture().Graphic();
  EXPECT_NE(shown, MainForm->SourceGraphic()) << "the preview holds its own copy";
  // Stretched into the classic 4:3 frame at the box's width; each source
  // pixel a sharp block, as the area average enlarges.
  const QImage& image = MainForm->PreviewImage->DisplayImage();
  // The frame is as wide as the box, and 160 * 3 / 4 gives 120 rows. The loop samples columns 0,
  // 79 and 159: each source pixel is about 53 columns wide, so 79 falls inside the second one.
  // Rows 0 and 119 do the same for the two source rows. The expected colour follows from SmallTGA:
  // red is the seed 77, green is y and blue is x.
  ASSERT_EQ(image.size(), QSize(160, 120));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(image.pixel(x * 159 / 2, y * 119), qRgb(77, y, x)) << x << ", " << y;
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// Pictures larger than the preview's box: it keeps them reduced to the size
// it draws them at, and they look as they did when it kept them whole.
struct PreviewCase {
  // Also becomes the last part of the test's name, so it must be unique and made of letters and
  // digits.
  const char* Name;
  const char* Extension;  // a format Qt writes, or "tga"
  int Width, Height;
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.Name; }

class MainWindowPreview : public MainWindow, public testing::WithParamInterface<PreviewCase> {};

// Smooth colour fields with a soft-edged disc: a picture whose look does not
// hang on how finely it is sampled.
QImage SmoothPicture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      // The distance from the disc's centre at (0.6, 0.4) is turned into a blend: 0 up to a
      // distance of 0.15, 1 from 0.4 on, and a straight ramp between, which is the soft edge.
      const double shade = std::clamp(std::hypot(u - 0.6, v - 0.4) * 4 - 0.6, 0.0, 1.0);
      // The weights keep each channel in range without clamping: red reaches at most 60 + 150 =
      // 210, green 40 + 200 = 240, and blue stays between 80 and 220.
      picture.setPixel(
          x, y,
          qRgb(int(60 + 150 * u * shade + 40 * (1 - shade)),
               int(40 + 170 * v * shade + 200 * (1 - shade)), int(220 - 140 * u * v * shade)));
    }
  return picture;
}

// The picture as the box draws it: stretched to its size, smoothly.
QImage DrawnInto(const QImage& picture, QSize size) {
  QImage drawn(size, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before painting.
  drawn.fill(Qt::black);
  QPainter painter(&drawn);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), size), picture);
  return drawn;
}

// The largest difference of a colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
        largest = std::max(largest, std::abs(d));
    }
  return largest;
}

// Loads a picture of the given format and size, grabs the preview as it is painted, and compares
// it with the held source drawn at the same scale. The comparison allows a small difference,
// because the reduced copy is averaged while the reference is sampled by Qt.
TEST_P(MainWindowPreview, IsFramedFromAReducedCopyAndLooksAsTheWholePicture) {
  const PreviewCase& c = GetParam();
  const std::string file = Folder.File(std::string("picture.") + c.Extension);
  if (std::string(c.Extension) == "tga")
    WriteBytes(file, SmallTGA(c.Width, c.Height, 77));
  else
    ASSERT_TRUE(SmoothPicture(c.Width, c.Height).save(QString::fromStdString(file), nullptr, 90));
  // Calls the loader directly; the way through the dialog has its own tests.
  MainForm->LoadSourcePicture(file);
  IdleMoment();
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  EXPECT_NE(MainForm->PreviewImage->Picture().Graphic(), MainForm->SourceGraphic());
  // The classic frame, 4:3, as wide as the box.
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage().size(), QSize(160, 120));

  // As painted, centred in the box, against the whole picture stretched to
  // 160 x 121 (800 x 604 at that scale) of which the top 120 rows show.
  const QImage painted =
      MainForm->PreviewImage->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(painted.size(), QSize(160, 145));
  // The frame is 120 high in a box of 145, so (145 - 120) / 2 = 12 rows lie above it.
  const QImage shown = painted.copy(0, 12, 160, 120);
  // 604 * 160 / 800 is 120.8, rounded to 121 rows, of which the last is cut off. The source itself
  // is drawn here, not the preview's copy, so a loss of detail in that copy would show up as a
  // difference.
  const QImage whole =
      DrawnInto(GraphicToQImage(*MainForm->SourceGraphic()), QSize(160, 121)).copy(0, 0, 160, 120);
  // Averaging instead of picking every so many pixels moves a colour by a few
  // steps at most where it changes smoothly.
  EXPECT_LE(LargestDifference(shown, whole), 6);
}

// The sizes cover different ways of being too large for the box: in both directions, with odd
// sides that do not divide evenly, far taller than wide, and wider only. The TGA stays within the
// 255 pixels a side that SmallTGA can describe.
INSTANTIATE_TEST_SUITE_P(Pictures, MainWindowPreview,
                         testing::Values(PreviewCase{"JPEG", "jpg", 1600, 1200},
                                         PreviewCase{"JPEGOddSize", "jpg", 1003, 701},
                                         PreviewCase{"JPEGTall", "jpg", 300, 1400},
                                         PreviewCase{"PNG", "png", 1200, 900},
                                         PreviewCase{"Bitmap", "bmp", 700, 333},
                                         PreviewCase{"TGAWiderOnly", "tga", 250, 100}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindow, UnsupportedExtensionShowsTheBoxAndKeepsThePreview) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(3, 2, 77));
  WriteBytes(Folder.File("notes.txt"), {'h', 'i'});
  // With a valid folder set, only the loss of the picture can disable Generate below.
  MainForm->DestEdit->SetText(Folder.Path());
  Choose(Folder.File("p.tga"));
  IdleMoment();
  ASSERT_TRUE(GenerateEnabled());
  const QImage before = MainForm->PreviewImage->DisplayImage();
  // The names end in a foreign extension, a double one, none at all, and a bare dot. Only
  // notes.txt exists on disk, yet all four must give the same box, so the extension is judged
  // before the file is opened.
  for (const char* name : {"notes.txt", "archive.tar.gz", "noextension", "trailing."}) {
    Boxes.Boxes.clear();
    Choose(Folder.File(name));
    ASSERT_EQ(Boxes.Boxes.size(), 1u) << name;
    EXPECT_EQ(Boxes.Boxes[0].Text, "Image type dose not supported");
    EXPECT_EQ(Boxes.Boxes[0].Caption, "Error");
    EXPECT_EQ(Boxes.Boxes[0].Type, mtError);
    EXPECT_EQ(Boxes.Boxes[0].Buttons, MsgDlgButton(mbOK));
    EXPECT_EQ(MainForm->SourceEdit->Text(), Folder.File(name));
    // A refused file drops the source held before, although the preview goes on showing the old
    // picture. That is why Generate is disabled at the next idle moment.
    EXPECT_EQ(MainForm->SourceGraphic(), nullptr);
    EXPECT_EQ(MainForm->PreviewImage->DisplayImage(), before);
    IdleMoment();
    EXPECT_FALSE(GenerateEnabled());
  }
}

// Covers failures after the extension was accepted: a TGA cut off after 5 of its 18 header bytes,
// a bitmap that ends after 4 bytes, and a file that cannot be opened.
TEST_F(MainWindow, ReaderErrorsGoToTheDefaultHandlerAndKeepThePreview) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(3, 2, 77));
  WriteBytes(Folder.File("damaged.tga"), {0, 0, 2, 0, 0});
  WriteBytes(Folder.File("damaged.bmp"), {'B', 'M', 0, 0});
  const struct {
    std::string File;
    std::string Shown;
  } cases[] = {
      {Folder.File("damaged.tga"), "TGA header is incomplete."},
      {Folder.File("damaged.bmp"), "Bitmap image is not valid."},
      {Folder.File("missing.png"),
       "Cannot open file \"" + Folder.File("missing.png") + "\". No such file or directory."},
  };
  MainForm->DestEdit->SetText(Folder.Path());
  for (const auto& c : cases) {
    // Loaded again in each round, because a failed load drops the source and each case should
    // start from a held picture.
    Choose(Folder.File("p.tga"));
    const QImage before = MainForm->PreviewImage->DisplayImage();
    Boxes.Boxes.clear();
    Choose(c.File);
    ASSERT_EQ(Boxes.Boxes.size(), 1u) << c.File;
    EXPECT_EQ(Boxes.Boxes[0].Text, c.Shown);
    // The default handler titles its box with the application's title, while the form's own box
    // for unsupported types says "Error". This shows which path the message took.
    EXPECT_EQ(Boxes.Boxes[0].Caption, Application->Title());
    EXPECT_EQ(Boxes.Boxes[0].Type, mtError);
    EXPECT_EQ(MainForm->SourceEdit->Text(), c.File);
    EXPECT_EQ(MainForm->SourceGraphic(), nullptr);
    EXPECT_EQ(MainForm->PreviewImage->DisplayImage(), before);
    IdleMoment();
    EXPECT_FALSE(GenerateEnabled());
  }
}

TEST_F(MainWindow, CancellingTheDialogChangesNothing) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(3, 2, 77));
  Choose(Folder.File("p.tga"));
  TGraphic* held = MainForm->SourceGraphic();
  const QImage before = MainForm->PreviewImage->DisplayImage();
  Choose("");
  // Compares the pointer, so even loading the same picture again would fail the test.
  EXPECT_EQ(MainForm->SourceGraphic(), held);
  EXPECT_EQ(MainForm->SourceEdit->Text(), Folder.File("p.tga"));
  EXPECT_EQ(MainForm->PreviewImage->DisplayImage(), before);
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// Starts with Generate enabled and takes the folder away while the dialog is open. The idle moment
// inside the dialog must leave the action as it was; the first one after the dialog has closed
// disables it.
TEST_F(MainWindow, WhileTheOpenDialogIsShownTheMainWindowIsDisabledAndTheRuleRests) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(4, 3, 7));
  const std::string dest = Folder.File("dest");
  fs::create_directory(dest);
  Choose(Folder.File("p.tga"));
  MainForm->DestEdit->SetText(dest);
  IdleMoment();
  ASSERT_TRUE(GenerateEnabled());
  bool mainEnabled = true;
  bool generateInside = false;
  // The action works on locals by reference and runs while click() below is still waiting, so they
  // are alive when it writes to them.
  ModalDriver driver([&](QWidget* dialog) {
    mainEnabled = MainForm->Widget()->isEnabled();
    fs::remove(dest);
    IdleMoment();
    generateInside = MainForm->GenerateAct->Enabled();
    // Closes the dialog; otherwise the click would not return until the driver's time limit.
    qobject_cast<QDialog*>(dialog)->reject();
  });
  static_cast<QToolButton*>(MainForm->ImageSpeed->Widget())->click();
  EXPECT_TRUE(driver.Ran());
  EXPECT_FALSE(mainEnabled);
  EXPECT_TRUE(generateInside) << "not evaluated while the dialog is open";
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
  IdleMoment();
  EXPECT_FALSE(GenerateEnabled());
}

TEST_F(MainWindow, GenerationWritesTheTwelveTilesAndReEnablesTheActionsAtOnce) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(8, 6, 5));
  const std::string dest = Folder.File("out");
  fs::create_directory(dest);
  Choose(Folder.File("p.tga"));
  MainForm->DestEdit->SetText(dest);
  IdleMoment();
  ASSERT_TRUE(GenerateEnabled());
  // Runs at the first message processing inside the generation.
  std::vector<bool> during;
  // Posted before the click, so it is delivered when the generation first lets events through. If
  // the generation never did so, the vector would still be empty at the comparison.
  QMetaObject::invokeMethod(
      MainForm->Widget(),
      [&] {
        during = {MainForm->GenerateAct->Enabled(), MainForm->FileExit->Enabled(),
                  MainForm->AboutAct->Enabled(), MainForm->OpenPicture->Enabled(),
                  MainForm->BrowseDirectory->Enabled()};
      },
      Qt::QueuedConnection);
  ClickGenerate();
  // Generate, Exit and About are off during the work, while the two dialog actions stay on.
  EXPECT_EQ(during, (std::vector<bool>{false, false, false, true, true}));
  // No idle moment lies between, so the generation itself must switch the actions back on.
  EXPECT_TRUE(MainForm->GenerateAct->Enabled());
  EXPECT_TRUE(MainForm->FileExit->Enabled());
  EXPECT_TRUE(MainForm->AboutAct->Enabled());
  EXPECT_TRUE(GenerateEnabled());
  EXPECT_TRUE(Boxes.Boxes.empty());
  // Four columns by three rows: 3 * 256 + 32 makes 800 across and 2 * 256 + 88 makes 600 down. The
  // loop takes i % 4 as the column and i / 4 as the row, so kTileNames must list the tiles row by
  // row.
  const int widths[] = {256, 256, 256, 32};
  const int heights[] = {256, 256, 88};
  for (int i = 0; i < 12; ++i) {
    const std::string path = dest + "/" + kTileNames[i];
    ASSERT_TRUE(fs::exists(path)) << path;
    // An 18-byte header and 3 bytes a pixel, without compression: a full tile has 196626 bytes,
    // the small corner tile 18 + 3 * 32 * 88 = 8466.
    EXPECT_EQ(fs::file_size(path), 18u + 3u * widths[i % 4] * heights[i / 4]) << path;
  }
  TTGAImage tile;
  tile.LoadFromFile(dest + "/800_1_a_loading.tga");
  EXPECT_EQ(tile.PixelFormat(), pf24bit);
  // Exactly twelve entries, so no temporary file stays behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 12);
}

TEST_F(MainWindow, AFailedTileNamesItsFileAndTheActionsComeBack) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(8, 6, 5));
  const std::string dest = Folder.File("out");
  // A folder that bears a tile's name stands in the way of that file, so creating the tile must
  // fail even for a user with full rights.
  fs::create_directories(dest + "/800_2_a_loading.tga");
  Choose(Folder.File("p.tga"));
  MainForm->DestEdit->SetText(dest);
  IdleMoment();
  ClickGenerate();
  // Said in the window's line, with no box to click away.
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(MainForm->StatusLabel->Caption(),
            "Error: Cannot create file \"" + dest + "/800_2_a_loading.tga\". Is a directory");
  EXPECT_TRUE(MainForm->GenerateAct->Enabled());
  EXPECT_TRUE(MainForm->FileExit->Enabled());
  EXPECT_TRUE(MainForm->AboutAct->Enabled());
  // One blocked tile stops the whole set: the other eleven must not appear either. The single
  // entry counted below is the blocking folder itself.
  for (const auto& name : kTileNames)
    EXPECT_FALSE(fs::is_regular_file(dest + "/" + name)) << name << ": no tile is written";
  EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(MainWindow, AnEmptyTGAIsHeldAndItsGenerationFailsWithDivisionByZero) {
  // Image type 0: a header without image data.
  std::vector<unsigned char> header(18, 0);
  // Byte 16 holds the bits per pixel. Width and height stay zero, so the picture loads without an
  // error but has no area.
  header[16] = 24;
  WriteBytes(Folder.File("empty.tga"), header);
  Choose(Folder.File("empty.tga"));
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  EXPECT_TRUE(Boxes.Boxes.empty());
  MainForm->DestEdit->SetText(Folder.Path());
  IdleMoment();
  // Generate is enabled, since a held picture and a folder are all it asks for. The zero size is
  // noticed only in the calculation, and the error ends in the status line like that of a failed
  // file.
  ClickGenerate();
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_EQ(MainForm->StatusLabel->Caption(), "Error: Floating point division by zero");
  EXPECT_TRUE(MainForm->GenerateAct->Enabled());
}

}  // namespace
