/*
 * Runs the shell's modal folder browser on behalf of a component and of an action that owns one.
 * Browse passes the shell a root item, flags and a static callback; the callback turns the shell's
 * messages into handler calls, and the chosen item is then read into the result fields.
 * FDialogHandle is the state most methods share: it is set from the first callback until the shell
 * has returned, and the setters of captions, icon, buttons and tree styles use it to decide
 * whether to update the window besides storing the value. Property lists at the end expose the
 * same getters and setters to the window layouts.
 */
#include "dialogs/BrowseDlg.h"

#ifdef _WIN32
#include "platform/shell/Win32Shell.h"
#endif

#include "platform/gui/Forms.h"
#include "platform/gui/Layout.h"

namespace {

// Shell flags of the options, by ordinal.
constexpr UINT kOptionFlags[] = {
    BIF_BROWSEFORCOMPUTER, BIF_BROWSEFORPRINTER,  BIF_BROWSEINCLUDEFILES,
    BIF_DONTGOBELOWDOMAIN, BIF_RETURNFSANCESTORS, BIF_RETURNONLYFSDIRS,
    BIF_STATUSTEXT,        BIF_EDITBOX,           BIF_VALIDATE};
// Indexed by TBrowseOptionEx, so the order here must follow that enumeration; BrowseFlags looks a
// flag up by the option's bit number.
constexpr UINT kOptionExFlags[] = {BIF_NEWDIALOGSTYLE,    BIF_BROWSEINCLUDEURLS,
                                   BIF_NONEWFOLDERBUTTON, BIF_NOTRANSLATETARGETS,
                                   BIF_SHAREABLE,         BIF_UAHINT};

// A caption equal to its default is not sent when the dialog opens, so the shell's own button
// text, which may be in another language, stays in place.
constexpr const char* kDefaultOKCaption = "OK";
constexpr const char* kDefaultCancelCaption = "Cancel";
constexpr int kShellNewFolderCaptionBuffer = 259;

// Bit n stands for ordinal n: for a set of 0x100 and boValidate (8), 0x100 >> 8 is 1, so the
// option is in the set.
bool Has(uint32_t set, int ordinal) { return (set >> ordinal) & 1u; }

// The item of a path, as the desktop folder parses it; null when it cannot.
LPITEMIDLIST PathToItemIDList(const std::string& path) {
  // An empty path gives null without asking the shell, so rfCustom with no path set leads to a
  // null root in Browse.
  return path.empty() ? nullptr : BrowseShell::ParsePath(path);
}

using TItemPtr = std::unique_ptr<ITEMIDLIST, void (*)(LPITEMIDLIST)>;

// An event the layouts cannot name (their handlers are notify events): only
// "no handler" can be read into it.
template <class Event>
TPropertyInfo UnnamedEventProperty(std::string name, Event& event) {
  // The functions hold a reference to the event itself, so the returned property must not be used
  // after the object that owns the event is gone.
  return {std::move(name), [] { return std::string(); },
          [&event](const std::string& text) {
            // An empty text and "nil" both clear the handler; any other text raises before the
            // event is touched, so the present handler survives a bad value.
            if (!text.empty() && text != "nil")
              throw EConvertError(Format("Method %s not found", text.c_str()));
            event = nullptr;
          },
          [] { return false; }};
}

}  // namespace

void RegisterBrowseDialogClasses() {
  RegisterComponentClass<TBrowseDialog>("TBrowseDialog");
  RegisterComponentClass<TBrowseDialogAction>("TBrowseDialogAction");
}

// Maps the ordinal to the shell's number by ranges, because the enumeration leaves out the gaps in
// the CSIDL values. For example rfUserVideo is 15 and gives 14 (0x0E), rfNetworkAndDialup is 49
// and gives 0x31, and rfAllUserMusic is 50 and gives 53 (0x35). Adding or moving an enumerator
// shifts those after it and breaks the offsets.
int RootFolderCsidl(TRootFolder folder) {
  const int ordinal = folder;
  // Values outside the enumeration also give -1, since a TRootFolder can be cast from any stored
  // integer.
  if (ordinal <= rfCustom || ordinal >= kRootFolderCount) return -1;
  if (ordinal <= rfUserVideo) return ordinal - 1;             // 0x00 ... 0x0E
  if (ordinal <= rfNetworkAndDialup) return ordinal;          // 0x10 ... 0x31
  if (ordinal <= rfUserProfileCDBurning) return ordinal + 3;  // 0x35 ... 0x3B
  // The last enumerator needs its own case: 57 + 3 would be 0x3C, one short of the value wanted.
  return CSIDL_COMPUTERSNEARME;                               // 0x3D
}

