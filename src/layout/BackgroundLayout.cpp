/*
 * Reads the text that places background tiles on a picture, works out each tile's size, checks the
 * result against limits and writes such text again. Parsing splits the text into words, takes the
 * resolution and then entries of four words each, and sizes the tiles by the distance to their
 * neighbours. SizeTiles can run again with the sizes of existing files, and uses UncoveredPixels
 * to see whether those leave holes. Breaches that stop the work raise EBackgroundLayoutError with
 * file and line; readable oddities are gathered as notes and end up in the layout's warnings. The
 * classic twelve-tile layout is built at compile time and serves as the reference for Classic.
 */
#include "layout/BackgroundLayout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "formats/TGA.h"
#include "platform/core/SysUtils.h"

namespace {

// The classic grid: columns of 256, 256, 256 and 32 pixels, rows of 256, 256
// and 88; the tile in row r (1 to 3) and column c (a to d) is
// "/800_<r>_<c>_loading.tga".
constexpr int kGridColumns[] = {256, 256, 256, 32};
// The columns add up to 800 pixels and the rows to 600.
constexpr int kGridRows[] = {256, 256, 88};

// A struct around the array, so that a constexpr function can hand it back by value; sizeof counts
// the terminating zero as well.
struct TPieceName {
  char Text[sizeof "/800_1_a_loading.tga"];
};

constexpr std::array<TPieceName, 12> PieceNames() {
  // Zero-filled, so the copy loop can stop before the pattern's terminator and each name still
  // ends properly.
  std::array<TPieceName, 12> names{};
  for (std::size_t n = 0; n < names.size(); ++n) {
    const char* pattern = "/800_r_c_loading.tga";
    for (std::size_t i = 0; pattern[i] != '\0'; ++i) names[n].Text[i] = pattern[i];
    // Positions 5 and 7 are the r and c of the pattern. For n = 6 the row is 1 and the column 2,
    // which gives "/800_2_c_loading.tga".
    names[n].Text[5] = static_cast<char>('1' + n / 4);
    names[n].Text[7] = static_cast<char>('a' + n % 4);
  }
  return names;
}
// Indexed by row * 4 + column, the same order in which TilePieces fills its array.
constexpr std::array<TPieceName, 12> kPieceNames = PieceNames();

constexpr std::array<TTilePiece, 12> TilePieces() {
  std::array<TTilePiece, 12> pieces{};
  int y = 0;
  // The step adds the height of the row just done and only then moves on, so y runs 0, 256, 512.
  // The inner loop does the same with x: 0, 256, 512, 768.
  for (std::size_t row = 0; row < 3; y += kGridRows[row++]) {
    int x = 0;
    for (std::size_t column = 0; column < 4; x += kGridColumns[column++])
      pieces[row * 4 + column] = {kPieceNames[row * 4 + column].Text, x, y, kGridColumns[column],
                                  kGridRows[row]};
  }
  return pieces;
}

}  // namespace

// constinit makes the compiler insist on static initialisation, so other globals may read the
// table while they are being constructed.
constinit const std::array<TTilePiece, 12> kTilePieces = TilePieces();

namespace {

// Has no trailing slash because the piece names begin with one.
constexpr const char* kClassicFolder = "resource/background";
// The largest side a tile can get: from kMaxLayoutSide left of the picture to its far edge.
constexpr int kMaxTileSide = 2 * kMaxLayoutSide;

// Line is where the word starts, which matters for quoted words that run over several lines.
struct TToken {
  std::string Text;
  int Line;
};

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& what) {
  throw EBackgroundLayoutError(Format("%s: line %d: %s", fileName.c_str(), line, what.c_str()));
}

// Compared as unsigned, or bytes from 0x80 up, as in UTF-8 names, would be negative where char is
// signed and pass for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Characters the game reads as words of their own wherever they stand outside quotes.
bool IsSingleCharacterWord(char c) {
  return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ',';
}

