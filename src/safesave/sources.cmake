# Sources of src/safesave: replacing files whole, a set of them at once.
target_sources(velvane_core PRIVATE safesave/SafeSave.cpp)
