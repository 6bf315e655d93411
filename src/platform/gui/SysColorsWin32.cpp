// Apart from Win32Gui.h: the system's GetSysColor has the name the core's palette uses.
#include <windows.h>

#include <cstdint>

using TColor = int32_t;
TColor SystemColorRGB(int index) { return static_cast<TColor>(GetSysColor(index)); }
