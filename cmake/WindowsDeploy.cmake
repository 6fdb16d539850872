# The Windows program folder, laid out as windeployqt would, with the icon and
# version resources in the executables. `cmake --install` gives the folder:
#
#   rankora.exe  rankora-cli.exe  Qt6Core.dll  Qt6Gui.dll  Qt6Widgets.dll
#   libstdc++-6.dll  libgcc_s_seh-1.dll  libwinpthread-1.dll   (for the Qt DLLs)
#   platforms/qwindows.dll  styles/qwindowsvistastyle.dll  examples/methods.csv
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_win ${PROJECT_BINARY_DIR}/windows)
set(_sizes 16 24 32 48 64 128 256)

# The icon: the program's picture drawn by its own code (rankora-icon, run
# under Wine by the build's emulator) in every size, put into one .ico.
if(TARGET rankora-icon)
  set(_pngs)
  foreach(size IN LISTS _sizes)
    list(APPEND _pngs ${_win}/icon/rankora-${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${_win}/rankora.ico
    COMMAND rankora-icon ${_win}/icon ${_sizes}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows/make-ico.py
            ${_win}/rankora.ico ${_pngs}
    DEPENDS rankora-icon ${PROJECT_SOURCE_DIR}/cmake/windows/make-ico.py
    COMMENT "Drawing the Windows icon"
    VERBATIM)
  add_custom_target(rankora_windows_icon DEPENDS ${_win}/rankora.ico)
endif()

# The copyright of the version resources and the installer: the year of the
# release, the publisher, the licence (LICENSE).
string(REGEX MATCH "[0-9][0-9][0-9][0-9]" RANKORA_COPYRIGHT_YEAR "${RANKORA_RELEASE_DATE}")
set(RANKORA_COPYRIGHT_HOLDER "Velmor Research")
set(RANKORA_COPYRIGHT "Copyright © ${RANKORA_COPYRIGHT_YEAR} ${RANKORA_COPYRIGHT_HOLDER}. \
Licensed under the GNU General Public License, version 3")

# Icon, version information and application manifest of one executable.
function(rankora_windows_resources target description)
  set(RANKORA_RC_NAME ${target})
  set(RANKORA_RC_FILE ${target}.exe)
  set(RANKORA_RC_DESCRIPTION ${description})
  set(RANKORA_RC_ICON ${_win}/rankora.ico)
  set(RANKORA_RC_MANIFEST ${_win}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/rankora.manifest.in ${RANKORA_RC_MANIFEST}
                 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/rankora.rc.in ${_win}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${_win}/${target}.rc)
  set_source_files_properties(${_win}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${_win}/rankora.ico;${RANKORA_RC_MANIFEST}")
  add_dependencies(${target} rankora_windows_icon)
endfunction()

if(TARGET rankora)
  set_target_properties(rankora PROPERTIES WIN32_EXECUTABLE ON)
  rankora_windows_resources(rankora "Rankora: the Friedman rank test with a multiple comparison of rows")
endif()
if(TARGET rankora_windows_icon)
  rankora_windows_resources(rankora-cli "rankora-cli: the Friedman rank test from the command line")
endif()

# The DLLs and plugins the window needs beside it, stripped as they are
# installed: Debian ships MinGW's libstdc++-6.dll with its debug information
# (23.7 MB, 2 MB without) and the Windows Qt keeps its symbol tables. Our own
# executables and module are stripped by `cmake --install --strip` and CPack.
if(RANKORA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  set(_dlls)
  macro(_rankora_deploy_dll file destination)
    install(FILES ${file} DESTINATION ${destination})
    list(APPEND _dlls "${destination}/$<PATH:GET_FILENAME,${file}>")
  endmacro()
  foreach(qt Core Gui Widgets)
    _rankora_deploy_dll($<TARGET_FILE:Qt6::${qt}> ${CMAKE_INSTALL_BINDIR})
  endforeach()
  _rankora_deploy_dll($<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> platforms)
  _rankora_deploy_dll($<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> styles)
  # Qt's DLLs use MinGW's runtime DLLs (our executables have it inside).
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "MinGW's ${dll} was not found (${CMAKE_CXX_COMPILER} -print-file-name)")
    endif()
    _rankora_deploy_dll(${_path} ${CMAKE_INSTALL_BINDIR})
  endforeach()
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "No strip for the Windows DLLs (CMAKE_STRIP, from the MinGW toolchain)")
  endif()
  # --strip-unneeded keeps what the loader needs (exports, relocations).
  install(CODE "
    foreach(dll IN ITEMS ${_dlls})
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${dll}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${file}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"Stripping \${file} failed\")
      endif()
    endforeach()")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/methods.csv DESTINATION examples)
include(${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)
