#include "layout/BackgroundLayout.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace {

// The classic grid: columns of 256, 256, 256 and 32 pixels, rows of 256, 256
// and 88; the tile in row r (1 to 3) and column c (a to d) is
// "/800_<r>_<c>_loading.tga".
constexpr int kGridColumns[] = {256, 256, 256, 32};
constexpr int kGridRows[] = {256, 256, 88};

struct TPieceName {
  char Text[sizeof "/800_1_a_loading.tga"];
};

constexpr std::array<TPieceName, 12> PieceNames() {
  std::array<TPieceName, 12> names{};
  for (std::size_t n = 0; n < names.size(); ++n) {
    const char* pattern = "/800_r_c_loading.tga";
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) names[n].Text[i] = pattern[i];
    names[n].Text[5] = static_cast<char>('1' + n / 4);
    names[n].Text[7] = static_cast<char>('a' + n % 4);
  }
  return names;
}
constexpr std::array<TPieceName, 12> kPieceNames = PieceNames();

constexpr std::array<TTilePiece, 12> TilePieces() {
  std::array<TTilePiece, 12> pieces{};
  int y = 0;
  for (std::size_t row = 0; row < 3; y += kGridRows[row++]) {
    int x = 0;
    for (std::size_t column = 0; column < 4; x += kGridColumns[column++])
      pieces[row * 4 + column] = {kPieceNames[row * 4 + column].Text, x, y, kGridColumns[column],
                                  kGridRows[row]};
  }
  return pieces;
}

}  // namespace

constinit const std::array<TTilePiece, 12> kTilePieces = TilePieces();

namespace {

constexpr const char* kClassicFolder = "resource/background";

struct TToken {
  std::string Text;
  int Line;
};

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& what) {
  throw EBackgroundLayoutError(Format("%s: line %d: %s", fileName.c_str(), line, what.c_str()));
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The text's tokens with their lines: runs of non-blank characters, or
// quoted text (a quote must close on its line); "//" outside quotes starts a
// comment that runs to the end of the line.
std::vector<TToken> Tokenize(std::string_view text, const std::string& fileName) {
  std::vector<TToken> tokens;
  int line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n') {
      ++line;
      ++at;
    } else if (IsBlank(c)) {
      ++at;
    } else if (text.compare(at, 2, "//") == 0) {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (c == '"') {
      const std::size_t close = text.find_first_of("\"\n", at + 1);
      if (close == std::string_view::npos || text[close] != '"')
        Fail(fileName, line, "a quote is not closed on its line");
      tokens.push_back({std::string(text.substr(at + 1, close - at - 1)), line});
      at = close + 1;
    } else {
      const std::size_t start = at;
      while (at < text.size() && !IsBlank(text[at]) && text.compare(at, 2, "//") != 0) ++at;
      tokens.push_back({std::string(text.substr(start, at - start)), line});
    }
  }
  return tokens;
}

// Walks the tokens of one layout, failing with the file and line.
class TTokenReader {
 public:
  TTokenReader(std::vector<TToken> tokens, const std::string& fileName)
      : FTokens(std::move(tokens)), FFileName(fileName) {}
  bool AtEnd() const { return FNext == FTokens.size(); }
  // The line of the next token; 1 when none is left.
  int Line() const { return AtEnd() ? 1 : FTokens[FNext].Line; }
  // The next token, part of the resolution or entry ("whole") of line startLine.
  const TToken& Next(const char* whole, const char* part, int startLine) {
    if (AtEnd()) Fail(FFileName, startLine, Format("%s is cut short: it has no %s", whole, part));
    return FTokens[FNext++];
  }
  // A whole number of pixels, at most limit (the limit's own message when above it).
  int Number(const char* whole, const char* part, int startLine, int limit, const char* tooLarge) {
    const TToken& token = Next(whole, part, startLine);
    const std::string& text = token.Text;
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
      Fail(FFileName, token.Line,
           Format("%s \"%s\" is not a number", part, Printable(text).c_str()));
    const std::size_t digits = text.find_first_not_of('0');
    if (digits == std::string::npos) return 0;
    if (text.size() - digits > 9 || std::stoi(text) > limit)
      Fail(FFileName, token.Line, Format("%s %s %s", part, text.c_str() + digits, tooLarge));
    return std::stoi(text);
  }
  [[noreturn]] void FailAt(int line, const std::string& what) const { Fail(FFileName, line, what); }