// For text quoted in messages: control characters from the file become question marks, so they
// cannot break up the output.
std::string Printable(std::string text) {
  std::replace_if(text.begin(), text.end(), IsControl, '?');
  return text;
}

// Notes of what the game reads differently from what its author likely
// meant, by line.
class TNotes {
 public:
  // Const, with a mutable list behind it, so that notes can be added through the const references
  // the tokenizer and the reader hold.
  void Add(int line, const std::string& what) const { FNotes.emplace_back(line, what); }
  // "<fileName>: line N: what", in the order of the lines.
  std::vector<std::string> Lines(const std::string& fileName) const {
    // The tokenizer finishes before parsing begins, so its notes all come first and need sorting
    // in among the others. The stable sort keeps notes on one line in the order they were made.
    std::stable_sort(FNotes.begin(), FNotes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (const auto& [line, what] : FNotes)
      lines.push_back(Format("%s: line %d: %s", fileName.c_str(), line, what.c_str()));
    return lines;
  }

 private:
  mutable std::vector<std::pair<int, std::string>> FNotes;
};

// The text's words as the game's tokenizer makes them, with their lines. The
// game's text ends at a NUL byte.
std::vector<TToken> Tokenize(std::string_view text, const TNotes& notes) {
  std::vector<TToken> tokens;
  int line = 1;
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    // Counts up to the NUL only to place the note; line goes back to 1 before the real pass.
    for (char c : text.substr(0, nul)) line += c == '\n';
    // Looks for anything other than NUL bytes from there on, so a file merely padded with zeros
    // gets no note. The length is given because a plain "\0" literal would make an empty view.
    if (text.find_first_not_of(std::string_view("\0", 1), nul) != std::string_view::npos)
      notes.Add(line, "the text after a NUL byte is ignored, as the game ignores it");
    text = text.substr(0, nul);
    line = 1;
  }
  std::size_t at = 0;
  const auto countLines = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) line += text[i] == '\n';
  };
  // Each branch moves at forward. A comment is skipped up to its newline, which the blank branch
  // then counts. "//" starts a comment only where a word could begin: "a//b" stays one word.
  while (at < text.size()) {
    const char c = text[at];
    if (IsBlank(c)) {
      line += c == '\n';
      ++at;
    } else if (text.compare(at, 2, "//") == 0) {
      while (at < text.size() && text[at] != '\n') ++at;
    } else if (c == '"') {
      const int start = line;
      std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) {
        notes.Add(line, "a quote is not closed: it runs to the end of the file");
        // Treats the end of the text as the missing quote, so the rest becomes a single word.
        close = text.size();
      }
      // The quotes are left out, and "" yields an empty word that still counts as one.
      tokens.push_back({std::string(text.substr(at + 1, close - at - 1)), start});
      // A quoted word may contain newlines, which no other branch will see.
      countLines(at, close);
      at = std::min(close + 1, text.size());
    } else if (IsSingleCharacterWord(c)) {
      notes.Add(line, Format("\"%c\" is read as a word of its own", c));
      tokens.push_back({std::string(1, c), line});
      ++at;
    } else {
      // Runs to a blank or a single-character word; a quote inside the word does not end it.
      const std::size_t start = at;
      while (at < text.size() && !IsBlank(text[at]) && !IsSingleCharacterWord(text[at])) ++at;
      tokens.push_back({std::string(text.substr(start, at - start)), line});
    }
  }
  return tokens;
}

