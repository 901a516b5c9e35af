# cmake --install: the game to any prefix, laid out as the freedesktop specifications expect.
#
#   bin/dinohunt                                     the game
#   share/dinohunt/fonts/                            the fonts it draws text with (and their licence)
#   share/dinohunt/screenshots/                      the screenshot the metainfo shows
#   share/applications/com.dinohunt.game.desktop     the menu entry
#   share/icons/hicolor/<N>x<N>/apps/dinohunt.png    the icon, drawn by the game at build time
#   share/metainfo/com.dinohunt.game.metainfo.xml    AppStream metainfo
#
# The game finds share/dinohunt from its own folder (bin/../share/dinohunt), never from the
# source tree; saved progress stays in the XDG data folder. `cpack -G DEB` packs the same files
# with the prefix /usr. The folder's name and the package id are the ones the game gives the
# engine at set-up (kFolderName, kPackageId in src/content/game_setup.h): they change together.
include(GNUInstallDirs)
set(DH_APP_ID com.dinohunt.game)

install(TARGETS dinohunt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(DH_FONT_DIR /usr/share/fonts/truetype/dejavu)
install(FILES ${DH_FONT_DIR}/DejaVuSans.ttf ${DH_FONT_DIR}/DejaVuSans-Bold.ttf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dinohunt/fonts)
install(FILES /usr/share/doc/fonts-dejavu-core/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dinohunt/fonts RENAME LICENSE)

configure_file(${PROJECT_SOURCE_DIR}/packaging/dinohunt.desktop.in
               ${PROJECT_BINARY_DIR}/share/applications/${DH_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${DH_APP_ID}.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/share/metainfo/${DH_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/share/applications/${DH_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/share/metainfo/${DH_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${PROJECT_BINARY_DIR}/share/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The screenshot only when the build could draw one (an empty file stands in otherwise).
install(CODE "
  set(shot \"${PROJECT_BINARY_DIR}/share/dinohunt/screenshots/mission-1280x720.png\")
  file(SIZE \"\${shot}\" size)
  if(size GREATER 0)
    file(INSTALL \"\${shot}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dinohunt/screenshots\")
  endif()")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dinohunt)
set(CPACK_PACKAGE_VENDOR "Dino Hunt Games")
set(CPACK_PACKAGE_CONTACT "Dino Hunt Games <games@dinohunt.games>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Hunt dinosaurs across ten missions on foot, with weapons bought \
with the coins you earn. Plays with keyboard and mouse or a game controller.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The shared libraries the executable links (EGL, GLES, SQLite, Bullet, stb, ...) are found by
# dpkg-shlibdeps; those loaded at run time are named here: SDL2 (the window and the sound device)
# and the Mesa drivers that EGL loads.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
