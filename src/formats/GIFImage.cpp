/*
 * Decodes the first frame of a GIF from memory with giflib and lays it on the logical screen as
 * 8-bit pixels or 32-bit rows. Loading copies the rest of the stream into a buffer, walks the
 * records to the first image descriptor and stores two things: the frame with its own palette, and
 * the screen's facts. Nothing is composed until the picture is asked for. Then a frame that covers
 * the screen exactly is used as it is, while any other goes row by row through one shared routine,
 * so that bitmap and row output agree. Loading or assigning must therefore replace frame and
 * screen facts together.
 */
#include "formats/GIFImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/PictureStream.h"

namespace {

struct MemorySource {
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Position;
};

// giflib's read callback. Position grows by no more than what is left, so the subtraction cannot
// wrap. At the end of the data it returns fewer bytes than asked, or 0, which giflib turns into a
// read error.
int ReadData(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<MemorySource*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(std::max(count, 0)), source->Size - source->Position);
  if (n == 0) return 0;
  std::memcpy(out, source->Data + source->Position, n);
  source->Position += n;
  return static_cast<int>(n);
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    // giflib insists on somewhere to put a closing error. It is dropped, as a deleter has nobody
    // to tell.
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

[[noreturn]] void RaiseGifError(int code) {
  // GifErrorString returns null for a code it does not know, hence the numbered text.
  const char* text = GifErrorString(code);
  throw EGIFError(text != nullptr ? text : Format("GIF error %d", code));
}

// A colour table as a 256-entry palette; missing entries are black.
std::vector<TRGBQuad> PaletteOf(const ColorMapObject* map) {
  std::vector<TRGBQuad> palette(256);
  if (map == nullptr) return palette;
  // Palettes have 256 entries whatever the table's size, so any 8-bit pixel is a valid index into
  // them.
  const int count = std::clamp(map->ColorCount, 0, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[static_cast<std::size_t>(i)] = {c.Blue, c.Green, c.Red, 0};
  }
  return palette;
}

void SkipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) RaiseGifError(gif->Error);
  // giflib sets block to null at the extension's end. All sub-blocks must be consumed before the
  // next record type can be read.
  while (block != nullptr)
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) RaiseGifError(gif->Error);
}

// Reads records up to and including the first image descriptor.
void FindFirstFrame(GifFileType* gif) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) RaiseGifError(gif->Error);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        // This also sets up the decoder for the frame's pixels, so DGifGetLine can follow
        // directly.
        if (DGifGetImageDesc(gif) == GIF_ERROR) RaiseGifError(gif->Error);
        return;
      case EXTENSION_RECORD_TYPE:
        SkipExtension(gif);
        break;
      case TERMINATE_RECORD_TYPE:
        throw EGIFError("GIF image contains no frames");
      default:
        RaiseGifError(D_GIF_ERR_WRONG_RECORD);
    }
  }
}

// Rows in the order an interlaced frame stores them: every 8th from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row
  // once.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  return order;
}

// What the first frame lacks that its picture would need: colours its table
// does not have (they come out black), or room on the screen (that part is
// cut off).
std::vector<std::string> FrameDamage(const GifFileType& gif, const TBitmap& frame) {
  std::vector<std::string> notes;
  const GifImageDesc& desc = gif.Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif.SColorMap;
  const int colours = map != nullptr ? std::clamp(map->ColorCount, 0, 256) : 0;
  // One note is enough, so the scan ends at the first row with a missing colour. Without a table
  // colours is 0 and every index counts as missing.
  for (int y = 0; frame.Width() > 0 && y < frame.Height() && notes.empty(); ++y) {
    const uint8_t* row = frame.ScanLine(y);
    if (std::any_of(row, row + frame.Width(), [&](uint8_t index) { return index >= colours; }))
      notes.push_back(colours == 0 ? "the first frame has no colour table; it is black"
                                   : "the first frame uses colours its colour table lacks; "
                                     "they are black");
  }
  if (desc.Left + desc.Width > gif.SWidth || desc.Top + desc.Height > gif.SHeight)
    notes.push_back("the first frame reaches beyond the logical screen; that part is cut off");
  return notes;
}

}  // namespace

