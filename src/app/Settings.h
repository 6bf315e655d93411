// What the window remembers between runs: how the picture fits the frame.
// Kept in $XDG_CONFIG_HOME/velvane/window.conf (~/.config when unset), lines
// "fit=stretch|crop|pad" and "pad-color=#rrggbb".
#pragma once

#include <string>

#include "background/Generation.h"

struct TWindowSettings {
  TAspect Aspect = asStretch;
  TColor PadColor = clBlack;
};

// The settings file's path; empty when neither XDG_CONFIG_HOME nor HOME is
// an absolute path.
std::string WindowSettingsPath();
// The settings in the file; the defaults for a missing or unreadable file
// and for each line that is not understood.
TWindowSettings LoadWindowSettings();
// Writes the settings, replacing the file whole. False when it cannot be
// written: the window works on, it forgets its choice only.
bool SaveWindowSettings(const TWindowSettings& settings);
