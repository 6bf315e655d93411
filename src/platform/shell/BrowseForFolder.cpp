// SHBrowseForFolderA: the shell's modal dialog that lets the user pick a
// folder of the namespace, talking to its caller through the browse callback
// and the BFFM_ messages.
#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/core/SysUtils.h"
#include "platform/shell/ShellNamespace.h"
#include "platform/shell/ShlObj.h"

using namespace ShellNamespace;

namespace {

constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;
constexpr int kPlaceholderRole = Qt::UserRole + 3;

constexpr const char* kShellCaption = "Browse For Folder";
constexpr const char* kNewFolderCaption = "&Make New Folder";
constexpr const char* kFolderCaption = "Fol&der:";
constexpr const char* kUsageHint = "Click the arrow beside a folder to see the folders inside it.";
constexpr const char* kNewFolderName = "New Folder";
constexpr WORD BN_CLICKED = 0;

// The folder tree: a tree view drawn after its tree-view style bits (buttons,
// lines between items, hot tracking of the item under the mouse).
class TFolderTreeView : public QTreeView {
 public:
  explicit TFolderTreeView(QWidget* parent) : QTreeView(parent) {}

  // Runs once from Build and again whenever the window's style changes. Turning tracking off also
  // clears the hot item, which would otherwise come back when tracking is turned on again.
  void SetStyleBits(DWORD style) {
    FStyle = style;
    setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    setMouseTracking((style & TVS_TRACKSELECT) != 0);
    if ((style & TVS_TRACKSELECT) == 0) SetHot(QModelIndex());
    viewport()->update();
  }
  bool IsHot(const QModelIndex& index) const {
    return (FStyle & TVS_TRACKSELECT) != 0 && index.isValid() && index == FHot;
  }

 protected:
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
    // The lines go first so that the arrows QTreeView draws lie on top of them.
    if (FStyle & TVS_HASLINES) DrawLines(painter, rect, index);
    if (FStyle & TVS_HASBUTTONS) QTreeView::drawBranches(painter, rect, index);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (FStyle & TVS_TRACKSELECT) SetHot(indexAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    SetHot(QModelIndex());
    QTreeView::leaveEvent(event);
  }

 private:
  void SetHot(const QModelIndex& index) {
    if (index == FHot) return;
    // Kept aside because FHot is overwritten before the row that is no longer hot gets repainted.
    // The indexes are persistent, so they become invalid instead of dangling when rows are removed
    // from the model.
    const QPersistentModelIndex old = FHot;
    FHot = index;
    if (old.isValid()) viewport()->update(visualRect(old));
    if (index.isValid()) viewport()->update(visualRect(index));
  }

  // Dotted lines from each item to its parent and down past it to its next sibling.
  void DrawLines(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const int indent = indentation();
    // Also keeps the divisions below from dividing by zero.
    if (indent <= 0 || rect.width() < indent) return;
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    const int midY = rect.top() + rect.height() / 2;
    // The rectangle is one indent wide for each level, and the item's own branch is in the last
    // column. With an indent of 20 and a width of 60 the column is 2: its vertical line is at 50
    // and its horizontal one runs from 50 to 58.
    int column = rect.width() / indent - 1;
    auto centreX = [&](int c) { return rect.left() + c * indent + indent / 2; };
    auto hasNext = [](const QModelIndex& i) { return i.sibling(i.row() + 1, 0).isValid(); };
    const int x = centreX(column);
    // The last of its siblings gets a vertical line down to its middle only, which forms the
    // corner.
    painter->drawLine(x, rect.top(), x, hasNext(index) ? rect.bottom() : midY);
    painter->drawLine(x, midY, rect.left() + (column + 1) * indent - 2, midY);
    // Going left one column for each ancestor, a full vertical line is drawn where that ancestor
    // has a sibling further down for the line to lead to.
    for (QModelIndex ancestor = index.parent(); --column >= 0 && ancestor.isValid();
         ancestor = ancestor.parent())
      if (hasNext(ancestor))
        painter->drawLine(centreX(column), rect.top(), centreX(column), rect.bottom());
    painter->restore();
  }

