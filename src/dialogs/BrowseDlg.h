// TBrowseDialog: the shell's browse-for-folder dialog as a component, with its
// captions, icon, start and root folder, OK validation, status line, tree
// styles, placement and events, most of which can change while it is shown;
// TBrowseDialogAction runs it as an action; TSpyObject tells the component
// when the shell destroys the dialog's window.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Icon.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Dialogs.h"
#include "platform/shell/BrowseShell.h"

class EBrowseDialogError : public Exception {
 public:
  using Exception::Exception;
};

// The component's messages.
namespace BrowseDlgText {
inline constexpr const char* NoParentWindow = "Can not find parent Window!";
inline constexpr const char* CannotLoadShell = "Can not load shell32.dll";
inline constexpr const char* ReadOnlyWhenShown = "This property is read only when dialog is shown";
inline constexpr const char* ParentHandleInvalid = "Parent handle is invalid";
inline constexpr const char* DefaultCaption = "Browse for Folder";
}  // namespace BrowseDlgText

enum TBrowseOption {
  boBrowseForComputer,
  boBrowseForPrinter,
  boBrowseIncludeFiles,
  boDontGoBelowDomain,
  boReturnFSAncestors,
  boReturnOnlyFSDirs,
  boStatusText,
  boEditBox,
  boValidate
};
using TBrowseOptions = uint16_t;  // bit n for the option of ordinal n

enum TBrowseOptionEx {
  boXNewDialogStyle,
  boXBrowseIncludeURLs,
  boXNoNewFolderButton,
  boXNoTranslateTarget,
  boXSharable,
  boXUaHint
};
using TBrowseOptionsEx = uint8_t;  // bit n for the option of ordinal n

inline constexpr TBrowseOptions BrowseOptions(std::initializer_list<TBrowseOption> options) {
  TBrowseOptions set = 0;
  for (const TBrowseOption option : options)
    set = static_cast<TBrowseOptions>(set | (1u << option));
  return set;
}
inline constexpr TBrowseOptionsEx BrowseOptionsEx(std::initializer_list<TBrowseOptionEx> options) {
  TBrowseOptionsEx set = 0;
  for (const TBrowseOptionEx option : options)
    set = static_cast<TBrowseOptionsEx>(set | (1u << option));
  return set;
}

enum TRootFolder {
  rfCustom,
  rfDesktop,
  rfInternetExplorer,
  rfUserPrograms,
  rfControlPanel,
  rfPrinters,
  rfUserDocuments,
  rfUserFavorites,
  rfUserStartUp,
  rfUserRecent,
  rfSendTo,
  rfRecycleBin,
  rfUserStartMenu,
  rfLogicalMyDocuments,
  rfUserMusic,
  rfUserVideo,
  rfUserDesktopFolder,
  rfMyComputer,
  rfUserNetworkPlaces,
  rfUserNethood,
  rfFonts,
  rfUserTemplates,
  rfAllUserStartMenu,
  rfAllUserPrograms,
  rfAllUserStartUp,
  rfAllUserDesktopFolder,
  rfUserApplicationData,
  rfUserPrintHood,
  rfUserLocalApplicationData,
  rfUserNonLocalizedStartup,
  rfAllUserNonLocalizedStartup,
  rfAllUserFavorites,
  rfInternetCache,
  rfCookies,
  rfHistory,
  rfAllUserApplicationData,
  rfWindowsDirectory,
  rfSystemDirectory,
  rfProgramFiles,
  rfUserPicture,
  rfUserProfile,
  rfSystemX86OnRISC,
  rfProgramFilesX86OnRISC,
  rfProgramFilesCommon,
  rfProgramFilesCommonX86OnRISC,
  rfAllUserTemplate,
  rfAllUserDocuments,
  rfAllUserAdministrativeTools,
  rfUserAdministrativeTools,
  rfNetworkAndDialup,
  rfAllUserMusic,
  rfAllUserPictures,
  rfAllUserVideo,
  rfResourceDirecotry,
  rfLocalizedResourceDirecotry,
  rfAllUsersLinkToOEMspecificApp,
  rfUserProfileCDBurning,
  rfComputersNearMe
};
inline constexpr int kRootFolderCount = rfComputersNearMe + 1;

