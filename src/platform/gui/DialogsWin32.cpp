/*
 * Runs the Windows open-file and colour dialogs and draws the picture preview beside the file
 * list. TOpenDialog::Execute fills an OPENFILENAMEW and, when PaneSize gives a width, adds an
 * in-memory template and a hook. The hook passes the new pane and later selection changes back to
 * the dialog object through THookData. TOpenPictureDialog answers by loading the selected file
 * into FPreview and FSizeText and invalidating the pane, and TPreviewPaneWin32 paints from those
 * two members.
 */
#include <algorithm>

#include "platform/gui/ExtDlgs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win32Gui.h"

namespace {
// "Text|*.a;*.b|..." as the open dialog's filter: pairs ended by NULs, a second NUL last.
std::wstring SystemFilter(const std::string& filter) {
  std::wstring result = WideFromUtf8(filter);
  std::replace(result.begin(), result.end(), L'|', L'\0');
  result.push_back(L'\0');
  result.push_back(L'\0');
  return result;
}

// The template of the open dialog's extra pane: the standard controls at stc32,
// the pane (a static control, id kPaneId) to their right.
constexpr WORD kPaneId = 1000;

void Append(std::vector<WORD>& words, const void* data, std::size_t bytes) {
  const auto* from = static_cast<const WORD*>(data);
  words.insert(words.end(), from, from + bytes / sizeof(WORD));
}

void AppendItem(std::vector<WORD>& words, DWORD style, short x, short y, short cx, short cy,
                WORD id) {
  // The dialog header takes 9 + 3 = 12 WORDs, so the first item needs no padding. It takes 13,
  // which ends at 25, and one zero moves the second item to 26.
  if (words.size() % 2 != 0) words.push_back(0);  // items start on a DWORD
  DLGITEMTEMPLATE item{style, 0, x, y, cx, cy, id};
  Append(words, &item, sizeof item);
  words.push_back(0xFFFF);
  words.push_back(0x0082);  // the static class
  words.push_back(0);       // no text
  words.push_back(0);       // no creation data
}

// The item count of 2 in the header must match the AppendItem calls below. The 8 added to the
// width is the pane's left offset: a size of 120 by 140 gives a 128 by 140 dialog with a 120 by
// 132 pane at (8, 4).
std::vector<WORD> PaneTemplate(TSize size) {
  std::vector<WORD> words;
  DLGTEMPLATE dialog{WS_CHILD | WS_VISIBLE | DS_3DLOOK | DS_CONTROL | WS_CLIPSIBLINGS,
                     0,
                     2,
                     0,
                     0,
                     short(size.cx + 8),
                     short(size.cy)};
  Append(words, &dialog, sizeof dialog);
  words.insert(words.end(), {0, 0, 0});  // no menu, default class, no title
  AppendItem(words, WS_CHILD, 0, 0, 4, short(size.cy), stc32);
  AppendItem(words, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 8, 4, short(size.cx), short(size.cy - 8),
             kPaneId);
  return words;
}

// Lives on the stack of TOpenDialog::Execute, so the hook may use it only while GetOpenFileNameW
// runs.
struct THookData {
  std::function<void(HWND)> Created;
  std::function<void(const std::string&)> Changed;
};

UINT_PTR CALLBACK OpenDialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
    // WM_INITDIALOG brings the OPENFILENAMEW in lParam; the pointer is kept in the window for
    // later messages. Messages that come earlier find null and are passed over.
    SetWindowLongPtrW(hook, GWLP_USERDATA, static_cast<LONG_PTR>(ofn->lCustData));
    auto* data = reinterpret_cast<THookData*>(ofn->lCustData);
    RunHandler([&] { data->Created(GetDlgItem(hook, kPaneId)); });
    return 0;
  }
  auto* data = reinterpret_cast<THookData*>(GetWindowLongPtrW(hook, GWLP_USERDATA));
  if (data == nullptr) return 0;
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == CDN_SELCHANGE) {
    std::wstring path(32768, L'\0');
    // The hook window is a child of the real dialog, so the request goes to the parent. The
    // returned length counts the closing NUL: 9 means an eight-character path, and a negative
    // value, a failure, gives an empty one.
    const LRESULT length = SendMessageW(GetParent(hook), CDM_GETFILEPATH, WPARAM(path.size()),
                                        reinterpret_cast<LPARAM>(path.data()));
    path.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    const std::string file = Utf8FromWide(path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool isFile =
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    RunHandler([&] { data->Changed(isFile ? file : std::string()); });
  }
  return 0;
}
}  // namespace

bool TOpenDialog::Execute() {
  std::wstring filter = SystemFilter(FFilter);
  // The buffer carries the starting name in and the chosen path out; the copy stops one short of
  // its size so that a closing NUL remains.
  std::wstring file(32768, L'\0');
  const std::wstring name = WideFromUtf8(FFileName);
  std::copy(name.begin(), name.begin() + std::min(name.size(), file.size() - 1), file.begin());
  const std::wstring initialDir = WideFromUtf8(FInitialDir), title = WideFromUtf8(FTitle);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Application->ModalOwnerWindow();
  ofn.lpstrFilter = FFilter.empty() ? nullptr : filter.c_str();
  // Windows counts the filters from 1 and takes 0 for a custom filter, hence the lower bound.
  ofn.nFilterIndex = static_cast<DWORD>(std::max(FFilterIndex, 1));
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  // Any name may be typed; whether the file exists is the caller's concern.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  THookData data{[this](HWND pane) { PaneCreated(pane); },
                 [this](const std::string& f) { SelectionChanged(f); }};
  // Declared outside the if because hInstance points into its storage, which must last until the
  // dialog closes.
  std::vector<WORD> pane;
  const TSize paneSize = PaneSize();
  if (paneSize.cx > 0) {
    pane = PaneTemplate(paneSize);
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    ofn.hInstance = reinterpret_cast<HINSTANCE>(pane.data());
    ofn.lpfnHook = OpenDialogHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(&data);
  }
  DoShow();
  const TTaskWindowsDisabled taskWindows;
  const bool accepted = GetOpenFileNameW(&ofn) != 0;
  DoClose();
  if (!accepted) return false;
  FFileName = Utf8FromWide(file.c_str());
  FFilterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