  DWORD FStyle = 0;
  QPersistentModelIndex FHot;
};

// Shows the item under the mouse as a link. The delegate asks the tree at each painting, so the
// tree only has to repaint the rows concerned.
class THotTrackDelegate : public QStyledItemDelegate {
 public:
  explicit THotTrackDelegate(TFolderTreeView* tree) : QStyledItemDelegate(tree), FTree(tree) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FTree->IsHot(index)) return;
    option->font.setUnderline(true);
    option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
  }

 private:
  TFolderTreeView* FTree;
};

// What the dialog hands back to SHBrowseForFolderA, which outlives it.
struct TOutcome {
  // Set by EndDialog, or when the window is destroyed by other means. Until Loop is set this flag
  // is the only sign that the dialog has ended.
  bool Ended = false;
  QEventLoop* Loop = nullptr;
  // Null unless the user confirmed a choice; otherwise it passes on to the caller of
  // SHBrowseForFolderA.
  LPITEMIDLIST Item = nullptr;
  std::string DisplayName;
  int Image = -1;
};

class TBrowseForFolderWindow : public QDialog {
 public:
  TBrowseForFolderWindow(const BROWSEINFOA& info, TOutcome& outcome);
  ~TBrowseForFolderWindow() override;

  HWND Handle() const { return FHandle; }
  // Sets the dialog up, tells the callback, shows it.
  void Start();

 protected:
  // Escape and Enter are sent as the same WM_COMMAND messages as the buttons, so the window
  // procedure sees each way of ending the dialog.
  void reject() override { Command(IDCANCEL); }
  void accept() override { Command(IDOK); }
  // Qt must not close the window itself: the event is refused and WM_CLOSE leads through Cancel to
  // EndDialog, which records the result and ends the loop.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    SendMessageA(FHandle, WM_CLOSE, 0, 0);
  }

 private:
  void Build();
  HWND Control(QWidget* widget, const char* className, int id, DWORD style);
  QStandardItem* AddItem(QStandardItem* parent, const std::string& key);
  void Populate(QStandardItem* item);
  void Refill(QStandardItem* item);
  QStandardItem* ItemOf(const QModelIndex& index) const { return FModel->itemFromIndex(index); }
  std::string KeyOf(const QStandardItem* item) const {
    return item->data(kKeyRole).toString().toUtf8().toStdString();
  }

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Command(int id) {
    SendMessageA(FHandle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  }
  // Without a callback the answer is 0, which Ok takes as leave to close after a failed
  // validation.
  int Callback(UINT msg, LPARAM lParam) {
    return FInfo.lpfn != nullptr ? FInfo.lpfn(FHandle, msg, lParam, FInfo.lParam) : 0;
  }
  bool Select(const std::string& key);
  QStandardItem* GameItemOf(const std::string& path);
  void MakeCurrent(QStandardItem* item);
  void SelectionChanged(const QModelIndex& index);
  bool Acceptable(const std::string& key) const;
  std::optional<std::string> ResolveTyped(const std::string& text) const;
  void Ok();
  void NewFolder();
  void ShowNewFolderError(const QString& name, const QString& folder, int error);
  void Renamed(QStandardItem* item);
  void EndDialog(LPITEMIDLIST item, const std::string& displayName, int image);

  // A reference to the caller's structure, which has to outlive the dialog; it does, because
  // SHBrowseForFolderA returns only after the dialog has ended.
  const BROWSEINFOA& FInfo;
  const UINT FFlags;
  const bool FNewStyle;
  TOutcome& FOutcome;
  HWND FHandle = nullptr;
  LONG FProc = 0;
  std::string FRootKey;
  std::string FCurrentKey;
  std::string FShownName;  // what the last selection put into the edit box
  // Lets Start know whether the callback already heard of a selection while it handled
  // BFFM_INITIALIZED.
  bool FSelectionReported = false;
  // The item whose name is being edited, else null. Only a change to this item counts as a rename.
  QStandardItem* FRenaming = nullptr;

  QStandardItemModel* FModel;
  QLabel* FTitle = nullptr;
  QLabel* FStatus = nullptr;
  QWidget* FTreeHost = nullptr;
  TFolderTreeView* FTree = nullptr;
  QLabel* FFolderLabel = nullptr;
  QLineEdit* FEdit = nullptr;
  QLabel* FHint = nullptr;
  QPushButton* FNewFolder = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
};

