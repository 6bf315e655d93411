/*
 * Reads and writes a small text file of key=value lines. Loading starts from the defaults and
 * overwrites a field only when its value parses, so a bad line costs just its own setting. Saving
 * writes both lines through TFileReplacer and turns an exception into false. Both directions share
 * WindowSettingsPath and the words in kFits.
 */
#include "app/Settings.h"

#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"
#include "safesave/SafeSave.h"

namespace {

constexpr std::size_t kMaxSettingsSize = 4096;
// Indexed by TAspect in both directions, so the order here must match the enum's values.
const char* const kFits[] = {"stretch", "crop", "pad"};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" as a colour; false for anything else.
bool ParseColour(const std::string& text, TColor& colour) {
  // The length check comes first because the loop below reads up to text[6].
  if (text.size() != 7 || text[0] != '#') return false;
  uint8_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
    if (high < 0 || low < 0) return false;
    // The digits "1a" give 1 * 16 + 10 = 26.
    parts[i] = static_cast<uint8_t>(high * 16 + low);
  }
  // Assigned only once all six digits have parsed, so a malformed value leaves the caller's colour
  // as it was.
  colour = RGBColor(parts[0], parts[1], parts[2]);
  return true;
}

}  // namespace

std::string WindowSettingsPath() {
  const std::string config = UserFoldersFromEnvironment().ConfigHome;
  return config.empty() ? std::string() : config + "/velvane/window.conf";
}

TWindowSettings LoadWindowSettings() {
  TWindowSettings settings;
  const std::string path = WindowSettingsPath();
  if (path.empty()) return settings;
  std::string error;
  const std::optional<std::string> text = ReadSmallFile(path, kMaxSettingsSize, error);
  if (!text) return settings;
  std::size_t at = 0;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    const std::string line = Trim(text->substr(at, end - at));
    // For a last line without a newline this lands one past the size, which ends the loop.
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    if (key == "fit") {
      for (int i = 0; i < 3; ++i)
        if (value == kFits[i]) settings.Aspect = TAspect(i);
    } else if (key == "pad-color") {
      ParseColour(value, settings.PadColor);
    }
  }
  return settings;
}

bool SaveWindowSettings(const TWindowSettings& settings) {
  const std::string path = WindowSettingsPath();
  if (path.empty() || !ForceDirectories(path.substr(0, path.rfind('/')))) return false;
  const TColor colour = settings.PadColor;
  // Red is taken from the lowest byte of the colour, so 0x0000FF is written as #ff0000.
  const std::string text =
      Format("fit=%s\npad-color=#%02x%02x%02x\n", kFits[settings.Aspect], unsigned(colour & 0xFF),
             unsigned((colour >> 8) & 0xFF), unsigned((colour >> 16) & 0xFF));
  try {
    TFileReplacer replacer;
    replacer.Replace(path, text.data(), text.size());
    replacer.Commit();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