// A number as the game reads it: blanks, a sign and the digits that follow,
// as far as they go; 0 without digits. Values beyond limit are held to just
// past it. plain tells whether the text means just that number (a sign and
// a fraction of zeros may stand with it).
int WholeNumber(const std::string& text, int limit, bool& plain) {
  // "12abc" gives 12 and "256.5" gives 256, both not plain; "-5" is plain; "abc" and "" give 0 and
  // are not plain.
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  const bool sign = at < text.size() && (text[at] == '-' || text[at] == '+');
  if (sign) ++at;
  const std::size_t digits = at;
  // Held to limit + 1 after each digit, so a number of any length cannot overflow. With a limit of
  // 100, "250" goes 2, 25, 101, which the caller still recognises as too large.
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t{limit} + 1);
  // Written as the number read: "+256" and "256.0" are 256 to the game too.
  std::size_t end = at;
  if (end < text.size() && text[end] == '.')
    for (++end; end < text.size() && text[end] == '0';) ++end;
  // Plain needs at least one digit, nothing after the number and its zero fraction, and no leading
  // blank, which a quoted word can have.
  plain = end == text.size() && at > digits && !IsBlank(text[0]);
  return static_cast<int>(negative ? -value : value);
}

// Walks the words of one layout.
class TTokenReader {
 public:
  // The words are owned, but the file name and the notes are held by reference and must outlive
  // the reader.
  TTokenReader(std::vector<TToken> tokens, const std::string& fileName, const TNotes& notes)
      : FTokens(std::move(tokens)), FFileName(fileName), FNotes(notes) {}
  std::size_t Left() const { return FTokens.size() - FNext; }
  // The line of the next word; 1 when none is left.
  int Line() const { return Left() == 0 ? 1 : FTokens[FNext].Line; }
  // Does not check for the end: callers ask Left first. The reference stays good as long as the
  // reader, since the word list is not changed after construction.
  const TToken& Next() { return FTokens[FNext++]; }
  // A number, at most limit in size (tooLarge otherwise; tooSmall below
  // -limit), noted when the game reads it differently from how it is written.
  int Number(const char* part, int limit, const char* tooLarge, const char* tooSmall = nullptr) {
    const TToken& token = Next();
    bool plain;
    const int value = WholeNumber(token.Text, limit, plain);
    // Both limits themselves are allowed. The message quotes the word from the file, as value may
    // have been held to limit + 1.
    if (value > limit || value < -limit)
      FailAt(token.Line, Format("%s %s %s", part, Printable(token.Text).c_str(),
                                value < 0 && tooSmall != nullptr ? tooSmall : tooLarge));
    if (!plain)
      FNotes.Add(token.Line,
                 Format("%s \"%s\" is read as %d", part, Printable(token.Text).c_str(), value));
    return value;
  }
  [[noreturn]] void FailAt(int line, const std::string& what) const { Fail(FFileName, line, what); }

 private:
  std::vector<TToken> FTokens;
  const std::string& FFileName;
  const TNotes& FNotes;
  std::size_t FNext = 0;
};

// The tile path of a layout entry made plain ("\" is a separator, "." and
// empty names dropped), or empty with the reason in refusal.
std::string TilePath(const std::string& token, std::string& refusal) {
  // "a\.\b.tga" becomes "a/b.tga". An empty result means refusal, and each such return sets the
  // reason first.
  if (std::any_of(token.begin(), token.end(), IsControl)) {
    refusal = "holds control characters";
    return {};
  }
  std::string text = token;
  // Done before the checks below, so that backslashes cannot hide an absolute path or a "..".
  std::replace(text.begin(), text.end(), '\\', '/');
  if (!text.empty() && text.front() == '/') {
    refusal = "is absolute";
    return {};
  }
  std::vector<std::string> names;
  // Goes on while at equals the size, so the empty name after a final slash is visited too; the
  // step past end then ends the loop.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    at = end + 1;
    // Tested while no name has been kept yet, so "./c:/a.tga" is refused as well as "c:/a.tga".
    if (names.empty() && name.size() >= 2 && name[1] == ':') {
      refusal = "is absolute (it names a drive)";
      return {};
    }
    // Refused wherever it stands, even in "a/../b.tga", which would end up inside the folder
    // again.
    if (name == "..") {
      refusal = "leaves the mod folder";
      return {};
    }
    if (!name.empty() && name != ".") names.push_back(std::move(name));
  }
  // Taken from the text and not from names: in "a.tga/" or "a.tga/." the last part was dropped
  // above, and the path would otherwise pass as a file.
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

