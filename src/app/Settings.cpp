#include "app/Settings.h"

#include "files/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserFolders.h"
#include "safesave/SafeSave.h"

namespace {

constexpr std::size_t kMaxSettingsSize = 4096;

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
    at = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
    if (key == "fit") {
      for (int i = 0; i < 3; ++i)
        if (value == kAspectNames[i]) settings.Aspect = TAspect(i);
    } else if (key == "pad-color") {
      ParseColorText(value, settings.PadColor);
    }
  }
  return settings;
}

bool SaveWindowSettings(const TWindowSettings& settings) {
  const std::string path = WindowSettingsPath();
  if (path.empty() || !ForceDirectories(path.substr(0, path.rfind('/')))) return false;
  const std::string text = std::string("fit=") + kAspectNames[settings.Aspect] +
                           "\npad-color=" + ColorText(settings.PadColor) + "\n";
  try {
    TFileReplacer replacer;
    replacer.Replace(path, text.data(), text.size());
    replacer.Commit();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
