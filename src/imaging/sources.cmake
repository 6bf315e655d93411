# Sources of src/imaging.
target_sources(velvane_imaging PRIVATE
  imaging/iwBuffer.cpp
  imaging/iwInterpolate.cpp
  imaging/iwPixelLoop.cpp
  imaging/iwTransform.cpp
  imaging/iwResize.cpp
  imaging/iwRows.cpp
  imaging/iwReadAhead.cpp
)
