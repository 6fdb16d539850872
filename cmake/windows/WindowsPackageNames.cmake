# Read by CPack once per generator: the installer and the zip get their names.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Rankora-${CPACK_PACKAGE_VERSION}-win64-setup")
else()
  set(CPACK_PACKAGE_FILE_NAME "Rankora-${CPACK_PACKAGE_VERSION}-win64")
endif()
