#include "background/Generation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "background/KeptSets.h"
#include "background/TileSet.h"
#include "formats/TGA.h"
#include "imaging/iwBuffer.h"
#include "imaging/iwPixelLoop.h"
#include "imaging/iwResize.h"
#include "imaging/iwRows.h"
#include "imaging/iwTransform.h"
#include "platform/core/GdiStandIns.h"
#include "safesave/SafeSave.h"

namespace {

constexpr int kScaledWidth = 800;
constexpr int kScaledHeight = 604;

// target ÷ size × 100: the division first, both steps in extended precision,
// rounded once to a float.
float ScaleFactor(int target, int size) {
  if (size == 0) throw EZeroDivide(Msg::ZeroDivide);
  const long double quotient = static_cast<long double>(target) / static_cast<long double>(size);
  return static_cast<float>(quotient * 100.0L);
}

[[noreturn]] void RaiseNoPixels() {
  throw EInvalidGraphic("Cannot read the pixels of the source picture");
}

// The window's rendering: the transform engine stretches the picture to 800 x 604.
void RenderStretched(TGraphic& source, TResample resample, TBitmap& frame) {
  TImageTransform transform;
  transform.SetScaleX(ScaleFactor(kScaledWidth, source.Width()));
  transform.SetScaleY(ScaleFactor(kScaledHeight, source.Height()));
  transform.SetResample(resample);
  // Without the source's pixels there is nothing to cut: stop rather than
  // write tiles of whatever the empty bitmap holds.
  if (!transform.Execute(frame, &source) || frame.Width() != kScaledWidth ||
      frame.Height() != kScaledHeight)
    RaiseNoPixels();
}

// numerator / denominator rounded to the nearest integer, ties to even.
int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
  int64_t q = numerator / denominator;
  const int64_t twice = 2 * (numerator % denominator);
  if (twice > denominator || (twice == denominator && (q & 1) != 0)) ++q;
  return q;
}

// Where the scaled picture lies in the frame, and how each of its axes maps
// onto the source. Axes run from the left and from the top.
struct TPlacement {
  int FrameWidth, FrameHeight;
  int Left = 0, Top = 0;
  TResizeAxis Across, Down;
};

// The frame the tiles are cut from, and the proportions the picture is framed for.
struct TFrameGeometry {
  int Width, Height;
  int ViewWidth, ViewHeight;
  int StretchHeight;   // the rows a stretched picture gets: 604 in the window's 800 x 600 frame
  bool WindowStretch;  // stretched by the transform engine, as the window does
};

// The frame of a width x height layout; the screen counts for a scaled one.
TFrameGeometry GeometryOf(int width, int height, bool fit, const TGenerationOptions& options) {
  const bool screen = !fit && options.ScreenWidth > 0 && options.ScreenHeight > 0;
  const bool window = width == kFrameWidth && height == kFrameHeight;
  return {width,
          height,
          screen ? options.ScreenWidth : width,
          screen ? options.ScreenHeight : height,
          window ? kScaledHeight : height,
          window};
}

TPlacement Place(int w, int h, const TFrameGeometry& g, const TGenerationOptions& options) {
  if (w == 0 || h == 0) throw EZeroDivide(Msg::ZeroDivide);
  const int W = g.Width, H = g.Height;
  // W / w <= H / h in the view's proportions: the height decides the scale
  // of crop and the width that of pad (both agree when the picture has the
  // view's proportions).
  const bool wide = int64_t{w} * g.ViewHeight >= int64_t{h} * g.ViewWidth;
  switch (options.Aspect) {
    case asStretch:
      return {W,
              g.StretchHeight,
              0,
              0,
              MakeResizeAxis(w, W, 0, w, W),
              MakeResizeAxis(h, g.StretchHeight, 0, h, g.StretchHeight)};
    case asCrop: {
      // The part shown has the view's proportions and fills the frame; the
      // footprints are span / unit source pixels on each axis. The spare
      // length times the focus is rounded to a whole unit.
      const int64_t across = std::gcd(g.ViewWidth, W), down = std::gcd(g.ViewHeight, H);
      const int64_t spanX = wide ? int64_t{h} * (g.ViewWidth / across) : w;
      const int64_t unitX = wide ? int64_t{g.ViewHeight} * (W / across) : W;
      const int64_t spanY = wide ? h : int64_t{w} * (g.ViewHeight / down);
      const int64_t unitY = wide ? H : int64_t{g.ViewWidth} * (H / down);
      const int64_t spareX = int64_t{w} * unitX - W * spanX;
      const int64_t spareY = int64_t{h} * unitY - H * spanY;
      const auto origin = [](int64_t spare, double focus) {
        const double share = focus > 0 ? std::min(focus, 1.0) : 0.0;  // NaN counts as 0
        return static_cast<int64_t>(std::nearbyint(static_cast<long double>(spare) * share));
      };
      return {W,
              H,
              0,
              0,
              MakeResizeAxis(w, W, origin(spareX, options.FocusX), spanX, unitX),
              MakeResizeAxis(h, H, origin(spareY, options.FocusY), spanY, unitY)};
    }
    case asPad: {
      // One factor s, the smaller of VW / w and VH / h; the picture's size
      // in the view is w * s x h * s, stretched into the frame, rounded, at
      // least a pixel, and each axis fills it.
      const int width =
          wide ? W
               : static_cast<int>(std::max<int64_t>(
                     1, RoundedQuotient(int64_t{w} * g.ViewHeight * W, int64_t{h} * g.ViewWidth)));
      const int height =
          wide ? static_cast<int>(std::max<int64_t>(
                     1, RoundedQuotient(int64_t{h} * g.ViewWidth * H, int64_t{w} * g.ViewHeight)))
               : H;
      return {W,
              H,
              (W - width) / 2,
              (H - height) / 2,
              MakeResizeAxis(w, width, 0, w, width),
              MakeResizeAxis(h, height, 0, h, height)};
    }
  }
  throw EInvalidGraphic("Unknown aspect");
}

