// Choosing the destination folder through the main window's browse action,
// with the browse dialog really shown and driven as a person would (mouse
// clicks in the folder tree, typing, the buttons, the keyboard), and the
// whole job from picture to tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "GuiTestSupport.h"
#include "TestFiles.h"
#include "app/fMain.h"
#include "platform/shell/ShlObj.h"
#include "platform/shell/Windows.h"

namespace {

namespace fs = std::filesystem;

const char* const kTitle =
    "Select background folder. \r\nUsually your program "
    "files\\Valve\\cstrike\\resource\\background";

// Runs action on the browse dialog once it is on screen, from inside its
// modal loop. A dialog still open ten seconds later is cancelled and the test
// fails, so that no test can hang.
class BrowseDriver {
 public:
  BrowseDriver(TBrowseDialog* dialog, std::function<void(HWND)> action)
      : FDialog(dialog), FAction(std::move(action)) {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ~BrowseDriver() { FTimer.stop(); }
  bool Ran() const { return FRan; }

 private:
  void Poll() {
    const HWND window = FDialog->DialogHandle();
    QWidget* widget = window != nullptr ? WidgetFromHwnd(window) : nullptr;
    if (widget == nullptr || !widget->isVisible()) return;
    if (!FRan) {
      FRan = true;
      FSince.start();
      FAction(window);
      return;
    }
    if (FSince.elapsed() < 10000) return;
    ADD_FAILURE() << "the browse dialog stayed open";
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
  }

  TBrowseDialog* FDialog;
  std::function<void(HWND)> FAction;
  QTimer FTimer;
  QElapsedTimer FSince;
  bool FRan = false;
};

QAbstractButton* Button(HWND dialog, int id) {
  return qobject_cast<QAbstractButton*>(WidgetFromHwnd(GetDlgItem(dialog, id)));
}
bool ButtonEnabled(HWND dialog, int id) { return Button(dialog, id)->isEnabled(); }
std::string TextOf(HWND hwnd) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}
QLineEdit* FolderEdit(HWND dialog) {
  return qobject_cast<QLineEdit*>(WidgetFromHwnd(GetDlgItem(dialog, IDD_FOLDERTEXT)));
}
QTreeView* Tree() {
  return qobject_cast<QTreeView*>(
      WidgetFromHwnd(MainForm->BrowseDirectory->Dialog()->FolderTree()));
}
std::string CurrentItemText() {
  QTreeView* tree = Tree();
  return tree == nullptr ? "(no tree)" : tree->currentIndex().data().toString().toStdString();
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}
void ClickSelect(HWND dialog) { Click(Button(dialog, IDOK)); }

// Clicks the items named by names one after the other, starting below the
// tree's root, opening each (by a double click) before looking inside it.
// False when a name is not found.
bool ClickThrough(const std::vector<std::string>& names) {
  QTreeView* tree = Tree();
  if (tree == nullptr) return false;
  QModelIndex index = tree->model()->index(0, 0);
  for (const std::string& name : names) {
    if (!tree->isExpanded(index)) {
      tree->scrollTo(index);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                         tree->visualRect(index).center());
    }
    if (!tree->isExpanded(index)) return false;
    QModelIndex next;
    for (int row = 0; row < tree->model()->rowCount(index) && !next.isValid(); ++row) {
      const QModelIndex child = tree->model()->index(row, 0, index);
      if (child.data().toString().toStdString() == name) next = child;
    }
    if (!next.isValid()) return false;
    tree->scrollTo(next);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualRect(next).center());
    if (tree->currentIndex() != next) return false;
    index = next;
  }
  return true;
}

