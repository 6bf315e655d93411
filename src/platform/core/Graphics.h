// Colours, the graphic classes (TGraphic, TBitmap, TCanvas, TPicture) and the
// graphic-format registry. Bitmaps are device-independent memory: rows padded
// to 4 bytes, bottom-up unless loaded top-down, ScanLine(y) counting from the top.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Rows.h"

using TColor = int32_t;  // 0x00BBGGRR, or a system colour 0x80000000 + index

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index));
}
enum TSysColorIndex {
  COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
  COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9, COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11,
  COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INACTIVECAPTIONTEXT = 19,
  COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22, COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
  COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
  SYS_COLOR_COUNT = 31
};
inline constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
inline constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
inline constexpr TColor clWindow = SystemColor(COLOR_WINDOW);

// The current system palette; the GUI layer fills it from the desktop's colours.
TColor GetSysColor(int index);
void SetSysColor(int index, TColor rgb);
// Resolves a system colour to its current RGB value; other values pass unchanged.
TColor ColorToRGB(TColor color);

inline constexpr uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c); }
inline constexpr uint8_t GetGValue(TColor c) { return static_cast<uint8_t>(c >> 8); }
inline constexpr uint8_t GetBValue(TColor c) { return static_cast<uint8_t>(c >> 16); }
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

struct TRGBQuad {
  uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
  bool operator==(const TRGBQuad&) const = default;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
int BitsPerPixel(TPixelFormat format);

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

class TCanvas;
class TGraphic;
class TBitmap;

// Told about damage a reader found in a picture's file and worked around
// (data cut short, corrupt data skipped), in the reader's or its library's words.
using TDamageEvent = std::function<void(const std::string& what)>;

// The damage note of pixel data that ends early: rows complete in the
// file's order, of height.
std::string PixelDataCutShort(int rows, int height);

class TGraphic : public TPersistent {
 public:
  std::string ClassName() const override { return "TGraphic"; }

  // Heard for each piece of damage the reader works around: while the file is
  // loaded, and for a picture decoded as it is read (JPEG) while it is
  // decoded. The handler may raise to refuse the picture; loading or
  // decoding then stops with its exception.
  TDamageEvent OnDamage;

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool value) { FTransparent = value; }

  // Opens for reading (others may read, not write) / creates, then streams.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;

  // Paints the picture into rect of the canvas's bitmap, stretched to fit.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  // An empty picture of the same class.
  virtual std::unique_ptr<TGraphic> NewInstance() const = 0;
  // Gives dest the pixels that assigning this picture to a bitmap and then
  // converting it to pf32bit would give; the base does exactly that. Readers
  // that can decode straight into 32 bits override it to skip the copy.
  virtual void AssignToBitmap32(TBitmap& dest) const;
  // The same pixels as a streamed row source (see platform/core/Rows.h), or
  // nullptr for an empty picture or a class that cannot hand out its rows
  // (the base). The graphic must outlive the source and stay unchanged
  // meanwhile.
  virtual std::unique_ptr<TRowSource> ReadScanLines32() const;

 protected:
  void ReportDamage(const std::string& what) const {
    if (OnDamage) OnDamage(what);
  }

 private:
  bool FTransparent = false;
};

// A picture whose size is its file's: setting any other width or height
// raises EInvalidGraphicOperation "Cannot change the size of <what>".
class TFixedSizeGraphic : public TGraphic {
 public:
  void SetWidth(int value) final;
  void SetHeight(int value) final;

 protected:
  explicit TFixedSizeGraphic(const char* what) : FWhat(what) {}

 private:
  [[noreturn]] void SizeError() const;

  const char* FWhat;  // "a JPEG image", "an icon", ...
};

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

struct TDeviceContext;
using HDC = TDeviceContext*;
using HBITMAP = TBitmap*;

class TCanvas {
 public:
  explicit TCanvas(TBitmap* bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  HDC Handle() const { return FHandle.get(); }
  TBitmap* Bitmap() const { return FBitmap; }
  TColor Pixel(int x, int y) const;  // -1 outside
  void SetPixel(int x, int y, TColor color);
  void Draw(int x, int y, TGraphic& graphic);
  void StretchDraw(const TRect& rect, TGraphic& graphic);
  void FillRect(const TRect& rect, TColor color);

 private:
  TBitmap* FBitmap;
  std::unique_ptr<TDeviceContext> FHandle;  // tied to FBitmap
};

// Zero-initialised pixel memory (calloc, so untouched pages cost nothing).
// Pictures beyond kMaxImageBytes are refused with EOutOfMemory, as a 32-bit
// process would fail them, so no header can make us commit gigabytes.
inline constexpr std::size_t kMaxImageBytes = std::size_t{1} << 30;
class TPixelMemory {
 public:
  TPixelMemory() = default;
  explicit TPixelMemory(std::size_t size);
  TPixelMemory(const TPixelMemory& other);
  TPixelMemory& operator=(const TPixelMemory& other);
  TPixelMemory(TPixelMemory&& other) noexcept { Swap(other); }
  TPixelMemory& operator=(TPixelMemory&& other) noexcept {
    TPixelMemory old(std::move(*this));
    Swap(other);
    return *this;
  }
  ~TPixelMemory() { Release(); }
  uint8_t* data() const { return FData; }
  std::size_t size() const { return FSize; }
  void clear() { Release(); }

