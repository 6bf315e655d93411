# Sources of src/platform/shell: on Linux the Windows shell's calls on Qt and
# the folder dialog's seam over them; on Windows the seam over the system's shell.
if(WIN32)
  target_sources(velvane_platform_shell PRIVATE platform/shell/BrowseShellWin32.cpp)
  target_link_libraries(velvane_platform_shell PUBLIC shlwapi)
else()
  target_sources(velvane_platform_shell PRIVATE
    platform/shell/Windows.cpp
    platform/shell/Modules.cpp
    platform/shell/ShellNamespace.cpp
    platform/shell/ShlObj.cpp
    platform/shell/ShlwApi.cpp
    platform/shell/BrowseForFolder.cpp
    platform/shell/BrowseShell.cpp
  )
endif()