// Replaces the folder box's text by typing.
void Type(HWND dialog, const std::string& text) {
  QLineEdit* edit = FolderEdit(dialog);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

// Lets the application's loop run, and wait, until done() holds: the idle-time
// update runs whenever the loop waits. False after ms milliseconds.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer since;
  since.start();
  while (!done()) {
    if (since.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The main window as the program makes it, in a home of its own:
//   player/             (home)
//     Desktop/maps/  Documents/
//     Half-Life/cstrike/resource/background/
class Destination : public ShownMainWindow {
 protected:
  Destination()
      : Home(Folder.File("player")),
        HomeVariable("HOME", Home),
        ConfigVariable("XDG_CONFIG_HOME", Home + "/.config"),
        DataVariable("XDG_DATA_HOME", Home + "/.local/share"),
        Background(Home + "/Half-Life/cstrike/resource/background") {
    for (const char* folder : {"Desktop/maps", "Documents"})
      fs::create_directories(Home + "/" + folder);
    fs::create_directories(Background);
  }

  TBrowseDialog* Dialog() const { return MainForm->BrowseDirectory->Dialog(); }
  std::string DestText() const { return MainForm->DestEdit->Text(); }
  bool GenerateEnabled() const { return MainForm->GenerateButton->Widget()->isEnabled(); }

  // Clicks the "..." beside the destination field and runs action on the
  // shown dialog; the action must close it. Records whether the main window
  // was enabled while the dialog was up.
  void Browse(const std::function<void(HWND)>& action) {
    MainEnabledWhileShown = true;
    BrowseDriver driver(Dialog(), [&](HWND dialog) {
      MainEnabledWhileShown = MainForm->Widget()->isEnabled();
      action(dialog);
    });
    Click(MainForm->BrowseSpeed->Widget());
    EXPECT_TRUE(driver.Ran()) << "the browse dialog was not shown";
    EXPECT_EQ(Dialog()->DialogHandle(), nullptr);
  }
  // Chooses the picture through the "..." beside the source field.
  void ChoosePicture(const std::string& path) {
    ModalDriver* driver = nullptr;
    AnswerFileDialog(driver, path);
    Click(MainForm->ImageSpeed->Widget());
    EXPECT_TRUE(driver->Ran());
    delete driver;
  }

  ScratchFolder Folder;
  const std::string Home;
  EnvironmentVariable HomeVariable;
  EnvironmentVariable ConfigVariable;
  EnvironmentVariable DataVariable;
  const std::string Background;
  BoxRecorder Boxes;
  bool MainEnabledWhileShown = true;
};

// The names clicked from the desktop down to the background folder.
const std::vector<std::string> kToBackground = {"player", "Half-Life", "cstrike", "resource",
                                                "background"};

TEST_F(Destination, TheActionsDialogBelongsToItAndToTheApplicationsWindow) {
  TBrowseDialogAction* action = MainForm->BrowseDirectory;
  TBrowseDialog* dialog = Dialog();
  EXPECT_EQ(dialog->Owner(), action);
  EXPECT_EQ(dialog->Name(), "BrowseDialog");
  EXPECT_TRUE(dialog->IsSubComponent());
  // The action is made while the window is read, before the window becomes
  // the main form.
  EXPECT_EQ(Application->MainForm(), MainForm);
  ASSERT_NE(Application->Handle(), nullptr);
  EXPECT_EQ(dialog->OwnerHandle(), HwndFromWidget(Application->Handle()));
  EXPECT_NE(dialog->OwnerHandle(), HwndFromWidget(MainForm->Widget()));
  EXPECT_TRUE(action->Enabled());
  EXPECT_TRUE(action->Visible());
  EXPECT_EQ(action->ActionList(), MainForm->MainAction);

  // Everything the layout does not set keeps its default, so that writing the
  // action gives back exactly the layout's settings.
  EXPECT_EQ(WriteProperties(*action),
            "Dialog.OptionsEx = [boXNewDialogStyle, boXUaHint]\n"
            "Dialog.Options = [boStatusText, boEditBox, boValidate]\n"
            "Dialog.Caption = 'Select dest Directory'\n"
            "Dialog.Title = 'Select background folder. '#13#10'Usually your program "
            "files\\Valve\\cstrike\\resource\\background'\n"
            "Dialog.OKCaption = '&Select'\n"
            "Dialog.CancelCaption = 'Cancel'\n"
            "Dialog.Icon.Resource = ':/icons/velvane.ico'\n"
            "Dialog.SyncStatus = True\n"
            "Dialog.HotTrack = True\n"
            "Dialog.HasLineToParent = False\n"
            "Dialog.AutoValidate = True\n"
            "Caption = '...'\n"
            "Category = 'Dialog'\n"
            "Hint = 'Choose the folder (Ctrl+D); right-click: a Steam game|Chooses the folder "
            "the tiles are written to; its context menu lists the Steam games found'\n"
            "ShortCut = 16452\n");
  EXPECT_EQ(dialog->Title(), kTitle);
  EXPECT_TRUE(dialog->OKEnabled());
  EXPECT_FALSE(dialog->CenterScreen());
  EXPECT_EQ(dialog->ModalMode(), mmTaskModal);
  EXPECT_EQ(dialog->NewFolderCaption(), "");
  EXPECT_TRUE(dialog->NewFolderEnabled());
  EXPECT_EQ(dialog->RootDirectoryPath(), "");
  EXPECT_TRUE(dialog->OnSelectionChange == nullptr);
  EXPECT_TRUE(dialog->OnValidateFail == nullptr);
  EXPECT_TRUE(dialog->OnClose == nullptr);

  // The icon: the program's own, 16 and 32 pixels, in 256 colours and in 24 bits.
  std::vector<std::pair<int, int>> images;
  for (const TIconImage& image : dialog->Icon()->Images())
    images.emplace_back(image.Width, image.BitCount);
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::pair<int, int>>{{16, 8}, {16, 24}, {32, 8}, {32, 24}}));
  for (const TIconImage& image : dialog->Icon()->Images()) {
    SCOPED_TRACE(testing::Message()
                 << image.Width << " x " << image.Height << ", " << image.BitCount << " bits");
    EXPECT_EQ(image.Width, image.Height);
    if (image.BitCount != 24) continue;
    const QImage program = QImage(QString(":/icons/velvane-%1.png").arg(image.Width))
                               .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(program.size(), QSize(image.Width, image.Height));
    int different = 0;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        const QRgb pixel = program.pixel(x, y);
        const uint32_t own = image.Pixels[static_cast<std::size_t>(y * image.Width + x)];
        if (qAlpha(pixel) < 128 ? (own >> 24) >= 128 : (own | 0xFF000000u) != (pixel | 0xFF000000u))
          ++different;
      }
    EXPECT_EQ(different, 0) << image.Width;
  }
}

