#include "formats/JPEGImage.h"

#include <emmintrin.h>

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "formats/JPEGEntropyThread.h"
#include "formats/PictureStream.h"

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return.
// Ours longjmps back into the Try* function that made the failing library
// call. Those functions hold no C++ objects, and the jump crosses only
// libjpeg's C frames and our callbacks below, which hold none either: no
// destructor is skipped. The caller then raises EJPEG.
struct ErrorManager {
  jpeg_error_mgr Public;
  std::jmp_buf Escape;
  bool TooManyScans;
  TPendingDamage Warnings;
};

// Every scan of a progressive file passes over the whole picture, and a scan
// header costs a few bytes: without a limit a small file could keep the
// decoder busy for hours. Real files have a few dozen scans at most.
constexpr int kMaxScans = 1000;

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->Escape, 1);
}

// Warnings are damage libjpeg works around: kept in its words for the caller
// to hand on. Trace messages are ignored.
void EmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  ++info->err->num_warnings;
  TPendingDamage& warnings = reinterpret_cast<ErrorManager*>(info->err)->Warnings;
  if (!warnings.HasRoom()) return;
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  warnings.Add(text);
}

void OutputMessage(j_common_ptr) {}

void MonitorProgress(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorManager*>(info->err);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
    error->TooManyScans = true;
    std::longjmp(error->Escape, 1);
  }
}

// One decompression; value-initialised so that destroying it is safe whatever
// step failed.
struct Decoder {
  jpeg_decompress_struct Info{};
  ErrorManager Error{};
  jpeg_progress_mgr Progress{};

  Decoder() {
    Info.err = jpeg_std_error(&Error.Public);
    Error.Public.error_exit = ErrorExit;
    Error.Public.emit_message = EmitMessage;
    Error.Public.output_message = OutputMessage;
    Progress.progress_monitor = MonitorProgress;
  }
  ~Decoder() { jpeg_destroy_decompress(&Info); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  [[noreturn]] void RaiseError() {
    if (Error.TooManyScans) {
      const std::string text = Format("JPEG image has more than %d scans", kMaxScans);
      throw EJPEG(text, text);
    }
    char text[JMSG_LENGTH_MAX];
    Error.Public.format_message(reinterpret_cast<j_common_ptr>(&Info), text);
    throw EJPEG(Format(Msg::JPEGError, Error.Public.msg_code), text);
  }
};

[[gnu::noinline]] bool TryOpen(Decoder& d, const uint8_t* data, std::size_t size) {
  if (setjmp(d.Error.Escape)) return false;
  jpeg_create_decompress(&d.Info);
  d.Info.progress = &d.Progress;
  jpeg_mem_src(&d.Info, data, size);
  jpeg_read_header(&d.Info, TRUE);
  return true;
}

[[gnu::noinline]] bool TryStart(Decoder& d) {
  if (setjmp(d.Error.Escape)) return false;
  jpeg_start_decompress(&d.Info);
  return true;
}

[[gnu::noinline]] bool TryReadRow(Decoder& d, uint8_t* row) {
  JSAMPROW rows[1] = {row};
  if (setjmp(d.Error.Escape)) return false;
  // The memory source never suspends; a row not delivered would loop forever.
  if (jpeg_read_scanlines(&d.Info, rows, 1) != 1) ERREXIT(&d.Info, JERR_CANT_SUSPEND);
  return true;
}

void Open(Decoder& d, const TPixelMemory& data) {
  if (!TryOpen(d, data.data(), data.size())) d.RaiseError();
}

// Greyscale decodes to 8 bits a pixel, everything else to 24.
TPixelFormat FormatFor(const jpeg_decompress_struct& info) {
  return info.jpeg_color_space == JCS_GRAYSCALE ? pf8bit : pf24bit;
}

void CheckSize(const jpeg_decompress_struct& info) {
  CheckBitmapSize(info.image_width, info.image_height, BitsPerPixel(FormatFor(info)));
}

void SetDecodeOptions(jpeg_decompress_struct& info, bool direct32) {
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_FLOAT;
  info.do_fancy_upsampling = TRUE;
  info.do_block_smoothing = TRUE;
  info.buffered_image = FALSE;
  // Whole-image buffers (progressive files) are refused beyond what a picture may take.
  info.mem->max_memory_to_use = static_cast<long>(kMaxImageBytes);
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.out_color_space = JCS_GRAYSCALE;
      info.quantize_colors = TRUE;
      info.desired_number_of_colors = 236;
      info.dither_mode = JDITHER_FS;
      info.two_pass_quantize = FALSE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      // libjpeg turns YCCK into CMYK; CMYK to RGB is ours.
      info.out_color_space = JCS_CMYK;
      break;
    default:
      // Straight into the bitmap's blue, green, red (, fourth byte) order.
      info.out_color_space = direct32 ? JCS_EXT_BGRX : JCS_EXT_BGR;
      break;
  }
}