// The list, TBrowseOption and kOptionFlags share their ordinals, so a new option takes the same
// place in all three, and the mask in SetOptions has to grow with it.
const std::vector<std::string>& BrowseOptionNames() {
  static const std::vector<std::string> names = {
      "boBrowseForComputer", "boBrowseForPrinter",  "boBrowseIncludeFiles",
      "boDontGoBelowDomain", "boReturnFSAncestors", "boReturnOnlyFSDirs",
      "boStatusText",        "boEditBox",           "boValidate"};
  return names;
}

// Kept in step with TBrowseOptionEx, kOptionExFlags and the mask in SetOptionsEx.
const std::vector<std::string>& BrowseOptionExNames() {
  static const std::vector<std::string> names = {"boXNewDialogStyle",    "boXBrowseIncludeURLs",
                                                 "boXNoNewFolderButton", "boXNoTranslateTarget",
                                                 "boXSharable",          "boXUaHint"};
  return names;
}

// A name's position is its TRootFolder value, the same number RootFolderCsidl calculates with.
const std::vector<std::string>& RootFolderNames() {
  static const std::vector<std::string> names = {"rfCustom",
                                                 "rfDesktop",
                                                 "rfInternetExplorer",
                                                 "rfUserPrograms",
                                                 "rfControlPanel",
                                                 "rfPrinters",
                                                 "rfUserDocuments",
                                                 "rfUserFavorites",
                                                 "rfUserStartUp",
                                                 "rfUserRecent",
                                                 "rfSendTo",
                                                 "rfRecycleBin",
                                                 "rfUserStartMenu",
                                                 "rfLogicalMyDocuments",
                                                 "rfUserMusic",
                                                 "rfUserVideo",
                                                 "rfUserDesktopFolder",
                                                 "rfMyComputer",
                                                 "rfUserNetworkPlaces",
                                                 "rfUserNethood",
                                                 "rfFonts",
                                                 "rfUserTemplates",
                                                 "rfAllUserStartMenu",
                                                 "rfAllUserPrograms",
                                                 "rfAllUserStartUp",
                                                 "rfAllUserDesktopFolder",
                                                 "rfUserApplicationData",
                                                 "rfUserPrintHood",
                                                 "rfUserLocalApplicationData",
                                                 "rfUserNonLocalizedStartup",
                                                 "rfAllUserNonLocalizedStartup",
                                                 "rfAllUserFavorites",
                                                 "rfInternetCache",
                                                 "rfCookies",
                                                 "rfHistory",
                                                 "rfAllUserApplicationData",
                                                 "rfWindowsDirectory",
                                                 "rfSystemDirectory",
                                                 "rfProgramFiles",
                                                 "rfUserPicture",
                                                 "rfUserProfile",
                                                 "rfSystemX86OnRISC",
                                                 "rfProgramFilesX86OnRISC",
                                                 "rfProgramFilesCommon",
                                                 "rfProgramFilesCommonX86OnRISC",
                                                 "rfAllUserTemplate",
                                                 "rfAllUserDocuments",
                                                 "rfAllUserAdministrativeTools",
                                                 "rfUserAdministrativeTools",
                                                 "rfNetworkAndDialup",
                                                 "rfAllUserMusic",
                                                 "rfAllUserPictures",
                                                 "rfAllUserVideo",
                                                 "rfResourceDirecotry",
                                                 "rfLocalizedResourceDirecotry",
                                                 "rfAllUsersLinkToOEMspecificApp",
                                                 "rfUserProfileCDBurning",
                                                 "rfComputersNearMe"};
  return names;
}

// Creates the window without WS_VISIBLE and with no size, so it never shows. The method is bound
// after creation because binding needs the handle; messages sent during creation therefore do not
// reach WndProc.
TSpyObject::TSpyObject(HWND parent) {
  FHandle = CreateWindowExA(0x00020007, "STATIC", "Tamsk Spy", WS_CHILD, 0, 0, 0, 0, parent,
                            nullptr, HInstance, nullptr);
  SetWindowLongA(FHandle, GWL_ID, 0xFFFF);
  FMethodBinding =
      BrowseShell::BindWindowMethod(FHandle, [this](TMessage& message) { WndProc(message); });
}

TSpyObject::~TSpyObject() {
  // Cleared first, because DestroyWindow sends WM_DESTROY through WndProc and would otherwise
  // report a closing dialog while the spy is merely being deleted.
  OnWindowDestroy = nullptr;
  // The shell has normally destroyed this window together with its parent by now, hence the check.
  if (IsWindow(FHandle)) DestroyWindow(FHandle);
  // Released last: while DestroyWindow runs, messages still arrive through the binding.
  BrowseShell::ReleaseWindowMethod(FMethodBinding);
}

