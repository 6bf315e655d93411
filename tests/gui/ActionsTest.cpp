/*
 * Checks how actions drive the controls linked to them. Property changes reach a linked button at
 * once, OnUpdate runs at idle and again before an execution, exceptions from handlers end in a
 * message box, and freeing either side undoes the link. Most of these tests build an ActionForm
 * and change its Allow flag or its handlers. The dialog actions at the end are driven by a
 * scripted dialog that opens no window and answers from a flag.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "GuiTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/StdCtrls.h"

namespace {

// A form with one button linked to one action, built in code.
struct ActionForm {
  // Declared first because the initialisers below pass it as owner. It frees the list, action and
  // button with it, so the destructor deletes nothing else.
  TForm* Form = new TForm(Application);
  TActionList* List = new TActionList(Form);
  TAction* Action = new TAction(Form);
  TButton* Button = new TButton(Form);
  int Updates = 0;
  int Executes = 0;
  // The condition that OnUpdate copies into the action. Changing it has no effect on the button
  // until the next update runs.
  bool Allow = true;

  ActionForm() {
    Action->SetActionList(List);
    Action->SetCaption("&Go");
    // The handlers capture this, so an ActionForm must stay where it was built and not be copied.
    Action->OnUpdate = [this](TPersistent*) {
      ++Updates;
      Action->SetEnabled(Allow);
    };
    Action->OnExecute = [this](TPersistent*) { ++Executes; };
    Button->SetParent(Form);
    Button->SetAction(Action);
  }
  ~ActionForm() { delete Form; }
};

TEST(Actions, LinkedControlsFollowAtOnce) {
  ActionForm f;
  auto* button = static_cast<QPushButton*>(f.Button->Widget());
  EXPECT_EQ(button->text(), "&Go");
  // No idle moment runs between a change and its check, so the action itself has to pass the
  // change on.
  f.Action->SetEnabled(false);
  EXPECT_FALSE(button->isEnabled());
  f.Action->SetCaption("&Stop");
  EXPECT_EQ(button->text(), "&Stop");
  f.Action->SetEnabled(true);
  EXPECT_TRUE(button->isEnabled());
}

TEST(Actions, ExecuteUpdatesFirstAndRunsOnlyWhenStillEnabled) {
  ActionForm f;
  EXPECT_TRUE(f.Action->Execute());
  EXPECT_EQ(f.Updates, 1);
  EXPECT_EQ(f.Executes, 1);
  f.Allow = false;
  // This call runs OnUpdate first, raising Updates to 2. That disables the action, so OnExecute is
  // skipped, Executes stays 1 and the result is false.
  EXPECT_FALSE(f.Action->Execute());
  EXPECT_EQ(f.Updates, 2);
  EXPECT_EQ(f.Executes, 1);
  EXPECT_FALSE(f.Button->Widget()->isEnabled());
}

TEST(Actions, AClickOnAStillEnabledButtonWhoseRuleNowSaysNoDoesNothing) {
  ActionForm f;
  f.Form->Show();
  IdleMoment();
  EXPECT_TRUE(f.Button->Widget()->isEnabled());
  f.Allow = false;  // the condition changes between idle moments
  // The button still looks enabled, as no idle update has run since Allow changed, so Qt delivers
  // the click. The update made before executing then refuses it and disables the button.
  static_cast<QPushButton*>(f.Button->Widget())->click();
  EXPECT_EQ(f.Executes, 0);
  EXPECT_FALSE(f.Button->Widget()->isEnabled());
}

TEST(Actions, IdleUpdatesActionsOfVisibleControlsOnVisibleEnabledForms) {
  ActionForm f;
  IdleMoment();
  EXPECT_EQ(f.Updates, 0) << "hidden form";
  f.Form->Show();
  IdleMoment();
  // Only a lower bound, because the number of updates in one idle moment is not part of the rule.
  EXPECT_GE(f.Updates, 1);
  f.Form->Widget()->setEnabled(false);
  int before = f.Updates;
  IdleMoment();
  EXPECT_EQ(f.Updates, before) << "disabled form";
  f.Form->Widget()->setEnabled(true);
  f.Button->SetVisible(false);
  f.Button->SetAction(nullptr);
  // Read again after the changes above, so that an update they may have caused is not counted
  // against the idle moment.
  before = f.Updates;
  IdleMoment();
  EXPECT_EQ(f.Updates, before) << "no visible linked control";
}

TEST(Actions, AnExceptionInAnUpdateGoesToTheDefaultHandler) {
  ActionForm f;
  BoxRecorder boxes;
  f.Action->OnUpdate = [](TPersistent*) { throw Exception("update failed"); };
  f.Form->Show();
  IdleMoment();
  // The failing update may run more than once, so the number of boxes is left open and only the
  // first one is read.
  ASSERT_FALSE(boxes.Boxes.empty());
  EXPECT_EQ(boxes.Boxes[0].Text, "update failed.");
}

TEST(Actions, AnExceptionInAClickedActionGoesToTheDefaultHandler) {
  ActionForm f;
  BoxRecorder boxes;
  f.Action->OnExecute = [](TPersistent*) {
    throw Exception("Cannot create file \"/x\". Is a directory");
  };
  static_cast<QPushButton*>(f.Button->Widget())->click();
  ASSERT_EQ(boxes.Boxes.size(), 1u);
  EXPECT_EQ(boxes.Boxes[0].Text, "Cannot create file \"/x\". Is a directory.");
}

TEST(Actions, FreedActionUnlinksItsControlsAndFreedControlsLeaveTheAction) {
  ActionForm f;
  // The button leaves its owner when it is deleted, so deleting the form later does not free it
  // twice.
  delete f.Button;
  EXPECT_TRUE(f.Action->Clients().empty());
  auto* other = new TButton(f.Form);
  other->SetAction(f.Action);
  // The opposite direction: the button lives on with no action, and the list drops its entry.
  delete f.Action;
  EXPECT_EQ(other->Action(), nullptr);
  EXPECT_EQ(f.List->ActionCount(), 0);
}

TEST(Actions, FileExitClosesTheMainForm) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  // The form made by CreateForm becomes the application's main form, and that is the form the exit
  // action closes.
  EXPECT_EQ(Application->MainForm(), form);
  EXPECT_FALSE(Application->Terminated());
  auto* exitAction = new TFileExit(form);
  EXPECT_EQ(exitAction->Caption(), "E&xit");
  EXPECT_EQ(exitAction->Hint(), "Exit|Quits the application");
  EXPECT_EQ(exitAction->ImageIndex(), 43);
  // No OnExecute is assigned, so the closing comes from the action class itself.
  EXPECT_TRUE(exitAction->Execute());
  EXPECT_TRUE(Application->Terminated());
  delete form;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// A dialog that answers as told.
class TScriptedDialog : public TCommonDialog {
 public:
  using TCommonDialog::TCommonDialog;
  // The dialog's component name follows from this text without its leading T: "TScriptedDialog"
  // gives the "ScriptedDialog" expected below.
  std::string ClassName() const override { return "TScriptedDialog"; }
  bool Answer = true;
  // Fires the show and close events in the order of a real dialog, then returns the scripted
  // answer at once.
  bool Execute() override {
    DoShow();
    DoClose();
    return Answer;
  }
};

class TScriptedAction : public TCommonDialogAction {
 public:
  // MakeDialog is called here because it needs the NewDialog override below, and virtual calls
  // reach that only after the base constructors have finished.
  explicit TScriptedAction(TComponent* owner) : TCommonDialogAction(owner) { MakeDialog(); }
  // The cast holds because NewDialog creates no other type.
  TScriptedDialog* Dialog() const { return static_cast<TScriptedDialog*>(DialogBase()); }

 protected:
  TCommonDialog* NewDialog() override { return new TScriptedDialog(this); }
};

TEST(CommonDialogAction, OwnsANamedSubcomponentDialogMadeAnewWhenFreed) {
  TScriptedAction action(nullptr);
  TScriptedDialog* dialog = action.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Owner(), &action);
  EXPECT_EQ(dialog->Name(), "ScriptedDialog");
  EXPECT_TRUE(dialog->IsSubComponent());
  EXPECT_EQ(action.PublishedObject("Dialog"), dialog);
  // The action replaces a freed dialog with a new one of the same name. The count of 1 below shows
  // that the old one is no longer listed.
  delete dialog;
  ASSERT_NE(action.Dialog(), nullptr);
  EXPECT_EQ(action.Dialog()->Name(), "ScriptedDialog");
  EXPECT_EQ(action.ComponentCount(), 1);
}

TEST(CommonDialogAction, AcceptOrCancelFollowTheDialogsAnswer) {
  TScriptedAction action(nullptr);
  std::vector<std::string> events;
  action.OnAccept = [&](TPersistent*) { events.push_back("accept"); };
  action.OnCancel = [&](TPersistent*) { events.push_back("cancel"); };
  action.Dialog()->OnShow = [&](TPersistent*) { events.push_back("show"); };
  action.Dialog()->OnClose = [&](TPersistent*) { events.push_back("close"); };
  EXPECT_TRUE(action.Execute());
  action.Dialog()->Answer = false;
  // Execute reports that the action ran, not what the user chose, so it is true even after a
  // cancel. The dialog's answer is in ExecuteResult.
  EXPECT_TRUE(action.Execute());
  EXPECT_FALSE(action.ExecuteResult());
  EXPECT_EQ(events,
            (std::vector<std::string>{"show", "close", "accept", "show", "close", "cancel"}));
  EXPECT_TRUE(action.Enabled());
}

TEST(CommonDialogAction, OpenPictureActionMakesAnOpenPictureDialog) {
  TOpenPicture action(nullptr);
  ASSERT_NE(action.Dialog(), nullptr);
  EXPECT_EQ(action.Dialog()->ClassName(), "TOpenPictureDialog");
  EXPECT_EQ(action.Dialog()->Name(), "OpenPictureDialog");
  // Filter indexes count from 1, so a new dialog starts on its first filter.
  EXPECT_EQ(action.Dialog()->FilterIndex(), 1);
}

}  // namespace
