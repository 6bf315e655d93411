// The main window as velvane.exe shows it: real Win32 windows at the places
// the layout gives them, the rule that enables Generate, and Generate writing
// the tiles. The window is driven through its messages: keys pressed on the
// focused control, text set into a field, whose controls then report the change
// themselves. VELVANE_WINDOW_PICTURE and VELVANE_WINDOW_TILES name a picture and
// a folder for the tiles, which scripts/windows-test.sh compares with the
// Linux velvane-cli's; without them the test makes its own picture.
// VELVANE_WINDOW_DPI names the pixels per inch the run is meant to show at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "PictureWriters.h"
#include "TestFiles.h"
#include "app/Settings.h"
#include "app/fAbout.h"
#include "app/fMain.h"
#include "background/GenerationPlan.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win32Gui.h"

namespace fs = std::filesystem;

namespace {

// Keys as the keyboard sends them: pressed in order, released in reverse.
void PressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  const auto add = [&inputs](WORD key, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    inputs.push_back(input);
  };
  for (WORD key : keys) add(key, 0);
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) add(*key, KEYEVENTF_KEYUP);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Handles the messages the keys sent so far bring, with a bounded wait for them.
void Settle() {
  for (int round = 0; round < 20 && GetQueueStatus(QS_ALLINPUT) != 0; ++round) {
    Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  Application->ProcessMessages();
}

// Keys pressed on the control, which has the focus of the window in front.
void PressOn(TWinControl* control, std::initializer_list<WORD> keys) {
  SetForegroundWindow(MainForm->Handle());
  SetFocus(control->Handle());
  Application->ProcessMessages();
  PressKeys(keys);
  Settle();
}

// Text typed over the field's as a whole: the edit control reports EN_CHANGE itself.
void SetFieldText(TEdit* field, const std::string& text) {
  SetWindowTextW(field->Handle(), WideFromUtf8(text).c_str());
  Application->ProcessMessages();
}

// Steam's folder as the registry records it while the object lives; the
// user's own put back after.
class TSteamPathSet {
 public:
  explicit TSteamPathSet(const std::string& path) {
    FHad = RegGetValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", RRF_RT_REG_SZ, nullptr, FSaved,
                        &FSavedSize) == ERROR_SUCCESS;
    Set(WideFromUtf8(path));
  }
  ~TSteamPathSet() {
    if (FHad)
      Set(FSaved);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath");
  }
  void Set(const std::wstring& path) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"SteamPath", REG_SZ, path.c_str(),
                    static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Valve\\Steam";
  wchar_t FSaved[4096] = {};
  DWORD FSavedSize = sizeof FSaved;
  bool FHad = false;
};

// One main window for the suite: Wine without a window manager takes two
// seconds to take a shown window down.
class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Application->CreateForm(MainForm);
    MainForm->Show();
    Application->ProcessMessages();
  }
  static void TearDownTestSuite() {
    delete MainForm;
    MainForm = nullptr;
  }
  void SetUp() override {
    Application->MessageBoxHook = [this](const TMessageBoxRequest& request) {
      FBoxes.push_back(request.Text);
      FCaptions.push_back(request.Caption);
      return mrOk;
    };
  }
  void TearDown() override {
    Application->MessageBoxHook = nullptr;
    std::error_code ignored;
    fs::remove_all(FScratch, ignored);
  }
  // Back to no picture and no folder.
  void ClearChoices() {
    MainForm->LoadSourcePicture((Scratch() / "none.unknown").string());
    MainForm->DestEdit->SetText("");
    FBoxes.clear();
  }

  // A window's rectangle in the main window's client area, in device pixels.
  static RECT ClientRect(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, MainForm->Handle(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }
  static int Scaled(int value) {
    return MulDiv(value, static_cast<int>(GetDpiForWindow(MainForm->Handle())), 96);
  }
  const fs::path& Scratch() {
    if (FScratch.empty()) FScratch = MakeScratchDir("velvane-window");
    return FScratch;
  }
  // A BMP whose pixels all differ, 64 x 48 unless told.
  std::string WritePicture(int width = 64, int height = 48) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        row[3 * x] = uint8_t(4 * x);
        row[3 * x + 1] = uint8_t(5 * y);
        row[3 * x + 2] = uint8_t(x ^ y);
      }
    }
    const fs::path path = Scratch() / "picture.bmp";
    WriteFileBytes(path, BitmapFileBytes(bitmap));
    return path.string();
  }
  static bool GenerateEnabled() {
    MainForm->UpdateActions();
    return MainForm->GenerateAct->Enabled();
  }

  std::vector<std::string> FBoxes;
  std::vector<std::string> FCaptions;

 private:
  fs::path FScratch;
};

