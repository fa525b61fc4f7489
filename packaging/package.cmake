# The Debian package (cpack -G DEB in the build folder): what `cmake --install` lays out, under
# /usr, with the documentation a Debian package carries and its dependencies worked out from the
# libraries the executable links.

set(_doc ${CMAKE_INSTALL_DATADIR}/doc/quenmar)
install(FILES packaging/copyright DESTINATION ${_doc})
# Compressed without a name or time stamp, so that the same sources give the same package.
execute_process(COMMAND date -u -R -d "${QUENMAR_RELEASE_DATE} 00:00:00"
                OUTPUT_VARIABLE QUENMAR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(packaging/changelog.in ${GEN_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${GEN_DIR}/changelog.gz
  COMMAND sh -c "gzip -9nc changelog > changelog.gz"
  DEPENDS ${GEN_DIR}/changelog
  WORKING_DIRECTORY ${GEN_DIR}
  VERBATIM)
add_custom_target(quenmar_docs ALL DEPENDS ${GEN_DIR}/changelog.gz ${GEN_DIR}/quenmar.1.gz)
install(FILES ${GEN_DIR}/changelog.gz DESTINATION ${_doc})
configure_file(packaging/quenmar.1.in ${GEN_DIR}/quenmar.1 @ONLY)
add_custom_command(
  OUTPUT ${GEN_DIR}/quenmar.1.gz
  COMMAND sh -c "gzip -9nc quenmar.1 > quenmar.1.gz"
  DEPENDS ${GEN_DIR}/quenmar.1
  WORKING_DIRECTORY ${GEN_DIR}
  VERBATIM)
install(FILES ${GEN_DIR}/quenmar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The package is made from what a build already built (the test command builds first).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenmar)
set(CPACK_PACKAGE_VERSION ${QUENMAR_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for the operators of a community-service platform")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Station masters, community managers, region operators and platform
administrators work with the platform's orders, messages and settings in one
window, with a tray icon, notifications, spoken alerts, do-not-disturb and
start at login.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vellumark Packaging <packaging@vellumark.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vellumark.com/quenmar")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text and the emoji of the pages; the program runs without them, with gaps.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji")
# Speech goes through espeak-ng, which the program starts as a separate process.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "espeak-ng")
include(CPack)
