# `cmake --install`: the Linux application with its desktop entry, which registers dovra as
# the handler of `dovra:` links (sign-in returns through them), and its icons in the hicolor
# theme. macOS installs dovra.app instead (cmake/MacBundle.cmake).
include_guard(GLOBAL)

if(NOT DOVRA_BUILD_APP OR APPLE)
  return()
endif()

include(GNUInstallDirs)

set(DOVRA_DESKTOP_ID "${DOVRA_IDENTIFIER}")
set(dovra_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
# The desktop entry, filled in with the product's identity (the top-level CMakeLists.txt).
configure_file(${dovra_packaging}/desktop_entry.desktop.in
               ${PROJECT_BINARY_DIR}/packaging/${DOVRA_DESKTOP_ID}.desktop @ONLY)

install(TARGETS dovra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS dovra_bridge_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dovra/web-extensions)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${DOVRA_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Icons are generated from the compiled-in window icon by packaging/linux/make_icons.py.
foreach(pair "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET pair 0 file)
  list(GET pair 1 size)
  install(FILES ${dovra_packaging}/icons/${file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${DOVRA_DESKTOP_ID}.png)
endforeach()

# Desktops look handlers of a URL scheme up in the applications directory's MIME cache.
find_program(DOVRA_UPDATE_DESKTOP_DATABASE update-desktop-database)
if(DOVRA_UPDATE_DESKTOP_DATABASE)
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      execute_process(COMMAND ${DOVRA_UPDATE_DESKTOP_DATABASE} -q
                              \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
    endif()")
endif()

# `cpack -G DEB` in the build tree: the Debian package. dpkg-shlibdeps works out the
# libraries it depends on. Text typed into the page is spell-checked in those of the user's
# languages whose dictionary is installed, so the package recommends the dictionaries of the
# common locales (any installed dictionary does for English).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "dovra developers")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "hunspell-en-us | hunspell-dictionary, hunspell-en-gb, hunspell-de-de, hunspell-fr, hunspell-es, hunspell-it, hunspell-pt-br")
include(CPack)