TTileFit ParseFit(const TToken& token, const TNotes& notes) {
  if (SameTextAscii(token.Text, "fit")) return tfFit;
  if (!SameTextAscii(token.Text, "scaled"))
    notes.Add(token.Line,
              Format("unknown attribute \"%s\" is read as scaled", Printable(token.Text).c_str()));
  return tfScaled;
}

// The distance from position to the next of the sorted positions beyond it,
// or to end; at least a pixel.
int Gap(const std::vector<int>& positions, int position, int end) {
  // upper_bound skips tiles at the same position. With positions 0, 256, 512, 768 and end 800, 256
  // gives 256 and 768 gives 32.
  const auto next = std::upper_bound(positions.begin(), positions.end(), position);
  // Zero or negative for a tile at or beyond the picture's end; the clamp turns that into 1.
  const int64_t gap = int64_t{next == positions.end() ? end : *next} - position;
  return static_cast<int>(std::clamp<int64_t>(gap, 1, kMaxTileSide));
}

// Each tile's size from its neighbours: rows and columns are tiles of one y
// and of one x.
std::vector<TTileSize> NeighbourSizes(const TBackgroundLayout& layout) {
  // rows maps a y to the x positions found there, columns an x to its y positions. Only exactly
  // equal coordinates make neighbours.
  std::map<int, std::vector<int>> rows, columns;
  for (const TLayoutTile& tile : layout.Tiles) {
    rows[tile.Y].push_back(tile.X);
    columns[tile.X].push_back(tile.Y);
  }
  // Gap searches by bisection and needs the positions sorted.
  for (auto* lines : {&rows, &columns})
    for (auto& [at, positions] : *lines) std::sort(positions.begin(), positions.end());
  // Filled in the order of layout.Tiles, because SizeTiles pairs the two by index.
  std::vector<TTileSize> sizes;
  for (const TLayoutTile& tile : layout.Tiles)
    sizes.push_back(
        {Gap(rows[tile.Y], tile.X, layout.Width), Gap(columns[tile.X], tile.Y, layout.Height)});
  return sizes;
}

}  // namespace

bool TBackgroundLayout::Fit() const {
  // The empty case is ruled out first, as all_of would be true for it.
  return !Tiles.empty() && std::all_of(Tiles.begin(), Tiles.end(),
                                       [](const TLayoutTile& t) { return t.Fit == tfFit; });
}

bool TBackgroundLayout::Classic() const {
  if (Width != kFrameWidth || Height != kFrameHeight || Tiles.size() != kTilePieces.size())
    return false;
  // Compared as sets, so the order of the entries is free, and the fit attribute and the sizes are
  // not looked at. Since the count was checked above, equal sets also mean that no entry is
  // repeated.
  std::set<std::tuple<std::string, int, int>> classic, named;
  for (const TLayoutTile& tile : ClassicBackgroundLayout().Tiles)
    classic.insert({LowerCaseAscii(tile.Path), tile.X, tile.Y});
  for (const TLayoutTile& tile : Tiles) named.insert({LowerCaseAscii(tile.Path), tile.X, tile.Y});
  return named == classic;
}

