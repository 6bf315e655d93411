# Cross-building Velvane for Windows x86-64 with Debian's MinGW-w64 (POSIX
# threads flavour, for std::thread). Libraries built for Windows are found
# through CMAKE_PREFIX_PATH; the compiler's own sysroot holds zlib.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELVANE_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

set(CMAKE_FIND_ROOT_PATH /usr/${VELVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: the programs carry their libraries and need no DLL
# beside them but the system's.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# The prefixes of the libraries built for Windows (scripts/windows-build.sh
# passes them) are searched as roots of their own, like the sysroot.
set(VELVANE_MINGW_PREFIXES "" CACHE STRING "Prefixes of libraries built for Windows")
list(APPEND CMAKE_FIND_ROOT_PATH ${VELVANE_MINGW_PREFIXES})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELVANE_MINGW_PREFIXES)
