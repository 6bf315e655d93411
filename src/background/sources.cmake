# Sources of src/background.
target_sources(velvane_core PRIVATE background/SourcePicture.cpp)
target_sources(velvane_core PRIVATE background/Generation.cpp)
target_sources(velvane_core PRIVATE background/TileSet.cpp)
target_sources(velvane_core PRIVATE background/KeptSets.cpp)
target_sources(velvane_core PRIVATE background/Preview.cpp)
target_sources(velvane_core PRIVATE background/GenerationPlan.cpp)
