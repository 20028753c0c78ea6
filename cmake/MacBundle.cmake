# The macOS application: the AppKit backend (src/platform/cocoa/) and dovra.app, with its
# Info.plist from packaging/macos/Info.plist.in and the bundle icons. Included from
# src/CMakeLists.txt on every platform; off Apple it only defines
# dovra_configure_info_plist(), which the tests use to check the generated Info.plist.
include_guard(GLOBAL)

set(DOVRA_MACOS_MINIMUM_VERSION "11.0" CACHE INTERNAL "The oldest macOS the application runs on")

# dovra_configure_info_plist(OUTPUT [FRONTEND_URL url]): writes the bundle's Info.plist to
# OUTPUT, for the front end DOVRA_FRONTEND_URL (or the one given).
#
# App Transport Security lets a web view load only https: pages. A variant whose front end
# is http: (the test and demo variants, on loopback) gets NSAllowsLocalNetworking, which
# allows plain http: to loopback, .local and unqualified hosts and nothing else; a variant
# on https: (the shipped one) gets no exception at all.
function(dovra_configure_info_plist output)
  cmake_parse_arguments(ARG "" "FRONTEND_URL" "" ${ARGN})
  if(NOT DEFINED ARG_FRONTEND_URL)
    set(ARG_FRONTEND_URL "${DOVRA_FRONTEND_URL}")
  endif()
  string(TOLOWER "${ARG_FRONTEND_URL}" frontend)
  if(frontend MATCHES "^http:")
    set(DOVRA_TRANSPORT_SECURITY
        "<key>NSAppTransportSecurity</key>\n  <dict>\n    <key>NSAllowsLocalNetworking</key>\n    <true/>\n  </dict>")
  else()
    set(DOVRA_TRANSPORT_SECURITY "")
  endif()
  set(DOVRA_BUNDLE_EXECUTABLE "${DOVRA_PRODUCT_NAME}")
  set(DOVRA_BUNDLE_IDENTIFIER "${DOVRA_IDENTIFIER}")
  set(DOVRA_BUNDLE_NAME "${DOVRA_PRODUCT_NAME}")
  set(DOVRA_BUNDLE_VERSION "${DOVRA_PRODUCT_VERSION}")
  set(DOVRA_MINIMUM_MACOS "${DOVRA_MACOS_MINIMUM_VERSION}")
  set(DOVRA_BUNDLE_ICON_FILE "icon.icns")
  set(DOVRA_URL_SCHEME "dovra")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/macos/Info.plist.in ${output} @ONLY)
endfunction()

if(NOT APPLE OR NOT DOVRA_BUILD_APP)
  return()
endif()

# ---- Apple only from here on ----

enable_language(OBJCXX)
# The product targets Apple silicon and macOS 11; both can be overridden on the command line
# (-DCMAKE_OSX_ARCHITECTURES=x86_64 for an Intel Mac).
if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET "${DOVRA_MACOS_MINIMUM_VERSION}")
endif()
if(NOT CMAKE_OSX_ARCHITECTURES)
  set(CMAKE_OSX_ARCHITECTURES arm64)
endif()
set(DOVRA_CODESIGN_IDENTITY "-" CACHE STRING
    "Identity dovra.app is signed with after each build (\"-\": ad hoc; empty: not signed)")

set(cocoa_dir ${CMAKE_CURRENT_SOURCE_DIR}/platform/cocoa)
file(GLOB DOVRA_COCOA_SOURCES CONFIGURE_DEPENDS ${cocoa_dir}/*.mm ${cocoa_dir}/*.cpp)
dovra_layer(dovra_platform_cocoa DIRS platform/cocoa SOURCES ${DOVRA_COCOA_SOURCES}
            BELOW dovra_platform
            LINK "-framework AppKit" "-framework WebKit" "-framework CoreServices"
                 "-framework Network")
set_target_properties(dovra_platform_cocoa PROPERTIES
  OBJCXX_STANDARD 20 OBJCXX_STANDARD_REQUIRED ON OBJCXX_EXTENSIONS OFF)
target_compile_options(dovra_platform_cocoa PRIVATE $<$<COMPILE_LANGUAGE:OBJCXX>:-fobjc-arc>)

# The bundle's icon, named by the Info.plist's CFBundleIconFile: the one icns (16 px to
# 1024 px) that Finder, the Dock and the About panel read. The settings' other bundle icons
# (the PNGs and the .ico) serve the other platforms and are not copied.
set(DOVRA_BUNDLE_ICONS ${PROJECT_SOURCE_DIR}/packaging/linux/icons/icon.icns)
if(NOT EXISTS ${DOVRA_BUNDLE_ICONS})
  message(FATAL_ERROR "dovra.app: ${DOVRA_BUNDLE_ICONS} is missing (packaging/linux/make_icons.py)")
endif()
set_source_files_properties(${DOVRA_BUNDLE_ICONS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

dovra_configure_info_plist(${CMAKE_CURRENT_BINARY_DIR}/Info.plist)
add_executable(dovra MACOSX_BUNDLE ${CMAKE_CURRENT_SOURCE_DIR}/program/main_macos.mm
                             ${DOVRA_BUNDLE_ICONS})
set_target_properties(dovra PROPERTIES
  OUTPUT_NAME dovra
  MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_BINARY_DIR}/Info.plist
  OBJCXX_STANDARD 20 OBJCXX_STANDARD_REQUIRED ON OBJCXX_EXTENSIONS OFF
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_compile_options(dovra PRIVATE -fobjc-arc)
target_link_libraries(dovra PRIVATE dovra_program dovra_platform_cocoa)
dovra_warnings(dovra)

# Apple silicon runs only signed code; an ad hoc signature of the whole bundle (not just the
# executable the linker signs) also gives Launch Services and the notification centre a
# consistent identity for io.dovraapp.desktop.
#
# A real identity (Developer ID) signs for notarization (cmake/SignMacBundle.cmake): the
# bundle made self-contained, the hardened runtime, a secure timestamp, and the entitlements
# of packaging/macos/dovra.entitlements. An ad hoc signature takes none of it: a timestamp
# needs a real identity, and a build that is not notarized gains nothing from the rest.
if(DOVRA_CODESIGN_IDENTITY STREQUAL "-")
  add_custom_command(TARGET dovra POST_BUILD
    COMMAND codesign --force --sign - "$<TARGET_BUNDLE_DIR:dovra>"
    COMMENT "Signing dovra.app (ad hoc)"
    VERBATIM)
elseif(DOVRA_CODESIGN_IDENTITY)
  add_custom_command(TARGET dovra POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_BUNDLE_DIR:dovra>
            "-DIDENTITY=${DOVRA_CODESIGN_IDENTITY}"
            -DENTITLEMENTS=${PROJECT_SOURCE_DIR}/packaging/macos/dovra.entitlements
            -P ${PROJECT_SOURCE_DIR}/cmake/SignMacBundle.cmake
    COMMENT "Signing dovra.app for notarization"
    VERBATIM)
endif()

install(TARGETS dovra BUNDLE DESTINATION .)
