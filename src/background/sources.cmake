# Sources of src/background.
target_sources(velvane_background PRIVATE background/SourcePicture.cpp)
target_sources(velvane_background PRIVATE background/Generation.cpp)
target_sources(velvane_background PRIVATE background/TileSet.cpp)
target_sources(velvane_background PRIVATE background/KeptSets.cpp)
target_sources(velvane_background PRIVATE background/Preview.cpp)
target_sources(velvane_background PRIVATE background/GenerationPlan.cpp)
