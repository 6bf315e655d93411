# Sources of src/platform/core (no Qt).
target_sources(velvane_platform_core PRIVATE
  platform/core/SysUtils.cpp
  platform/core/Classes.cpp
  platform/core/Graphics.cpp
  platform/core/BitmapFile.cpp
  platform/core/UserFolders.cpp
)
# Windows: UTF-16 names and the system's error texts, the file calls, the waits.
if(WIN32)
  target_sources(velvane_platform_core PRIVATE platform/core/Win32.cpp platform/core/AddressWaitWin32.cpp)
endif()
# Icons (.ico) and their system handles.
target_sources(velvane_platform_core PRIVATE platform/core/Icon.cpp)

