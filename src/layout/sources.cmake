# Sources of src/layout.
target_sources(velvane_core PRIVATE layout/BackgroundLayout.cpp)
target_sources(velvane_core PRIVATE layout/GameFolders.cpp)
target_sources(velvane_core PRIVATE layout/ModLayouts.cpp)