// The handler runs before the default processing. The message is passed on in either case, so
// listening does not alter how the window is destroyed.
void TSpyObject::WndProc(TMessage& message) {
  if (message.Msg == WM_DESTROY && OnWindowDestroy) OnWindowDestroy(this);
  message.Result = DefWindowProcA(FHandle, message.Msg, message.WParam, message.LParam);
}

TBrowseDialog::TBrowseDialog(TComponent* AOwner) : TCommonDialog(AOwner) {
  // The shell's new dialog style needs COM initialized on the thread as a single-threaded
  // apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Picks the window the dialog will belong to: the owner if it is a window control, else the main
  // form, else the application's window. The handle is taken once, here, and Browse checks that it
  // still exists.
  if (auto* control = dynamic_cast<TWinControl*>(AOwner)) {
    FOwnerHandle = BrowseShell::ControlWindow(control);
  } else if (Application != nullptr && Application->MainForm() != nullptr) {
    FOwnerHandle = BrowseShell::ControlWindow(Application->MainForm());
  } else {
    FOwnerHandle = BrowseShell::ApplicationWindow();
  }
  if (FOwnerHandle == nullptr) throw EBrowseDialogError(BrowseDlgText::NoParentWindow);
  FRootFolder = rfDesktop;
  FCaption = BrowseDlgText::DefaultCaption;
  // Called for its side effect: it fills FShellVersionInfo, which BrowseFlags and FolderTree
  // consult. It raises if the shell library cannot be loaded.
  ShellVersion();
  // The same set is given as the default of "Options" in PublishedProperties; the two must agree.
  FOptions = BrowseOptions({boValidate});
  FOKCaption = kDefaultOKCaption;
  FCancelCaption = kDefaultCancelCaption;
  FIcon = std::make_unique<TIcon>();
}

TBrowseDialog::~TBrowseDialog() { FIcon.reset(); }

// Refills FShellVersionInfo on every call as well as returning the text. If the library does not
// report a version, the result is "0.0.0" and the structure is zeroed, so the major version counts
// as below 5 and the extended options are not used.
std::string TBrowseDialog::ShellVersion() {
  FShellVersionInfo = {};
  HMODULE shell = LoadLibraryA("Shell32.dll");
  if (shell == nullptr) throw EBrowseDialogError(BrowseDlgText::CannotLoadShell);
  std::string version = "0.0.0";
  // The size must be set before the call, as the library uses it to tell which layout of the
  // structure it is given.
  FShellVersionInfo.cbSize = sizeof(TDllVersionInfo);
  if (BrowseShell::CallDllGetVersion(shell, FShellVersionInfo))
    version = Format("%u.%u.%u", FShellVersionInfo.dwMajorVersion, FShellVersionInfo.dwMinorVersion,
                     FShellVersionInfo.dwBuildNumber);
  else
    FShellVersionInfo = {};
  FreeLibrary(shell);
  return version;
}

// Translates the two option sets bit by bit through the flag tables. With Options at 0x100 only
// option 8 is found and the result is BIF_VALIDATE, plus whatever OptionsEx adds.
UINT TBrowseDialog::BrowseFlags() const {
  UINT flags = 0;
  for (int option = boBrowseForComputer; option <= boValidate; ++option)
    if (Has(FOptions, option)) flags |= kOptionFlags[option];
  // Older shells do not get the extended flags, even when OptionsEx holds some; the stored set
  // itself is left as it is.
  if (FShellVersionInfo.dwMajorVersion >= 5)
    for (int option = boXNewDialogStyle; option <= boXUaHint; ++option)
      if (Has(FOptionsEx, option)) flags |= kOptionExFlags[option];
  return flags;
}

// The caller owns the returned item list; Browse puts it into a TItemPtr at once.
// FRootDirectoryPath counts only while the root folder is rfCustom.
LPITEMIDLIST TBrowseDialog::RootItem() const {
  if (FRootFolder == rfCustom) return PathToItemIDList(FRootDirectoryPath);
  return BrowseShell::SpecialFolderItem(FOwnerHandle, RootFolderCsidl(FRootFolder));
}