// The CSIDL_ value of a well-known folder; -1 for rfCustom.
int RootFolderCsidl(TRootFolder folder);

// Makes TBrowseDialog and TBrowseDialogAction known to the window layouts;
// main() calls it at start-up.
void RegisterBrowseDialogClasses();
// The names of the enumerations, in ordinal order.
const std::vector<std::string>& BrowseOptionNames();
const std::vector<std::string>& BrowseOptionExNames();
const std::vector<std::string>& RootFolderNames();

enum TModalMode { mmTaskModal, mmWindowModal };

using TSelectionChangeEvent =
    std::function<void(TPersistent* Sender, const std::string& NewPath, bool& Validate)>;
using TValidateFailEvent =
    std::function<void(TPersistent* Sender, const std::string& InvalidName, bool& Cancel)>;

// A hidden child window of the dialog whose only task is to hear WM_DESTROY,
// which the shell sends to the dialog's children when it destroys the dialog.
class TSpyObject : public TPersistent {
 public:
  explicit TSpyObject(HWND parent);
  ~TSpyObject() override;
  TSpyObject(const TSpyObject&) = delete;
  TSpyObject& operator=(const TSpyObject&) = delete;
  std::string ClassName() const override { return "TSpyObject"; }

  HWND Handle() const { return FHandle; }
  TNotifyEvent OnWindowDestroy;

 private:
  void WndProc(TMessage& message);

  HWND FHandle = nullptr;
  intptr_t FMethodBinding = 0;
};

class TBrowseDialog : public TCommonDialog {
 public:
  // Raises EBrowseDialogError when no owner window can be found or the shell
  // library cannot be loaded.
  explicit TBrowseDialog(TComponent* AOwner);
  ~TBrowseDialog() override;
  std::string ClassName() const override { return "TBrowseDialog"; }

  // Shows the dialog modally; true when the user chose a folder.
  bool Browse();
  bool Execute() override { return Browse(); }

  // Read live from the shell library each time; writing does nothing.
  std::string ShellVersion();
  void SetShellVersion(const std::string&) {}
  TBrowseOptionsEx OptionsEx() const { return FOptionsEx; }
  void SetOptionsEx(TBrowseOptionsEx value);
  TBrowseOptions Options() const { return FOptions; }
  void SetOptions(TBrowseOptions value);
  TRootFolder RootFolder() const { return FRootFolder; }
  void SetRootFolder(TRootFolder value) { FRootFolder = value; }
  const std::string& RootDirectoryPath() const { return FRootDirectoryPath; }
  void SetRootDirectoryPath(const std::string& value);
  // While shown: the dialog window's text.
  std::string Caption() const;
  void SetCaption(const std::string& value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);
  const std::string& InitDir() const { return FInitDir; }
  void SetInitDir(const std::string& value) { FInitDir = value; }
  const std::string& OKCaption() const { return FOKCaption; }
  void SetOKCaption(const std::string& value);
  const std::string& CancelCaption() const { return FCancelCaption; }
  void SetCancelCaption(const std::string& value);
  bool OKEnabled() const { return FOKEnabled; }
  void SetOKEnabled(bool value);
  TIcon* Icon() const { return FIcon.get(); }
  // Copies the icon; null releases and clears the icon's handle.
  void SetIcon(const TIcon* value);
  bool CenterScreen() const { return FCenterScreen; }
  void SetCenterScreen(bool value) { FCenterScreen = value; }
  TModalMode ModalMode() const { return FModalMode; }
  void SetModalMode(TModalMode value) { FModalMode = value; }
  const std::string& NewFolderCaption() const { return FNewFolderCaption; }
  void SetNewFolderCaption(const std::string& value);
  bool SyncStatus() const { return FSyncStatus; }
  void SetSyncStatus(bool value) { FSyncStatus = value; }
  // While shown (and the button exists): the button's state, stored as well.
  bool NewFolderEnabled();
  void SetNewFolderEnabled(bool value);
  // While shown: the tree's style bit, stored as well.
  bool HotTrack();
  void SetHotTrack(bool value);
  bool HasLineToParent();
  void SetHasLineToParent(bool value);
  bool AutoValidate() const { return FAutoValidate; }
  void SetAutoValidate(bool value) { FAutoValidate = value; }