struct TPlace {
  const char* Name;
  int Left, Top, Width, Height;  // Width or Height 0: sized by the control itself
};

TEST_F(MainWindowTest, ControlsAtTheLayoutsPlaces) {
  if (const char* dpi = std::getenv("VELVANE_WINDOW_DPI")) {
    ASSERT_EQ(GetDpiForWindow(MainForm->Handle()), UINT(std::atoi(dpi)));
  }
  const TPlace places[] = {
      {"PreviewImage", 8, 8, 160, 145},     {"SourceEdit", 184, 24, 297, 21},
      {"ImageSpeed", 488, 23, 23, 22},      {"DestEdit", 184, 66, 297, 21},
      {"BrowseSpeed", 488, 65, 23, 22},     {"GenerateButton", 182, 97, 329, 25},
      {"AboutButton", 184, 128, 161, 25},   {"ExitButton", 352, 128, 161, 25},
      {"FitLabel", 8, 165, 0, 0},           {"FitCombo", 36, 161, 76, 0},
      {"PadColorButton", 116, 160, 52, 23}, {"StatusLabel", 8, 192, 503, 14},
  };
  for (const TPlace& place : places) {
    SCOPED_TRACE(place.Name);
    auto* control = dynamic_cast<TControl*>(MainForm->FindComponent(place.Name));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(IsWindowVisible(control->Handle()));
    EXPECT_EQ(GetParent(control->Handle()), MainForm->Handle());
    const RECT rect = ClientRect(control->Handle());
    EXPECT_EQ(rect.left, Scaled(place.Left));
    EXPECT_EQ(rect.top, Scaled(place.Top));
    if (place.Width != 0) {
      EXPECT_EQ(rect.right - rect.left, Scaled(place.Width));
    }
    if (place.Height != 0) {
      EXPECT_EQ(rect.bottom - rect.top, Scaled(place.Height));
    }
  }
  // Each edit's label sits above it, three pixels off.
  for (TLabeledEdit* edit : {MainForm->SourceEdit, MainForm->DestEdit}) {
    SCOPED_TRACE(edit->Name());
    const RECT label = ClientRect(edit->EditLabel()->Handle());
    EXPECT_EQ(label.left, Scaled(edit->Left()));
    EXPECT_EQ(label.bottom, Scaled(edit->Top() - 3));
  }
  RECT client;
  GetClientRect(MainForm->Handle(), &client);
  EXPECT_EQ(client.right, Scaled(518));
  EXPECT_EQ(client.bottom, Scaled(214));
}

