# What `cmake --install` puts under the prefix, and the Debian package CPack
# builds from it (`cpack -G DEB` in the build folder). Everything goes below
# CMAKE_INSTALL_PREFIX; nothing is written outside it.
include(GNUInstallDirs)

set(LOFTWING_GENERATED ${CMAKE_BINARY_DIR}/install-files)
set(APP_ID ${LOFTWING_APPLICATION_ID})

configure_file(resources/linux/loftwing.desktop.in ${LOFTWING_GENERATED}/${APP_ID}.desktop @ONLY)
configure_file(resources/linux/loftwing.metainfo.xml.in ${LOFTWING_GENERATED}/${APP_ID}.metainfo.xml @ONLY)
configure_file(resources/linux/loftwing.1.in ${LOFTWING_GENERATED}/loftwing.1 @ONLY)

# The icon's raster sizes, drawn from the one SVG, in the build folder's
# share/icons as under the prefix: the program run from the build folder
# finds its icon there.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(LOFTWING_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ICON_PNGS)
foreach(size ${LOFTWING_ICON_SIZES})
  set(pngdir ${CMAKE_BINARY_DIR}/share/icons/hicolor/${size}x${size}/apps)
  set(png ${pngdir}/${APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pngdir}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/resources/icons/loftwing.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/loftwing.svg)
  list(APPEND ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(icons ALL DEPENDS ${ICON_PNGS})

install(TARGETS loftwing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LOFTWING_GENERATED}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LOFTWING_GENERATED}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/loftwing.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${APP_ID}.svg)
install(FILES ${LOFTWING_GENERATED}/loftwing.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The compiled translations, where L10n looks beside the program
# (<prefix>/bin/../share/loftwing/locale).
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/loftwing/locale DESTINATION ${CMAKE_INSTALL_DATADIR}/loftwing
  OPTIONAL)

# The Debian package: `cpack -G DEB` from the build folder. The dependencies
# are computed from the program's shared libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME loftwing)
set(CPACK_PACKAGE_VENDOR "Loftwing")
set(CPACK_PACKAGE_CONTACT "Loftwing developers <loftwing@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pin a live copy of any window above the others")
set(CPACK_PACKAGE_DESCRIPTION
  "Loftwing pins another application's window as a floating, resizable, always-on-top live copy\n"
  "that can be used, not only watched: clicks and scrolling on the copy reach the real window\n"
  "without activating it. It runs on X11 desktops.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Accessibility scrolling talks to the AT-SPI registry; the tray icon needs a
# panel with a tray, which every desktop brings.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
