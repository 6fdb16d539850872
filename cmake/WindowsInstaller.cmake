# The Windows installer and the zip of the same program folder, made with
# CPack (`cpack` in the build folder, or scripts/windows.sh --package):
#
#   Rankora-<version>-win64-setup.exe   NSIS (Debian's nsis gives makensis);
#                                       the script is cmake/windows/NSIS.template.in
#   Rankora-<version>-win64.zip         for users without the rights to install
set(CPACK_PACKAGE_NAME "Rankora")
set(CPACK_PACKAGE_VENDOR "Velmor Research")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "The Friedman rank test (F form, T2) with a multiple comparison of rows")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Rankora")
# The program's page (the one its About window opens), from the one place
# that holds it; the copyright of the version resources (WindowsDeploy.cmake).
file(STRINGS ${PROJECT_SOURCE_DIR}/src/app/projectinfo.h _page REGEX "kProjectPageUrl = \"")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" CPACK_PACKAGE_HOMEPAGE_URL "${_page}")
if(NOT CPACK_PACKAGE_HOMEPAGE_URL MATCHES "^https://")
  message(FATAL_ERROR "No project page in src/app/projectinfo.h (kProjectPageUrl)")
endif()
set(CPACK_RANKORA_COPYRIGHT_YEAR ${RANKORA_COPYRIGHT_YEAR})
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/windows/rankora.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/windows/rankora.ico)
# The file names differ per generator (see WindowsPackageNames.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/windows/WindowsPackageNames.cmake)
# CPack takes NSIS.template.in from the module path before its own.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/windows)
include(CPack)
