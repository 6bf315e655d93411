// A reader of Valve's KeyValues text, the format of Steam's .vdf files:
// "key" "value" pairs and "key" { ... } blocks of pairs, keys and values
// quoted or bare, \\ \" \n \t escapes inside quotes, // comments to the end
// of the line. It reads only inside the text it is given, and caps how deeply
// blocks may nest, so that any input ends in pairs or in EKeyValuesError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

struct TKeyValue {
  std::string Key;
  std::string Value;                // a plain pair's value
  std::vector<TKeyValue> Children;  // a block's pairs, in the text's order
  bool IsBlock = false;

  // The first pair of the block whose key equals name, ignoring ASCII case.
  const TKeyValue* Find(std::string_view name) const;
};

// Text that is cut short or malformed; the message begins with the line.
class EKeyValuesError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr int kKeyValuesMaxDepth = 32;

// The pairs at the top level of text (a leading UTF-8 byte order mark is skipped).
std::vector<TKeyValue> ParseKeyValues(std::string_view text);