TBrowseForFolderWindow::TBrowseForFolderWindow(const BROWSEINFOA& info, TOutcome& outcome)
    : FInfo(info),
      FFlags(info.ulFlags),
      FNewStyle((info.ulFlags & BIF_NEWDIALOGSTYLE) != 0),
      FOutcome(outcome),
      FModel(new QStandardItemModel(this)) {
  FRootKey = info.pidlRoot != nullptr ? info.pidlRoot->Key : kDesktop;
  // The procedure is registered first because RegisterWindow needs its id, and Build comes last
  // because the controls are made as children of this window.
  FProc = RegisterWindowProc([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return WindowProc(hwnd, msg, wParam, lParam);
  });
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  if (FNewStyle) style |= WS_THICKFRAME;
  FHandle = RegisterWindow(this, "#32770", 0, style, FProc);
  setWindowTitle(kShellCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  Build();
}

// The registered procedure captures this, so it must not outlive the object.
TBrowseForFolderWindow::~TBrowseForFolderWindow() { UnregisterWindowProc(FProc); }

HWND TBrowseForFolderWindow::Control(QWidget* widget, const char* className, int id, DWORD style) {
  return RegisterWindow(widget, className, id, WS_CHILD | style);
}

// Creates the controls from top to bottom and gives most of them a window handle and dialog id, so
// that a callback can reach them as it would in the native dialog. Which controls exist depends on
// the flags, so FStatus, FTreeHost, FEdit, FHint and FNewFolder may stay null.
void TBrowseForFolderWindow::Build() {
  auto* layout = new QVBoxLayout(this);
  FTitle = new QLabel(this);
  FTitle->setWordWrap(true);
  FTitle->setTextFormat(Qt::PlainText);
  Control(FTitle, "Static", IDD_TITLE, WS_VISIBLE);
  if (FInfo.lpszTitle != nullptr)
    SetWindowTextA(HwndFromWidget(FTitle), FInfo.lpszTitle);
  else
    FTitle->hide();
  layout->addWidget(FTitle);

  if (!FNewStyle) {
    FStatus = new QLabel(this);
    FStatus->setTextFormat(Qt::PlainText);
    // The text's width is left out of the layout, so a long path cannot push the dialog wider.
    FStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Control(FStatus, "Static", IDD_STATUS, WS_VISIBLE);
    layout->addWidget(FStatus);
    FStatus->setVisible((FFlags & BIF_STATUSTEXT) != 0);
  }

  // The new style hosts its tree in a namespace control, child 0 of the dialog.
  QWidget* treeParent = this;
  if (FNewStyle) {
    FTreeHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(FTreeHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    Control(FTreeHost, "SHBrowseForFolder ShellNameSpace Control", IDD_NAMESPACE, WS_VISIBLE);
    treeParent = FTreeHost;
    layout->addWidget(FTreeHost, 1);
  }
  FTree = new TFolderTreeView(treeParent);
  FTree->setModel(FModel);
  FTree->setHeaderHidden(true);
  FTree->setUniformRowHeights(true);
  FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTree->setItemDelegate(new THotTrackDelegate(FTree));
  const DWORD treeStyle =
      WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS;
  const HWND treeHandle =
      Control(FTree, "SysTreeView32", FNewStyle ? IDD_NAMESPACE_TREE : IDD_TREEVIEW, treeStyle);
  // A callback may change the tree's style through its handle; the observer passes the new bits on
  // to the view.
  SetWindowStyleObserver(treeHandle,
                         [tree = FTree](DWORD, DWORD style) { tree->SetStyleBits(style); });
  // The tree's handle was registered before the observer was set, so the first style is applied by
  // hand.
  FTree->SetStyleBits(treeStyle);
  if (FNewStyle)
    FTreeHost->layout()->addWidget(FTree);
  else
    layout->addWidget(FTree, 1);

  if (FFlags & BIF_EDITBOX) {
    auto* row = new QHBoxLayout;
    FFolderLabel = new QLabel(kFolderCaption, this);
    Control(FFolderLabel, "Static", IDD_FOLDER, WS_VISIBLE);
    FEdit = new QLineEdit(this);
    Control(FEdit, "Edit", IDD_FOLDERTEXT, WS_VISIBLE | WS_BORDER | WS_TABSTOP);
    FFolderLabel->setBuddy(FEdit);
    row->addWidget(FFolderLabel);
    row->addWidget(FEdit, 1);
    layout->addLayout(row);
  } else if (FNewStyle && (FFlags & BIF_UAHINT)) {
    FHint = new QLabel(kUsageHint, this);
    FHint->setWordWrap(true);
    layout->addWidget(FHint);
  }

  auto* buttons = new QHBoxLayout;
  if (FNewStyle && !(FFlags & BIF_NONEWFOLDERBUTTON)) {
    FNewFolder = new QPushButton(kNewFolderCaption, this);
    // An auto-default button becomes the default one when it gets the focus, and Enter would then
    // press it instead of OK.
    FNewFolder->setAutoDefault(false);
    const HWND handle = Control(FNewFolder, "Button", IDD_MAKENEWFOLDER, WS_VISIBLE | WS_TABSTOP);
    connect(FNewFolder, &QPushButton::clicked, this, [this, handle] {
      SendMessageA(FHandle, WM_COMMAND, MAKEWPARAM(IDD_MAKENEWFOLDER, BN_CLICKED),
                   reinterpret_cast<LPARAM>(handle));
    });
    buttons->addWidget(FNewFolder);
  }
  buttons->addStretch(1);
  FOk = new QPushButton("OK", this);
  FOk->setDefault(true);
  FCancel = new QPushButton("Cancel", this);
  FCancel->setAutoDefault(false);
  for (auto [button, id] : {std::pair{FOk, IDOK}, std::pair{FCancel, IDCANCEL}}) {
    const HWND handle = Control(button, "Button", id, WS_VISIBLE | WS_TABSTOP);
    connect(button, &QPushButton::clicked, this, [this, handle, id = id] {
      SendMessageA(FHandle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(handle));
    });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  AddItem(FModel->invisibleRootItem(), FRootKey);
  connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (QStandardItem* item = ItemOf(index)) Populate(item);
  });
  // The model reports any change of an item here, including the flags and keys this class sets
  // itself, hence the test against FRenaming.
  connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    if (item == FRenaming) Renamed(item);
  });
  // An edit that ends unchanged renames nothing; the item is no longer editable.
  connect(FTree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    // After a real rename Renamed has already reset FRenaming, so the exchange yields null and
    // nothing more happens.
    if (QStandardItem* item = std::exchange(FRenaming, nullptr)) item->setEditable(false);
  });

  if (FNewStyle) {
    resize(340, 420);
    setMinimumSize(340, 420);
    setSizeGripEnabled(true);
  } else {
    setFixedSize(320, 360);
  }
}

