# Settings of the Windows build (MinGW-w64 on Debian; see scripts/windows.sh),
# read before the sources. What follows the sources is in WindowsDeploy.cmake.

# The program folder is flat, as Windows programs are: the executables, the
# DLLs beside them, the Qt plugins in their folders.
set(CMAKE_INSTALL_BINDIR "." CACHE PATH "Where the executables go in the program folder")

# Each program carries its own C++ runtime (libstdc++, libgcc, winpthread),
# so nothing of ours needs the MinGW DLLs; only Qt's DLLs do.
target_link_options(rankora_options INTERFACE -static)
# Windows 7 and later; Unicode (UTF-16) forms of the Windows API.
target_compile_definitions(rankora_options INTERFACE _WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
