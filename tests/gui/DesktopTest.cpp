// How the windows sit on the desktop: every window Velvane opens is attached
// to the main window (its transient parent on X11, its parent toplevel on
// Wayland) and offers only a close box; the About box's links read on light
// and dark palettes; the window icon carries every size of the icon set. The
// attachment is checked again on X11 under Xvfb when xvfb-run is installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <functional>
#include <map>
#include <string>

#include "GuiTestSupport.h"
#include "MainWindowFixture.h"
#include "app/fAbout.h"
#include "app/fMain.h"
#include "platform/shell/Windows.h"

namespace {

void Click(TControl* control) { static_cast<QAbstractButton*>(control->Widget())->click(); }

// A window of the program, opened as a user opens it.
struct OpenedWindow {
  const char* Name;
  std::function<void()> Open;
  // Finds the window once it shows; none: the active modal window.
  std::function<QWidget*()> Find;
};

void PrintTo(const OpenedWindow& window, std::ostream* os) { *os << window.Name; }

const OpenedWindow kOpenedWindows[] = {
    {"AboutBox", [] { Click(MainForm->AboutButton); }, nullptr},
    {"OpenPictureDialog", [] { Click(MainForm->ImageSpeed); }, nullptr},
    {"FolderDialog", [] { Click(MainForm->BrowseSpeed); },
     [] {
       const HWND dialog = MainForm->BrowseDirectory->Dialog()->DialogHandle();
       return dialog != nullptr ? WidgetFromHwnd(dialog) : nullptr;
     }},
    {"MessageBox", [] { MainForm->LoadSourcePicture("picture.xyz"); }, nullptr},
};

using MainWindowShown = ShownMainWindow;

class AttachedWindows : public MainWindowShown,
                        public ::testing::WithParamInterface<OpenedWindow> {};

TEST_P(AttachedWindows, HaveTheMainWindowAsTransientParentAndACloseBoxOnly) {
  const OpenedWindow& opened = GetParam();
  QWindow* parent = nullptr;
  Qt::WindowFlags flags;
  ModalDriver driver(
      [&](QWidget* window) {
        parent = window->windowHandle() ? window->windowHandle()->transientParent() : nullptr;
        flags = window->windowFlags();
        if (auto* dialog = qobject_cast<QDialog*>(window))
          dialog->reject();
        else
          window->close();
      },
      opened.Find);
  opened.Open();
  ASSERT_TRUE(driver.Ran());
  EXPECT_EQ(parent, MainForm->Widget()->windowHandle());
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

INSTANTIATE_TEST_SUITE_P(, AttachedWindows, ::testing::ValuesIn(kOpenedWindows),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindowShown, HasACloseBoxOnlyAndStaysAtItsSizeWhenAskedToMaximise) {
  QWidget* window = MainForm->Widget();
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // As Qt's own title bar on Wayland does through its maximise box.
  window->setWindowState(Qt::WindowMaximized);
  IdleMoment();
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(window->size(), QSize(518, 214));
}

TEST_F(MainWindowShown, WindowIconCarriesEverySizeOfTheIconSet) {
  const QList<QSize> sizes = MainForm->Widget()->windowIcon().availableSizes();
  for (const int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(Contrast, FollowsTheRelativeLuminanceOfTheColours) {
  EXPECT_DOUBLE_EQ(ContrastRatio(clBlack, clWhite), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(clRed, clRed), 1.0);
  EXPECT_NEAR(ContrastRatio(clBlue, RGBColor(0x32, 0x32, 0x32)), 1.49, 0.005);
  // A colour that reads already is kept as it is.
  EXPECT_EQ(ReadableColor(clBlue, clWhite), clBlue);
}

// A desktop palette built from its window colour, as light and dark themes give.
struct DesktopPalette {
  const char* Name;
  QColor Window;
};

void PrintTo(const DesktopPalette& palette, std::ostream* os) { *os << palette.Name; }

class LinkColours : public MainWindowShown, public ::testing::WithParamInterface<DesktopPalette> {
 protected:
  void TearDown() override {
    QApplication::setPalette(FOriginal);
    MainWindowShown::TearDown();
  }
  static void UsePalette(const QColor& window) { QApplication::setPalette(QPalette(window)); }

  // Every link reads on the box's background, blue at rest and red under the pointer.
  static void ExpectReadableLinks(TAboutForm& box, const TLabel* hovered) {
    const QColor background = box.Widget()->palette().color(QPalette::Window);
    EXPECT_EQ(background, ToQColor(box.Color()));
    for (TLabel* link : box.Links()) {
      SCOPED_TRACE(link->Name());
      const QColor text = link->Widget()->palette().color(QPalette::WindowText);
      EXPECT_GE(ContrastRatio(RGBColor(text.red(), text.green(), text.blue()), box.Color()), 4.5);
      if (link == hovered) {
        EXPECT_GT(text.red(), std::max(text.green(), text.blue())) << "red";
      } else {
        EXPECT_GT(text.blue(), std::max(text.red(), text.green())) << "blue";
      }
    }
  }

 private:
  QPalette FOriginal = QApplication::palette();
};

const DesktopPalette kPalettes[] = {{"Light", QColor(0xef, 0xef, 0xef)},
                                    {"Dark", QColor(0x32, 0x32, 0x32)}};

TEST_P(LinkColours, ReadOnThePaletteOfTheShowingAndAfterItChanges) {
  UsePalette(GetParam().Window);
  bool ran = false;
  ModalDriver driver([&](QWidget*) {
    ran = true;
    ASSERT_NE(AboutForm, nullptr);
    TAboutForm& box = *AboutForm;
    EXPECT_EQ(box.Color(), clBtnFace);
    ExpectReadableLinks(box, nullptr);
    box.Label5MouseEnter(box.Label6);
    ExpectReadableLinks(box, box.Label6);
    // The desktop switches to the other palette while the box is open.
    const bool dark = GetParam().Window.lightness() < 128;
    UsePalette(kPalettes[dark ? 0 : 1].Window);
    ExpectReadableLinks(box, box.Label6);
    box.Label5MouseLeave(box.Label6);
    ExpectReadableLinks(box, nullptr);
    box.Widget()->close();
  });
  Click(MainForm->AboutButton);
  EXPECT_TRUE(ran);
}

// What the eye gets: on the box as painted, the link's text against the
// colour painted behind it (the commonest in the label's place), under a
// dark palette whose button face differs from its window colour, as
// Adwaita-dark's does.
class RenderedLinks : public MainWindowShown {
 protected:
  void TearDown() override {
    QApplication::setPalette(FOriginal);
    MainWindowShown::TearDown();
  }

 private:
  QPalette FOriginal = QApplication::palette();
};

TEST_F(RenderedLinks, ReadOnTheBoxAsPaintedUnderADarkDesktop) {
  QPalette dark(QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
  QApplication::setPalette(dark);
  bool ran = false;
  ModalDriver driver([&](QWidget*) {
    ran = true;
    ASSERT_NE(AboutForm, nullptr);
    TAboutForm& box = *AboutForm;
    for (const bool hovered : {false, true}) {
      for (TLabel* link : box.Links()) {
        if (hovered) box.Label5MouseEnter(link);
        const QImage shot = box.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place = link->Widget()->geometry();
        std::map<QRgb, int> counts;
        for (int y = place.top(); y <= place.bottom(); ++y)
          for (int x = place.left(); x <= place.right(); ++x) ++counts[shot.pixel(x, y)];
        QRgb behind = 0;
        for (const auto& [colour, count] : counts)
          if (count > counts[behind]) behind = colour;
        const auto toColor = [](QRgb c) { return RGBColor(qRed(c), qGreen(c), qBlue(c)); };
        double best = 1;
        for (const auto& [colour, count] : counts)
          best = std::max(best, ContrastRatio(toColor(colour), toColor(behind)));
        EXPECT_GE(best, 4.5) << link->Name() << (hovered ? " under the pointer" : "");
        if (hovered) box.Label5MouseLeave(link);
      }
    }
    box.Widget()->close();
  });
  Click(MainForm->AboutButton);
  EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(, LinkColours, ::testing::ValuesIn(kPalettes),
                         [](const auto& info) { return std::string(info.param.Name); });

// The attachment again, on X11: this program run under xvfb-run on Qt's xcb platform.
TEST(AttachedWindowsOnX11, HoldUnderXvfb) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: no X11 run";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VELVANE_TEST_QPA", "xcb");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(xvfbRun, {"-a", QCoreApplication::applicationFilePath(),
                        "--gtest_filter=AttachedWindows.*:MainWindowShown.*:"
                        "AttachedWindowsOnX11.RunOnTheRequestedPlatform"});
  ASSERT_TRUE(child.waitForFinished(120000)) << "the X11 run did not end";
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 7 tests.")) << output.toStdString();
}

TEST(AttachedWindowsOnX11, RunOnTheRequestedPlatform) {
  const QByteArray requested = qgetenv("VELVANE_TEST_QPA");
  EXPECT_EQ(QGuiApplication::platformName().toStdString(),
            requested.isEmpty() ? "offscreen" : requested.toStdString());
}

}  // namespace