TBackgroundLayout ParseBackgroundLayout(std::string_view text, const std::string& fileName) {
  TBackgroundLayout layout;
  layout.FileName = fileName;
  const TNotes notes;
  TTokenReader reader(Tokenize(text, notes), fileName, notes);
  // Taken before any word is consumed, as Line reports the next one; every complaint about the
  // resolution points here.
  const int start = reader.Line();
  if (reader.Left() == 0) reader.FailAt(start, "the layout does not begin with \"resolution W H\"");
  const std::string& first = reader.Next().Text;
  // The mark's bytes are not blanks, so the tokenizer leaves them stuck to the first word. Handled
  // ahead of the general test to give the more helpful message.
  if (first.rfind("\xEF\xBB\xBF", 0) == 0 && SameTextAscii(first.substr(3), "resolution"))
    reader.FailAt(start,
                  "the layout begins with a byte order mark (the bytes EF BB BF), which the "
                  "game reads as part of \"resolution\": save it without one");
  if (!SameTextAscii(first, "resolution"))
    reader.FailAt(start, "the layout does not begin with \"resolution W H\"");
  if (first != "resolution")
    notes.Add(start, Format("\"%s\" is read by Half-Life, but the open engine's menu (Xash3D "
                            "FWGS) compares the word exactly and shows no background: write "
                            "\"resolution\"",
                            Printable(first).c_str()));
  // Next does no checking of its own, so both numbers must be known to exist.
  if (reader.Left() < 2)
    reader.FailAt(start, Format("the resolution is cut short: it has no %s",
                                reader.Left() == 0 ? "width" : "height"));
  const std::string tooLarge = Format("is larger than %d", kMaxLayoutSide);
  layout.Width = reader.Number("width", kMaxLayoutSide, tooLarge.c_str(), "is no size");
  layout.Height = reader.Number("height", kMaxLayoutSide, tooLarge.c_str(), "is no size");
  // Number lets zero and small negative values through, and reads a word without digits as 0; they
  // all stop here.
  if (layout.Width <= 0 || layout.Height <= 0)
    reader.FailAt(start, Format("the resolution %dx%d has no pixels", layout.Width, layout.Height));
  std::map<std::string, int> named;  // lower-cased path: line
  const std::string outside = Format("lies more than %d outside the picture", kMaxLayoutSide);
  // An entry is path, attribute, x and y. Fewer words than that are left for the note after the
  // loop.
  while (reader.Left() >= 4) {
    TLayoutTile tile;
    const TToken& path = reader.Next();
    tile.Line = path.Line;
    std::string refusal;
    tile.Path = TilePath(path.Text, refusal);
    if (tile.Path.empty())
      reader.FailAt(tile.Line, Format("the tile path \"%s\" is refused: it %s",
                                      Printable(path.Text).c_str(), refusal.c_str()));
    tile.Fit = ParseFit(reader.Next(), notes);
    tile.X = reader.Number("x", kMaxLayoutSide, outside.c_str());
    tile.Y = reader.Number("y", kMaxLayoutSide, outside.c_str());
    // Comes after all four words have been read, so skipping a repeated entry leaves the reader at
    // the start of the next. Paths that differ only in ASCII case count as the same tile.
    const auto [first, added] = named.try_emplace(LowerCaseAscii(tile.Path), tile.Line);
    if (!added) {
      notes.Add(tile.Line, Format("the tile \"%s\" is named again (first on line %d): the game "
                                  "shows its one picture at both places; the first counts",
                                  tile.Path.c_str(), first->second));
      continue;
    }
    layout.Tiles.push_back(std::move(tile));
  }
  if (reader.Left() > 0) {
    // Read before Next moves on to another word.
    const int line = reader.Line();
    notes.Add(line, Format("\"%s\" does not begin a complete entry: the game ignores the text "
                           "from there on",
                           Printable(reader.Next().Text).c_str()));
  }
  // Without file sizes every tile gets its neighbour size; a caller that knows the files can call
  // SizeTiles again.
  SizeTiles(layout, {});
  // Collected last, when both tokenizer and parser have added their notes.
  layout.Warnings = notes.Lines(fileName);
  return layout;
}

