# `cmake --install`: the Linux application with its desktop entry, which registers dovra as
# the handler of `dovra:` links (sign-in returns through them), its icons in the hicolor
# theme, its AppStream metadata and manual page; and `cpack` (in build/release): the Debian
# package of the same tree. macOS installs dovra.app instead (cmake/MacBundle.cmake).
include_guard(GLOBAL)

if(NOT DOVRA_BUILD_APP OR APPLE)
  return()
endif()

include(GNUInstallDirs)

# What the package, its metadata and its changelog say of who makes it and this release.
# Update the date with the version (the top-level CMakeLists.txt).
set(DOVRA_PACKAGE_NAME "${PROJECT_NAME}")
set(DOVRA_DEVELOPER "dovra developers")
set(DOVRA_MAINTAINER "${DOVRA_DEVELOPER} <dev@dovraapp.io>")
set(DOVRA_HOMEPAGE "https://dovraapp.io/")
set(DOVRA_RELEASE_DATE "2026-12-15")
set(DOVRA_RELEASE_DATE_RFC2822 "Tue, 15 Dec 2026 00:00:00 +0000")

set(DOVRA_DESKTOP_ID "${DOVRA_IDENTIFIER}")
set(dovra_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(dovra_generated ${PROJECT_BINARY_DIR}/packaging)

# The desktop entry, AppStream metadata, manual page, copyright and changelog, filled in
# with the product's identity (the top-level CMakeLists.txt).
configure_file(${dovra_packaging}/desktop_entry.desktop.in
               ${dovra_generated}/${DOVRA_DESKTOP_ID}.desktop @ONLY)
configure_file(${dovra_packaging}/metainfo.xml.in
               ${dovra_generated}/${DOVRA_DESKTOP_ID}.metainfo.xml @ONLY)
string(TOUPPER "${DOVRA_PRODUCT_NAME}" DOVRA_MAN_NAME)
configure_file(${dovra_packaging}/dovra.1.in ${dovra_generated}/${DOVRA_PRODUCT_NAME}.1 @ONLY)
configure_file(${dovra_packaging}/copyright.in ${dovra_generated}/copyright @ONLY)
configure_file(${dovra_packaging}/changelog.in ${dovra_generated}/changelog @ONLY)

# Debian ships manual pages and changelogs compressed, without a time stamp (-n) so the
# package is the same from build to build.
foreach(file ${DOVRA_PRODUCT_NAME}.1 changelog)
  execute_process(COMMAND gzip -9 -n -c ${dovra_generated}/${file}
                  OUTPUT_FILE ${dovra_generated}/${file}.gz
                  RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${dovra_generated}/${file}")
  endif()
endforeach()

install(TARGETS dovra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds the module here from its own directory (src/CMakeLists.txt).
install(TARGETS dovra_bridge_module LIBRARY DESTINATION ${DOVRA_BRIDGE_MODULE_INSTALL_DIR})
install(FILES ${dovra_generated}/${DOVRA_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dovra_generated}/${DOVRA_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dovra_generated}/${DOVRA_PRODUCT_NAME}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${dovra_generated}/copyright ${dovra_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${DOVRA_PACKAGE_NAME})

# Icons are generated from the compiled-in window icon by packaging/linux/make_icons.py, each
# scaled by whole pixels (sizes below 32 would lose the art's pixels).
foreach(pair "32x32.png;32x32" "64x64.png;64x64" "128x128.png;128x128" "128x128@2x.png;256x256"
             "512x512.png;512x512")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${dovra_packaging}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${DOVRA_DESKTOP_ID}.png)
endforeach()

# Desktops look handlers of a URL scheme up in the applications directory's MIME cache.
# (The package's postinst does this for the package.)
find_program(DOVRA_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(DOVRA_UPDATE_DESKTOP_DATABASE)
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      execute_process(COMMAND ${DOVRA_UPDATE_DESKTOP_DATABASE} -q
                              \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()")
endif()

# `cpack` in the build tree: the Debian package, installing under /usr. dpkg-shlibdeps works
# out the libraries it depends on, from the program and the web process module. Text typed
# into the page is spell-checked in those of the user's languages whose dictionary is
# installed, so the package recommends the dictionaries of the common locales (any
# installed dictionary does for English).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${DOVRA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${DOVRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop app for the dovra web service")
# The long description, its lines short enough for package tools' 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "dovra desktop opens the hosted dovra web application in its own window,
with an embedded WebKit web view, and gives it desktop notifications, a
taskbar attention request, sign-in through the user's browser and back
through dovra: links, and a single running instance.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package makes are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DOVRA_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web content runs in WebKit's sandbox, which WebKit builds with these two programs
# (no library links them, so dpkg-shlibdeps cannot find them).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "hunspell-en-us | hunspell-dictionary, hunspell-en-gb, hunspell-de-de, hunspell-fr, hunspell-es, hunspell-it, hunspell-pt-br")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${dovra_packaging}/postinst ${dovra_packaging}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