void TGIFImage::LoadFromStream(TStream& stream) {
  const std::vector<uint8_t> data = ReadRestOfStream(stream);
  // giflib keeps a pointer to source, so source and data are declared before gif and outlive it.
  MemorySource source{data.data(), data.size(), 0};
  int error = 0;
  const GifFile gif(DGifOpen(&source, ReadData, &error));
  if (!gif) RaiseGifError(error);

  // Every picture given out has the screen's size.
  CheckBitmapSize(static_cast<uint64_t>(std::max(gif->SWidth, 0)),
                  static_cast<uint64_t>(std::max(gif->SHeight, 0)), 8);
  FindFirstFrame(gif.get());
  const GifImageDesc& desc = gif->Image;
  // The frame's size is stored apart from the screen's and may be larger, so it is checked
  // separately before its bitmap is made.
  CheckBitmapSize(static_cast<uint64_t>(std::max(desc.Width, 0)),
                  static_cast<uint64_t>(std::max(desc.Height, 0)), 8);
  auto frame = std::make_unique<TBitmap>();
  frame->NewImage(desc.Width, desc.Height, pf8bit, false);
  frame->SetPalette(PaletteOf(desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap));
  // A file that ends inside the frame keeps the rows it holds; the rest stay index 0.
  int rowsRead = 0;
  if (desc.Width > 0)
    for (int y : RowOrder(desc.Height, desc.Interlace)) {
      if (DGifGetLine(gif.get(), frame->ScanLine(y), desc.Width) == GIF_ERROR) {
        // Only running out of data is tolerated; any other decoding error rejects the file.
        if (gif->Error != D_GIF_ERR_READ_FAILED) RaiseGifError(gif->Error);
        // The failed row may be partly written. Clearing it makes it match the rows never reached.
        std::memset(frame->ScanLine(y), 0, static_cast<std::size_t>(desc.Width));
        break;
      }
      ++rowsRead;
    }
  // rowsRead counts rows in stored order, so in an interlaced frame the rows kept are spread over
  // the picture and are not its top.
  if (desc.Width > 0 && rowsRead < desc.Height)
    ReportDamage(PixelDataCutShort(rowsRead, desc.Height));
  for (const std::string& note : FrameDamage(*gif, *frame)) ReportDamage(note);

  // The object's members are first touched here, so an error raised while decoding leaves the
  // earlier picture in place. desc refers into gif, which is still open.
  FScreen.Width = gif->SWidth;
  FScreen.Height = gif->SHeight;
  FScreen.Background = static_cast<uint8_t>(gif->SBackGroundColor);
  // PaletteOf would give 256 black entries for a missing table. ScreenPalette tells "no global
  // table" by an empty vector, so that case is kept apart.
  FScreen.GlobalPalette = gif->SColorMap != nullptr ? PaletteOf(gif->SColorMap) : std::vector<TRGBQuad>();
  FScreen.FrameLeft = desc.Left;
  FScreen.FrameTop = desc.Top;
  FScreen.FrameHasLocalPalette = desc.ColorMap != nullptr;
  FFrame = std::move(frame);
}

void TGIFImage::SaveToStream(TStream&) {
  throw EInvalidGraphicOperation("Saving GIF images is not supported");
}

bool TGIFImage::FrameIsScreen() const {
  return FScreen.FrameLeft == 0 && FScreen.FrameTop == 0 && FFrame->Width() == FScreen.Width &&
         FFrame->Height() == FScreen.Height;
}

// The map is the identity unless the frame has a local table beside a global one. Then, if local
// colour 3 is nearest to global entry 17, map[3] is 17.
std::vector<TRGBQuad> TGIFImage::ScreenPalette(uint8_t map[256]) const {
  const TBitmap& frame = *FFrame;
  const bool global = !FScreen.GlobalPalette.empty();
  const std::vector<TRGBQuad>& palette = global ? FScreen.GlobalPalette : frame.Palette();
  for (int i = 0; i < 256; ++i)
    map[i] = global && FScreen.FrameHasLocalPalette
                 ? NearestPaletteIndex(palette, frame.Palette()[static_cast<std::size_t>(i)])
                 : static_cast<uint8_t>(i);
  return palette;
}