void SizeTiles(TBackgroundLayout& layout, const TExistingTileSize& existing) {
  // Depends on positions and the picture's size only, so it stays valid while the tiles' sizes
  // change below.
  const std::vector<TTileSize> neighbours = NeighbourSizes(layout);
  bool anyOfFile = false;
  for (std::size_t i = 0; i < layout.Tiles.size(); ++i) {
    TLayoutTile& tile = layout.Tiles[i];
    // An empty callback is allowed and means that no tile has a file size.
    const std::optional<TTileSize> file = existing ? existing(tile) : std::nullopt;
    const TTileSize size = file ? *file : neighbours[i];
    tile.Width = size.Width;
    tile.Height = size.Height;
    tile.SizeOfFile = file.has_value();
    anyOfFile = anyOfFile || tile.SizeOfFile;
  }
  // With neighbour sizes alone there is nothing to grow, and without holes the files' own sizes
  // stand.
  if (!anyOfFile || UncoveredPixels(layout).Pixels == 0) return;
  // Files smaller than their place leave holes: such tiles grow to the gap.
  for (std::size_t i = 0; i < layout.Tiles.size(); ++i) {
    TLayoutTile& tile = layout.Tiles[i];
    if (!tile.SizeOfFile) continue;
    const TTileSize file{tile.Width, tile.Height};
    // Sides only grow: a 300x100 file in a gap of 256x256 becomes 300x256. SizeOfFile then turns
    // false, since the tile no longer has its file's size.
    tile.Width = std::max(tile.Width, neighbours[i].Width);
    tile.Height = std::max(tile.Height, neighbours[i].Height);
    tile.SizeOfFile = tile.Width == file.Width && tile.Height == file.Height;
  }
}

void CheckTileFileSizes(const std::vector<const TBackgroundLayout*>& layouts) {
  int64_t total = 0;
  // Shared by all the layouts, so a tile that several of them name adds to the total once.
  std::set<std::string> counted;
  for (const TBackgroundLayout* layout : layouts)
    for (const TLayoutTile& tile : layout->Tiles) {
      // Stands before the duplicate test, because another layout may give the same tile a
      // different size.
      if (tile.Width > kMaxTileFileSide || tile.Height > kMaxTileFileSide)
        Fail(
            layout->FileName, tile.Line,
            Format("the tile \"%s\" would be %dx%d: the game reads no tile larger than "
                   "%dx%d",
                   tile.Path.c_str(), tile.Width, tile.Height, kMaxTileFileSide, kMaxTileFileSide));
      if (!counted.insert(LowerCaseAscii(tile.Path)).second) continue;
      // Header plus three bytes a pixel: a 256x256 tile adds 196608 bytes to its header. Checking
      // inside the loop lets the message name the tile that crosses the limit.
      total += static_cast<int64_t>(kTGAHeaderSize) + int64_t{tile.Width} * tile.Height * 3;
      if (total > kMaxGenerationBytes)
        Fail(layout->FileName, tile.Line,
             Format("with the tile \"%s\" the tiles would take %lld MiB, more than the %lld "
                    "MiB Velvane writes at once",
                    tile.Path.c_str(), static_cast<long long>(total >> 20),
                    static_cast<long long>(kMaxGenerationBytes >> 20)));
    }
}

