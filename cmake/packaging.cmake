# What an installation holds beyond the program, and the Debian package built from it:
#   cpack -G DEB   (in the build directory) writes corvana_<version>_<arch>.deb.

# The manual page and the changelog go in compressed, as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(corvana_man ${CMAKE_CURRENT_BINARY_DIR}/corvana.1.gz)
set(corvana_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
string(TIMESTAMP corvana_release_date "%a, %d %b %Y 00:00:00 +0000" UTC)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog
  "corvana (${PROJECT_VERSION}) unstable; urgency=low\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- The Corvana developers <maintainers@corvana.org>  ${corvana_release_date}\n")
add_custom_command(OUTPUT ${corvana_man}
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/desktop/corvana.1 > ${corvana_man}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/corvana.1 VERBATIM)
add_custom_command(OUTPUT ${corvana_changelog}
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${corvana_changelog}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog VERBATIM)
add_custom_target(corvana_docs ALL DEPENDS ${corvana_man} ${corvana_changelog})

install(FILES ${corvana_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${corvana_changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvana)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvana RENAME copyright)
install(FILES desktop/org.corvana.Corvana.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES desktop/icons/corvana.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvana)
set(CPACK_PACKAGE_VENDOR "The Corvana developers")
set(CPACK_PACKAGE_CONTACT "The Corvana developers <maintainers@corvana.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse, open, prune and save the links of a bookmark export")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Corvana opens an HTML file full of links, usually the bookmark file that a
web browser exports, and lists the titles of its links. Open a link in the
browser with a double-click, remove the links that are no longer wanted, and
save the rest as a plain HTML list.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
