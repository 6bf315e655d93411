# Sources of src/formats: the picture file formats, TGA written and read, and
# the readers over libjpeg, libpng and giflib.
target_sources(velvane_formats PRIVATE
  formats/TGA.cpp
  formats/JPEGImage.cpp
  formats/JPEGEntropyThread.cpp
  formats/PNGImage.cpp
  formats/GIFImage.cpp
)

# The JPEG reader's entropy thread uses libjpeg's internal interfaces
# (jpegint.h, which libjpeg-turbo itself does not install): built only against
# the libjpeg-turbo versions it was checked on, with the 6.2 interface;
# elsewhere JPEGs decode on one thread.
option(VELVANE_ENTROPY_THREAD "Decode JPEGs' entropy coding on a second thread where possible" ON)
set(VELVANE_ENTROPY_THREAD_CHECKED 2001005)  # libjpeg-turbo 2.1.5
if(VELVANE_ENTROPY_THREAD)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_INCLUDES ${JPEG_INCLUDE_DIRS})
  set(checked "")
  foreach(version ${VELVANE_ENTROPY_THREAD_CHECKED})
    string(APPEND checked " || LIBJPEG_TURBO_VERSION_NUMBER == ${version}")
  endforeach()
  check_cxx_source_compiles("
#include <cstdio>
#include <jpeglib.h>
#include <jpegint.h>
#if !defined(LIBJPEG_TURBO_VERSION_NUMBER) || JPEG_LIB_VERSION != 62 || !(0 ${checked})
#error not a libjpeg-turbo the entropy thread was checked on
#endif
int main(void) { return 0; }" VELVANE_HAVE_ENTROPY_THREAD)
  unset(CMAKE_REQUIRED_INCLUDES)
  if(VELVANE_HAVE_ENTROPY_THREAD)
    set_source_files_properties(formats/JPEGEntropyThread.cpp PROPERTIES
      COMPILE_DEFINITIONS VELVANE_ENTROPY_THREAD)
  else()
    message(STATUS "JPEG entropy thread: not built (no jpegint.h, or an unchecked libjpeg-turbo)")
  endif()
endif()