// Blocks until the shell's dialog has closed; the callback and all event handlers run inside the
// BrowseForFolder call. Returns false on cancel and raises again any error a handler left in
// FPendingError.
bool TBrowseDialog::Browse() {
  // Declared first so that it is destroyed last, after the results are stored or an error has left
  // the function.
  const TTaskWindowsDisabled taskWindows(FModalMode == mmTaskModal);
  // The owner window was found in the constructor and may have been destroyed since.
  if (!IsWindow(FOwnerHandle)) throw EBrowseDialogError(BrowseDlgText::ParentHandleInvalid);

  const TItemPtr root(RootItem(), BrowseShell::FreeIDList);
  // A copy: handlers may change Title while the shell shows this one.
  const std::string title = FTitle;
  std::string displayName;
  // Stays negative if the shell reports no image; 0 is a valid index.
  int image = -1;

  FPendingError = nullptr;
  const TItemPtr item(
      BrowseShell::BrowseForFolder(FOwnerHandle, root.get(), title, BrowseFlags(), &BrowseCallback,
                                   reinterpret_cast<LPARAM>(this), displayName, image),
      BrowseShell::FreeIDList);
  // From here on the setters only store their values again and the options are writable. This
  // happens before the pending error is raised, so the component can be shown again after a
  // failure.
  FDialogHandle = nullptr;
  FSpyObject.reset();
  // The exchange empties the field before throwing, so the same error cannot be raised twice. Both
  // item lists are freed by their pointers on this path too.
  if (FPendingError) std::rethrow_exception(std::exchange(FPendingError, nullptr));

  // Selection changes have already written to the result fields while the dialog was up, so a
  // cancel has to clear them or the last folder clicked would look chosen.
  if (item == nullptr) {
    FDirectory.clear();
    FDisplayName.clear();
    FSystemImageIndex = -1;
    return false;
  }
  FDirectory = BrowseShell::PathFromIDList(item.get());
  // Falls back to looking the index up by path when the shell supplied none.
  FSystemImageIndex = image >= 0 ? image : BrowseShell::SystemImageIndex(FDirectory);
  FDisplayName = displayName;
  return true;
}

// Static because the shell calls a plain function; the component comes back through the data
// argument, where Browse put its address. Messages not handled here are answered with 0.
int TBrowseDialog::BrowseCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data) noexcept {
  auto* self = reinterpret_cast<TBrowseDialog*>(data);
  // Stored before the message is dispatched, since the handlers reach the window through this
  // field. The first message is thus what switches the component to its shown state.
  self->FDialogHandle = hwnd;
  // Nothing may unwind through the shell: an error closes the dialog and
  // Browse raises it once the shell has returned.
  try {
    if (msg == BFFM_INITIALIZED) {
      self->HandleInitialized();
    } else if (msg == BFFM_SELCHANGED) {
      self->HandleSelectionChanged(reinterpret_cast<LPCITEMIDLIST>(lParam));
    } else if (msg == BrowseShell::ValidateFailedMessage) {
      return self->HandleValidateFailed(BrowseShell::ValidateFailedText(lParam));
    }
    return 0;
  } catch (...) {
    // After an error in the validation handler, the 0 returned below also lets the dialog close
    // instead of holding it open.
    self->Abandon(std::current_exception());
    return 0;
  }
}

