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

// The display elements whose colours the system palette holds, numbered as
// the system numbers them (the Win32 side reads them by these numbers).
enum class TSysColor : uint8_t {
  ScrollBar = 0,
  Background = 1,
  ActiveCaption = 2,
  InactiveCaption = 3,
  Menu = 4,
  Window = 5,
  WindowFrame = 6,
  MenuText = 7,
  WindowText = 8,
  CaptionText = 9,
  ActiveBorder = 10,
  InactiveBorder = 11,
  AppWorkspace = 12,
  Highlight = 13,
  HighlightText = 14,
  BtnFace = 15,
  BtnShadow = 16,
  GrayText = 17,
  BtnText = 18,
  InactiveCaptionText = 19,
  BtnHighlight = 20,
  DkShadow3D = 21,
  Light3D = 22,
  InfoText = 23,
  InfoBk = 24,
  HotLight = 26,
  GradientActiveCaption = 27,
  GradientInactiveCaption = 28,
  MenuHilight = 29,
  MenuBar = 30
};
inline constexpr int kSysColorCount = 31;  // one past the highest

// The colour that stands for an element's current colour (0x80000000 + its number).
inline constexpr TColor SystemColor(TSysColor element) {
  return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(element));
}
inline constexpr TColor clBtnFace = SystemColor(TSysColor::BtnFace);
inline constexpr TColor clWindowText = SystemColor(TSysColor::WindowText);
inline constexpr TColor clWindow = SystemColor(TSysColor::Window);

// The current system palette; the GUI layer fills it from the desktop's colours.
TColor SysColorRGB(TSysColor element);
void SetSysColorRGB(TSysColor element, TColor rgb);
// Resolves a system colour to its current RGB value; other values pass unchanged.
TColor ColorToRGB(TColor color);

// A colour's parts and a colour from its parts (0x00BBGGRR).
inline constexpr uint8_t RedOf(TColor c) { return static_cast<uint8_t>(c); }
inline constexpr uint8_t GreenOf(TColor c) { return static_cast<uint8_t>(c >> 8); }
inline constexpr uint8_t BlueOf(TColor c) { return static_cast<uint8_t>(c >> 16); }
inline constexpr TColor RGBColor(uint8_t red, uint8_t green, uint8_t blue) {
  return red | (green << 8) | (blue << 16);
}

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

// What a canvas's device context is: the GDI calls of GdiStandIns.h take it.
struct TDeviceContext;

class TCanvas {
 public:
  explicit TCanvas(TBitmap* bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TDeviceContext* Handle() const { return FHandle.get(); }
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
  TBitmap* Handle() { return this; }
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
