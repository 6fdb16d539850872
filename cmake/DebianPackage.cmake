# The Debian package, made with CPack's DEB generator from what the install
# rules install (scripts/package.sh runs it): rankora_<version>-1_<arch>.deb
# in the build folder, with
#   /usr/bin/rankora, /usr/bin/rankora-cli, the picture module under
#   /usr/lib/.../rankora/, the desktop entry, the icons, the AppStream
#   metainfo, the manual pages, the bash completion, and in
#   /usr/share/doc/rankora the documentation page, the example and the
#   copyright.
# Its dependencies are computed by dpkg-shlibdeps from every ELF file in it,
# the module included (the tool loads it at run time, so only its own
# dependencies name Qt). The Calc link needs a running LibreOffice Calc,
# which is the user's to install: a suggestion, not a dependency.
#
# The package lays out the build's files under /usr whatever prefix the
# build was configured for: the tool finds its module, and the window its
# documentation page, relative to their own folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rankora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmor Research")
set(CPACK_PACKAGE_CONTACT "Rankora development team <rankora@velmor-research.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Friedman rank test with a multiple comparison of rows, on spreadsheet data")
# The long description under the summary; CPack indents it as the control
# file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Rankora runs the Friedman two-way analysis of variance by ranks in its F form
(statistic T2), followed by a multiple comparison of rows, on a range read
from an .xlsx, .ods or .csv workbook, a running LibreOffice Calc or a table
typed or pasted, and writes the report block back into a worksheet.

The package holds the Qt window rankora and the command-line tool rankora-cli
on the same engine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.velmor-research.example/rankora/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
include(CPack)

include(GNUInstallDirs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rankora)
