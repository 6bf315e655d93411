target_sources(velvane_core PRIVATE formats/TGA.cpp)