TResample SamplerOf(TScaleFilter filter) {
  return filter == sfNearest ? rsNearestNeighbor : filter == sfBicubic ? rsBicubic : rsBilinear;
}

// The source scaled along the placement's axes into picture (pf32bit).
void RenderScaled(TGraphic& source, const TPlacement& place, TScaleFilter filter,
                  TBitmap& picture) {
  const std::unique_ptr<TRowSource> rows = OpenRows(source, roTopDown);
  if (rows == nullptr) RaiseNoPixels();
  uint8_t* bits;
  if (!PrepareBitmap32(picture, place.Across.Count, place.Down.Count, bits)) RaiseNoPixels();
  if (filter == sfArea) {
    AreaResize(place.Across, place.Down, *rows, bits);
    return;
  }
  // The samplers' positions count upwards: the down axis is read reversed.
  SamplePixelGrid(*rows, SamplePositions(place.Across), SamplePositions(place.Down, true),
                  SamplerOf(filter), 0, bits);
}

// A piece of a frame and the file it goes to.
struct TTileCut {
  std::string Path;
  int X, Y, Width, Height;
};

// Bytes of the largest tile file among cuts.
std::size_t LargestTileFile(const std::vector<TTileCut>& cuts) {
  std::size_t largest = 0;
  for (const TTileCut& cut : cuts)
    largest = std::max(largest, static_cast<std::size_t>(cut.Width) * cut.Height * 3);
  return kTGAHeaderSize + largest;
}

// Cuts each piece from frame and stages it in replacer, beneath root when
// one is given (the paths are relative to it then); written lists the paths
// in order, for the caller to tell once the set is committed. One buffer,
// never cleared, serves every tile.
void WriteTiles(const TBitmap& frame, const std::vector<TTileCut>& cuts, TFileReplacer& replacer,
                std::vector<std::string>& written, const std::string& root = {}) {
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[LargestTileFile(cuts)]);
  for (const TTileCut& cut : cuts) {
    const std::size_t size = PackTGA24(frame, cut.X, cut.Y, cut.Width, cut.Height, bytes.get());
    if (root.empty())
      replacer.Replace(cut.Path, bytes.get(), size);
    else
      replacer.ReplaceBeneath(root, cut.Path, bytes.get(), size);
    written.push_back(root.empty() ? cut.Path : root + "/" + cut.Path);
  }
}

void RenderFrame(TGraphic& source, const TGenerationOptions& options,
                 const TFrameGeometry& geometry, TBitmap& frame) {
  if (options.Aspect == asStretch && options.Filter != sfArea && geometry.WindowStretch) {
    RenderStretched(source, SamplerOf(options.Filter), frame);
    return;
  }
  const TPlacement place = Place(source.Width(), source.Height(), geometry, options);
  if (place.Across.Count == place.FrameWidth && place.Down.Count == place.FrameHeight) {
    RenderScaled(source, place, options.Filter, frame);
    return;
  }
  TBitmap picture;
  RenderScaled(source, place, options.Filter, picture);
  uint8_t* bits;
  PrepareBitmap32(frame, place.FrameWidth, place.FrameHeight, bits);
  const uint32_t band = ColorToPixel32(options.PadColor);
  std::fill_n(reinterpret_cast<uint32_t*>(bits),
              static_cast<std::size_t>(place.FrameWidth) * place.FrameHeight, band);
  BitBlt(frame.Canvas().Handle(), place.Left, place.Top, picture.Width(), picture.Height(),
         picture.Canvas().Handle(), 0, 0, SRCCOPY);
}

}  // namespace