 private:
  void Swap(TPixelMemory& other) noexcept;
  void Release() noexcept;

  uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FMapped = 0;  // length of an mmap'ed block, 0 for calloc'ed ones
};

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  std::string ClassName() const override { return "TBitmap"; }
  static std::unique_ptr<TGraphic> New() { return std::make_unique<TBitmap>(); }
  std::unique_ptr<TGraphic> NewInstance() const override { return New(); }

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int value) override { SetSize(value, FHeight); }
  void SetHeight(int value) override { SetSize(FWidth, value); }
  // Resizing keeps the picture's top-left part; new pixels are black and the
  // memory becomes bottom-up.
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels; afterwards the memory runs bottom-up.
  void SetPixelFormat(TPixelFormat format);

  // Row y counted from the top of the picture. Raises on a bad index.
  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  bool TopDown() const { return FTopDown; }
  int BytesPerRow() const { return FStride; }
  std::size_t ImageSize() const { return FBits.size(); }

  // Palette of the 1-, 4- and 8-bit formats (2, 16, 256 entries).
  const std::vector<TRGBQuad>& Palette() const { return FPalette; }
  void SetPalette(const std::vector<TRGBQuad>& palette);

  TCanvas& Canvas();
  HBITMAP Handle() { return this; }
  bool HandleAllocated() const { return true; }

  // The colour drawn as transparent: the set one, or with clDefault the
  // bottom-left pixel's; 0x02000000 marks it as an RGB value.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);

  void Assign(const TPersistent* Source) override;
  // A Windows bitmap file; pixel data cut short is told to OnDamage.
  void LoadFromStream(TStream& stream) override;
  // Raises EInvalidGraphicOperation: bitmap files are read only.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // 32-bit rows are handed out in place, others converted one at a time as
  // GetDIBits converts them.
  std::unique_ptr<TRowSource> ReadScanLines32() const override;
  // Row y (from the top) as 32-bit pixels, as GetDIBits gives it: a 32-bit
  // bitmap's bytes unchanged, other formats with a fourth byte of 0.
  void ScanLine32(int y, uint8_t* row) const;

  // Pixel access through colour quads for conversions.
  TRGBQuad PixelQuad(int x, int y) const;
  void SetPixelQuad(int x, int y, TRGBQuad quad);

  // Replaces format, size, memory order and pixels in one step (readers use this).
  // Pixels are zeroed; raises EOutOfMemory when the size cannot be allocated.
  void NewImage(int width, int height, TPixelFormat format, bool topDown);

 private:
  void TakeImage(TBitmap& other);  // moves other's image (not its settings) here

  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FPixelFormat = pfDevice;
  bool FTopDown = false;
  int FStride = 0;
  TPixelMemory FBits;
  std::vector<TRGBQuad> FPalette;
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
};

// Default palettes of the indexed formats.
std::vector<TRGBQuad> DefaultPalette(TPixelFormat format);
// The index of the palette entry nearest to colour (least squared distance of
// blue, green and red; the first of equals).
uint8_t NearestPaletteIndex(const std::vector<TRGBQuad>& palette, TRGBQuad colour);

class TPicture : public TPersistent {
 public:
  std::string ClassName() const override { return "TPicture"; }
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { FGraphic = std::move(graphic); }
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // Picks the class by the file's extension through the registry.
  void LoadFromFile(const std::string& fileName);
  // Copies a TPicture or any TGraphic (a new object of the graphic's class).
  void Assign(const TPersistent* Source) override;

  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 TGraphicFactory graphicClass);
  static void UnregisterGraphicClass(TGraphicFactory graphicClass);
  // Extension without the dot, any case; nullptr when none is registered.
  static TGraphicFactory GraphicClassForExtension(const std::string& extension);
  // The class registered for the file name's extension; raises EInvalidGraphic
  // "Unknown picture file extension (.%s)" when there is none.
  static TGraphicFactory GraphicClassForFile(const std::string& fileName);
  struct FileFormat {
    std::string Extension;
    std::string Description;
    TGraphicFactory GraphicClass;
  };
  static std::vector<FileFormat> FileFormats();

 private:
  std::unique_ptr<TGraphic> FGraphic;
};

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  TRGBQuad bmiColors[1];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPINFO) == 44);

// A memory device context; with a null reference it is not tied to a bitmap.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// Copies a rectangle between the bitmaps behind two canvases (SRCCOPY only),
// converting the pixel format and clipping to both bitmaps.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Copies scan lines of a bitmap into a 24- or 32-bit BI_RGB buffer laid out as
// the header asks (positive height: bottom-up). Returns the lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits,
              BITMAPINFO* info, UINT usage);
