# Sources of src/platform/shell: the Windows shell's calls on Qt.
target_sources(velvane_gui PRIVATE
  platform/shell/Windows.cpp
  platform/shell/Modules.cpp
  platform/shell/ShellNamespace.cpp
  platform/shell/ShlObj.cpp
  platform/shell/ShlwApi.cpp
  platform/shell/BrowseForFolder.cpp
  platform/shell/BrowseShell.cpp
)