bool ParseColorText(const std::string& text, TColor& color) {
  if (text.size() != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return false;
    rgb = rgb << 4 | static_cast<uint32_t>(digit);
  }
  color = RGBColor(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF);
  return true;
}

std::string ColorText(TColor color) {
  return Format("#%02x%02x%02x", unsigned(color & 0xFF), unsigned(color >> 8 & 0xFF),
                unsigned(color >> 16 & 0xFF));
}

void RenderBackgroundFrame(TGraphic& source, const TGenerationOptions& options, TBitmap& frame) {
  RenderFrame(source, options, GeometryOf(kFrameWidth, kFrameHeight, false, options), frame);
}

void RenderLayoutFrame(TGraphic& source, const TGenerationOptions& options,
                       const TBackgroundLayout& layout, TBitmap& frame) {
  RenderFrame(source, options, GeometryOf(layout.Width, layout.Height, layout.Fit(), options),
              frame);
}

void RenderScreen(TGraphic& picture, bool fit, int width, int height, TBitmap& screen) {
  // The exact area average: a sharp copy where the screen enlarges the picture.
  TGenerationOptions options;
  options.Filter = sfArea;
  if (fit) {
    // Scaled to the screen's height: a wider picture is cut, a narrower one
    // has bands beside it.
    const bool wider = int64_t{picture.Width()} * height >= int64_t{picture.Height()} * width;
    options.Aspect = wider ? asCrop : asPad;
  }
  RenderFrame(picture, options, {width, height, width, height, height, false}, screen);
}

void GenerateBackground(TGraphic& source, const std::string& destDir,
                        const TGenerationOptions& options, const TFileWrittenEvent& onTileWritten) {
  GenerateModBackground(source, ClassicTileSet(destDir), options, onTileWritten);
}

void GenerateBackground(TGraphic& source, const std::string& destDir, TResample resample,
                        const TFileWrittenEvent& onTileWritten) {
  TGenerationOptions options;
  options.Filter = resample == rsNearestNeighbor ? sfNearest
                   : resample == rsBicubic       ? sfBicubic
                                                 : sfBilinear;
  GenerateBackground(source, destDir, options, onTileWritten);
}

void GenerateModBackground(TGraphic& source, const TModLayouts& layouts,
                           const TGenerationOptions& options,
                           const TFileWrittenEvent& onFileWritten) {
  const std::vector<TModTile> tiles = layouts.Tiles();
  // The files the mod has name the line that asks too much; those it gets repeat them.
  std::vector<const TBackgroundLayout*> read;
  for (const bool present : {true, false})
    for (const TModLayout& file : layouts.Files)
      if (file.Present == present) read.push_back(&file.Layout);
  CheckTileFileSizes(read);
  // A mod's files are written beneath its folder, never through a link out
  // of it; a folder of tiles is the folder its text names, links and all.
  const std::string root = layouts.TileFolder ? std::string() : layouts.ModDir;
  const std::string prefix = layouts.TileFolder ? layouts.ModDir + "/" : std::string();
  std::optional<TKeeping> keeping;
  if (!options.KeepIn.empty()) {
    std::vector<std::string> files;
    for (const TModTile& tile : tiles) files.push_back(tile.Tile->Path);
    for (const TModLayout& file : layouts.Files)
      if (!file.Present) files.push_back(file.FileName);
    keeping.emplace(
        KeepBeforeReplacing(options.KeepIn, layouts.ModDir, files,
                            layouts.TileFolder ? TKeptWrites::ThroughLinks : TKeptWrites::Beneath));
  }
  TFileReplacer replacer;
  std::vector<std::string> written;
  TBitmap frame;
  const TBackgroundLayout* framed = nullptr;
  for (const TModLayout& file : layouts.Files) {
    std::vector<TTileCut> cuts;
    for (const TModTile& tile : tiles)
      if (tile.File == &file)
        cuts.push_back({prefix + tile.Tile->Path, tile.Tile->X, tile.Tile->Y, tile.Tile->Width,
                        tile.Tile->Height});
    if (cuts.empty()) continue;
    const TBackgroundLayout& layout = file.Layout;
    // Two layouts of one size and kind share their frame.
    if (framed == nullptr || framed->Width != layout.Width || framed->Height != layout.Height ||
        framed->Fit() != layout.Fit())
      RenderLayoutFrame(source, options, layout, frame);
    framed = &layout;
    WriteTiles(frame, cuts, replacer, written, root);
  }
  for (const TModLayout& file : layouts.Files) {
    if (file.Present) continue;
    replacer.ReplaceBeneath(layouts.ModDir, file.FileName, file.Text.data(), file.Text.size());
    written.push_back(layouts.ModDir + "/" + file.FileName);
  }
  replacer.Commit();
  if (keeping) keeping->Written();
  if (onFileWritten)
    for (const std::string& path : written) onFileWritten(path);
}
