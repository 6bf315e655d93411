# Sources of src/platform/core (no Qt).
target_sources(velvane_core PRIVATE
  platform/core/SysUtils.cpp
  platform/core/Classes.cpp
  platform/core/Graphics.cpp
  platform/core/BitmapFile.cpp
)
