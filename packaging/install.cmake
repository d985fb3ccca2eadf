# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it:
#   bin/korvanta                              the game
#   share/korvanta/                           its assets (found beside bin/ at run time)
#   share/applications/korvanta.desktop       the menu entry
#   share/icons/hicolor/scalable/apps/korvanta.svg
install(TARGETS korvanta RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/korvanta)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvanta.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvanta.svg
        DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvanta)
set(CPACK_PACKAGE_VENDOR "Korvanta developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "City-bus driving game for touch screens")
set(CPACK_PACKAGE_CONTACT "Korvanta developers <korvanta@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface font is read from its Debian place, not shipped.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