TEST_F(Destination, FirstShowingStartsAtTheDesktopWithNoFolderChosen) {
  std::string root, current, directory, initDir = "unset";
  int topLevel = 0;
  bool selectEnabled = false;
  Browse([&](HWND dialog) {
    QTreeView* tree = Tree();
    ASSERT_NE(tree, nullptr);
    topLevel = tree->model()->rowCount();
    root = tree->model()->index(0, 0).data().toString().toStdString();
    current = CurrentItemText();
    directory = Dialog()->Directory();
    initDir = Dialog()->InitDir();
    selectEnabled = ButtonEnabled(dialog, IDOK);
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_EQ(topLevel, 1);
  EXPECT_EQ(root, "Desktop");
  EXPECT_EQ(current, "Desktop") << "only the tree's root is current";
  EXPECT_EQ(directory, Home + "/Desktop");  // the desktop is a folder of the file system
  EXPECT_TRUE(selectEnabled);
  EXPECT_EQ(initDir, "");
  EXPECT_EQ(DestText(), "");
  EXPECT_FALSE(MainEnabledWhileShown);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(Destination, TheDialogAsTheMainWindowShowsIt) {
  struct Seen {
    std::string Caption, Ok, Cancel, NewFolder, Title, Folder;
    bool NewFolderEnabled = false, HasStatusLine = true, HasIcon = false;
    DWORD TreeStyle = 0;
    bool MouseTracking = false;
    QStringList TitleLines;
  } seen;
  // The items clicked, from the desktop down, and whether "&Select" may be pressed then.
  const struct {
    std::vector<std::string> Names;
    bool Enabled;
  } items[] = {
      {{"Computer"}, false}, {{"player"}, true},
      {{"Network"}, false},  {{"Computer", "File System"}, true},
      {{"Trash"}, false},    {{"player", "Half-Life"}, true},
      {{"maps"}, true},  // in the desktop folder
      {kToBackground, true}, {{"Computer"}, false},
  };
  std::vector<bool> enabled;
  std::vector<std::string> folderBox;
  Browse([&](HWND dialog) {
    seen.Caption = TextOf(dialog);
    seen.Ok = TextOf(GetDlgItem(dialog, IDOK));
    seen.Cancel = TextOf(GetDlgItem(dialog, IDCANCEL));
    seen.NewFolder = TextOf(GetDlgItem(dialog, IDD_MAKENEWFOLDER));
    seen.NewFolderEnabled = ButtonEnabled(dialog, IDD_MAKENEWFOLDER);
    auto* title = qobject_cast<QLabel*>(WidgetFromHwnd(GetDlgItem(dialog, IDD_TITLE)));
    if (title != nullptr) seen.TitleLines = title->text().split('\n');
    seen.Title = TextOf(GetDlgItem(dialog, IDD_TITLE));
    seen.HasStatusLine = GetDlgItem(dialog, IDD_STATUS) != nullptr;
    seen.HasIcon = SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0) != 0 &&
                   !WidgetFromHwnd(dialog)->windowIcon().isNull();
    seen.TreeStyle = static_cast<DWORD>(GetWindowLongA(Dialog()->FolderTree(), GWL_STYLE));
    seen.MouseTracking = Tree()->hasMouseTracking();
    for (const auto& item : items) {
      EXPECT_TRUE(ClickThrough(item.Names)) << item.Names.back();
      enabled.push_back(ButtonEnabled(dialog, IDOK));
      folderBox.push_back(FolderEdit(dialog)->text().toStdString());
    }
    // Pressing the disabled "&Select", or Enter, leaves the dialog open.
    ClickSelect(dialog);
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_TRUE(IsWindow(dialog));
    // So does a name typed into the folder box that names no folder.
    EXPECT_TRUE(ClickThrough({"player"}));
    Type(dialog, "no such folder");
    ClickSelect(dialog);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(WidgetFromHwnd(dialog)->isVisible());
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_FALSE(MainEnabledWhileShown);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
  EXPECT_EQ(seen.Caption, "Select dest Directory");
  EXPECT_EQ(seen.Ok, "&Select");
  EXPECT_EQ(seen.Cancel, "Cancel");
  EXPECT_EQ(seen.NewFolder, "&Make New Folder");
  EXPECT_TRUE(seen.NewFolderEnabled);
  EXPECT_EQ(seen.TitleLines,
            (QStringList{"Select background folder. ",
                         "Usually your program files\\Valve\\cstrike\\resource\\background"}));
  EXPECT_FALSE(seen.HasStatusLine) << "the new style has no status line";
  EXPECT_TRUE(seen.HasIcon);
  EXPECT_TRUE(seen.TreeStyle & TVS_TRACKSELECT);
  EXPECT_FALSE(seen.TreeStyle & TVS_HASLINES);
  EXPECT_TRUE(seen.MouseTracking);
  ASSERT_EQ(enabled.size(), std::size(items));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    EXPECT_EQ(enabled[i], items[i].Enabled) << items[i].Names.back();
    EXPECT_EQ(folderBox[i], items[i].Names.back());
  }
  EXPECT_EQ(DestText(), "");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(Destination, AChosenFolderFillsTheFieldAndTheNextShowingStartsThere) {
  Browse([](HWND dialog) {
    ASSERT_TRUE(ClickThrough(kToBackground));
    ClickSelect(dialog);
  });
  EXPECT_EQ(DestText(), Background);
  EXPECT_EQ(Dialog()->InitDir(), Background);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());

  std::string current, directory, folderBox;
  bool selectEnabled = false;
  Browse([&](HWND dialog) {
    current = CurrentItemText();
    directory = Dialog()->Directory();
    folderBox = FolderEdit(dialog)->text().toStdString();
    selectEnabled = ButtonEnabled(dialog, IDOK);
    // Another folder, chosen by Enter this time.
    ASSERT_TRUE(ClickThrough({"player", "Documents"}));
    QTest::keyClick(Tree(), Qt::Key_Return);
  });
  EXPECT_EQ(current, "background");
  EXPECT_EQ(directory, Background);
  EXPECT_EQ(folderBox, "background");
  EXPECT_TRUE(selectEnabled);
  EXPECT_EQ(DestText(), Home + "/Documents");

  Browse([&](HWND dialog) {
    current = CurrentItemText();
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_EQ(current, "Documents");
  EXPECT_EQ(DestText(), Home + "/Documents");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// A game that Steam installed has an item of its own on the desktop, so the
// background folder is one click away; choosing it makes the folder if the
// game has none yet. The next showing starts at that item.
TEST_F(Destination, AFoundSteamGameIsOneClickAway) {
  const std::string steam = Home + "/.local/share/Steam";
  const std::string library = Folder.File("Steam Library");
  const std::string cstrike = library + "/steamapps/common/Half-Life/cstrike";
  const std::string valve = steam + "/steamapps/common/Half-Life/valve";
  fs::create_directories(steam + "/steamapps");
  std::ofstream(steam + "/steamapps/libraryfolders.vdf")
      << "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"" + steam + "\" }\n\t\"1\" { \"path\" \"" +
             library + "\" }\n}\n";
  for (const std::string& game : {cstrike, valve}) {
    fs::create_directories(game);
    std::ofstream(game + "/liblist.gam") << "game \"GoldSrc\"\n";
  }
  fs::create_directories(valve + "/resource/background");
  WriteBytes(Folder.File("p.tga"), SmallTGA(8, 6, 5));
  ChoosePicture(Folder.File("p.tga"));

  std::vector<std::string> topLevel;
  std::string folderBox;
  bool selectEnabled = false;
  QIcon icon;
  Browse([&](HWND dialog) {
    QAbstractItemModel* model = Tree()->model();
    const QModelIndex desktop = model->index(0, 0);
    for (int row = 0; row < model->rowCount(desktop); ++row)
      topLevel.push_back(model->index(row, 0, desktop).data().toString().toStdString());
    ASSERT_TRUE(ClickThrough({"Counter-Strike (cstrike)"}));
    icon = Tree()->currentIndex().data(Qt::DecorationRole).value<QIcon>();
    folderBox = FolderEdit(dialog)->text().toStdString();
    selectEnabled = ButtonEnabled(dialog, IDOK);
    ClickSelect(dialog);
  });
  EXPECT_EQ(topLevel,
            (std::vector<std::string>{"player", "Computer", "Network", "Trash", "Half-Life (valve)",
                                      "Counter-Strike (cstrike)", "maps"}));
  EXPECT_EQ(icon.pixmap(16).toImage(), SystemImageIcon(siFolder).pixmap(16).toImage());
  EXPECT_EQ(folderBox, "Counter-Strike (cstrike)");
  EXPECT_TRUE(selectEnabled);
  EXPECT_EQ(DestText(), cstrike + "/resource/background");
  EXPECT_EQ(Dialog()->InitDir(), cstrike + "/resource/background");
  EXPECT_TRUE(fs::is_directory(cstrike + "/resource/background"));
  EXPECT_TRUE(WaitUntil([this] { return GenerateEnabled(); }, 10000));

  std::string current;
  Browse([&](HWND dialog) {
    current = CurrentItemText();
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_EQ(current, "Counter-Strike (cstrike)");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// The game's folder often lacks "background": the user makes it in the dialog.
TEST_F(Destination, AFolderMadeAndNamedInTheDialogCanBeChosen) {
  fs::remove(Background);
  const std::string resource = fs::path(Background).parent_path().string();
  bool openAfterNaming = false;
  std::string selectedAfterNaming;
  Browse([&](HWND dialog) {
    ASSERT_TRUE(ClickThrough({"player", "Half-Life", "cstrike", "resource"}));
    Click(Button(dialog, IDD_MAKENEWFOLDER));
    auto* editor = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the new folder's name is not being edited";
    editor->selectAll();
    QTest::keyClicks(editor, "background");
    // Enter ends the naming, not the dialog.
    QTest::keyClick(editor, Qt::Key_Return);
    IdleMoment();  // the tree takes the name once the key is handled
    openAfterNaming = IsWindow(dialog) && WidgetFromHwnd(dialog)->isVisible();
    selectedAfterNaming = CurrentItemText();
    ClickSelect(dialog);
  });
  EXPECT_TRUE(openAfterNaming);
  EXPECT_EQ(selectedAfterNaming, "background");
  EXPECT_TRUE(fs::is_directory(Background));
  EXPECT_FALSE(fs::exists(resource + "/New Folder"));
  EXPECT_EQ(DestText(), Background);
}

TEST_F(Destination, CancelEscapeAndTheCloseBoxLeaveTheFieldAsItWas) {
  const struct {
    const char* Way;
    std::function<void(HWND)> Close;
  } ways[] = {
      {"Cancel", [](HWND dialog) { Click(Button(dialog, IDCANCEL)); }},
      {"Escape",
       [](HWND dialog) {
         QTest::keyClick(Tree(), Qt::Key_Escape);
         (void)dialog;
       }},
      {"close box", [](HWND dialog) { WidgetFromHwnd(dialog)->close(); }},
  };
  for (const bool withFolder : {false, true}) {
    SCOPED_TRACE(withFolder ? "with a folder chosen before" : "without a folder");
    TearDown();
    SetUp();
    if (withFolder)
      Browse([](HWND dialog) {
        ASSERT_TRUE(ClickThrough(kToBackground));
        ClickSelect(dialog);
      });
    const std::string before = withFolder ? Background : "";
    ASSERT_EQ(DestText(), before);
    for (const auto& way : ways) {
      int accepted = 0;
      const TNotifyEvent formHandler = MainForm->BrowseDirectory->OnAccept;
      MainForm->BrowseDirectory->OnAccept = [&](TPersistent* Sender) {
        ++accepted;
        formHandler(Sender);
      };
      Browse([&](HWND dialog) {
        // A different folder is selected before the dialog is left.
        EXPECT_TRUE(ClickThrough({"player", "Documents"}));
        way.Close(dialog);
      });
      MainForm->BrowseDirectory->OnAccept = formHandler;
      EXPECT_EQ(accepted, 0) << way.Way;
      EXPECT_EQ(DestText(), before) << way.Way;
      EXPECT_EQ(Dialog()->InitDir(), before) << way.Way;
      EXPECT_FALSE(MainEnabledWhileShown) << way.Way;
      EXPECT_TRUE(MainForm->Widget()->isEnabled()) << way.Way;
    }
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// What the window manager sends when the close box in a window's frame is clicked.
void PressCloseBox(QWidget* window) {
  QCloseEvent close;
  QCoreApplication::sendEvent(window->windowHandle(), &close);
}

TEST_F(Destination, TheMainWindowsCloseBoxDoesNothingWhileTheDialogIsOpen) {
  bool visibleAfterPress = false, terminatedAfterPress = true;
  Browse([&](HWND dialog) {
    PressCloseBox(MainForm->Widget());
    IdleMoment();
    visibleAfterPress = MainForm->Widget()->isVisible();
    terminatedAfterPress = Application->Terminated();
    EXPECT_TRUE(IsWindow(dialog));
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_TRUE(visibleAfterPress);
  EXPECT_FALSE(terminatedAfterPress);
  EXPECT_FALSE(Application->Terminated());
  // Once the dialog is gone the close box ends the program again.
  PressCloseBox(MainForm->Widget());
  EXPECT_TRUE(Application->Terminated());
}

// How the choice is accepted: a click on "&Select", Enter in the folder box, Alt+S.
enum class Press { Click, Enter, AltS };

TEST_F(Destination, AcceptedPathsEndWithoutASlashExceptTheRoot) {
  const std::string games = Home + "/Half-Life";
  const struct {
    const char* Route;
    std::function<void(HWND)> Choose;
    std::string Expected;
    Press Accept;
  } cases[] = {
      {"the root in the tree",
       [](HWND) {
         EXPECT_TRUE(ClickThrough({"Computer", "File System"}));
       },
       "/", Press::Click},
      {"the root typed", [](HWND dialog) { Type(dialog, "/"); }, "/", Press::Enter},
      {"a folder in the tree", [](HWND) { EXPECT_TRUE(ClickThrough(kToBackground)); }, Background,
       Press::Click},
      {"a folder in the tree, Alt+S", [](HWND) { EXPECT_TRUE(ClickThrough(kToBackground)); },
       Background, Press::AltS},
      {"a folder typed with a slash", [&](HWND dialog) { Type(dialog, Background + "/"); },
       Background, Press::Click},
      {"a folder typed from home", [](HWND dialog) { Type(dialog, "~/Half-Life/"); }, games,
       Press::Enter},
      {"a name typed inside the selection",
       [](HWND dialog) {
         EXPECT_TRUE(ClickThrough({"player"}));
         Type(dialog, "Half-Life/");
       },
       games, Press::Enter},
      {"a folder a callback selects with a slash",
       [&](HWND dialog) {
         const std::string path = games + "/";
         SendMessageA(dialog, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(path.c_str()));
       },
       games, Press::Click},
  };
  for (const auto& c : cases) {
    Browse([&](HWND dialog) {
      c.Choose(dialog);
      switch (c.Accept) {
        case Press::Click:
          ClickSelect(dialog);
          break;
        case Press::Enter:
          QTest::keyClick(FolderEdit(dialog), Qt::Key_Return);
          break;
        case Press::AltS: {
          // The mnemonic of "&Select" works in the active window.
          QWidget* window = WidgetFromHwnd(dialog);
          QApplication::setActiveWindow(window);
          QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
          break;
        }
      }
    });
    EXPECT_EQ(DestText(), c.Expected) << c.Route;
    EXPECT_EQ(Dialog()->InitDir(), c.Expected) << c.Route;
    EXPECT_FALSE(MainEnabledWhileShown) << c.Route;
    EXPECT_TRUE(MainForm->Widget()->isEnabled()) << c.Route;
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(Destination, AnErrorWhileShownReachesTheDefaultHandlerAndChangesNothing) {
  Browse([](HWND dialog) {
    ASSERT_TRUE(ClickThrough(kToBackground));
    ClickSelect(dialog);
  });
  ASSERT_EQ(DestText(), Background);
  const TNotifyEvent formHandler = Dialog()->OnShow;
  Dialog()->OnShow = [&](TPersistent* Sender) {
    formHandler(Sender);
    throw EBrowseDialogError("Parent handle is invalid");
  };
  // An error of the dialog, here raised by its set-up: it closes again before it is seen.
  Click(MainForm->BrowseSpeed->Widget());
  Dialog()->OnShow = formHandler;
  ASSERT_EQ(Boxes.Boxes.size(), 1u);
  EXPECT_EQ(Boxes.Boxes[0].Text, "Parent handle is invalid.");
  EXPECT_EQ(Boxes.Boxes[0].Caption, Application->Title());
  EXPECT_EQ(Boxes.Boxes[0].Type, mtError);
  EXPECT_EQ(Dialog()->DialogHandle(), nullptr);
  EXPECT_EQ(DestText(), Background);
  EXPECT_EQ(Dialog()->InitDir(), Background);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
}

// With AutoValidate the dialog never lets a person accept an item outside the
// file system: "&Select" is disabled for it, and Enter does nothing. A browse
// callback may still enable the button (BFFM_ENABLEOK), as the component's own
// OnSelectionChange could; the accepted item then has no path.
TEST_F(Destination, AnAcceptedVirtualItemEmptiesTheFieldAndGenerateStaysOff) {
  WriteBytes(Folder.File("p.tga"), SmallTGA(8, 6, 5));
  ChoosePicture(Folder.File("p.tga"));
  for (const char* item : {"Computer", "Network", "Trash"}) {
    Browse([](HWND dialog) {
      ASSERT_TRUE(ClickThrough(kToBackground));
      ClickSelect(dialog);
    });
    ASSERT_EQ(DestText(), Background);
    ASSERT_TRUE(WaitUntil([this] { return GenerateEnabled(); }, 10000));

    bool openAfterPresses = false, enabledBefore = true;
    Browse([&](HWND dialog) {
      ASSERT_TRUE(ClickThrough({item}));
      enabledBefore = ButtonEnabled(dialog, IDOK);
      ClickSelect(dialog);
      QTest::keyClick(Tree(), Qt::Key_Return);
      openAfterPresses = IsWindow(dialog) && WidgetFromHwnd(dialog)->isVisible();
      SendMessageA(dialog, BFFM_ENABLEOK, 0, 1);
      ClickSelect(dialog);
    });
    EXPECT_FALSE(enabledBefore) << item;
    EXPECT_TRUE(openAfterPresses) << item;
    EXPECT_EQ(Dialog()->DisplayName(), item);
    EXPECT_EQ(DestText(), "") << item;
    EXPECT_EQ(Dialog()->InitDir(), "") << item;
    IdleMoment();
    EXPECT_FALSE(GenerateEnabled()) << item;
  }
  // The next showing starts afresh at the desktop.
  std::string current;
  Browse([&](HWND dialog) {
    current = CurrentItemText();
    Click(Button(dialog, IDCANCEL));
  });
  EXPECT_EQ(current, "Desktop");
  EXPECT_TRUE(Boxes.Boxes.empty());
}

// The whole job as a person does it: a JPEG through the "..." beside the
// source field, the background folder through the "..." beside the
// destination field, then "Generate &Background". The tiles are the very
// bytes velvane-cli writes for the same picture.
TEST_F(Destination, PictureFolderAndGenerateGiveTheSameTilesAsTheCommandLine) {
  const std::string picture = Folder.File("my map.jpg");
  fs::copy_file(VELVANE_EXAMPLES "/sample.jpg", picture);
  ASSERT_FALSE(GenerateEnabled());

  ChoosePicture(picture);
  EXPECT_EQ(MainForm->SourceEdit->Text(), picture);
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  EXPECT_EQ(MainForm->SourceGraphic()->ClassName(), "TJPEGImage");
  EXPECT_EQ(MainForm->SourceGraphic()->Width(), 1024);
  EXPECT_EQ(MainForm->SourceGraphic()->Height(), 768);
  IdleMoment();
  EXPECT_FALSE(GenerateEnabled()) << "no folder yet";

  Browse([](HWND dialog) {
    ASSERT_TRUE(ClickThrough(kToBackground));
    ClickSelect(dialog);
  });
  ASSERT_EQ(DestText(), Background);

  // The idle-time rule enables the button.
  ASSERT_TRUE(WaitUntil([this] { return GenerateEnabled(); }, 10000));
  Click(MainForm->GenerateButton->Widget());
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_TRUE(GenerateEnabled());
  EXPECT_TRUE(MainForm->AboutButton->Widget()->isEnabled());
  EXPECT_TRUE(MainForm->ExitButton->Widget()->isEnabled());
  EXPECT_EQ(std::distance(fs::directory_iterator(Background), fs::directory_iterator()), 12);

  const std::string cliOut = Folder.File("cli");
  fs::create_directory(cliOut);
  QProcess cli;
  cli.start(VELVANE_CLI, {QString::fromStdString(picture), QString::fromStdString(cliOut)});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  for (const char* name : kTileNames) {
    const std::vector<char> window = FileBytes(Background + "/" + name);
    const std::vector<char> command = FileBytes(cliOut + "/" + name);
    ASSERT_FALSE(window.empty()) << name;
    EXPECT_EQ(window.size(), command.size()) << name;
    EXPECT_TRUE(window == command) << name << " differs";
  }
}

// Half-Life with HD backgrounds on: Generate into its background folder
// writes the tiles its HD layouts name (stretched, as the window frames), and
// nothing of the classic set.
TEST_F(Destination, TheBackgroundFolderOfAnHDGameGetsThatGamesSet) {
  const std::string steam = Home + "/.local/share/Steam";
  const std::string valve = steam + "/steamapps/common/Half-Life/valve";
  fs::create_directories(steam + "/steamapps");
  std::ofstream(steam + "/steamapps/libraryfolders.vdf")
      << "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"" + steam + "\" }\n}\n";
  fs::create_directories(valve + "/resource/background");
  std::ofstream(valve + "/liblist.gam") << "game \"Half-Life\"\nhd_background \"1\"\n";
  const std::string layout =
      "resolution\t600\t300\nresource/background/HD_a.tga\tfit\t0\t0\n"
      "resource/background/HD_b.tga\tfit\t256\t0\n";
  for (const char* name : {"HD_BackgroundLayout.txt", "HD_BackgroundLoadingLayout.txt"})
    std::ofstream(valve + "/resource/" + name) << layout;
  const std::string picture = Folder.File("my map.jpg");
  fs::copy_file(VELVANE_EXAMPLES "/sample.jpg", picture);
  ChoosePicture(picture);
  // Reached through a link: the folder counts, not the path's text.
  const std::string link = Folder.File("link");
  fs::create_directory_symlink(valve + "/resource/background", link);
  MainForm->DestEdit->SetText(link);
  ASSERT_TRUE(WaitUntil([this] { return GenerateEnabled(); }, 10000));
  Click(MainForm->GenerateButton->Widget());
  EXPECT_TRUE(Boxes.Boxes.empty());
  EXPECT_TRUE(GenerateEnabled());
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(valve + "/resource/background"))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"HD_a.tga", "HD_b.tga"}));

  const std::string mod = Folder.File("cli-mod");
  fs::create_directories(mod + "/resource");
  fs::copy_file(valve + "/liblist.gam", mod + "/liblist.gam");
  fs::copy_file(valve + "/resource/HD_BackgroundLayout.txt",
                mod + "/resource/HD_BackgroundLayout.txt");
  fs::copy_file(valve + "/resource/HD_BackgroundLoadingLayout.txt",
                mod + "/resource/HD_BackgroundLoadingLayout.txt");
  QProcess cli;
  cli.start(VELVANE_CLI,
            {"--mod-dir", QString::fromStdString(mod), QString::fromStdString(picture)});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  for (const char* name : {"HD_a.tga", "HD_b.tga"}) {
    const std::vector<char> window = FileBytes(valve + "/resource/background/" + name);
    ASSERT_FALSE(window.empty()) << name;
    EXPECT_TRUE(window == FileBytes(mod + "/resource/background/" + name)) << name << " differs";
  }
}

}  // namespace
