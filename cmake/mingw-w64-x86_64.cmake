# Cross-compiling for x86-64 Windows with Debian's MinGW-w64 (the posix
# threading variant, whose libstdc++ has std::thread and std::mutex).
# Used by scripts/windows.sh for the libraries, for Qt when it is built here,
# and (chain-loaded by Qt's qt.toolchain.cmake) for Rankora itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Look for libraries and headers only in the MinGW tree and in the prefixes
# given on the command line (-DCMAKE_FIND_ROOT_PATH=...), never in the build
# machine's /usr; programs are the build machine's own.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