// Naive ink-to-light conversion, no colour management. Adobe applications
// store CMYK inverted (0 = full ink); libjpeg reports their APP14 marker.
void CMYKToBGR(const uint8_t* cmyk, uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int i = 0; i < 3; ++i) {
      const unsigned light = inverted ? cmyk[i] : 255u - cmyk[i];
      bgr[2 - i] = static_cast<uint8_t>((light * k + 127) / 255);
    }
  }
}

// Copies count 32-bit pixels with their fourth bytes cleared, four to a step;
// from may be to.
void CopyColourBytes(const uint32_t* from, uint32_t* to, int count) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_and_si128(pixels, colour));
  }
  for (; x < count; ++x) to[x] = from[x] & 0x00FFFFFFu;
}

std::vector<TRGBQuad> ColormapPalette(const jpeg_decompress_struct& info) {
  std::vector<TRGBQuad> palette(static_cast<std::size_t>(info.actual_number_of_colors));
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const uint8_t v = info.colormap[0][i];
    palette[i] = {v, v, v, 0};
  }
  return palette;
}

// A side of the picture decoded at eighths / 8 of its size: libjpeg rounds up.
JDIMENSION ScaledSide(JDIMENSION side, int eighths) {
  return static_cast<JDIMENSION>((uint64_t{side} * static_cast<unsigned>(eighths) + 7) / 8);
}

// One decompression set up as DecodeInto decodes: rows in the bitmap's own
// format (pf8bit for greyscale, pf24bit, or pf32bit when direct32 asks for
// it on a colour picture), top row first. Warnings about the data go to
// onDamage; the header's were told when the picture was loaded.
class TRowDecoder {
 public:
  // eighths below 8 scale the picture down to eighths / 8 while decoding.
  TRowDecoder(const TPixelMemory& data, bool direct32, TDamageEvent onDamage, int eighths = 8)
      : FData(data), FOnDamage(std::move(onDamage)) {
    Open(FDecoder, data);
    FDecoder.Error.Warnings.Clear();
    CheckSize(FDecoder.Info);
    SetDecodeOptions(FDecoder.Info, direct32);
    FDecoder.Info.scale_num = static_cast<unsigned>(eighths);
    FDecoder.Info.scale_denom = 8;
    if (!TryStart(FDecoder)) FDecoder.RaiseError();
    FDecoder.Error.Warnings.HandOn(FOnDamage);
    const jpeg_decompress_struct& info = FDecoder.Info;
    FCMYK = info.out_color_space == JCS_CMYK;
    FBGRX = info.out_color_space == JCS_EXT_BGRX;
    const int components = FormatFor(info) == pf8bit ? 1 : FCMYK ? 4 : FBGRX ? 4 : 3;
    if (info.output_components != components ||
        info.output_width != ScaledSide(info.image_width, eighths) ||
        info.output_height != ScaledSide(info.image_height, eighths)) {
      FDecoder.Error.Public.msg_code = JERR_CONVERSION_NOTIMPL;
      FDecoder.RaiseError();
    }
    if (FCMYK) FCMYKRow.resize(static_cast<std::size_t>(Width()) * 4);
  }

  int Width() const { return static_cast<int>(FDecoder.Info.output_width); }
  int Height() const { return static_cast<int>(FDecoder.Info.output_height); }
  TPixelFormat PixelFormat() const { return FBGRX ? pf32bit : FormatFor(FDecoder.Info); }
  const jpeg_decompress_struct& Info() const { return FDecoder.Info; }

  // Splits the decoding over two threads (StartEntropyThread) where the
  // picture allows; before the first row.
  void ShareDecoding() {
    const jpeg_decompress_struct& info = FDecoder.Info;
    if (!FAhead && info.output_scanline == 0 && info.scale_num == info.scale_denom)
      FAhead =
          StartEntropyThread(FData.data(), FData.size(), FDecoder.Info, TPendingDamage::kCapacity);
  }

  // One row; a 32-bit row gets fourth bytes of 0 (as a 24-bit picture
  // converted to 32 bits has) unless clearFourth is false.
  void ReadRow(uint8_t* row, bool clearFourth = true) {
    if (!TryReadRow(FDecoder, FCMYK ? FCMYKRow.data() : row)) FDecoder.RaiseError();
    FDecoder.Error.Warnings.HandOn(FOnDamage);
    if (FCMYK) CMYKToBGR(FCMYKRow.data(), row, Width(), FDecoder.Info.saw_Adobe_marker);
    if (FBGRX && clearFourth) {
      auto* pixels = reinterpret_cast<uint32_t*>(row);
      CopyColourBytes(pixels, pixels, Width());
    }
  }

 private:
  const TPixelMemory& FData;
  Decoder FDecoder;
  TEntropyAhead FAhead;  // destroyed before FDecoder, which it uses
  TDamageEvent FOnDamage;
  bool FCMYK = false;
  bool FBGRX = false;
  std::vector<uint8_t> FCMYKRow;
};