// Appends the item for key under parent. A folder with children gets a single placeholder child,
// which makes the tree show an arrow without the cost of listing the folder; Populate replaces it
// later.
QStandardItem* TBrowseForFolderWindow::AddItem(QStandardItem* parent, const std::string& key) {
  auto* item = new QStandardItem(SystemImageIcon(ImageIndex(key, false)),
                                 QString::fromUtf8(DisplayName(key).c_str()));
  item->setData(QString::fromUtf8(key.c_str()), kKeyRole);
  item->setData(false, kFilledRole);
  item->setEditable(false);
  if (HasChildren(key, (FFlags & BIF_BROWSEINCLUDEFILES) != 0)) {
    auto* placeholder = new QStandardItem;
    placeholder->setData(true, kPlaceholderRole);
    placeholder->setEditable(false);
    item->appendRow(placeholder);
  }
  parent->appendRow(item);
  return item;
}

// Lists a folder's children the first time they are needed and does nothing after that. Refill
// clears the flag to force a new listing.
void TBrowseForFolderWindow::Populate(QStandardItem* item) {
  if (item->data(kFilledRole).toBool()) return;
  item->setData(true, kFilledRole);
  item->removeRows(0, item->rowCount());
  for (const std::string& child : ChildrenOf(KeyOf(item), (FFlags & BIF_BROWSEINCLUDEFILES) != 0))
    AddItem(item, child);
}

