# Sources of src/dialogs.
target_sources(velvane_dialogs PRIVATE dialogs/BrowseDlg.cpp)
