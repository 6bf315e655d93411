target_sources(velvane_formats PRIVATE formats/TGA.cpp)