void TGIFImage::RenderRow(int y, const uint8_t map[256], uint8_t* row) const {
  const TBitmap& frame = *FFrame;
  // The background is already an index into the screen's palette, so it does not go through map.
  if (FScreen.Width > 0) std::memset(row, FScreen.Background, static_cast<std::size_t>(FScreen.Width));
  if (y < std::max(FScreen.FrameTop, 0) || y >= std::min(FScreen.FrameTop + frame.Height(), FScreen.Height))
    return;
  // Clips the frame to the screen: at left 90 and 20 wide on a screen of 100, columns 90 to 99 are
  // written from source pixels 0 to 9.
  const int left = std::max(FScreen.FrameLeft, 0),
            right = std::min(FScreen.FrameLeft + frame.Width(), FScreen.Width);
  const uint8_t* source = frame.ScanLine(y - FScreen.FrameTop);
  for (int x = left; x < right; ++x) row[x] = map[source[x - FScreen.FrameLeft]];
}

void TGIFImage::Render(TBitmap& bitmap) const {
  const TBitmap& frame = *FFrame;
  if (frame.PixelFormat() != pf8bit) {  // nothing loaded
    bitmap.NewImage(0, 0, pf8bit, false);
    return;
  }
  if (FrameIsScreen()) {
    bitmap.Assign(&frame);
    return;
  }
  uint8_t map[256];
  // This call fills map as well as returning the palette, so it must come before the rows are
  // rendered.
  const std::vector<TRGBQuad> palette = ScreenPalette(map);
  bitmap.NewImage(FScreen.Width, FScreen.Height, pf8bit, false);
  bitmap.SetPalette(palette);
  for (int y = 0; y < FScreen.Height; ++y) RenderRow(y, map, bitmap.ScanLine(y));
}

// Rows laid out one at a time on a one-row bitmap with the screen's palette.
class TGIFImage::TScanLines : public TRowSource {
 public:
  // Holds a reference to the image, which must outlive this object and not be reloaded while rows
  // are still being read.
  explicit TScanLines(const TGIFImage& gif)
      : TRowSource(gif.FScreen.Width, gif.FScreen.Height), FGIF(gif) {
    FRow.NewImage(gif.FScreen.Width, 1, pf8bit, false);
    FRow.SetPalette(gif.ScreenPalette(FMap));
  }
  const uint32_t* NextRow(uint32_t* row) override {
    // Rows come strictly from the top down, one for each call; FRow is overwritten every time.
    FGIF.RenderRow(FNext++, FMap, FRow.ScanLine(0));
    FRow.ScanLine32(0, reinterpret_cast<uint8_t*>(row));
    return row;
  }

 private:
  const TGIFImage& FGIF;
  TBitmap FRow;
  uint8_t FMap[256];
  int FNext = 0;
};

std::unique_ptr<TRowSource> TGIFImage::ReadScanLines32() const {
  if (Empty() || FFrame->PixelFormat() != pf8bit) return nullptr;
  // Takes the same shortcut as Render, so the frame's own palette is used here too, without
  // matching colours.
  if (FrameIsScreen()) return FFrame->ReadScanLines32();
  return std::make_unique<TScanLines>(*this);
}

void TGIFImage::AssignTo(TPersistent* Dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    Render(*bitmap);
    return;
  }
  TGraphic::AssignTo(Dest);
}

void TGIFImage::Assign(const TPersistent* Source) {
  const TGIFImage* gif = OwnKindSource<TGIFImage, TGraphic>(this, Source);
  if (gif == nullptr) return;
  // The frame is copied before any member changes, so a failed copy leaves this picture as it was.
  auto frame = std::make_unique<TBitmap>();
  frame->Assign(gif->FFrame.get());
  FScreen = gif->FScreen;
  FFrame = std::move(frame);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  TBitmap picture;
  // The picture is composed anew on each call and not cached, so rect receives the whole logical
  // screen, not just the frame.
  Render(picture);
  picture.Draw(canvas, rect);
}
