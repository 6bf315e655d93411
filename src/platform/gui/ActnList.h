// Actions: the commands a window's controls run. A control linked to an action
// shows its caption and enabled state at once and runs it when clicked.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/gui/Controls.h"

class TActionList;

enum THelpType { htKeyword, htContext };
class TCommonDialog;

class TAction : public TComponent, public IPublishedObjects {
 public:
  explicit TAction(TComponent* AOwner);
  ~TAction() override;
  std::string ClassName() const override { return "TAction"; }

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& value) { FCategory = value; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }
  // Help and shortcut settings the platform's actions publish; stored and
  // read back, not acted on (the windows have no help and no menu).
  int HelpContext() const { return FHelpContext; }
  const std::string& HelpKeyword() const { return FHelpKeyword; }
  THelpType HelpType() const { return FHelpType; }
  int ShortCut() const { return FShortCut; }
  const std::string& SecondaryShortCuts() const { return FSecondaryShortCuts; }  // one per line

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* list);
  // Position in the action list, -1 outside one.
  int Index() const;

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
  TNotifyEvent OnHint;
  // Updates the action, then runs it if it is still enabled: OnExecute when
  // assigned, else the action's own behaviour. True when it ran.
  virtual bool Execute();
  // Runs OnUpdate; true when there was one.
  virtual bool Update();

  const std::vector<TControl*>& Clients() const { return FClients; }
  void RegisterClient(TControl* control);
  void UnRegisterClient(TControl* control);

  std::vector<TPropertyInfo> PublishedProperties() override;
  TPersistent* PublishedObject(const std::string&) override { return nullptr; }

 protected:
  // The standard behaviour of an action without OnExecute.
  virtual void ExecuteTarget() {}
  void Changed();

 private:
  std::string FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  std::string FCategory;
  std::string FHint;
  int FImageIndex = -1;
  int FHelpContext = 0;
  std::string FHelpKeyword;
  THelpType FHelpType = htKeyword;
  int FShortCut = 0;
  std::string FSecondaryShortCuts;
  TActionList* FActionList = nullptr;
  std::vector<TControl*> FClients;
};

class TActionList : public TComponent {
 public:
  using TComponent::TComponent;
  ~TActionList() override;
  std::string ClassName() const override { return "TActionList"; }

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TAction* Actions(int index) const { return FActions.at(static_cast<std::size_t>(index)); }

 private:
  friend class TAction;
  std::vector<TAction*> FActions;
};

// An action around a common dialog: executing it runs the dialog and fires
// OnAccept when the user accepted, OnCancel otherwise. A derived class answers
// the dialog's class in NewDialog() and calls MakeDialog() in its constructor.
class TCommonDialogAction : public TAction {
 public:
  using TAction::TAction;
  ~TCommonDialogAction() override;
  std::string ClassName() const override { return "TCommonDialogAction"; }

  TCommonDialog* DialogBase() const { return FDialog; }
  bool ExecuteResult() const { return FExecuteResult; }

  TNotifyEvent OnAccept;
  TNotifyEvent OnCancel;

  std::vector<TPropertyInfo> PublishedProperties() override;
  // "Dialog": the dialog's properties are stored as "Dialog.Name".
  TPersistent* PublishedObject(const std::string& name) override;

 protected:
  virtual TCommonDialog* NewDialog() { return nullptr; }
  // Makes the dialog, owned by the action, named after its class without the
  // leading letter, a subcomponent; it is made anew if freed while the action lives.
  void MakeDialog();
  void ExecuteTarget() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TCommonDialog* FDialog = nullptr;
  bool FExecuteResult = false;
  bool FDestroying = false;
};
