# Sources of src/files.
target_sources(velvane_core PRIVATE files/Beneath.cpp files/Files.cpp)
