# Sources of src/imaging.
target_sources(velvane_imaging PRIVATE
  imaging/iwMisc.cpp
  imaging/iwInterpolate.cpp
  imaging/iwRGB32.cpp
  imaging/iwTransform.cpp
  imaging/iwResize.cpp
  imaging/iwRows.cpp
  imaging/iwReadAhead.cpp
)