// The old child items are deleted, so pointers to them must not be used after this call.
void TBrowseForFolderWindow::Refill(QStandardItem* item) {
  item->setData(false, kFilledRole);
  Populate(item);
}

void TBrowseForFolderWindow::Start() {
  // Gives the controls their final geometry before the callback can look at them, although the
  // dialog is not shown yet.
  layout()->activate();
  const QModelIndex root = FModel->index(0, 0);
  FTree->expand(root);
  // The root is selected before the callback hears of anything.
  FTree->setCurrentIndex(root);
  FCurrentKey = FRootKey;
  // Connected after the root was made current, so that first selection is not reported before
  // BFFM_INITIALIZED.
  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { SelectionChanged(current); });
  if (FEdit != nullptr) {
    FShownName = DisplayName(FRootKey);
    FEdit->setText(QString::fromUtf8(FShownName.c_str()));
  }
  EnableWindow(HwndFromWidget(FOk), Acceptable(FRootKey));

  Callback(BFFM_INITIALIZED, 0);
  // The callback may have ended the dialog by sending a command; it is then never shown.
  if (FOutcome.Ended) return;
  // Reports the root if the callback selected nothing. This also covers a callback that selects
  // the root itself: it is already current, so MakeCurrent does nothing and no report was made.
  if (!FSelectionReported) SelectionChanged(FTree->currentIndex());
  if (FOutcome.Ended) return;
  show();
  FTree->setFocus();
}

// Handles the messages a callback sends to steer the dialog and the commands that the buttons and
// keys turn into; the rest goes to the default procedure.
LRESULT TBrowseForFolderWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BFFM_SETSTATUSTEXTA:
      if (FStatus != nullptr)
        SetWindowTextA(HwndFromWidget(FStatus), reinterpret_cast<const char*>(lParam));
      return 0;
    case BFFM_ENABLEOK:
      EnableWindow(HwndFromWidget(FOk), lParam != 0);
      return 0;
    case BFFM_SETSELECTIONA: {
      if (lParam == 0) return FALSE;
      // wParam tells what lParam points to: an item list when it is 0, a path otherwise. A path
      // that cannot be resolved returns false and leaves the selection alone.
      if (wParam == 0) return Select(reinterpret_cast<LPCITEMIDLIST>(lParam)->Key);
      const std::optional<std::string> key = FromPath(reinterpret_cast<const char*>(lParam));
      return key && Select(*key);
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Ok();
          break;
        case IDCANCEL:
          EndDialog(nullptr, {}, -1);
          break;
        case IDD_MAKENEWFOLDER:
          NewFolder();
          break;
      }
      return 0;
    case WM_CLOSE:
      Command(IDCANCEL);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// Walks from the root down to the item, filling the folders on the way; a
// folder the listing leaves out (a hidden one) is added where it belongs. A
// game's background folder is selected through its own item on the desktop.
bool TBrowseForFolderWindow::Select(const std::string& key) {
  // Tried first, because the walk below would lead to the folder's place in the file system
  // instead of the game's item.
  if (QStandardItem* game = GameItemOf(key)) {
    FTree->expand(FModel->item(0)->index());
    MakeCurrent(game);
    return true;
  }
  // The chain runs from the top of the namespace down to key, and the walk begins just after the
  // dialog's root. With the root at /home/u and the key /home/u/a/b it visits a and then b; a key
  // outside the root is refused, and the root itself needs no step.
  const std::vector<std::string> chain = Ancestry(key);
  const auto start = std::find(chain.begin(), chain.end(), FRootKey);
  if (start == chain.end()) return false;
  QStandardItem* item = FModel->item(0);
  for (auto it = start + 1; it != chain.end(); ++it) {
    // Has to precede the search and the expansion. Expanding fires Populate as well, which would
    // delete the item held in next if the folder were not yet marked as filled.
    Populate(item);
    QStandardItem* next = nullptr;
    for (int row = 0; row < item->rowCount() && next == nullptr; ++row)
      if (KeyOf(item->child(row)) == *it) next = item->child(row);
    if (next == nullptr) {
      // A file is accepted only when the dialog lists files.
      if (!IsFolder(*it) && !(FFlags & BIF_BROWSEINCLUDEFILES)) return false;
      next = AddItem(item, *it);
    }
    FTree->expand(item->index());
    item = next;
  }
  MakeCurrent(item);
  return true;
}

