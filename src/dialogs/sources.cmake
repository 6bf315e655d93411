# Sources of src/dialogs.
target_sources(velvane_gui PRIVATE dialogs/BrowseDlg.cpp)