// The rows of AssignToBitmap32 one at a time: colour decoded straight into
// 32-bit rows, the rest converted from its bitmap format a row at a time.
// The greyscale quantiser's dithering runs over the rows in order, as it
// does for the whole picture.
class TScanLines : public TRowSource {
 public:
  explicit TScanLines(std::unique_ptr<TRowDecoder> decoder)
      : TRowSource(decoder->Width(), decoder->Height(), true), FDecoder(std::move(decoder)) {
    FRow.NewImage(FDecoder->Width(), 1, FDecoder->PixelFormat(), false);
    if (FRow.PixelFormat() == pf8bit) FRow.SetPalette(ColormapPalette(FDecoder->Info()));
    F32Bit = FRow.PixelFormat() == pf32bit;
  }

  const uint32_t* NextRow(uint32_t* row) override {
    if (!F32Bit) return DecodeRow(row);
    return FinishRow(DecodeRow(FShifted.data()), row);
  }
  void SkipRow(uint32_t* row) override { DecodeRow(F32Bit ? FShifted.data() : row); }
  void ShareDecoding() override { FDecoder->ShareDecoding(); }

  std::size_t RawPixels() const override { return static_cast<std::size_t>(Width()) + 1; }
  const uint32_t* DecodeRow(uint32_t* raw) override {
    if (F32Bit) {
      // libjpeg-turbo stores a row that starts on a 32-byte boundary past
      // the cache; one that does not stays in cache for the copy that clears
      // the fourth bytes, which costs less than reading it back from memory.
      FDecoder->ReadRow(reinterpret_cast<uint8_t*>(raw + 1), false);
      return raw + 1;
    }
    FDecoder->ReadRow(FRow.ScanLine(0));
    FRow.ScanLine32(0, reinterpret_cast<uint8_t*>(raw));
    return raw;
  }
  const uint32_t* FinishRow(const uint32_t* decoded, uint32_t* row) const override {
    if (!F32Bit) return decoded;
    CopyColourBytes(decoded, row, Width());
    return row;
  }

 private:
  std::unique_ptr<TRowDecoder> FDecoder;  // libjpeg's jump buffer must not move
  TBitmap FRow;
  bool F32Bit;  // colour decoded straight into 32-bit rows
  std::vector<uint32_t> FShifted = std::vector<uint32_t>(static_cast<std::size_t>(Width()) + 1);
};

}  // namespace

void TJPEGImage::LoadFromStream(TStream& stream) {
  TPixelMemory data = ReadRestOfStreamMemory(stream);
  Decoder d;
  Open(d, data);
  CheckSize(d.Info);
  d.Error.Warnings.HandOn(OnDamage);
  FWidth = static_cast<int>(d.Info.image_width);
  FHeight = static_cast<int>(d.Info.image_height);
  FData = std::make_shared<const TPixelMemory>(std::move(data));
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (FData) stream.WriteBuffer(FData->data(), FData->size());
}

void TJPEGImage::DecodeInto(TBitmap& bitmap, bool direct32) const {
  DecodeScaled(bitmap, direct32, 8);
}

void TJPEGImage::DecodeReduced(TBitmap& bitmap, int minWidth, int minHeight) const {
  const auto reaches = [](int side, int eighths, int least) {
    return static_cast<int64_t>(ScaledSide(static_cast<JDIMENSION>(side), eighths)) >= least;
  };
  int eighths = 1;
  while (eighths < 8 &&
         !(reaches(FWidth, eighths, minWidth) && reaches(FHeight, eighths, minHeight)))
    ++eighths;
  DecodeScaled(bitmap, false, eighths);
}

void TJPEGImage::DecodeScaled(TBitmap& bitmap, bool direct32, int eighths) const {
  if (!FData) {
    bitmap.NewImage(0, 0, direct32 ? pf32bit : pf24bit, false);
    return;
  }
  TRowDecoder decoder(*FData, direct32, OnDamage, eighths);
  const int width = decoder.Width(), height = decoder.Height();
  bitmap.NewImage(width, height, decoder.PixelFormat(), false);
  if (bitmap.PixelFormat() == pf8bit) bitmap.SetPalette(ColormapPalette(decoder.Info()));
  for (int y = 0; y < height; ++y) decoder.ReadRow(bitmap.ScanLine(y));
}

std::unique_ptr<TRowSource> TJPEGImage::ReadScanLines32() const {
  if (Empty()) return nullptr;
  return std::make_unique<TScanLines>(std::make_unique<TRowDecoder>(*FData, true, OnDamage));
}

void TJPEGImage::AssignToBitmap32(TBitmap& dest) const {
  DecodeInto(dest, true);
  dest.SetPixelFormat(pf32bit);
}

void TJPEGImage::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    DecodeInto(*bitmap);
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TJPEGImage::Assign(const TPersistent* Source) {
  if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    FData = jpeg->FData;
    FWidth = jpeg->FWidth;
    FHeight = jpeg->FHeight;
    return;
  }
  TGraphic::Assign(Source);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) {
  TBitmap picture;
  DecodeInto(picture);
  picture.Draw(canvas, rect);
}
