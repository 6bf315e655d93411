# Sources of src/files.
if(WIN32)
  target_sources(velvane_files PRIVATE files/BeneathWin32.cpp files/Files.cpp)
else()
  target_sources(velvane_files PRIVATE files/Beneath.cpp files/Files.cpp)
endif()