// Closes the dialog as if Cancel had been pressed. The error is stored before the message is sent,
// because SendMessageA returns only after processing: OnClose may run and fail within that call,
// and its error must find the place already taken.
void TBrowseDialog::Abandon(std::exception_ptr error) noexcept {
  if (!FPendingError) FPendingError = error;
  if (IsWindow(FDialogHandle)) SendMessageA(FDialogHandle, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
}

// Brings the new window in line with the stored settings, then announces it. Settings still at
// their defaults are mostly not sent, which leaves the shell's own texts and icon in place.
void TBrowseDialog::HandleInitialized() {
  if (FCenterScreen) CenterDialogWindow(FDialogHandle);
  // Without a start folder of its own the dialog may open at an offered one.
  const std::string start = FInitDir.empty() ? BrowseShell::DefaultStartFolder() : FInitDir;
  if (!start.empty()) BrowseShell::SendSelectionPath(FDialogHandle, start);
  if (FCaption != BrowseDlgText::DefaultCaption) BrowseShell::SetText(FDialogHandle, FCaption);
  // Follows the start selection on purpose: selecting a folder can call HandleSelectionChanged,
  // which may change FOKEnabled.
  SendMessageA(FDialogHandle, BFFM_ENABLEOK, 0, FOKEnabled ? 1 : 0);
  if (TIconHandle* icon = FIcon->Handle()) BrowseShell::SendSmallIcon(FDialogHandle, icon);
  if (FOKCaption != kDefaultOKCaption) BrowseShell::SetItemText(FDialogHandle, IDOK, FOKCaption);
  if (FCancelCaption != kDefaultCancelCaption)
    BrowseShell::SetItemText(FDialogHandle, IDCANCEL, FCancelCaption);
  // Read before the caption is replaced, so that SetNewFolderCaption can bring the shell's text
  // back when it is given an empty one.
  FShellNewFolderCaption =
      BrowseShell::GetItemText(FDialogHandle, IDD_MAKENEWFOLDER, kShellNewFolderCaptionBuffer);
  if (!FNewFolderCaption.empty() && FNewFolderCaption != FShellNewFolderCaption)
    BrowseShell::SetItemText(FDialogHandle, IDD_MAKENEWFOLDER, FNewFolderCaption);
  // An enabled setting sends nothing, leaving the button in the state the shell gave it.
  if (!FNewFolderEnabled) SetNewFolderEnabled(false);
  SetHotTrack(FHotTrack);
  SetHasLineToParent(FHasLineToParent);
  // In place before DoShow, so a dialog closed from within an OnShow handler still reports its
  // closing.
  FSpyObject = std::make_unique<TSpyObject>(FDialogHandle);
  FSpyObject->OnWindowDestroy = [this](TPersistent* Sender) { SpyWindowDestroy(Sender); };
  // Comes last so that OnShow handlers meet a fully set up dialog and can change it through the
  // setters.
  DoShow();
}

void TBrowseDialog::SpyWindowDestroy(TPersistent*) {
  // Called from the window layer while the shell destroys its dialog.
  try {
    // FDialogHandle is still set at this point, because Browse clears it after the shell returns.
    DoClose();
  } catch (...) {
    Abandon(std::current_exception());
  }
}

// Updates the results first, then the status line, then the OK state, so OnSelectionChange sees
// the new folder in Directory as well as in its argument.
void TBrowseDialog::HandleSelectionChanged(LPCITEMIDLIST item) {
  FDirectory = BrowseShell::PathFromIDList(item);
  FSystemImageIndex = BrowseShell::SystemImageIndex(FDirectory);
  if (FSyncStatus) SetStatusText(FDirectory, true);
  // Items without a file system path, whose path comes out empty, disable OK. Without
  // FAutoValidate the state carries over from the previous selection.
  if (FAutoValidate) FOKEnabled = !FDirectory.empty();
  if (OnSelectionChange) {
    // A copy, because a handler that selects another folder can bring on a nested call that
    // rewrites FDirectory while the outer handler still uses its argument.
    const std::string newPath = FDirectory;
    // The handler writes straight into FOKEnabled, so its decision overrides the automatic one
    // above.
    OnSelectionChange(this, newPath, FOKEnabled);
  }
  SendMessageA(FDialogHandle, BFFM_ENABLEOK, 0, FOKEnabled ? 1 : 0);
}

// Cancel here means cancelling the close: 1 keeps the dialog open and 0 lets it go. With no
// handler assigned, an invalid name keeps it open.
int TBrowseDialog::HandleValidateFailed(const std::string& text) {
  bool cancel = true;
  if (OnValidateFail) OnValidateFail(this, text, cancel);
  return cancel ? 1 : 0;
}

// Returns false when there is no status line to write to: dialog not shown, boStatusText not set,
// or the new dialog style, which has none. A path that cannot be written raises the system error
// instead.
bool TBrowseDialog::SetStatusText(const std::string& Text, bool IsPath) {
  if (FDialogHandle == nullptr || !Has(FOptions, boStatusText) ||
      Has(FOptionsEx, boXNewDialogStyle))
    return false;
  if (!IsPath) {
    BrowseShell::SendStatusText(FDialogHandle, Text);
    return true;
  }
  HMODULE library = BrowseShell::LoadUtilityLibrary();
  if (library == nullptr) RaiseLastOSError();
  if (!BrowseShell::CallPathSetDlgItemPath(library, FDialogHandle, IDD_STATUS, Text)) {
    // FreeLibrary may change the thread's last error, so the code is saved and put back for
    // RaiseLastOSError to read.
    const auto error = GetLastError();
    FreeLibrary(library);
    SetLastError(error);
    RaiseLastOSError();
  }
  FreeLibrary(library);
  return true;
}

// Centers across but leaves one third of the free height above. On a 1920 x 1080 monitor at 0, 0 a
// 400 x 480 dialog goes to (1920 - 400) / 2 = 760 and (1080 - 480) / 3 = 200. Adding Left and Top
// keeps this right for monitors whose origin is not 0, 0.
std::pair<int, int> TBrowseDialog::CenteredPosition(const TRect& monitor, int width, int height) {
  return {monitor.Left + (monitor.Width() - width) / 2,
          monitor.Top + (monitor.Height() - height) / 3};
}

// If the window's or the monitor's bounds cannot be had, the dialog stays where the shell placed
// it.
void TBrowseDialog::CenterDialogWindow(HWND dialog) {
  RECT outer;
  if (!GetWindowRect(dialog, &outer)) return;
  TRect monitor;
  if (!BrowseShell::DialogMonitorBounds(monitor)) return;
  const auto [x, y] = CenteredPosition(monitor, outer.right - outer.left, outer.bottom - outer.top);
  // The zero size is ignored because of SWP_NOSIZE; the dialog is moved without changing its place
  // in the window order or taking the focus.
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The shell receives its flags when the dialog opens, so a later change could not take effect and
// is refused.
void TBrowseDialog::SetOptionsEx(TBrowseOptionsEx value) {
  if (FDialogHandle != nullptr) throw EBrowseDialogError(BrowseDlgText::ReadOnlyWhenShown);
  // Keeps the six defined bits; BrowseFlags and the names have no entry for others.
  FOptionsEx = static_cast<TBrowseOptionsEx>(value & 0x3F);
}

void TBrowseDialog::SetOptions(TBrowseOptions value) {
  if (FDialogHandle != nullptr) throw EBrowseDialogError(BrowseDlgText::ReadOnlyWhenShown);
  // Keeps bits 0 to 8, the nine defined options.
  FOptions = static_cast<TBrowseOptions>(value & 0x1FF);
}

// A path selects rfCustom by itself. An empty one leaves the root folder alone, and a later
// SetRootFolder to another value keeps the path but makes RootItem ignore it.
void TBrowseDialog::SetRootDirectoryPath(const std::string& value) {
  FRootDirectoryPath = value;
  if (!value.empty()) FRootFolder = rfCustom;
}

std::string TBrowseDialog::Caption() const {
  if (FDialogHandle == nullptr) return FCaption;
  return BrowseShell::GetText(FDialogHandle);
}

// The stored value also serves the next Browse; while the dialog is up even the default caption is
// written to the window, unlike at opening.
void TBrowseDialog::SetCaption(const std::string& value) {
  FCaption = value;
  if (FDialogHandle != nullptr) BrowseShell::SetText(FDialogHandle, value);
}

void TBrowseDialog::SetTitle(const std::string& value) {
  FTitle = value;
  if (FDialogHandle != nullptr) BrowseShell::SetItemText(FDialogHandle, IDD_TITLE, value);
}

void TBrowseDialog::SetOKCaption(const std::string& value) {
  FOKCaption = value;
  if (FDialogHandle != nullptr) BrowseShell::SetItemText(FDialogHandle, IDOK, value);
}

void TBrowseDialog::SetCancelCaption(const std::string& value) {
  FCancelCaption = value;
  if (FDialogHandle != nullptr) BrowseShell::SetItemText(FDialogHandle, IDCANCEL, value);
}

// Lasts until the next selection change, where FAutoValidate or a handler may replace it.
void TBrowseDialog::SetOKEnabled(bool value) {
  FOKEnabled = value;
  if (FDialogHandle != nullptr) SendMessageA(FDialogHandle, BFFM_ENABLEOK, 0, value ? 1 : 0);
}

void TBrowseDialog::SetIcon(const TIcon* value) {
  // An icon set directly has no resource name; LoadIconResource puts the name back after calling
  // this.
  FIconResource.clear();
  if (value != nullptr) {
    // Icon() hands out FIcon itself, so the argument may be the very object held here; then there
    // is nothing to copy, but the window is still updated.
    if (value != FIcon.get()) FIcon->Assign(value);
    if (FDialogHandle != nullptr) BrowseShell::SendSmallIcon(FDialogHandle, FIcon->Handle());
  } else {
    FIcon->SetHandle(nullptr);
    if (FDialogHandle != nullptr) BrowseShell::SendSmallIcon(FDialogHandle, nullptr);
  }
  // The small icon is drawn in the title bar, which belongs to the frame, so the frame has to be
  // redrawn.
  if (FDialogHandle != nullptr)
    RedrawWindow(FDialogHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Decodes into a local icon first: if the resource cannot be read, the present icon and its name
// are unchanged. An empty name clears the icon.
void TBrowseDialog::LoadIconResource(const std::string& name) {
  TIcon icon;
  if (!name.empty()) {
    const std::string bytes = ReadResourceText(name);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Writing leaves the position at the end, where the icon would find no data to read.
    stream.SetPosition(0);
    icon.LoadFromStream(stream);
  }
  SetIcon(name.empty() ? nullptr : &icon);
  // Set after SetIcon, which empties it.
  FIconResource = name;
}

// An empty value means the shell's own caption, which HandleInitialized saved when the dialog
// opened.
void TBrowseDialog::SetNewFolderCaption(const std::string& value) {
  FNewFolderCaption = value;
  if (FDialogHandle == nullptr) return;
  const std::string& shown = value.empty() ? FShellNewFolderCaption : value;
  BrowseShell::SetItemText(FDialogHandle, IDD_MAKENEWFOLDER, shown);
}

// Looked up on each use; the result is null as well when the dialog has no such button, so callers
// test it.
HWND TBrowseDialog::NewFolderButton() const {
  return FDialogHandle != nullptr ? GetDlgItem(FDialogHandle, IDD_MAKENEWFOLDER) : nullptr;
}

// Reading while shown overwrites the stored value with the button's real state, and the next
// Browse starts from that.
bool TBrowseDialog::NewFolderEnabled() {
  if (HWND button = NewFolderButton()) FNewFolderEnabled = IsWindowEnabled(button) != FALSE;
  return FNewFolderEnabled;
}

void TBrowseDialog::SetNewFolderEnabled(bool value) {
  FNewFolderEnabled = value;
  if (HWND button = NewFolderButton()) EnableWindow(button, value ? TRUE : FALSE);
}

// The new style nests the tree inside another control, the old one has it directly in the dialog.
// The test matches BrowseFlags: the new style is in effect if the option is set and the shell is
// of version 5 or later.
HWND TBrowseDialog::FolderTree() const {
  if (FDialogHandle == nullptr) return nullptr;
  if (FShellVersionInfo.dwMajorVersion >= 5 && Has(FOptionsEx, boXNewDialogStyle))
    return GetDlgItem(GetDlgItem(FDialogHandle, IDD_NAMESPACE), IDD_NAMESPACE_TREE);
  return GetDlgItem(FDialogHandle, IDD_TREEVIEW);
}

// Changes the one bit and writes the others back as read, since the shell sets tree styles of its
// own.
void TBrowseDialog::SetTreeStyle(DWORD bit, bool on) {
  const HWND tree = FolderTree();
  if (tree == nullptr) return;
  const auto style = static_cast<DWORD>(GetWindowLongA(tree, GWL_STYLE));
  SetWindowLongA(tree, GWL_STYLE, static_cast<LONG>(on ? style | bit : style & ~bit));
}

// A missing tree reads as false.
bool TBrowseDialog::TreeStyle(DWORD bit) const {
  const HWND tree = FolderTree();
  return tree != nullptr && (static_cast<DWORD>(GetWindowLongA(tree, GWL_STYLE)) & bit) != 0;
}

bool TBrowseDialog::HotTrack() {
  if (FDialogHandle != nullptr) FHotTrack = TreeStyle(TVS_TRACKSELECT);
  return FHotTrack;
}

void TBrowseDialog::SetHotTrack(bool value) {
  FHotTrack = value;
  if (FDialogHandle != nullptr) SetTreeStyle(TVS_TRACKSELECT, value);
}

bool TBrowseDialog::HasLineToParent() {
  if (FDialogHandle != nullptr) FHasLineToParent = TreeStyle(TVS_HASLINES);
  return FHasLineToParent;
}

void TBrowseDialog::SetHasLineToParent(bool value) {
  FHasLineToParent = value;
  if (FDialogHandle != nullptr) SetTreeStyle(TVS_HASLINES, value);
}

// The functions in the list capture this object, so the list must not outlive the dialog. Values
// are read through the same getters as elsewhere, which means Caption and the tree styles come
// from the window while it is shown.
std::vector<TPropertyInfo> TBrowseDialog::PublishedProperties() {
  std::vector<TPropertyInfo> p;
  p.push_back(IntProperty(
      "Tag", [this] { return Tag(); }, [this](int64_t v) { SetTag(v); }, 0));
  p.push_back(BoolProperty(
      "Ctl3D", [this] { return FCtl3D; }, [this](bool v) { FCtl3D = v; }, true));
  p.push_back(IntProperty(
      "HelpContext", [this] { return FHelpContext; },
      [this](int64_t v) { FHelpContext = static_cast<int>(v); }, 0));
  TPropertyInfo version = StringProperty(
      "ShellVersion", [this] { return ShellVersion(); },
      [this](const std::string& v) { SetShellVersion(v); });
  // The version describes the machine the program runs on, so it is not stored with the layout.
  version.IsStored = [] { return false; };
  p.push_back(std::move(version));
  p.push_back(SetProperty(
      "OptionsEx", BrowseOptionExNames(), [this] { return FOptionsEx; },
      [this](uint32_t v) { SetOptionsEx(static_cast<TBrowseOptionsEx>(v)); }, 0));
  p.push_back(SetProperty(
      "Options", BrowseOptionNames(), [this] { return FOptions; },
      [this](uint32_t v) { SetOptions(static_cast<TBrowseOptions>(v)); },
      BrowseOptions({boValidate})));
  p.push_back(EnumProperty(
      "RootFolder", RootFolderNames(), [this] { return int{FRootFolder}; },
      [this](int v) { SetRootFolder(static_cast<TRootFolder>(v)); }, rfDesktop));
  p.push_back(StringProperty(
      "RootDirectoryPath", [this] { return FRootDirectoryPath; },
      [this](const std::string& v) { SetRootDirectoryPath(v); }));
  p.push_back(StringProperty(
      "Caption", [this] { return Caption(); }, [this](const std::string& v) { SetCaption(v); }));
  p.push_back(StringProperty(
      "Title", [this] { return FTitle; }, [this](const std::string& v) { SetTitle(v); }));
  p.push_back(StringProperty(
      "InitDir", [this] { return FInitDir; }, [this](const std::string& v) { SetInitDir(v); }));
  p.push_back(StringProperty(
      "OKCaption", [this] { return FOKCaption; },
      [this](const std::string& v) { SetOKCaption(v); }));
  p.push_back(StringProperty(
      "CancelCaption", [this] { return FCancelCaption; },
      [this](const std::string& v) { SetCancelCaption(v); }));
  p.push_back(BoolProperty(
      "OKEnabled", [this] { return FOKEnabled; }, [this](bool v) { SetOKEnabled(v); }, true));
  // The icon is represented by its resource name alone; one assigned through SetIcon gives an
  // empty text here.
  p.push_back(StringProperty(
      "Icon.Resource", [this] { return FIconResource; },
      [this](const std::string& v) { LoadIconResource(v); }));
  p.push_back(BoolProperty(
      "CenterScreen", [this] { return FCenterScreen; }, [this](bool v) { SetCenterScreen(v); },
      false));
  // The names follow the order of TModalMode.
  p.push_back(EnumProperty(
      "ModalMode", {"mmTaskModal", "mmWindowModal"}, [this] { return int{FModalMode}; },
      [this](int v) { SetModalMode(static_cast<TModalMode>(v)); }, mmTaskModal));
  p.push_back(StringProperty(
      "NewFolderCaption", [this] { return FNewFolderCaption; },
      [this](const std::string& v) { SetNewFolderCaption(v); }));
  p.push_back(BoolProperty(
      "SyncStatus", [this] { return FSyncStatus; }, [this](bool v) { SetSyncStatus(v); }, false));
  p.push_back(BoolProperty(
      "NewFolderEnabled", [this] { return NewFolderEnabled(); },
      [this](bool v) { SetNewFolderEnabled(v); }, true));
  p.push_back(BoolProperty(
      "HotTrack", [this] { return HotTrack(); }, [this](bool v) { SetHotTrack(v); }, false));
  p.push_back(BoolProperty(
      "HasLineToParent", [this] { return HasLineToParent(); },
      [this](bool v) { SetHasLineToParent(v); }, true));
  p.push_back(BoolProperty(
      "AutoValidate", [this] { return FAutoValidate; }, [this](bool v) { SetAutoValidate(v); },
      false));
  // These two events carry extra arguments and are not notify events, so they cannot go through
  // EventProperty like the two below.
  p.push_back(UnnamedEventProperty("OnSelectionChange", OnSelectionChange));
  p.push_back(UnnamedEventProperty("OnValidateFail", OnValidateFail));
  p.push_back(EventProperty("OnShow", this, OnShow));
  p.push_back(EventProperty("OnClose", this, OnClose));
  return p;
}

// The dialog keeps ownership of the returned icon; any other name gives null.
TPersistent* TBrowseDialog::PublishedObject(const std::string& name) {
  return name == "Icon" ? FIcon.get() : nullptr;
}

TBrowseDialogAction::TBrowseDialogAction(TComponent* AOwner) : TCommonDialogAction(AOwner) {
  // Called from this constructor because a virtual call made in the base class's constructor would
  // not reach this class's NewDialog.
  MakeDialog();
}

// Must create a TBrowseDialog, as Dialog() casts to that type without checking.
TCommonDialog* TBrowseDialogAction::NewDialog() { return new TBrowseDialog(this); }

// Lists the dialog's properties first under a prefix, so its "Title" becomes "Dialog.Title" and
// cannot collide with a property of the action; the action's own follow unchanged. Without a
// dialog, just the latter are listed.
std::vector<TPropertyInfo> TBrowseDialogAction::PublishedProperties() {
  std::vector<TPropertyInfo> properties;
  if (TBrowseDialog* dialog = Dialog())
    for (TPropertyInfo& property : dialog->PublishedProperties()) {
      property.Name = "Dialog." + property.Name;
      properties.push_back(std::move(property));
    }
  for (TPropertyInfo& property : TCommonDialogAction::PublishedProperties())
    properties.push_back(std::move(property));
  return properties;
}
