/*
 * Keeps actions, the controls linked to them and the lists that hold them in step. A setter that
 * changes visible state calls Changed, which tells the registered clients to read the action
 * again. Execute first lets OnUpdate refresh the state, then runs OnExecute or else ExecuteTarget,
 * which the dialog action overrides to show its dialog. Links are plain pointers, so the
 * destructors of actions and lists undo them on the other side.
 */
#include "platform/gui/ActnList.h"

#include <algorithm>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Layout.h"

TAction::TAction(TComponent* AOwner) : TComponent(AOwner) {}

TAction::~TAction() {
  // Works on a copy because a control letting go of its action may call UnRegisterClient, which
  // erases from FClients and would invalidate a loop over it.
  for (TControl* client : std::vector<TControl*>(FClients)) client->SetAction(nullptr);
  SetActionList(nullptr);
}

void TAction::SetCaption(const std::string& value) {
  // An unchanged value ends here, so clients are not refreshed for nothing and a client writing
  // the same value back cannot start a loop.
  if (value == FCaption) return;
  FCaption = value;
  Changed();
}

void TAction::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Changed();
}

void TAction::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Changed();
}

void TAction::Changed() {
  for (TControl* client : std::vector<TControl*>(FClients)) client->ActionChanged();
}

// The one place that changes both FActionList and the list's FActions, which must agree. The
// action leaves its old list before it joins the end of the new one; null only takes it out.
void TAction::SetActionList(TActionList* list) {
  if (list == FActionList) return;
  if (FActionList != nullptr) {
    auto& actions = FActionList->FActions;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
  }
  FActionList = list;
  if (list != nullptr) list->FActions.push_back(this);
}

int TAction::Index() const {
  if (FActionList == nullptr) return -1;
  const auto& actions = FActionList->FActions;
  return static_cast<int>(std::find(actions.begin(), actions.end(), this) - actions.begin());
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

// OnUpdate runs before the test, so a handler that disables the action there stops this very
// execution. True means the action was enabled, even if ExecuteTarget had nothing to do.
bool TAction::Execute() {
  Update();
  if (!FEnabled) return false;
  if (OnExecute)
    OnExecute(this);
  else
    ExecuteTarget();
  return true;
}

void TAction::SetHint(const std::string& value) {
  if (value == FHint) return;
  FHint = value;
  Changed();
}

// A control is held once however often it registers, so Changed notifies it once and a single
// removal suffices.
void TAction::RegisterClient(TControl* control) {
  if (std::find(FClients.begin(), FClients.end(), control) == FClients.end())
    FClients.push_back(control);
}

void TAction::UnRegisterClient(TControl* control) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), control), FClients.end());
}

// The accessors capture this, so the returned list must not be used after the action is gone.
// Caption, Enabled, Hint and Visible are written through their setters in order to notify the
// clients; the help and shortcut values go straight into their fields.
std::vector<TPropertyInfo> TAction::PublishedProperties() {
  return {
      StringProperty(
          "Caption", [this] { return FCaption; }, [this](const std::string& v) { SetCaption(v); }),
      StringProperty(
          "Category", [this] { return FCategory; },
          [this](const std::string& v) { SetCategory(v); }),
      BoolProperty(
          "Enabled", [this] { return FEnabled; }, [this](bool v) { SetEnabled(v); }, true),
      StringProperty(
          "Hint", [this] { return FHint; }, [this](const std::string& v) { SetHint(v); }),
      IntProperty(
          "ImageIndex", [this] { return FImageIndex; },
          [this](int64_t v) { SetImageIndex(int(v)); }, -1),
      BoolProperty(
          "Visible", [this] { return FVisible; }, [this](bool v) { SetVisible(v); }, true),
      IntProperty(
          "HelpContext", [this] { return FHelpContext; },
          [this](int64_t v) { FHelpContext = int(v); }, 0),
      StringProperty(
          "HelpKeyword", [this] { return FHelpKeyword; },
          [this](const std::string& v) { FHelpKeyword = v; }),
      EnumProperty(
          "HelpType", {"htKeyword", "htContext"}, [this] { return int(FHelpType); },
          [this](int v) { FHelpType = THelpType(v); }, htKeyword),
      IntProperty(
          "ShortCut", [this] { return FShortCut; }, [this](int64_t v) { FShortCut = int(v); }, 0),
      StringProperty(
          "SecondaryShortCuts", [this] { return FSecondaryShortCuts; },
          [this](const std::string& v) { FSecondaryShortCuts = v; }),
      EventProperty("OnExecute", this, OnExecute),
      EventProperty("OnHint", this, OnHint),
      EventProperty("OnUpdate", this, OnUpdate),
  };
}

TActionList::~TActionList() {
  // SetActionList(nullptr) erases the action from FActions, so the loop needs a copy. The actions
  // themselves are not deleted here.
  for (TAction* action : std::vector<TAction*>(FActions)) action->SetActionList(nullptr);
}

TCommonDialogAction::~TCommonDialogAction() { FDestroying = true; }

void TCommonDialogAction::MakeDialog() {
  // NewDialog is virtual, and during construction a call reaches only the class being constructed.
  // Hence the derived constructor has to call MakeDialog; from this class's constructor the answer
  // would be null.
  FDialog = NewDialog();
  if (FDialog == nullptr) return;
  // Dropping the first letter turns a class name such as "TOpenDialog" into "OpenDialog".
  FDialog->SetName(FDialog->ClassName().substr(1));
  FDialog->SetSubComponent(true);
  FreeNotification(FDialog);
}

void TCommonDialogAction::Notification(TComponent* AComponent, TOperation Operation) {
  TAction::Notification(AComponent, Operation);
  if (Operation != TOperation::opRemove || AComponent != FDialog) return;
  FDialog = nullptr;
  // A replacement is made at once, so a pointer taken earlier from DialogBase() no longer names
  // the current dialog.
  if (!FDestroying) MakeDialog();
}

void TCommonDialogAction::ExecuteTarget() {
  // Cleared first, so an earlier acceptance does not show while the dialog is open. Without a
  // dialog the result stays false and neither event fires.
  FExecuteResult = false;
  if (FDialog == nullptr) return;
  FExecuteResult = FDialog->Execute();
  if (FExecuteResult) {
    if (OnAccept) OnAccept(this);
  } else if (OnCancel) {
    OnCancel(this);
  }
}

std::vector<TPropertyInfo> TCommonDialogAction::PublishedProperties() {
  std::vector<TPropertyInfo> properties = TAction::PublishedProperties();
  properties.push_back(EventProperty("OnAccept", this, OnAccept));
  properties.push_back(EventProperty("OnCancel", this, OnCancel));
  return properties;
}

TPersistent* TCommonDialogAction::PublishedObject(const std::string& name) {
  return name == "Dialog" ? FDialog : nullptr;
}