  static std::string Printable(std::string text) {
    std::replace_if(text.begin(), text.end(), IsControl, '?');
    return text;
  }

 private:
  std::vector<TToken> FTokens;
  const std::string& FFileName;
  std::size_t FNext = 0;
};

// The tile path of a layout entry made plain ("\" is a separator, "." and
// empty names dropped), or empty with the reason in refusal.
std::string TilePath(const std::string& token, std::string& refusal) {
  if (std::any_of(token.begin(), token.end(), IsControl)) {
    refusal = "holds control characters";
    return {};
  }
  std::string text = token;
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!text.empty() && text.front() == '/') {
    refusal = "is absolute";
    return {};
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    at = end + 1;
    if (names.empty() && name.size() >= 2 && name[1] == ':') {
      refusal = "is absolute (it names a drive)";
      return {};
    }
    if (name == "..") {
      refusal = "leaves the mod folder";
      return {};
    }
    if (!name.empty() && name != ".") names.push_back(std::move(name));
  }
  const std::size_t last = text.find_last_of('/');
  const std::string tail = last == std::string::npos ? text : text.substr(last + 1);
  if (names.empty() || tail.empty() || tail == ".") {
    refusal = "names no file";
    return {};
  }
  if (!SameTextAscii(ExtractFileExt(tail), ".tga")) {
    refusal = "names no .tga file";
    return {};
  }
  std::string path;
  for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
  return path;
}

TTileFit ParseFit(const TToken& token, TTokenReader& reader) {
  if (SameTextAscii(token.Text, "scaled")) return tfScaled;
  if (SameTextAscii(token.Text, "fit")) return tfFit;
  reader.FailAt(token.Line, Format("unknown attribute \"%s\" (scaled or fit)",
                                   TTokenReader::Printable(token.Text).c_str()));
}

// The gap from each position to the next one, or to the end for the last.
std::map<int, int> Gaps(std::set<int> positions, int end) {
  std::map<int, int> gaps;
  for (auto it = positions.begin(); it != positions.end(); ++it) {
    const auto next = std::next(it);
    gaps[*it] = (next == positions.end() ? end : *next) - *it;
  }
  return gaps;
}

// Gives each tile its size from the grid, and refuses tiles outside the
// picture, on another's place or too large.
void PlaceOnGrid(TBackgroundLayout& layout, const TTokenReader& reader) {
  std::set<int> xs, ys;
  std::map<std::pair<int, int>, int> taken;
  for (const TLayoutTile& tile : layout.Tiles) {
    if (tile.X >= layout.Width || tile.Y >= layout.Height)
      reader.FailAt(tile.Line, Format("the tile at %d,%d lies outside the resolution %dx%d", tile.X,
                                      tile.Y, layout.Width, layout.Height));
    const auto [place, added] = taken.try_emplace({tile.X, tile.Y}, tile.Line);
    if (!added)
      reader.FailAt(tile.Line, Format("the tile at %d,%d overlaps the tile of line %d", tile.X,
                                      tile.Y, place->second));
    xs.insert(tile.X);
    ys.insert(tile.Y);
  }
  const std::map<int, int> widths = Gaps(xs, layout.Width), heights = Gaps(ys, layout.Height);
  for (TLayoutTile& tile : layout.Tiles) {
    tile.Width = widths.at(tile.X);
    tile.Height = heights.at(tile.Y);
    if (tile.Width > kMaxTileSide || tile.Height > kMaxTileSide)
      reader.FailAt(tile.Line, Format("the tile at %d,%d is %dx%d, larger than %d on a side",
                                      tile.X, tile.Y, tile.Width, tile.Height, kMaxTileSide));
  }
}

}  // namespace