TEST_F(MainWindowTest, WindowsOfTheControlsKind) {
  const std::pair<const char*, const wchar_t*> kinds[] = {
      {"SourceEdit", L"Edit"},   {"GenerateButton", L"Button"}, {"ImageSpeed", L"Button"},
      {"FitCombo", L"ComboBox"}, {"StatusLabel", L"Static"},
  };
  for (const auto& [name, windowClass] : kinds) {
    SCOPED_TRACE(name);
    auto* control = dynamic_cast<TControl*>(MainForm->FindComponent(name));
    ASSERT_NE(control, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(control->Handle(), className, 64);
    EXPECT_EQ(_wcsicmp(className, windowClass), 0) << Utf8FromWide(className);
  }
  wchar_t text[64] = {};
  GetWindowTextW(MainForm->GenerateButton->Handle(), text, 64);
  EXPECT_EQ(Utf8FromWide(text), "Generate &Background");
  GetWindowTextW(MainForm->Handle(), text, 64);
  EXPECT_EQ(Utf8FromWide(text), "Velvane");
  EXPECT_EQ(MainForm->FitCombo->Items(), (std::vector<std::string>{"Stretch", "Crop", "Pad"}));
}

struct TEnableCase {
  const char* Name;
  bool Picture;
  bool Folder;
  bool DeleteFolder;
  bool Enabled;
};

TEST_F(MainWindowTest, GenerateEnabledWithPictureAndFolder) {
  const TEnableCase cases[] = {
      {"nothing chosen", false, false, false, false},
      {"picture only", true, false, false, false},
      {"folder only", false, true, false, false},
      {"both", true, true, false, true},
      {"both, the folder deleted since", true, true, true, false},
  };
  for (const TEnableCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearChoices();
    const fs::path folder = Scratch() / c.Name;
    if (c.Picture) MainForm->LoadSourcePicture(WritePicture());
    if (c.Folder) {
      fs::create_directories(folder);
      SetFieldText(MainForm->DestEdit, folder.string());
    }
    if (c.DeleteFolder) fs::remove_all(folder);
    EXPECT_EQ(GenerateEnabled(), c.Enabled);
    // The action's state reaches the button's window.
    EXPECT_EQ(IsWindowEnabled(MainForm->GenerateButton->Handle()) != FALSE, c.Enabled);
    EXPECT_TRUE(FBoxes.empty());
  }
}

TEST_F(MainWindowTest, GenerateWritesTheTiles) {
  const char* picture = std::getenv("VELVANE_WINDOW_PICTURE");
  const char* tiles = std::getenv("VELVANE_WINDOW_TILES");
  const fs::path folder = tiles != nullptr ? fs::path(tiles) : Scratch() / "tiles";
  fs::create_directories(folder);
  MainForm->LoadSourcePicture(picture != nullptr ? std::string(picture) : WritePicture());
  SetFieldText(MainForm->DestEdit, folder.string());
  ASSERT_TRUE(GenerateEnabled());
  ASSERT_EQ(MainForm->FitCombo->ItemIndex(), int(asStretch));
  PressOn(MainForm->SourceEdit, {VK_MENU, 'B'});
  EXPECT_EQ(MainForm->StatusLabel->Caption(), "12 tiles in " + folder.string());
  for (const char* name : kTileNames) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFileBytes(folder / name);
    // 256 x 256 (the last column 32 wide), 24 bits, after an 18-byte header.
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[2], 2) << "uncompressed true colour";
    EXPECT_EQ(bytes[16], 24);
  }
  // The buttons are back once it is done.
  EXPECT_TRUE(IsWindowEnabled(MainForm->ExitButton->Handle()));
  EXPECT_TRUE(IsWindowEnabled(MainForm->AboutButton->Handle()));
}

// The fit chosen with the arrow keys in the list, as the list reports it: the
// preview and Colour... follow, window.conf remembers it, and Generate, by
// its mnemonic, writes the tiles of that fit.
TEST_F(MainWindowTest, FitChosenByKeysReachesTheTiles) {
  ClearChoices();
  // Twice as wide as high: cropped and stretched tiles differ.
  MainForm->LoadSourcePicture(WritePicture(96, 48));
  const fs::path folder = Scratch() / "crop";
  fs::create_directories(folder);
  SetFieldText(MainForm->DestEdit, folder.string());
  TGenerationOptions crop;
  crop.Aspect = asCrop;
  const fs::path expected = Scratch() / "expected";
  fs::create_directories(expected);
  TGenerationPlan::ForFolder(expected.string()).Run(*MainForm->SourceGraphic(), crop);

  SendMessageW(MainForm->FitCombo->Handle(), CB_SETCURSEL, asStretch, 0);
  PressOn(MainForm->FitCombo, {VK_DOWN});
  EXPECT_EQ(MainForm->FitCombo->ItemIndex(), int(asCrop));
  EXPECT_EQ(MainForm->Fit().Aspect, asCrop);
  const std::vector<uint8_t> settings = ReadFileBytes(WindowSettingsPath());
  EXPECT_EQ(std::string(settings.begin(), settings.end()), "fit=crop\npad-color=#000000\n");
  MainForm->UpdateActions();
  EXPECT_FALSE(IsWindowEnabled(MainForm->PadColorButton->Handle()));

  PressOn(MainForm->FitCombo, {VK_MENU, 'B'});
  EXPECT_EQ(MainForm->StatusLabel->Caption(), "12 tiles in " + folder.string());
  for (const char* name : kTileNames) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ReadFileBytes(folder / name) == ReadFileBytes(expected / name))
        << "not the cropped tile";
  }

  // Pad, one further down, is the fit with a colour.
  PressOn(MainForm->FitCombo, {VK_DOWN});
  EXPECT_EQ(MainForm->Fit().Aspect, asPad);
  MainForm->UpdateActions();
  EXPECT_TRUE(IsWindowEnabled(MainForm->PadColorButton->Handle()));
  PressOn(MainForm->FitCombo, {VK_HOME});
  EXPECT_EQ(MainForm->Fit().Aspect, asStretch);
  MainForm->UpdateActions();
  EXPECT_FALSE(IsWindowEnabled(MainForm->PadColorButton->Handle()));
  ClearChoices();
}

