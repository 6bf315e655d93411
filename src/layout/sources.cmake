# Sources of src/layout.
target_sources(velvane_layout PRIVATE layout/BackgroundLayout.cpp)
target_sources(velvane_layout PRIVATE layout/GameFolders.cpp)
target_sources(velvane_layout PRIVATE layout/ModLayouts.cpp)
