# Sources of src/platform/shell: the Windows shell's calls on Qt.
target_sources(velvane_platform_shell PRIVATE
  platform/shell/Windows.cpp
  platform/shell/Modules.cpp
  platform/shell/ShellNamespace.cpp
  platform/shell/ShlObj.cpp
  platform/shell/ShlwApi.cpp
  platform/shell/BrowseForFolder.cpp
)