bool TColorDialog::Execute() {
  // Static so that the custom colours the user mixes are still there the next time the dialog
  // opens.
  static COLORREF custom[16] = {};
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = Application->ModalOwnerWindow();
  choose.rgbResult = static_cast<COLORREF>(ColorToRGB(FColor));
  choose.lpCustColors = custom;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN;
  DoShow();
  const TTaskWindowsDisabled taskWindows;
  const bool accepted = ChooseColorW(&choose) != 0;
  DoClose();
  if (!accepted) return false;
  FColor = static_cast<TColor>(choose.rgbResult);
  return true;
}

// Compares the proportions exactly by cross-multiplying in 64 bits. For a 640 by 480 picture in a
// 116 by 100 box, 116 * 480 = 55680 is at most 100 * 640 = 64000, so the width limits: the height
// becomes 87 and the top margin (100 - 87) / 2 = 6.
TRect FittedPictureRect(TSize imageSize, const TRect& box) {
  if (imageSize.cx <= 0 || imageSize.cy <= 0) return {};
  int width = box.Width(), height = box.Height();
  if (int64_t(width) * imageSize.cy <= int64_t(height) * imageSize.cx)
    height = static_cast<int>(int64_t(imageSize.cy) * width / imageSize.cx);
  else
    width = static_cast<int>(int64_t(imageSize.cx) * height / imageSize.cy);
  const int left = box.Left + (box.Width() - width) / 2,
            top = box.Top + (box.Height() - height) / 2;
  return {left, top, left + width, top + height};
}

// The pane's drawing: the picture fitted and centred, its size in a line above it.
class TPreviewPaneWin32 {
 public:
  // Installed by PaneCreated, which passes the dialog as data. WM_PAINT is handled completely
  // here; other messages go on to the control's own procedure.
  static LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR data) {
    if (message != WM_PAINT) return DefSubclassProc(pane, message, wParam, lParam);
    auto* dialog = reinterpret_cast<TOpenPictureDialog*>(data);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(pane, &paint);
    RECT client;
    GetClientRect(pane, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const std::wstring text = WideFromUtf8(dialog->FSizeText);
    RECT line{client.left, client.top, client.right, client.top + 20};
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, text.c_str(), -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, old);
    if (const TBitmap* picture = dialog->FPreview.get()) {
      const int width = picture->Width(), height = picture->Height();
      const TRect at = FittedPictureRect(
          {width, height},
          TRect{client.left + 2, client.top + 22, client.right - 2, client.bottom - 2});
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = width;
      // A negative height means the top row comes first, the order in which the rows are copied
      // below.
      info.bmiHeader.biHeight = -height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      // ScanLine gives one row at a time, while StretchDIBits wants them in one block. Copying
      // whole uint32_t values needs four bytes per pixel, which SelectionChanged ensures with
      // pf32bit.
      std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
      for (int row = 0; row < height; ++row) {
        const auto* from = reinterpret_cast<const uint32_t*>(picture->ScanLine(row));
        std::copy(from, from + width, pixels.begin() + std::ptrdiff_t(row) * width);
      }
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, at.Left, at.Top, at.Width(), at.Height(), 0, 0, width, height,
                    pixels.data(), &info, 0, 0x00CC0020);
    }
    EndPaint(pane, &paint);
    return 0;
  }
};

TOpenPictureDialog::~TOpenPictureDialog() = default;

// In dialog units; the non-zero width is what makes TOpenDialog::Execute add the pane.
TSize TOpenPictureDialog::PaneSize() const { return {120, 140}; }

// Runs each time the dialog opens, so a preview left from the last time is cleared before the new
// pane first paints it.
void TOpenPictureDialog::PaneCreated(HWND pane) {
  FPane = pane;
  FPreview.reset();
  FSizeText = "(None)";
  SetWindowSubclass(pane, TPreviewPaneWin32::PaneProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// Clears the preview first, so a folder, an unreadable file or an empty graphic leaves "(None)"
// and no bitmap.
void TOpenPictureDialog::SelectionChanged(const std::string& fileName) {
  FPreview.reset();
  FSizeText = "(None)";
  if (!fileName.empty()) {
    // Through the graphic-format registry; what cannot be read shows as none.
    try {
      TPicture picture;
      picture.LoadFromFile(fileName);
      if (TGraphic* graphic = picture.Graphic(); graphic != nullptr && !graphic->Empty()) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(graphic);
        bitmap->SetPixelFormat(pf32bit);
        FSizeText = Format("%d x %d", graphic->Width(), graphic->Height());
        FPreview = std::move(bitmap);
      }
    } catch (const std::exception&) {
      FPreview.reset();
      FSizeText = "(None)";
    }
  }
  if (FPane != nullptr) InvalidateRect(FPane, nullptr, TRUE);
}
