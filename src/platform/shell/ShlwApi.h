// The light-weight shell utilities the browse dialog uses.
#pragma once

#include <string>

#include "platform/shell/Windows.h"

class QFontMetrics;

// Sets the text of the dialog's control to the path, shortened with "..." in
// the middle (keeping the last part) until it fits the control's width.
BOOL PathSetDlgItemPathA(HWND dialog, int id, const char* path);

// The path shortened as PathSetDlgItemPathA does for a width in pixels.
std::string CompactPath(const std::string& path, const QFontMetrics& metrics, int width);
