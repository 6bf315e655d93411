/*
 * Checks the platform's controls against the Qt widgets beneath them: conversion of pictures,
 * painting, mouse and key events, modal forms, the file dialog and its preview pane. Painted
 * results are read as pixels from a grabbed image of the widget. A modal call blocks its caller,
 * so a ModalDriver is set up first and acts on the window from inside the call. Picture files for
 * the dialog and the pane are written to a scratch folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "platform/gui/ExtDlgs.h"
#include "platform/gui/GraphicImage.h"
#include "platform/gui/ShellExecute.h"
#include "platform/gui/StdCtrls.h"

namespace {

TEST(GraphicImage, CopiesPixelsExactlyFromAnyBitDepth) {
  TBitmap bitmap;
  bitmap.NewImage(3, 2, pf24bit, false);
  // Each pixel gets its own colour, so swapped channels or exchanged rows would show. The quad is
  // written blue first and qRgb takes red first: at (2, 1) the quad is {20, 101, 203} and the
  // expected value is qRgb(203, 101, 20).
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      bitmap.SetPixelQuad(x, y, {uint8_t(10 * x), uint8_t(100 + y), uint8_t(200 + x + y), 0});
  const QImage image = GraphicToQImage(bitmap);
  ASSERT_EQ(image.size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(image.pixel(x, y), qRgb(200 + x + y, 100 + y, 10 * x)) << x << "," << y;

  TBitmap indexed;
  indexed.NewImage(2, 1, pf8bit, true);
  std::vector<TRGBQuad> palette(256);
  palette[1] = {1, 2, 3, 0};
  palette[2] = {250, 251, 252, 0};
  indexed.SetPalette(palette);
  // The indexes run against the order of the palette entries, so pixel 0 must take entry 2, {250,
  // 251, 252}, which reads as qRgb(252, 251, 250).
  indexed.ScanLine(0)[0] = 2;
  indexed.ScanLine(0)[1] = 1;
  const QImage fromIndexed = GraphicToQImage(indexed);
  EXPECT_EQ(fromIndexed.pixel(0, 0), qRgb(252, 251, 250));
  EXPECT_EQ(fromIndexed.pixel(1, 0), qRgb(3, 2, 1));
}

// A bitmap that was never given a size has no pixels to copy, and a null image lets the caller
// recognise that.
TEST(GraphicImage, EmptyGraphicGivesNullImage) {
  TBitmap empty;
  EXPECT_TRUE(GraphicToQImage(empty).isNull());
}

TEST(Image, StretchedPictureFillsTheBox) {
  TForm form(Application);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetBounds(0, 0, 16, 10);
  image->SetStretch(true);
  TBitmap bitmap;
  bitmap.NewImage(2, 1, pf24bit, false);
  // Blue comes first in the quad, so the left pixel is red and the right one blue.
  bitmap.SetPixelQuad(0, 0, {0, 0, 255, 0});
  bitmap.SetPixelQuad(1, 0, {255, 0, 0, 0});
  image->Picture().Assign(&bitmap);
  // The local bitmap is destroyed before the form, so the image box may not hold on to it.
  ASSERT_NE(image->Picture().Graphic(), &bitmap) << "the box keeps its own copy";
  const QImage shot = image->Widget()->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(16, 10));
  // Stretched from 2 by 1 to 16 by 10, the colours meet at x = 8. The two corners lie farthest
  // from that edge and so show the source colours unmixed.
  EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(shot.pixel(15, 9)), QColor(0, 0, 255));
}

TEST(Bevel, LoweredBoxIsDarkAtTopLeftAndLightAtBottomRight) {
  TForm form(Application);
  auto* bevel = new TBevel(&form);
  bevel->SetParent(&form);
  bevel->SetBounds(0, 0, 20, 10);
  const QImage shot = bevel->Widget()->grab().toImage();
  // The expected colours come from the widget's own palette, so the test does not depend on the
  // desktop's theme.
  const QPalette palette = bevel->Widget()->palette();
  const QRgb dark = palette.color(QPalette::Dark).rgb();
  const QRgb light = palette.color(QPalette::Light).rgb();
  // One point on each side of the 20 by 10 box: row 0, column 0, row 9 and column 19. They stay
  // clear of the corners, where dark and light meet.
  EXPECT_EQ(shot.pixel(5, 0), dark);
  EXPECT_EQ(shot.pixel(0, 5), dark);
  EXPECT_EQ(shot.pixel(5, 9), light);
  EXPECT_EQ(shot.pixel(19, 5), light);
}

TEST(Label, EnterLeaveAndClickReachTheHandlers) {
  TForm form(Application);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetCaption("link");
  // One list for the three handlers records their order as well as their number.
  std::vector<std::string> events;
  // The sender is checked too, because one handler can serve several labels and must be told which
  // one it was.
  label->OnMouseEnter = [&](TPersistent* s) { events.push_back(s == label ? "enter" : "?"); };
  label->OnMouseLeave = [&](TPersistent*) { events.push_back("leave"); };
  label->OnClick = [&](TPersistent*) { events.push_back("click"); };
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  form.Show();
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label->Widget()->mapToGlobal(QPointF(2, 2)));
  // sendEvent returns only after the event has been handled, so the recorded order is the order of
  // these calls.
  QApplication::sendEvent(label->Widget(), &enter);
  QTest::mouseClick(label->Widget(), Qt::LeftButton, {}, QPoint(2, 2));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(label->Widget(), &leave);
  EXPECT_EQ(events, (std::vector<std::string>{"enter", "click", "leave"}));
}

TEST(Label, SizesItselfToItsText) {
  TForm form(Application);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetCaption("x");
  // The width is read straight after the caption is set, without an event loop in between, so the
  // label has to resize at once.
  const int narrow = label->Width();
  label->SetCaption("a much longer text");
  EXPECT_GT(label->Width(), narrow);
  label->SetCaption("Save && close");
  // A doubled "&" in a caption stands for one, and the Qt label receives the text with that
  // already resolved.
  EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(), "Save & close");
}

TEST(ModalForm, OtherWindowsAreDisabledUntilAButtonSetsTheModalResult) {
  TForm main(Application);
  main.Show();
  // Owned by main, which frees it, so the form can still be asked about its window after ShowModal
  // has returned.
  auto* modal = new TForm(&main);
  auto* ok = new TButton(modal);
  ok->SetParent(modal);
  ok->SetModalResult(mrOk);
  // Starts as true, so the check below fails if the callback never sets it.
  bool mainEnabledInside = true;
  ModalDriver driver([&](QWidget* window) {
    EXPECT_EQ(window, modal->Widget());
    mainEnabledInside = main.Widget()->isEnabled();
    // The click sets the form's modal result to mrOk, which ends the modal loop and becomes the
    // value of ShowModal.
    static_cast<QPushButton*>(ok->Widget())->click();
  });
  EXPECT_EQ(modal->ShowModal(), mrOk);
  EXPECT_TRUE(driver.Ran());
  EXPECT_FALSE(mainEnabledInside);
  EXPECT_TRUE(main.Widget()->isEnabled());
  // Ending the modal loop hides the form but does not destroy it.
  EXPECT_FALSE(modal->Widget()->isVisible());
}

TEST(ModalForm, TheCloseBoxEndsItWithCancel) {
  TForm main(Application);
  main.Show();
  auto* modal = new TForm(&main);
  ModalDriver driver([](QWidget* window) { window->close(); });
  EXPECT_EQ(modal->ShowModal(), mrCancel);
  EXPECT_TRUE(main.Widget()->isEnabled());
}

TEST(ModalForm, CentresOverItsOwnerWhenAsked) {
  TForm main(Application);
  main.SetBorderStyle(bsSingle);
  // Puts the owner's centre near (300, 200). A box left at the origin would have its centre near
  // (50, 30) and fail the checks.
  main.SetBounds(100, 50, 400, 300);
  main.Show();
  auto* modal = new TForm(&main);
  modal->SetClientWidth(100);
  modal->SetClientHeight(60);
  modal->SetPosition(poOwnerFormCenter);
  QPoint centre;
  ModalDriver driver([&](QWidget* window) {
    centre = window->frameGeometry().center();
    window->close();
  });
  modal->ShowModal();
  // Placed before it shows, when its frame's size is not known yet.
  EXPECT_LE(std::abs(centre.x() - main.Widget()->frameGeometry().center().x()), 4);
  EXPECT_LE(std::abs(centre.y() - main.Widget()->frameGeometry().center().y()), 4);
}

TEST(ShellExecuteCall, GoesToTheHookWhenOneIsSet) {
  std::vector<std::string> calls;
  ShellExecuteHook = [&](QWidget*, const std::string& verb, const std::string& file) {
    calls.push_back(verb + " " + file);
  };
  // By the convention of ShellExecute a result above 32 means success, and a call taken over by
  // the hook has to report that too.
  EXPECT_GT(ShellExecute(nullptr, "open", "mailto:someone@example.org", "", "", SW_SHOWNORMAL), 32);
  // The hook refers to the local list and must not be called after this test.
  ShellExecuteHook = nullptr;
  EXPECT_EQ(calls, std::vector<std::string>{"open mailto:someone@example.org"});
}

TEST(OpenDialog, FilterConvertsToQtsForm) {
  // Texts and patterns alternate between the bars. Qt wants them joined, with the patterns in
  // brackets and separated by blanks: "Targa (*.tga)|*.tga" becomes "Targa (*.tga) (*.tga)". The
  // semicolon that ends the first pattern list must not produce an empty pattern.
  const std::string filter =
      "All (*.tga;*.png;*.gif;*.jpg;*.jpeg;*.bmp)|*.tga;*.png;*.gif;*.jpg;*.jpeg;*.bmp;|Targa "
      "(*.tga)|*.tga|Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|JPEG Image "
      "File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp";
  EXPECT_EQ(QtNameFilters(filter),
            (std::vector<std::string>{
                "All (*.tga;*.png;*.gif;*.jpg;*.jpeg;*.bmp) (*.tga *.png *.gif *.jpg *.jpeg *.bmp)",
                "Targa (*.tga) (*.tga)", "Portable Network Graphics (*.png) (*.png)",
                "GIF Image (*.gif) (*.gif)", "JPEG Image File (*.jpg) (*.jpg)",
                "JPEG Image File (*.jpeg) (*.jpeg)", "Bitmaps (*.bmp) (*.bmp)"}));
  // An empty filter gives no entries, not one entry without text.
  EXPECT_TRUE(QtNameFilters("").empty());
}

TEST(OpenDialog, OpensWithTheFirstFilterAndReturnsTheChosenName) {
  ScratchFolder folder;
  WriteBytes(folder.File("p.tga"), SmallTGA(3, 2, 9));
  TOpenPictureDialog dialog(nullptr);
  dialog.SetFilter("Targa (*.tga)|*.tga|Bitmaps (*.bmp)|*.bmp");
  QStringList filters, shown;
  QString selectedFilter;
  QString sizeText;
  bool fileMode = false;
  ModalDriver driver([&](QWidget* window) {
    // The cast gives null for a window of another kind. The child lookups below need Qt's own file
    // dialog.
    auto* qt = qobject_cast<QFileDialog*>(window);
    ASSERT_NE(qt, nullptr);
    filters = qt->nameFilters();
    selectedFilter = qt->selectedNameFilter();
    // "fileTypeCombo" is the name of a child inside Qt's dialog. If it were not found, the list
    // would stay empty and the comparison below would fail.
    if (auto* types = qt->findChild<QComboBox*>("fileTypeCombo"))
      for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    fileMode = qt->fileMode() == QFileDialog::AnyFile;
    auto* pane = qt->findChild<TPicturePreviewPane*>("PicturePreviewPane");
    if (pane != nullptr) {
      pane->ShowFile(QString::fromStdString(folder.File("p.tga")));
      sizeText = pane->SizeText();
    }
    // Chooses the second filter, which the dialog must report as FilterIndex 2, as it counts from
    // 1.
    qt->selectNameFilter(filters[1]);
    qt->selectFile(QString::fromStdString(folder.File("p.tga")));
    // QFileDialog declares accept as protected, so it is called through QDialog; being virtual, it
    // still runs the file dialog's version.
    static_cast<QDialog*>(qt)->accept();
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.FileName(), folder.File("p.tga"));
  // The dialog's filter list keeps the joined form with the patterns repeated, while the selected
  // filter and the drop-down list show the text without them.
  EXPECT_EQ(filters, (QStringList{"Targa (*.tga) (*.tga)", "Bitmaps (*.bmp) (*.bmp)"}));
  EXPECT_EQ(selectedFilter, "Targa (*.tga)");
  EXPECT_EQ(shown, (QStringList{"Targa (*.tga)", "Bitmaps (*.bmp)"})) << "each text shown once";
  EXPECT_TRUE(fileMode) << "any name may be typed";
  EXPECT_EQ(sizeText, "3 x 2");
}

TEST(OpenDialog, CancelReturnsFalseAndKeepsTheName) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("/nowhere/kept.png");
  // Only an accepted dialog may replace the file name, so the one set beforehand must survive
  // this.
  ModalDriver driver([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/nowhere/kept.png");
}

TEST(PreviewPane, FitsKeepingProportionsAndCentres) {
  // The smaller of the two ratios scales both sides, and the space left over is halved. For 200 by
  // 100 in a box of 100 by 100 the factor is 0.5, giving 100 by 50 at top 25. A small picture is
  // enlarged: 10 by 10 grows to 50 by 50 at left 5 + 25 = 30. For 800 by 604 in 160 the height of
  // 120.8 is cut to 120. A picture without width gives an empty rectangle.
  const struct {
    QSize Image;
    QRect Box;
    QRect Fitted;
  } cases[] = {
      {{200, 100}, {0, 0, 100, 100}, {0, 25, 100, 50}},
      {{100, 200}, {0, 0, 100, 100}, {25, 0, 50, 100}},
      {{10, 10}, {5, 5, 100, 50}, {30, 5, 50, 50}},
      {{800, 604}, {0, 0, 160, 160}, {0, 20, 160, 120}},
      {{0, 10}, {0, 0, 100, 100}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FittedPictureRect(c.Image, c.Box), c.Fitted);
}

TEST(PreviewPane, ShowsSizeOfReadablePicturesAndNoneOtherwise) {
  ScratchFolder folder;
  WriteBytes(folder.File("ok.tga"), SmallTGA(5, 4, 1));
  // Three bytes are fewer than a TGA header needs, so this file has the right extension but cannot
  // be read.
  WriteBytes(folder.File("bad.tga"), {1, 2, 3});
  WriteBytes(folder.File("note.txt"), {'h', 'i'});
  TPicturePreviewPane pane;
  pane.ShowFile(QString::fromStdString(folder.File("ok.tga")));
  EXPECT_EQ(pane.SizeText(), "5 x 4");
  EXPECT_TRUE(pane.PreviewButton()->isEnabled());
  EXPECT_EQ(pane.Image().pixel(4, 3), qRgb(1, 3, 4));
  // The empty name stands for the folder itself. The same pane has just shown a good picture, so
  // the first of these also proves that the old size is cleared.
  for (const char* name : {"bad.tga", "note.txt", "missing.png", ""}) {
    pane.ShowFile(QString::fromStdString(*name ? folder.File(name) : folder.Path()));
    EXPECT_EQ(pane.SizeText(), "(None)") << name;
    EXPECT_FALSE(pane.PreviewButton()->isEnabled());
  }
}

// A label with a path ellipsis keeps the words before the path whole and
// shortens the path in its middle; it sizes itself only when told to.
TEST(Label, PathEllipsisShortensThePathNotTheWords) {
  TLabel label(nullptr);
  // With automatic sizing on, the label would grow to fit the caption and nothing would be
  // shortened.
  label.SetAutoSize(false);
  label.SetBounds(0, 0, 200, 14);
  label.SetEllipsisPosition(epPathEllipsis);
  const std::string words = "12 tiles in ";
  const std::string path =
      "/home/player/.local/share/Steam/steamapps/common/Half-Life/cstrike/"
      "resource/background";
  label.SetCaption(words + path);
  const std::string shown = label.ShownText();
  // Requires the words and the first slash of the path at the very start of the shown text.
  EXPECT_EQ(shown.rfind(words + "/", 0), 0u) << shown;
  EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 3), "und") << shown;
  // The sizes count bytes, and the ellipsis alone takes three in UTF-8, so more than three bytes
  // of the path have to go.
  EXPECT_LT(shown.size(), words.size() + path.size());
  // The accessible name keeps the full text, so assistive tools do not read out the shortened
  // path.
  EXPECT_EQ(label.Widget()->accessibleName().toStdString(), words + path);
  label.SetBounds(0, 0, 2000, 14);
  EXPECT_EQ(label.ShownText(), words + path) << "room enough: shown whole";
}

// "&" marks a mnemonic in a caption; a label that shows a message or a path
// (ShowAccelChar off) shows every "&" as it is.
TEST(Label, AmpersandsOfCaptionsAndOfTexts) {
  // "Fish && Chips" appears twice to show that the flag alone decides whether the pair becomes one
  // "&" or stays as written.
  const struct {
    const char* Caption;
    bool ShowAccelChar;
    const char* Shown;
  } cases[] = {
      {"&Fit :", true, "Fit :"},
      {"Fish && Chips", true, "Fish & Chips"},
      {"12 tiles in /home/Tom & Jerry", false, "12 tiles in /home/Tom & Jerry"},
      {"Fish && Chips", false, "Fish && Chips"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    TLabel label(nullptr);
    label.SetShowAccelChar(c.ShowAccelChar);
    label.SetCaption(c.Caption);
    EXPECT_EQ(label.ShownText(), c.Shown);
    EXPECT_EQ(label.Widget()->accessibleName().toStdString(), c.Shown);
  }
}

// A drop-down list: the user's choice by the arrow keys reaches the program
// through OnChange, the program's own does not.
TEST(ComboBox, TheUsersChoiceIsAChange) {
  TComboBox box(nullptr);
  box.SetItems({"Stretch", "Crop", "Pad"});
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"Stretch", "Crop", "Pad"}));
  // A Qt combo box selects its first item when an empty list is filled, so the control has to undo
  // that to start with no choice.
  EXPECT_EQ(box.ItemIndex(), -1);
  box.SetItemIndex(0);
  int changes = 0;
  box.OnChange = [&](TPersistent*) { ++changes; };
  box.SetItemIndex(1);
  EXPECT_EQ(changes, 0) << "the program's own choice is no change";
  // The Down key moves from index 1 to 2, the last item, and counts as one change made by the
  // user.
  QTest::keyClick(box.Widget(), Qt::Key_Down);
  EXPECT_EQ(box.ItemIndex(), 2);
  EXPECT_EQ(changes, 1);
}

}  // namespace
