/*
 * Opens the about box through the main form's button and checks its layout, its modal behaviour,
 * the colours of its links and what a click on them asks the shell to open. The fixture makes a
 * new main form for each test and deletes it afterwards. The box runs modally, so the checks sit
 * in a callback that a ModalDriver calls while the button's click is still waiting to return.
 * Shell requests go to a hook that records them for comparison after the box has closed. Values
 * needed that late are copied out of the callback, because the box is destroyed by then.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "Version.h"
#include "app/fAbout.h"
#include "app/fMain.h"
#include "platform/gui/ShellExecute.h"

namespace {

// One request as it reached ShellExecuteHook. Parent is only compared as an address and never
// dereferenced, since the window it points to is gone when the calls are checked.
struct ShellCall {
  QWidget* Parent;
  std::string Verb;
  std::string File;
};

class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // CreateForm stores the new form in the global MainForm, which the helpers and tests below use
    // directly.
    Application->CreateForm(MainForm);
    MainForm->Show();
    IdleMoment();
    // The lambda captures this, so the hook may not outlive the fixture; TearDown clears it before
    // anything else.
    ShellExecuteHook = [this](QWidget* parent, const std::string& verb, const std::string& file) {
      Calls.push_back({parent, verb, file});
    };
  }
  void TearDown() override {
    ShellExecuteHook = nullptr;
    delete MainForm;
    // The global would otherwise keep pointing at the deleted form until the next SetUp.
    MainForm = nullptr;
  }

  // Opens the box with the About button and runs inside on it, then closes it
  // with OK unless inside did already.
  void WithAboutBox(const std::function<void(TAboutForm&)>& inside) {
    // Shows that the callback was reached. Without it, a click that opened no box would skip the
    // checks and still pass.
    bool ran = false;
    // The driver has to exist before the click below, because that click does not return until the
    // modal box has closed.
    ModalDriver driver([&](QWidget* window) {
      ran = true;
      ASSERT_NE(AboutForm, nullptr);
      EXPECT_EQ(window, AboutForm->Widget());
      // A copy of the global pointer, so the line that presses OK does not depend on what inside
      // did to AboutForm.
      TAboutForm* box = AboutForm;
      inside(*box);
      // Relies on the window outliving this callback even when inside has closed it: a closed
      // window is merely hidden here, and then OK is not pressed a second time.
      if (window->isVisible()) static_cast<QPushButton*>(box->OKButton->Widget())->click();
    });
    static_cast<QPushButton*>(MainForm->AboutButton->Widget())->click();
    EXPECT_TRUE(ran);
  }

  // Sends the event straight to the widget, so the result does not depend on where the real
  // pointer is.
  static void Enter(TControl* control) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), control->Widget()->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(control->Widget(), &enter);
  }
  static void Leave(TControl* control) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(control->Widget(), &leave);
  }

  // Filled in the order of the clicks, which the link test relies on when it compares by index.
  std::vector<ShellCall> Calls;
  BoxRecorder Boxes;
};

TEST_F(AboutBox, IsLaidOutAsStored) {
  WithAboutBox([](TAboutForm& box) {
    QWidget* window = box.Widget();
    EXPECT_EQ(window->windowTitle(), "About Velvane");
    EXPECT_EQ(window->size(), QSize(396, 257));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(box.Owner(), MainForm);
    EXPECT_EQ(box.Font().Name(), "MS Sans Serif");
    // The form's font height is negative where Qt takes a positive pixel size: -11 here is the 11
    // checked on the widget below.
    EXPECT_EQ(box.Font().Height(), -11);
    // Shown although it equals the default font.
    EXPECT_EQ(window->font().family(), "MS Sans Serif");
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_EQ(box.Label1->Widget()->font().family(), "MS Sans Serif");

    EXPECT_EQ(box.Label9->Caption(), "Velvane");
    EXPECT_EQ(box.Label9->Font().Name(), "Comic Sans MS");
    EXPECT_EQ(box.Label9->Font().Height(), -21);
    // Style holds one bit for each style, so equality with the bold bit also shows that no other
    // style is set.
    EXPECT_EQ(box.Label9->Font().Style(), 1u << fsBold);
    EXPECT_EQ(QPoint(box.Label9->Left(), box.Label9->Top()), QPoint(16, 8));
    // The same version as velvane-cli --version, under the heading.
    EXPECT_EQ(box.VersionLabel->Caption(), "Version " VELVANE_VERSION);
    EXPECT_EQ(QPoint(box.VersionLabel->Left(), box.VersionLabel->Top()), QPoint(16, 40));
    EXPECT_TRUE(box.VersionLabel->ParentFont());
    EXPECT_EQ(box.Bevel1->Widget()->geometry(), QRect(8, 64, 377, 153));
    EXPECT_EQ(box.Bevel1->Shape(), bsBox);
    EXPECT_EQ(box.Bevel1->Style(), bsLowered);
    EXPECT_EQ(box.OKButton->Widget()->geometry(), QRect(312, 224, 75, 25));
    EXPECT_EQ(static_cast<QPushButton*>(box.OKButton->Widget())->text(), "&OK");
    EXPECT_EQ(box.OKButton->ModalResult(), mrOk);
    EXPECT_EQ(box.OKButton->TabOrder(), 0);
    EXPECT_EQ(window->focusWidget(), box.OKButton->Widget()) << "the only control taking the focus";

    const std::string home = VELVANE_HOMEPAGE;
    // Searching backwards from position 0 can match only at index 0, which makes this a test for a
    // prefix.
    EXPECT_EQ(home.rfind("https://", 0), 0u) << "a complete address with its scheme";
    // The rows come in pairs, a description at left 16 and its link at left 240 with the same Top,
    // and the pairs are 24 apart, from 72 down to 192. Link selects the expected colour, cursor
    // and font source in the loop below.
    const struct {
      TLabel* Label;
      int Left, Top;
      std::string Caption;
      bool Link;
    } labels[] = {
        {box.Label1, 16, 72, "TGA image support (Velvane) :", false},
        {box.Label5, 240, 72, home, true},
        {box.Label11, 16, 96, "GIF picture support (giflib) :", false},
        {box.Label12, 240, 96, "http://giflib.sourceforge.net", true},
        {box.Label13, 16, 120, "PNG picture support (libpng, zlib) :", false},
        {box.Label14, 240, 120, "http://www.libpng.org", true},
        {box.Label2, 16, 144, "Image transform (Image work component) :", false},
        {box.Label6, 240, 144, home, true},
        {box.Label3, 16, 168, "Browse Dialog component :", false},
        {box.Label7, 240, 168, home, true},
        {box.Label4, 16, 192, "Author :", false},
        {box.Label8, 240, 192, VELVANE_EMAIL, true},
    };
    for (const auto& l : labels) {
      SCOPED_TRACE(l.Caption);
      EXPECT_EQ(QPoint(l.Label->Left(), l.Label->Top()), QPoint(l.Left, l.Top)) << l.Caption;
      EXPECT_EQ(l.Label->Caption(), l.Caption);
      // The property and the Qt widget are checked separately, since the caption could be stored
      // correctly and still not reach the screen.
      EXPECT_EQ(static_cast<QLabel*>(l.Label->Widget())->text().toStdString(), l.Caption);
      EXPECT_EQ(l.Label->Widget()->focusPolicy(), Qt::NoFocus) << l.Caption;
      EXPECT_EQ(l.Label->Font().Color(), l.Link ? box.LinkColor() : clWindowText) << l.Caption;
      EXPECT_EQ(l.Label->Cursor(), l.Link ? crHandPoint : crDefault) << l.Caption;
      // A link has a font colour of its own and so cannot take its font from the box, although its
      // font name and height are the same.
      EXPECT_EQ(l.Label->ParentFont(), !l.Link) << l.Caption;
      EXPECT_EQ(l.Label->Font().Name(), "MS Sans Serif") << l.Caption;
      EXPECT_EQ(l.Label->Font().Height(), -11) << l.Caption;
    }
  });
}

TEST_F(AboutBox, MainWindowIsDisabledWhileItIsOpenAndItIsCentredOverIt) {
  bool mainEnabled = true;
  QPoint centre;
  WithAboutBox([&](TAboutForm& box) {
    mainEnabled = MainForm->Widget()->isEnabled();
    centre = box.Widget()->frameGeometry().center();
  });
  EXPECT_FALSE(mainEnabled);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
  const QPoint mainCentre = MainForm->Widget()->frameGeometry().center();
  // The Manhattan length adds the two distances: 3 across and 4 down gives 7 and passes, 5 and 4
  // gives 9 and fails.
  EXPECT_LE((centre - mainCentre).manhattanLength(), 8);
}

TEST_F(AboutBox, LinksTurnRedUnderThePointerAndBlueAgainAfter) {
  WithAboutBox([&](TAboutForm& box) {
    for (TLabel* link :
         {box.Label5, box.Label6, box.Label7, box.Label8, box.Label12, box.Label14}) {
      Enter(link);
      EXPECT_EQ(link->Font().Color(), box.HoverColor()) << link->Name();
      // The palette entry is what Qt paints the text with, so this shows that the new font colour
      // reached the widget.
      EXPECT_EQ(link->Widget()->palette().color(QPalette::WindowText), ToQColor(box.HoverColor()));
      // Links visited earlier have been left again, so the other five must be in their resting
      // colour. This catches a handler that colours the wrong label or forgets to restore one.
      for (TLabel* other :
           {box.Label5, box.Label6, box.Label7, box.Label8, box.Label12, box.Label14})
        if (other != link) {
          EXPECT_EQ(other->Font().Color(), box.LinkColor()) << other->Name();
        }
      Leave(link);
      EXPECT_EQ(link->Font().Color(), box.LinkColor()) << link->Name();
      EXPECT_EQ(link->Widget()->palette().color(QPalette::WindowText), ToQColor(box.LinkColor()));
    }
  });
}

TEST_F(AboutBox, ClicksOpenTheLinksAsTheyStand) {
  QWidget* aboutWindow = nullptr;
  bool stillOpen = false;
  WithAboutBox([&](TAboutForm& box) {
    aboutWindow = box.Widget();
    for (TLabel* link :
         {box.Label5, box.Label12, box.Label14, box.Label6, box.Label7, box.Label8}) {
      Enter(link);
      QTest::mouseClick(link->Widget(), Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_EQ(link->Font().Color(), box.HoverColor()) << "red while the pointer stays";
      Leave(link);
    }
    // Label1 is a plain description. A request caused by this click would make the number of calls
    // differ from the six expected.
    QTest::mouseClick(box.Label1->Widget(), Qt::LeftButton, {}, QPoint(2, 2));
    // Has to be read here, because WithAboutBox closes the box as soon as this callback returns.
    stillOpen = box.Widget()->isVisible();
  });
  EXPECT_TRUE(stillOpen);
  // The libraries' home pages, and Velvane's own home page and address for its rows.
  const std::string home = VELVANE_HOMEPAGE;
  // Must keep the order of the click loop above: Label5, 12, 14, 6, 7, 8. The caption of Label8 is
  // the bare mail address, and the scheme is added when it is opened.
  const std::vector<std::string> expected = {
      home, "http://giflib.sourceforge.net",       "http://www.libpng.org", home,
      home, std::string("mailto:") + VELVANE_EMAIL};
  // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(Calls.size(), expected.size());
  for (std::size_t i = 0; i < Calls.size(); ++i) {
    EXPECT_EQ(Calls[i].File, expected[i]);
    EXPECT_EQ(Calls[i].Verb, "open");
    EXPECT_EQ(Calls[i].Parent, aboutWindow);
  }
  EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(AboutBox, OKAndTheCloseBoxCloseItAndEachUseMakesANewBox) {
  // A QPointer turns null by itself when its widget is destroyed, so it can be asked about a
  // deleted window where a raw pointer could not.
  std::vector<QPointer<QWidget>> windows;
  std::vector<TAboutForm*> boxes;
  WithAboutBox([&](TAboutForm& box) {
    windows.emplace_back(box.Widget());
    boxes.push_back(&box);
    static_cast<QPushButton*>(box.OKButton->Widget())->click();
  });
  EXPECT_EQ(AboutForm, nullptr);
  EXPECT_TRUE(windows[0].isNull()) << "destroyed after closing";
  WithAboutBox([&](TAboutForm& box) {
    windows.emplace_back(box.Widget());
    EXPECT_EQ(box.Label5->Font().Color(), box.LinkColor());
    int aboutBoxes = 0;
    // The main form owns the box, so a first box that had not been freed would still be listed
    // here and make the count 2.
    for (int i = 0; i < MainForm->ComponentCount(); ++i)
      aboutBoxes += dynamic_cast<TAboutForm*>(MainForm->Components(i)) != nullptr;
    EXPECT_EQ(aboutBoxes, 1) << "one box at a time";
    // Ends the second box through the window's close path, while the first one ended through OK.
    box.Widget()->close();
  });
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[1].isNull());
  EXPECT_EQ(MainForm->FindComponent("AboutForm"), nullptr);
  EXPECT_TRUE(MainForm->Widget()->isEnabled());
}

}  // namespace
