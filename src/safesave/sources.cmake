# Sources of src/safesave: replacing files whole, a set of them at once.
if(WIN32)
  target_sources(velvane_safesave PRIVATE safesave/SafeSaveWin32.cpp)
else()
  target_sources(velvane_safesave PRIVATE safesave/SafeSave.cpp)
endif()
