/*
 * Checks what the Application object does for the whole program: the title it takes from the
 * program's path, the handler where stray exceptions end, the disabling of windows and the running
 * of queued events. Message boxes are caught by a BoxRecorder, which keeps their text, caption,
 * type and buttons for comparison. The Application object is shared by the tests, so one that sets
 * a hook or disables windows puts that back before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include "GuiTestSupport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"

namespace {

// The title is the part after the last slash, cut at its first dot, with the first letter raised
// and the rest lowered. "/opt/v1.0/bin/VELVANE.bin.old" gives "VELVANE.bin.old", then "VELVANE",
// then "Velvane"; the dot in the folder name does not count. A name that starts with a dot leaves
// nothing.
TEST(ApplicationTitle, ProgramNameWithoutFolderAndFromFirstDotCapitalised) {
  const struct {
    const char* Path;
    const char* Title;
  } cases[] = {
      {"/usr/bin/velvane", "Velvane"},
      {"/opt/v1.0/bin/VELVANE.bin.old", "Velvane"},
      {"velvane", "Velvane"},
      {"/x/myTool_2.exe", "Mytool_2"},
      {"/x/.hidden", ""},
      {"/x/9lives", "9lives"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFromProgramPath(c.Path), c.Title) << c.Path;
}

TEST(ApplicationTitle, IsTheTestProgramsOwnName) {
  EXPECT_EQ(Application->Title(),
            TitleFromProgramPath(QCoreApplication::applicationFilePath().toStdString()));
}

// The last byte is compared with the full stop, 0x2E. A slash is 0x2F and gets one added, while a
// dash (0x2D), a bracket, a quote and a blank sort before it and do not. The accented letter ends
// in byte 0xA9, which has to be compared as unsigned, since as a signed char it would be negative.
// An empty text stays empty.
TEST(DefaultHandler, AddsAFullStopOnlyAfterCharactersSortingAfterIt) {
  const struct {
    const char* Message;
    const char* Shown;
  } cases[] = {
      {"Image damaged", "Image damaged."},
      {"JPEG error #53", "JPEG error #53."},
      {"Done.", "Done."},
      {"Bad value (x)", "Bad value (x)"},
      {"trailing blank ", "trailing blank "},
      {"", ""},
      {"dash-", "dash-"},
      {"slash/", "slash/."},
      {"quote\"", "quote\""},
      {"caf\xc3\xa9", "caf\xc3\xa9."},
  };
  for (const auto& c : cases) EXPECT_EQ(ExceptionMessageText(c.Message), c.Shown) << c.Message;
}

TEST(DefaultHandler, ShowsAnErrorBoxTitledWithTheApplicationsTitle) {
  BoxRecorder boxes;
  Application->HandleException(EReadError("Stream read error"));
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "Stream read error.");
  EXPECT_EQ(boxes.Boxes[0].Caption, Application->Title());
  EXPECT_EQ(boxes.Boxes[0].Type, mtError);
  EXPECT_EQ(boxes.Boxes[0].Buttons, MsgDlgButton(mbOK));
}

TEST(DefaultHandler, ExceptionsLeavingHandlersEndThereAndTheProgramGoesOn) {
  BoxRecorder boxes;
  bool after = false;
  RunHandler([] { throw EConvertError("first"); });
  // A standard exception that is not one of the platform's own classes has to be caught as well.
  RunHandler([] { throw std::runtime_error("second"); });
  RunHandler([&] { after = true; });
  ASSERT_EQ(boxes.Boxes.size(), 2u);
  EXPECT_EQ(boxes.Boxes[0].Text, "first.");
  EXPECT_EQ(boxes.Boxes[1].Text, "second.");
  EXPECT_TRUE(after);
}

TEST(DefaultHandler, ExceptionHookReceivesTheTextInsteadOfTheBox) {
  BoxRecorder boxes;
  std::vector<std::string> seen;
  Application->ExceptionHook = [&](const std::string& text) { seen.push_back(text); };
  RunHandler([] { throw Exception("hooked"); });
  // Cleared because the lambda refers to the local list, which ends with this test.
  Application->ExceptionHook = nullptr;
  // The hook gets the finished text, with the full stop already added.
  EXPECT_EQ(seen, std::vector<std::string>{"hooked."});
  EXPECT_TRUE(boxes.Boxes.empty());
}

TEST(MessageDlg, CaptionFollowsTheType) {
  BoxRecorder boxes;
  // mtCustom has no caption of its own and falls back to the application's title.
  const struct {
    TMsgDlgType Type;
    std::string Caption;
  } cases[] = {{mtError, "Error"},
               {mtWarning, "Warning"},
               {mtInformation, "Information"},
               {mtConfirmation, "Confirm"},
               {mtCustom, Application->Title()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    EXPECT_EQ(MessageDlg("text", c.Type, MsgDlgButton(mbOK), 0), mrOk);
    EXPECT_EQ(boxes.Boxes.back().Caption, c.Caption);
    EXPECT_EQ(boxes.Boxes.back().Type, c.Type);
    EXPECT_EQ(boxes.Boxes.back().Text, "text");
  }
}

TEST(Application, HandleExistsBeforeAnyFormAndStaysHidden) {
  ASSERT_NE(Application->Handle(), nullptr);
  EXPECT_TRUE(Application->Handle()->isWindow());
  EXPECT_FALSE(Application->Handle()->isVisible());
}

TEST(Application, TaskWindowsAreDisabledAndExactlyThoseReEnabled) {
  QWidget shown;
  shown.show();
  // A window that was disabled beforehand must stay out of the list, or enabling the list again
  // would switch it on by mistake.
  QWidget alreadyDisabled;
  alreadyDisabled.setEnabled(false);
  alreadyDisabled.show();
  QWidget hidden;
  const TApplication::TTaskWindowList list = Application->DisableTaskWindows();
  EXPECT_FALSE(shown.isEnabled());
  EXPECT_TRUE(hidden.isEnabled());
  // One entry only: the disabled window and the one never shown are both left out.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], &shown);
  Application->EnableTaskWindows(list);
  EXPECT_TRUE(shown.isEnabled());
  EXPECT_FALSE(alreadyDisabled.isEnabled());
}

TEST(Application, ProcessMessagesHandlesWhatIsWaiting) {
  int calls = 0;
  // A queued call waits in the event queue even within the same thread, so the counter stays 0
  // until ProcessMessages runs it.
  QMetaObject::invokeMethod(
      Application->Handle(), [&] { ++calls; }, Qt::QueuedConnection);
  EXPECT_EQ(calls, 0);
  Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
}

}  // namespace