  TSelectionChangeEvent OnSelectionChange;
  TValidateFailEvent OnValidateFail;

  std::vector<TPropertyInfo> PublishedProperties() override;
  TPersistent* PublishedObject(const std::string& name) override;
  // The icon of the program's resources that Icon was loaded from.
  const std::string& IconResource() const { return FIconResource; }
  void LoadIconResource(const std::string& name);

  const std::string& Directory() const { return FDirectory; }
  const std::string& DisplayName() const { return FDisplayName; }
  int SystemImageIndex() const { return FSystemImageIndex; }

  // Writes into the status line of the shown dialog (old style with
  // boStatusText only); a path is compacted to the line's width.
  bool SetStatusText(const std::string& Text, bool IsPath);

  // The shell flags of Options and, on a shell of version 5 or later, OptionsEx.
  UINT BrowseFlags() const;
  HWND OwnerHandle() const { return FOwnerHandle; }
  HWND DialogHandle() const { return FDialogHandle; }
  const TDllVersionInfo& ShellVersionInfo() const { return FShellVersionInfo; }
  const std::string& ShellNewFolderCaption() const { return FShellNewFolderCaption; }
  TSpyObject* SpyObject() const { return FSpyObject.get(); }
  // The dialog's folder tree, looked up anew; null when not shown or missing.
  HWND FolderTree() const;

  // Where CenterScreen puts a dialog of the given outer size on a monitor.
  static std::pair<int, int> CenteredPosition(const TRect& monitor, int width, int height);

 private:
  static int BrowseCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) noexcept;
  void HandleInitialized();
  void HandleSelectionChanged(LPCITEMIDLIST item);
  int HandleValidateFailed(const std::string& text);
  void CenterDialogWindow(HWND dialog);
  void SpyWindowDestroy(TPersistent* Sender);
  // Keeps the first error raised while the dialog is up and closes the dialog;
  // Browse raises it again once the shell has returned.
  void Abandon(std::exception_ptr error) noexcept;
  LPITEMIDLIST RootItem() const;
  void SetTreeStyle(DWORD bit, bool on);
  bool TreeStyle(DWORD bit) const;
  HWND NewFolderButton() const;

  HWND FOwnerHandle = nullptr;
  HWND FDialogHandle = nullptr;
  TDllVersionInfo FShellVersionInfo{};
  std::string FShellNewFolderCaption;
  std::unique_ptr<TSpyObject> FSpyObject;
  std::exception_ptr FPendingError;

  TBrowseOptionsEx FOptionsEx = 0;
  TBrowseOptions FOptions = 0;
  TRootFolder FRootFolder = rfDesktop;
  std::string FRootDirectoryPath;
  std::string FCaption;
  std::string FTitle;
  std::string FInitDir;
  std::string FOKCaption;
  std::string FCancelCaption;
  bool FOKEnabled = true;
  std::unique_ptr<TIcon> FIcon;
  std::string FIconResource;
  bool FCenterScreen = false;
  TModalMode FModalMode = mmTaskModal;
  std::string FNewFolderCaption;
  bool FSyncStatus = false;
  bool FNewFolderEnabled = true;
  bool FHotTrack = false;
  bool FHasLineToParent = true;
  bool FAutoValidate = false;
  bool FCtl3D = true;
  int FHelpContext = 0;

  std::string FDirectory;
  std::string FDisplayName;
  int FSystemImageIndex = -1;
};

// An action that runs a TBrowseDialog: OnAccept when a folder was chosen,
// OnCancel otherwise. The dialog's settings are stored with the action as
// "Dialog.<property>".
class TBrowseDialogAction : public TCommonDialogAction {
 public:
  explicit TBrowseDialogAction(TComponent* AOwner);
  std::string ClassName() const override { return "TBrowseDialogAction"; }

  TBrowseDialog* Dialog() const { return static_cast<TBrowseDialog*>(DialogBase()); }
  std::vector<TPropertyInfo> PublishedProperties() override;

 protected:
  TCommonDialog* NewDialog() override;
};
