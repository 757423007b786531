# What `cmake --install` puts under the prefix, and the Debian package CPack
# builds from it (`cpack -G DEB` in the build folder). Everything goes below
# CMAKE_INSTALL_PREFIX; nothing is written outside it.
include(GNUInstallDirs)

set(LOFTWING_GENERATED ${CMAKE_BINARY_DIR}/install-files)
set(APP_ID ${LOFTWING_APPLICATION_ID})

configure_file(resources/linux/loftwing.desktop.in ${LOFTWING_GENERATED}/${APP_ID}.desktop @ONLY)
configure_file(resources/linux/loftwing.metainfo.xml.in ${LOFTWING_GENERATED}/${APP_ID}.metainfo.xml @ONLY)
configure_file(resources/linux/loftwing.1.in ${LOFTWING_GENERATED}/loftwing.1 @ONLY)

# Who makes the package: its Maintainer field, the changelog's signature and
# the copyright file's contact.
set(LOFTWING_MAINTAINER "Loftwing developers <loftwing@users.noreply.github.com>" CACHE STRING
  "Name and address of the package's maintainer")
# The changelog's date, in the form Debian changelogs use (RFC 5322), from the
# release date.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d ${LOFTWING_RELEASE_DATE}
  OUTPUT_VARIABLE LOFTWING_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(resources/debian/copyright.in ${LOFTWING_GENERATED}/doc/copyright @ONLY)
configure_file(resources/debian/changelog.in ${LOFTWING_GENERATED}/doc/changelog @ONLY)

# The man page and the changelog are installed compressed, as Debian wants
# them (gzip -9n: best compression, no name or time stamp, so the same input
# gives the same file).
find_program(GZIP gzip REQUIRED)
set(COMPRESSED_DOCS)
foreach(doc loftwing.1 doc/changelog)
  get_filename_component(name ${doc} NAME)
  set(gz ${LOFTWING_GENERATED}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LOFTWING_GENERATED}/compressed
    COMMAND ${CMAKE_COMMAND} -E copy ${LOFTWING_GENERATED}/${doc} ${LOFTWING_GENERATED}/compressed/${name}
    COMMAND ${GZIP} -9nf ${LOFTWING_GENERATED}/compressed/${name}
    DEPENDS ${LOFTWING_GENERATED}/${doc})
  list(APPEND COMPRESSED_DOCS ${gz})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${COMPRESSED_DOCS})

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
# A stripped install (cmake --install --strip, and CPack's package) also drops
# the sections a program never reads at run time: the compilers' .comment
# and the bare .note.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/loftwing\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${LOFTWING_GENERATED}/${APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LOFTWING_GENERATED}/${APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/loftwing.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${APP_ID}.svg)
install(FILES ${LOFTWING_GENERATED}/compressed/loftwing.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence and the history, where Debian keeps them.
install(FILES ${LOFTWING_GENERATED}/doc/copyright ${LOFTWING_GENERATED}/compressed/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/loftwing)
# The compiled translations, where L10n looks beside the program
# (<prefix>/bin/../share/loftwing/locale).
# The GNOME Shell extension the GNOME backend talks to: installed for every
# user of the system; each enables it once (it is never enabled for them).
install(DIRECTORY resources/gnome-shell/loftwing@io.github.loftwing
  DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/loftwing/locale DESTINATION ${CMAKE_INSTALL_DATADIR}/loftwing
  OPTIONAL)

# The Debian package: `cpack -G DEB` from the build folder. The dependencies
# are computed from the program's shared libraries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME loftwing)
set(CPACK_PACKAGE_VENDOR "Loftwing")
set(CPACK_PACKAGE_CONTACT "${LOFTWING_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pin a live copy of any window above the others")
# One string, a line each, under 80 columns: `apt show` prints it as it is.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Loftwing pins another application's window as a floating, resizable,"
  "always-on-top live copy that can be used, not only watched: clicks and"
  "scrolling on the copy reach the real window without activating it, and"
  "the copy steps behind whenever the real window itself is in front."
  ""
  "It is driven by a global shortcut, a tray icon and its menu, a settings"
  "window and commands to bind to keys. It runs on X11 desktops with an EWMH"
  "window manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 platform plugin, without which no window opens: Qt's GUI library
# only recommends it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Accessibility scrolling talks to the AT-SPI registry; the tray icon needs a
# panel with a tray, which every desktop brings.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "at-spi2-core")
set(CPACK_STRIP_FILES ON)
include(CPack)
