/*
 * Turns text of nested keys and values into a tree of TKeyValue and looks up children in it by
 * name. Next cuts the text into tokens; ParsePairs takes them two at a time, a key and then its
 * value or "{", and calls itself for each block. Both work on one shared read position and line
 * count, so tokens are read once, in order. Text that breaks the grammar raises EKeyValuesError,
 * and no partial tree is returned.
 */
#include "steam/KeyValues.h"

#include <cstddef>

namespace {

enum class TToken { End, Open, Close, Text };

class TKeyValuesParser {
 public:
  explicit TKeyValuesParser(std::string_view text) : FText(text) {
    // Left in, the byte order mark would become part of the first key.
    if (FText.substr(0, 3) == "\xEF\xBB\xBF") FAt = 3;
  }

  std::vector<TKeyValue> Parse() {
    std::vector<TKeyValue> pairs;
    ParsePairs(pairs, 0, 0);
    return pairs;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EKeyValuesError(Format("line %d: %s", line, what.c_str()));
  }

  bool AtEnd() const { return FAt >= FText.size(); }
  // Neither Peek nor Take checks for the end: callers test AtEnd first.
  char Peek() const { return FText[FAt]; }
  char Take() {
    const char c = FText[FAt++];
    if (c == '\n') ++FLine;
    return c;
  }

  static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  }
  // A single "/" is ordinary text: a/b is one token, while a//b ends after a. Quoted strings are
  // not checked for comments.
  bool AtComment() const {
    return FAt + 1 < FText.size() && FText[FAt] == '/' && FText[FAt + 1] == '/';
  }

  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      if (IsBlank(Peek())) {
        Take();
      } else if (AtComment()) {
        while (!AtEnd() && Peek() != '\n') Take();
      } else {
        return;
      }
    }
  }

  // The next token; a key or value goes into text.
  TToken Next(std::string& text) {
    SkipBlanksAndComments();
    // Set after the blanks, so that an error in a quoted string running over several lines names
    // the line it starts on.
    FTokenLine = FLine;
    if (AtEnd()) return TToken::End;
    const char c = Take();
    if (c == '{') return TToken::Open;
    if (c == '}') return TToken::Close;
    text.clear();
    if (c == '"') {
      ReadQuoted(text);
    } else {
      text += c;
      while (!AtEnd() && !IsBlank(Peek()) && Peek() != '"' && Peek() != '{' && Peek() != '}' &&
             !AtComment())
        text += Take();
    }
    return TToken::Text;
  }

  void ReadQuoted(std::string& text) {
    for (;;) {
      if (AtEnd()) Fail(FTokenLine, "the text ends inside a quoted string");
      const char c = Take();
      if (c == '"') return;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (AtEnd()) Fail(FTokenLine, "the text ends inside a quoted string");
      const char escaped = Take();
      // "C:\dir" keeps its backslash, but "C:\new" gets a line break after the colon.
      switch (escaped) {
        case '\\':
        case '"':
          text += escaped;
          break;
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        default:  // not an escape: both characters stand
          text += '\\';
          text += escaped;
      }
    }
  }

  // Pairs up to the end of the text (depth 0) or up to the "}" that closes
  // the block opened on line openedAt.
  void ParsePairs(std::vector<TKeyValue>& pairs, int depth, int openedAt) {
    for (;;) {
      TKeyValue pair;
      switch (Next(pair.Key)) {
        case TToken::End:
          if (depth > 0)
            Fail(FLine, Format("the text ends inside the block opened on line %d", openedAt));
          return;
        case TToken::Close:
          if (depth == 0) Fail(FTokenLine, "'}' closes no block");
          return;
        case TToken::Open:
          Fail(FTokenLine, "'{' without a key");
        case TToken::Text:
          break;
      }
      // Reading the value overwrites FTokenLine.
      const int keyLine = FTokenLine;
      switch (Next(pair.Value)) {
        case TToken::End:
          Fail(FLine, "the text ends after the key \"" + pair.Key + "\"");
        case TToken::Close:
          Fail(FTokenLine, "'}' where the key \"" + pair.Key + "\" needs a value");
        case TToken::Open:
          // Checked before descending, which bounds the recursion.
          if (depth + 1 > kKeyValuesMaxDepth)
            Fail(FTokenLine, Format("blocks nested deeper than %d", kKeyValuesMaxDepth));
          pair.IsBlock = true;
          ParsePairs(pair.Children, depth + 1, keyLine);
          break;
        case TToken::Text:
          break;
      }
      // Repeated keys are all kept, in the order of the text.
      pairs.push_back(std::move(pair));
    }
  }

  // Not copied: the text must outlive the parser, though not the resulting pairs.
  std::string_view FText;
  std::size_t FAt = 0;
  int FLine = 1;
  int FTokenLine = 1;
};

}  // namespace

// Searches direct children only; of repeated keys the first wins. The pointer is into Children, so
// changing that vector may invalidate it.
const TKeyValue* TKeyValue::Find(std::string_view name) const {
  for (const TKeyValue& child : Children)
    if (SameTextAscii(child.Key, name)) return &child;
  return nullptr;
}

std::vector<TKeyValue> ParseKeyValues(std::string_view text) {
  return TKeyValuesParser(text).Parse();
}