// The folder typed into the field, as the field reports it: "Best size" and
// the preview's frame follow the game whose background folder it is.
TEST_F(MainWindowTest, FolderFieldFollowsAHalfLifeHDFolder) {
  const fs::path steam = Scratch() / "Steam";
  const fs::path game = steam / "steamapps" / "common" / "Half-Life" / "valve";
  fs::create_directories(game / "resource" / "background");
  const std::string liblist = "game \"Half-Life\"\nhd_background \"1\"\n";
  WriteFileBytes(game / "liblist.gam", std::vector<uint8_t>(liblist.begin(), liblist.end()));
  const std::string layout =
      "resolution\t3840\t1600\nresource/background/HD_a.tga\tscaled\t0\t0\n"
      "resource/background/HD_b.tga\tscaled\t1920\t0\n";
  for (const char* name : {"HD_BackgroundLayout.txt", "HD_BackgroundLoadingLayout.txt"})
    WriteFileBytes(game / "resource" / name, std::vector<uint8_t>(layout.begin(), layout.end()));
  fs::create_directories(Scratch() / "plain");
  const TSteamPathSet steamPath(steam.string());

  ClearChoices();
  MainForm->LoadSourcePicture(WritePicture());
  const struct {
    const char* Name;
    fs::path Folder;
    const char* Label;
    bool HD;  // the preview framed at 3840 x 1600, else at 4:3
  } cases[] = {
      {"Half-Life HD", game / "resource" / "background",
       "Source Image (Best size 3840x1600) :", true},
      {"a plain folder", Scratch() / "plain", "Source Image (Best size 800x604) :", false},
      {"Half-Life HD again", game / "resource" / "background",
       "Source Image (Best size 3840x1600) :", true},
      {"no folder", fs::path(), "Source Image (Best size 800x604) :", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetFieldText(MainForm->DestEdit, c.Folder.string());
    EXPECT_EQ(MainForm->SourceEdit->EditLabel()->Caption(), c.Label);
    const TGraphic* shown = MainForm->PreviewImage->Picture().Graphic();
    ASSERT_NE(shown, nullptr);
    if (c.HD) {
      EXPECT_GT(shown->Width(), 2 * shown->Height());
    } else {
      EXPECT_EQ(3 * shown->Width(), 4 * shown->Height());
    }
  }
  EXPECT_TRUE(FBoxes.empty());
}

// Text that is no caption shows its "&" as it is: the status line and the
// tooltips; the fit's label keeps its mnemonic.
TEST_F(MainWindowTest, AmpersandsShowAsTheyAre) {
  const fs::path folder = Scratch() / "Tom & Jerry";
  fs::create_directories(folder);
  ClearChoices();
  MainForm->LoadSourcePicture(WritePicture());
  SetFieldText(MainForm->DestEdit, folder.string());
  ASSERT_TRUE(GenerateEnabled());
  PressOn(MainForm->SourceEdit, {VK_MENU, 'B'});
  const std::string status = "12 tiles in " + folder.string();
  wchar_t text[512] = {};
  GetWindowTextW(MainForm->StatusLabel->Handle(), text, 512);
  EXPECT_EQ(Utf8FromWide(text), status);
  const struct {
    const char* Name;
    HWND Window;
    LONG_PTR NoPrefix;
    bool Expected;
  } cases[] = {
      {"the status line", MainForm->StatusLabel->Handle(), SS_NOPREFIX, true},
      {"the status line's tooltip",
       reinterpret_cast<HWND>(GetPropW(MainForm->StatusLabel->Handle(), L"VelvaneTooltip")),
       TTS_NOPREFIX, true},
      {"the fit's label", MainForm->FitLabel->Handle(), SS_NOPREFIX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Window, nullptr);
    EXPECT_EQ((GetWindowLongPtrW(c.Window, GWL_STYLE) & c.NoPrefix) != 0, c.Expected);
  }
  // The tooltip holds the line as it is.
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = MainForm->StatusLabel->Handle();
  info.uId = reinterpret_cast<UINT_PTR>(MainForm->StatusLabel->Handle());
  info.lpszText = text;
  text[0] = L'\0';
  SendMessageW(cases[1].Window, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(Utf8FromWide(text), status);
  ClearChoices();
}

// The context menu of the folder's "..." and field lists the Steam games of a
// made-up Steam folder the registry points to; choosing one sets the field as
// the folder dialog does. The menu is answered instead of tracked.
TEST_F(MainWindowTest, GamesMenuChoosesAGamesBackgroundFolder) {
  const fs::path steam = Scratch() / "Steam";
  const fs::path games = steam / "steamapps" / "common" / "Half-Life";
  for (const auto& [mod, liblist] :
       {std::pair<const char*, std::string>{"cstrike", "game \"CS\"\n"},
        {"fish", "game \"Fish & Chips\"\n"}}) {
    fs::create_directories(games / mod / "resource" / "background");
    WriteFileBytes(games / mod / "liblist.gam",
                   std::vector<uint8_t>(liblist.begin(), liblist.end()));
  }
  const fs::path fish = games / "fish" / "resource" / "background";

  TSteamPathSet steamPath(steam.string());

  ClearChoices();
  MainForm->LoadSourcePicture(WritePicture());
  const struct {
    const char* Name;
    TControl* Control;
    LPARAM Point;  // where the menu is asked for; (-1, -1): from the keyboard
  } cases[] = {
      {"right-click on the button", MainForm->BrowseSpeed, MAKELPARAM(10, 10)},
      {"the menu key in the field", MainForm->DestEdit, MAKELPARAM(-1, -1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    MainForm->DestEdit->SetText("");
    ASSERT_FALSE(GenerateEnabled());
    std::vector<std::string> captions;
    PopupMenuHook = [&captions](const TPopupMenu& menu) {
      for (int i = 0; i < menu.Count(); ++i) captions.push_back(menu.Items(i)->Caption());
      return 1;
    };
    SendMessageW(c.Control->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c.Control->Handle()),
                 c.Point);
    PopupMenuHook = nullptr;
    EXPECT_EQ(captions, (std::vector<std::string>{"Counter-Strike", "Fish && Chips"}));
    EXPECT_EQ(MainForm->DestEdit->Text(), fish.string());
    EXPECT_EQ(MainForm->BrowseDirectory->Dialog()->InitDir(), fish.string());
    EXPECT_TRUE(GenerateEnabled());
    EXPECT_TRUE(FBoxes.empty());
  }

  // No Steam folder: one entry saying so, which does nothing.
  steamPath.Set(WideFromUtf8((Scratch() / "no Steam").string()));
  MainForm->DestEdit->SetText("");
  std::vector<std::string> captions;
  PopupMenuHook = [&captions](const TPopupMenu& menu) {
    for (int i = 0; i < menu.Count(); ++i)
      captions.push_back(std::string(menu.Items(i)->Enabled() ? "" : "(disabled) ") +
                         menu.Items(i)->Caption());
    return 0;
  };
  SendMessageW(MainForm->BrowseSpeed->Handle(), WM_CONTEXTMENU,
               reinterpret_cast<WPARAM>(MainForm->BrowseSpeed->Handle()), MAKELPARAM(10, 10));
  PopupMenuHook = nullptr;
  EXPECT_EQ(captions, std::vector<std::string>{"(disabled) No Steam games found"});
  EXPECT_EQ(MainForm->DestEdit->Text(), "");
  ClearChoices();
}

struct TKeyCase {
  const char* Name;
  const char* Focus;  // the control with the focus before the keys
  std::initializer_list<WORD> Keys;
  const char* Action;   // the action run, or none
  const char* Focused;  // the control with the focus after, or none to check
};

TEST_F(MainWindowTest, KeysRunTheActions) {
  const TKeyCase cases[] = {
      {"Ctrl+O", "GenerateButton", {VK_CONTROL, 'O'}, "OpenPicture", nullptr},
      {"Ctrl+D", "SourceEdit", {VK_CONTROL, 'D'}, "BrowseDirectory", nullptr},
      {"Enter in the picture's field", "SourceEdit", {VK_RETURN}, "OpenPicture", nullptr},
      {"Enter in the folder's field", "DestEdit", {VK_RETURN}, "BrowseDirectory", nullptr},
      {"Alt+A", "SourceEdit", {VK_MENU, 'A'}, "AboutAct", nullptr},
      {"Alt+X", "SourceEdit", {VK_MENU, 'X'}, "FileExit", nullptr},
      {"Alt+F goes to the fit", "SourceEdit", {VK_MENU, 'F'}, nullptr, "FitCombo"},
      {"Tab from the picture's field", "SourceEdit", {VK_TAB}, nullptr, "DestEdit"},
      {"Tab from the fit", "FitCombo", {VK_TAB}, nullptr, "PadColorButton"},
  };
  // Every action records its name instead of running, until the test ends however it ends.
  std::vector<std::string> ran;
  struct Restore {
    std::vector<std::pair<TAction*, TNotifyEvent>> Saved;
    ~Restore() {
      for (auto& [action, event] : Saved) action->OnExecute = event;
    }
  } restore;
  for (int i = 0; i < MainForm->MainAction->ActionCount(); ++i) {
    TAction* action = MainForm->MainAction->Actions(i);
    restore.Saved.emplace_back(action, action->OnExecute);
    action->OnExecute = [&ran, action](TPersistent*) { ran.push_back(action->Name()); };
  }
  // Colour is enabled for Pad only; Tab reaches it then.
  SendMessageW(MainForm->FitCombo->Handle(), CB_SETCURSEL, asCrop, 0);
  PressOn(MainForm->FitCombo, {VK_DOWN});
  ASSERT_EQ(MainForm->Fit().Aspect, asPad);
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ran.clear();
    auto* focus = dynamic_cast<TWinControl*>(MainForm->FindComponent(c.Focus));
    ASSERT_NE(focus, nullptr);
    MainForm->UpdateActions();
    PressOn(focus, c.Keys);
    EXPECT_EQ(
        ran, c.Action != nullptr ? std::vector<std::string>{c.Action} : std::vector<std::string>{});
    if (c.Focused != nullptr) {
      auto* focused = dynamic_cast<TWinControl*>(MainForm->FindComponent(c.Focused));
      ASSERT_NE(focused, nullptr);
      EXPECT_EQ(GetFocus(), focused->Handle());
    }
  }
  PressOn(MainForm->FitCombo, {VK_HOME});
  EXPECT_EQ(MainForm->Fit().Aspect, asStretch);
}

// The keys that ask for a context menu open the folder field's menu.
TEST_F(MainWindowTest, MenuKeysOpenTheFieldsMenu) {
  const struct {
    const char* Name;
    std::initializer_list<WORD> Keys;
  } cases[] = {
      {"Shift+F10", {VK_SHIFT, VK_F10}},
      {"the menu key", {VK_APPS}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int shown = 0;
    PopupMenuHook = [&shown](const TPopupMenu&) {
      ++shown;
      return -1;
    };
    SetForegroundWindow(MainForm->Handle());
    SetFocus(MainForm->DestEdit->Handle());
    Application->ProcessMessages();
    PressKeys(c.Keys);
    for (int round = 0; round < 20 && GetQueueStatus(QS_ALLINPUT) != 0; ++round) {
      Application->ProcessMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    Application->ProcessMessages();
    PopupMenuHook = nullptr;
    EXPECT_EQ(shown, 1);
  }
}

// Drives the system's open dialog from a timer of the thread that shows it:
// selects the first file of the list, notes what the preview pane shows,
// then presses Open.
struct TOpenDialogDriver {
  static inline int Ticks = 0;
  static inline bool Selected = false;
  static inline bool SawPreview = false;
  static inline std::string SizeText;

  static HWND ShownDialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
          wchar_t className[16] = {};
          GetClassNameW(window, className, 16);
          if (!IsWindowVisible(window) || wcscmp(className, L"#32770") != 0) return TRUE;
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }

  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = ShownDialog();
    if (dialog == nullptr) return;
    auto* picker = MainForm->OpenPicture->Dialog();
    if (++Ticks > 100) {  // never got there: give up rather than hang
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    if (!Selected) {
      HWND view = FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr);
      HWND list = view != nullptr ? FindWindowExW(view, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
      if (list == nullptr || ListView_GetItemCount(list) == 0) return;
      ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      Selected = true;
      return;
    }
    if (picker->PreviewBitmap() == nullptr) return;
    SawPreview = true;
    SizeText = picker->SizeText();
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
};

TEST_F(MainWindowTest, OpenDialogPreviewsAndOpensThePicture) {
  const std::string picture = WritePicture();
  MainForm->OpenPicture->Dialog()->SetInitialDir(Scratch().string());
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &TOpenDialogDriver::Tick);
  MainForm->OpenPicture->Execute();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(TOpenDialogDriver::Selected);
  EXPECT_TRUE(TOpenDialogDriver::SawPreview);
  EXPECT_EQ(TOpenDialogDriver::SizeText, "64 x 48");
  // Accepted: the picture is the window's.
  EXPECT_TRUE(fs::equivalent(MainForm->SourceEdit->Text(), picture));
  ASSERT_NE(MainForm->SourceGraphic(), nullptr);
  EXPECT_EQ(MainForm->SourceGraphic()->Width(), 64);
  // The main window is back in use.
  EXPECT_TRUE(IsWindowEnabled(MainForm->Handle()));
}

TEST_F(MainWindowTest, ErrorsOfHandlersGoToABoxTitledAfterTheProgram) {
  RunHandler([] { throw Exception("The handler failed"); });
  EXPECT_EQ(FBoxes, std::vector<std::string>{"The handler failed."});
  // The program file's name, from its full Windows path.
  EXPECT_EQ(FCaptions, std::vector<std::string>{"Velvane-window-test"});
}

// While the About box shows, the main window takes no input; OK ends it.
struct TAboutBoxDriver {
  static inline bool MainEnabled = true;
  static inline bool Shown = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (AboutForm == nullptr || !IsWindowVisible(AboutForm->Handle()) || Shown) return;
    Shown = true;
    MainEnabled = IsWindowEnabled(MainForm->Handle()) != FALSE;
    // The button as the user clicks it: through its window's notification.
    SendMessageW(AboutForm->OKButton->Handle(), BM_CLICK, 0, 0);
  }
};

// Enter presses the focused OK; Escape closes the box as its close box does.
struct TAboutKeysDriver {
  static inline std::initializer_list<WORD> Keys;
  static inline int Ticks = 0;
  static inline bool Pressed = false;
  static inline bool OKClicked = false;
  static inline bool ClosedByTheTest = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (AboutForm == nullptr || !IsWindowVisible(AboutForm->Handle())) return;
    if (!Pressed) {
      Pressed = true;
      AboutForm->OKButton->OnClick = [](TPersistent*) { OKClicked = true; };
      PressKeys(Keys);
    } else if (++Ticks > 40) {  // the keys did nothing: closed here rather than hang
      ClosedByTheTest = true;
      PostMessageW(AboutForm->Handle(), WM_CLOSE, 0, 0);
    }
  }
};

TEST_F(MainWindowTest, EnterAndEscapeCloseTheAboutBox) {
  const struct {
    const char* Name;
    std::initializer_list<WORD> Keys;
    bool OKClicked;
  } cases[] = {
      {"Enter", {VK_RETURN}, true},
      {"Escape", {VK_ESCAPE}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAboutKeysDriver::Keys = c.Keys;
    TAboutKeysDriver::Ticks = 0;
    TAboutKeysDriver::Pressed = TAboutKeysDriver::OKClicked = false;
    TAboutKeysDriver::ClosedByTheTest = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &TAboutKeysDriver::Tick);
    // Alt+A shows the box; the driver's keys go to it.
    PressOn(MainForm->SourceEdit, {VK_MENU, 'A'});
    KillTimer(nullptr, timer);
    EXPECT_TRUE(TAboutKeysDriver::Pressed);
    EXPECT_FALSE(TAboutKeysDriver::ClosedByTheTest);
    EXPECT_EQ(TAboutKeysDriver::OKClicked, c.OKClicked);
    EXPECT_EQ(AboutForm, nullptr);
  }
}

TEST_F(MainWindowTest, AboutBoxIsModal) {
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &TAboutBoxDriver::Tick);
  MainForm->AboutAct->Execute();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(TAboutBoxDriver::Shown);
  EXPECT_FALSE(TAboutBoxDriver::MainEnabled);
  EXPECT_TRUE(IsWindowEnabled(MainForm->Handle()));
  EXPECT_EQ(AboutForm, nullptr);
}

}  // namespace