// The desktop's item of the game whose background folder is at path, if the tree shows one.
QStandardItem* TBrowseForFolderWindow::GameItemOf(const std::string& path) {
  // Only the desktop tree shows games as items of their own, and a key that names no file system
  // folder cannot be a game's folder.
  if (FRootKey != kDesktop || IsVirtual(path) || path == kDesktop) return nullptr;
  QStandardItem* desktop = FModel->item(0);
  Populate(desktop);
  for (int row = 0; row < desktop->rowCount(); ++row) {
    const std::string key = KeyOf(desktop->child(row));
    if (IsGame(key) && PathOf(key) == path) return desktop->child(row);
  }
  return nullptr;
}

// Once Start has connected the signal, changing the current index runs SelectionChanged. An item
// that is already current is left alone, so the callback hears nothing new.
void TBrowseForFolderWindow::MakeCurrent(QStandardItem* item) {
  if (FTree->currentIndex() == item->index()) return;
  FTree->setCurrentIndex(item->index());
  FTree->scrollTo(item->index());
}

// Brings the current key, the edit box and the OK button into line with the new item, then tells
// the callback. Renamed calls it directly when the key changes but the item stays the same.
void TBrowseForFolderWindow::SelectionChanged(const QModelIndex& index) {
  const QStandardItem* item = ItemOf(index);
  if (item == nullptr || item->data(kPlaceholderRole).toBool()) return;
  FSelectionReported = true;
  FCurrentKey = KeyOf(item);
  if (FEdit != nullptr) {
    FShownName = DisplayName(FCurrentKey);
    FEdit->setText(QString::fromUtf8(FShownName.c_str()));
  }
  // The dialog's own check comes first, so that the callback has the last word.
  EnableWindow(HwndFromWidget(FOk), Acceptable(FCurrentKey));
  // The item list lives on the stack and is valid only during the call; a callback that wants to
  // keep it has to copy it.
  ITEMIDLIST selected{FCurrentKey};
  Callback(BFFM_SELCHANGED, reinterpret_cast<LPARAM>(&selected));
}

// Decides whether OK is enabled for a selection. The restrictions add up: an item has to pass each
// one whose flag is set, and without flags anything passes.
bool TBrowseForFolderWindow::Acceptable(const std::string& key) const {
  if (FFlags & (BIF_BROWSEFORCOMPUTER | BIF_BROWSEFORPRINTER)) return false;
  const bool fileSystemFolder = !PathOf(key).empty() && IsFolder(key);
  if ((FFlags & BIF_RETURNONLYFSDIRS) && !fileSystemFolder) return false;
  // Computer is let through here although it need not be a folder on disk, which
  // BIF_RETURNONLYFSDIRS above would demand.
  if ((FFlags & BIF_RETURNFSANCESTORS) && !fileSystemFolder && key != kComputer) return false;
  return true;
}

// A typed name: an absolute path, one under home ("~/"), or a name inside the
// selected folder.
std::optional<std::string> TBrowseForFolderWindow::ResolveTyped(const std::string& text) const {
  if (text.empty()) return std::nullopt;
  if (text[0] == '/') return FromPath(text);
  if (text == "~") return FromPath(HomePath());
  // The cut removes only the "~" and keeps the slash: "~/docs" becomes the home path followed by
  // "/docs".
  if (text.rfind("~/", 0) == 0) return FromPath(HomePath() + text.substr(1));
  const std::string base = PathOf(FCurrentKey);
  // A virtual folder has no path to put a relative name under.
  if (base.empty()) return std::nullopt;
  return FromPath(base + "/" + text);
}

