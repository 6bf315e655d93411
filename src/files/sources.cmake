# Sources of src/files.
target_sources(velvane_core PRIVATE files/Files.cpp)