TUncovered UncoveredPixels(const TBackgroundLayout& layout) {
  struct TSpan {
    int Left, Top, Right, Bottom;
  };
  std::vector<TSpan> spans;
  // The picture's own top and bottom are included, so the bands cover its full height even without
  // tiles.
  std::vector<int> edges{0, layout.Height};
  for (const TLayoutTile& tile : layout.Tiles) {
    // Clipped to the picture; the far edges are added in 64 bits before being cut to size.
    const TSpan span{
        std::max(tile.X, 0), std::max(tile.Y, 0),
        static_cast<int>(std::min<int64_t>(int64_t{tile.X} + tile.Width, layout.Width)),
        static_cast<int>(std::min<int64_t>(int64_t{tile.Y} + tile.Height, layout.Height))};
    if (span.Left >= span.Right || span.Top >= span.Bottom) continue;
    spans.push_back(span);
    edges.push_back(span.Top);
    edges.push_back(span.Bottom);
  }
  std::sort(edges.begin(), edges.end());
  // Duplicates would make bands of no height.
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  TUncovered uncovered;
  // Start at the far edges so that the first open band pulls them in.
  uncovered.Left = layout.Width;
  uncovered.Top = layout.Height;
  // Band by band between the edges, the union of the spans across it.
  for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
    const int top = edges[band], bottom = edges[band + 1];
    std::vector<std::pair<int, int>> across;
    // Each span's top and bottom are edges themselves, so a span crosses a band completely or not
    // at all.
    for (const TSpan& span : spans)
      if (span.Top <= top && span.Bottom >= bottom) across.emplace_back(span.Left, span.Right);
    std::sort(across.begin(), across.end());
    // reached is how far the row is covered from the left. At width 800, spans 0-256 and 300-800
    // leave the gap 256-300: open is 44, and a band 100 high adds 4400 pixels.
    int reached = 0, first = -1, last = -1;
    int64_t open = 0;
    const auto gap = [&](int from, int to) {
      // Overlapping or touching spans arrive here with nothing between them.
      if (from >= to) return;
      open += to - from;
      if (first < 0) first = from;
      last = to;
    };
    for (const auto& [left, right] : across) {
      gap(reached, left);
      // The maximum matters when a narrow span ends inside a wider one that started before it.
      reached = std::max(reached, right);
    }
    // The rest up to the right edge, or the whole width if no span crosses the band.
    gap(reached, layout.Width);
    if (open == 0) continue;
    uncovered.Pixels += open * (bottom - top);
    // The bounds enclose all the gaps together, so covered pixels may lie within them.
    uncovered.Left = std::min(uncovered.Left, first);
    uncovered.Right = std::max(uncovered.Right, last);
    uncovered.Top = std::min(uncovered.Top, top);
    uncovered.Bottom = std::max(uncovered.Bottom, bottom);
  }
  // Drops the starting bounds, which describe no area when nothing is open.
  if (uncovered.Pixels == 0) uncovered = {};
  return uncovered;
}

TBackgroundLayout ClassicBackgroundLayout() {
  TBackgroundLayout layout;
  layout.Width = kFrameWidth;
  layout.Height = kFrameHeight;
  // Numbers the tiles from 3, where BackgroundLayoutText puts them: after the resolution and an
  // empty line.
  int line = 2;
  for (const TTilePiece& piece : kTilePieces)
    layout.Tiles.push_back({std::string(kClassicFolder) + piece.Name, tfScaled, piece.X, piece.Y,
                            piece.Width, piece.Height, ++line, false});
  return layout;
}

std::string BackgroundLayoutText(const TBackgroundLayout& layout) {
  std::string text = Format("resolution\t%d\t%d\n\n", layout.Width, layout.Height);
  for (const TLayoutTile& tile : layout.Tiles) {
    // Unquoted, "my tiles/a.tga" would be read back as two words, and a path that starts with "//"
    // as a comment.
    const bool quoted =
        std::any_of(tile.Path.begin(), tile.Path.end(),
                    [](char c) { return IsBlank(c) || IsSingleCharacterWord(c); }) ||
        tile.Path.find("//") != std::string::npos;
    text += Format("%s\t%s\t%d\t%d\n", (quoted ? "\"" + tile.Path + "\"" : tile.Path).c_str(),
                   tile.Fit == tfFit ? "fit" : "scaled", tile.X, tile.Y);
  }
  return text;
}

std::optional<std::string> LastValueOf(std::string_view text, std::string_view key) {
  // The notes go into a temporary and are dropped; only the words matter here.
  const std::vector<TToken> tokens = Tokenize(text, TNotes());
  std::optional<std::string> value;
  // Stops one short of the end, so a key that is the last word has no value. Later matches
  // overwrite earlier ones, and without a match the result is empty.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
    if (SameTextAscii(tokens[i].Text, key)) value = tokens[i + 1].Text;
  return value;
}