bool TBackgroundLayout::Fit() const {
  return !Tiles.empty() && std::all_of(Tiles.begin(), Tiles.end(),
                                       [](const TLayoutTile& t) { return t.Fit == tfFit; });
}

bool TBackgroundLayout::Classic() const {
  if (Width != kFrameWidth || Height != kFrameHeight || Tiles.size() != kTilePieces.size())
    return false;
  std::set<std::tuple<std::string, int, int>> classic, named;
  for (const TLayoutTile& tile : ClassicBackgroundLayout().Tiles)
    classic.insert({tile.Path, tile.X, tile.Y});
  for (const TLayoutTile& tile : Tiles) named.insert({tile.Path, tile.X, tile.Y});
  return named == classic;
}

TBackgroundLayout ParseBackgroundLayout(std::string_view text, const std::string& fileName) {
  TTokenReader reader(Tokenize(text, fileName), fileName);
  TBackgroundLayout layout;
  layout.FileName = fileName;
  const int start = reader.Line();
  if (reader.AtEnd() ||
      !SameTextAscii(reader.Next("the resolution", "name", start).Text, "resolution"))
    reader.FailAt(start, "the layout does not begin with \"resolution W H\"");
  const std::string tooLarge = Format("is larger than %d", kMaxLayoutSide);
  const char* resolution = "the resolution";
  layout.Width = reader.Number(resolution, "width", start, kMaxLayoutSide, tooLarge.c_str());
  layout.Height = reader.Number(resolution, "height", start, kMaxLayoutSide, tooLarge.c_str());
  if (layout.Width == 0 || layout.Height == 0)
    reader.FailAt(start, Format("the resolution %dx%d has no pixels", layout.Width, layout.Height));
  while (!reader.AtEnd()) {
    TLayoutTile tile;
    const TToken& path = reader.Next("the entry", "path", reader.Line());
    tile.Line = path.Line;
    std::string refusal;
    tile.Path = TilePath(path.Text, refusal);
    if (tile.Path.empty())
      reader.FailAt(tile.Line, Format("the tile path \"%s\" is refused: it %s",
                                      TTokenReader::Printable(path.Text).c_str(), refusal.c_str()));
    tile.Fit = ParseFit(reader.Next("the entry", "attribute", tile.Line), reader);
    const char* outside = "lies outside the resolution";
    tile.X = reader.Number("the entry", "x", tile.Line, kMaxLayoutSide, outside);
    tile.Y = reader.Number("the entry", "y", tile.Line, kMaxLayoutSide, outside);
    layout.Tiles.push_back(std::move(tile));
  }
  PlaceOnGrid(layout, reader);
  return layout;
}

TBackgroundLayout ClassicBackgroundLayout() {
  TBackgroundLayout layout;
  layout.Width = kFrameWidth;
  layout.Height = kFrameHeight;
  int line = 2;
  for (const TTilePiece& piece : kTilePieces)
    layout.Tiles.push_back({std::string(kClassicFolder) + piece.Name, tfScaled, piece.X, piece.Y,
                            piece.Width, piece.Height, ++line});
  return layout;
}

std::string BackgroundLayoutText(const TBackgroundLayout& layout) {
  std::string text = Format("resolution\t%d\t%d\n\n", layout.Width, layout.Height);
  for (const TLayoutTile& tile : layout.Tiles) {
    const bool quoted = std::any_of(tile.Path.begin(), tile.Path.end(), IsBlank) ||
                        tile.Path.find("//") != std::string::npos;
    text += Format("%s\t%s\t%d\t%d\n", (quoted ? "\"" + tile.Path + "\"" : tile.Path).c_str(),
                   tile.Fit == tfFit ? "fit" : "scaled", tile.X, tile.Y);
  }
  return text;
}