// Ends the dialog with the selected item, or with the typed one when the edit box was changed. The
// chosen key and the name reported for it are kept apart because they can differ.
void TBrowseForFolderWindow::Ok() {
  std::string chosen = FCurrentKey;
  std::string name = DisplayName(FCurrentKey);
  if (FEdit != nullptr) {
    const std::string typed = FEdit->text().toUtf8().toStdString();
    // Text the dialog put there itself is a display name, not a path, so it is resolved only after
    // the user has changed it.
    if (typed != FShownName) {
      const std::optional<std::string> key =
          ResolveTyped(FEdit->text().trimmed().toUtf8().toStdString());
      if (key && (IsFolder(*key) || (FFlags & BIF_BROWSEINCLUDEFILES))) {
        chosen = *key;
        name = DisplayName(*key);
      } else if (FFlags & BIF_VALIDATE) {
        // A result other than 0 keeps the dialog open for another try; 0 closes it as if it had
        // been cancelled.
        if (Callback(BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(typed.c_str())) != 0) return;
        EndDialog(nullptr, {}, -1);
        return;
      } else {
        // Without BIF_VALIDATE an unknown name is no error: the caller gets the selected folder's
        // item together with the text exactly as typed.
        name = typed;
      }
    }
  }
  // A game's background folder may not be there yet: it is made once chosen.
  if (IsGame(chosen)) MakeGameFolder(chosen);
  EndDialog(MakeItem(chosen), name, ImageIndex(chosen, false));
}

// Creates a folder inside the selected one, selects it and opens its name for editing. It does
// nothing where the selection is no folder on disk.
void TBrowseForFolderWindow::NewFolder() {
  QStandardItem* parent = ItemOf(FTree->currentIndex());
  const std::string folder = PathOf(FCurrentKey);
  if (parent == nullptr || folder.empty() || !IsFolder(FCurrentKey)) return;
  QDir dir(QString::fromUtf8(folder.c_str()));
  QString name = kNewFolderName;
  // Takes the first free name: "New Folder", then "New Folder (2)", "New Folder (3)" and so on.
  for (int n = 2; dir.exists(name); ++n) name = QString("%1 (%2)").arg(kNewFolderName).arg(n);
  const QByteArray path = dir.filePath(name).toUtf8();
  if (::mkdir(path.constData(), 0777) != 0) {
    ShowNewFolderError(name, QString::fromUtf8(folder.c_str()), errno);
    return;
  }
  const std::optional<std::string> created = FromPath(path.toStdString());
  // Lists the parent again so that the new folder appears in its place; Select then finds its item
  // and makes it current.
  Refill(parent);
  if (!created || !Select(*created)) return;
  QStandardItem* item = ItemOf(FTree->currentIndex());
  item->setEditable(true);
  // Set after setEditable, which itself reports an item change that would otherwise be taken for a
  // finished rename, and before the editor opens, so that the real change is recognised.
  FRenaming = item;
  FTree->edit(item->index());
}

// As the shell does, a folder that cannot be made is explained in a message
// box, and the dialog stays open.
void TBrowseForFolderWindow::ShowNewFolderError(const QString& name, const QString& folder,
                                                int error) {
  QMessageBox box(QMessageBox::Critical, kShellCaption,
                  QString("Cannot create the folder \"%1\" in \"%2\". %3")
                      .arg(name, folder, QString::fromStdString(SysErrorMessage(error))),
                  QMessageBox::Ok, this);
  // A folder name that looks like markup is shown as it is written.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Carries the edited name over to the disk. FRenaming is reset first, because the calls below
// change the item again and would otherwise lead back here.
void TBrowseForFolderWindow::Renamed(QStandardItem* item) {
  FRenaming = nullptr;
  item->setEditable(false);
  const QString oldPath = QString::fromUtf8(KeyOf(item).c_str());
  const QString newName = item->text().trimmed();
  QFileInfo info(oldPath);
  const QString newPath = info.dir().filePath(newName);
  // An empty name, one with a slash, an unchanged one or a rename the system refuses leaves the
  // folder as it is, and the item gets its old name back.
  if (newName.isEmpty() || newName.contains('/') || newPath == oldPath ||
      !QDir().rename(oldPath, newPath)) {
    const QSignalBlocker blocker(FModel);
    item->setText(info.fileName());
    return;
  }
  item->setData(QDir::cleanPath(newPath), kKeyRole);
  // The current item stays the same, so the tree reports nothing; the direct call gives
  // FCurrentKey, the edit box and the callback the new path.
  if (item->index() == FTree->currentIndex()) SelectionChanged(item->index());
}

// Records the result and ends the loop; the window itself is destroyed later by
// SHBrowseForFolderA. It takes ownership of item: the first call wins, and the item of a later one
// is freed.
void TBrowseForFolderWindow::EndDialog(LPITEMIDLIST item, const std::string& displayName,
                                       int image) {
  if (FOutcome.Ended) {
    ILFree(item);
    return;
  }
  FOutcome.Ended = true;
  FOutcome.Item = item;
  FOutcome.DisplayName = displayName;
  FOutcome.Image = image;
  if (FOutcome.Loop != nullptr) FOutcome.Loop->quit();
}

// The window the dialog is attached to, so that the desktop keeps it above and
// over that window: its owner's when that shows, else (an owner the user cannot
// see, such as the application's hidden window) the window the user works in.
QWidget* ShownOver(QWidget& owner) {
  if (owner.window()->isVisible()) return owner.window();
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible())
    return active;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowType() == Qt::Window) return window;
  // No window is visible, so the owner's serves although it is hidden.
  return owner.window();
}

}  // namespace

// Runs the dialog and returns the chosen item, which the caller has to free, or null when it was
// cancelled or the owner is no valid window. The display name and image index are written only
// when there is a choice.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  if (info == nullptr) return nullptr;
  QWidget* owner = nullptr;
  if (info->hwndOwner != nullptr) {
    owner = WidgetFromHwnd(info->hwndOwner);
    if (owner == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  TOutcome outcome;
  // The guarded pointer becomes null if something else destroys the window while the loop runs.
  QPointer<TBrowseForFolderWindow> window = new TBrowseForFolderWindow(*info, outcome);
  const HWND hwnd = window->Handle();
  // Without this the loop would go on forever after the window was destroyed from outside. The
  // DestroyWindow call below also triggers it, while outcome still exists.
  QObject::connect(window, &QObject::destroyed, [&outcome] {
    outcome.Ended = true;
    if (outcome.Loop != nullptr) outcome.Loop->quit();
  });
  // Modal on its owner: the owner is disabled while the dialog is up.
  bool ownerDisabled = false;
  window->setWindowModality(Qt::WindowModal);
  if (owner != nullptr) {
    QWidget* over = ShownOver(*owner);
    // Shown over another window than its owner's, it blocks only the owner.
    if (over != owner->window()) window->setWindowModality(Qt::NonModal);
    // Asking for the ids creates the native windows, without which windowHandle could be null.
    window->winId();
    over->winId();
    window->windowHandle()->setTransientParent(over->windowHandle());
    // EnableWindow returns whether the window was disabled before, so FALSE means that this call
    // disabled it. An owner that was already disabled is not enabled afterwards.
    ownerDisabled = EnableWindow(info->hwndOwner, FALSE) == FALSE;
  }
  window->Start();
  // The callback may already have ended the dialog within Start, before there was a loop to quit;
  // a loop entered now would never end.
  if (!outcome.Ended) {
    QEventLoop loop;
    outcome.Loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    outcome.Loop = nullptr;
  }
  // The owner is enabled before the dialog goes away, so that it can become active again; it may
  // itself have been destroyed in the meantime.
  if (ownerDisabled && IsWindow(info->hwndOwner)) EnableWindow(info->hwndOwner, TRUE);
  if (window && IsWindow(hwnd)) DestroyWindow(hwnd);
  if (outcome.Item != nullptr) {
    if (info->pszDisplayName != nullptr) {
      std::string name = outcome.DisplayName;
      // The caller's buffer has to hold MAX_PATH bytes; a longer name is cut so that its
      // terminator still fits.
      if (name.size() >= static_cast<std::size_t>(MAX_PATH)) name.resize(MAX_PATH - 1);
      std::memcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
    }
    info->iImage = outcome.Image;
  }
  return outcome.Item;
}
