# Signs dovra.app with a real identity (Developer ID) the way notarization requires, after
# making it self-contained. Run after each build of a signed configuration:
#   cmake -DBUNDLE=<dovra.app> -DIDENTITY=<identity> -DENTITLEMENTS=<file> -P SignMacBundle.cmake
#
# The application links only the system's libraries (ICU is the system's libicucore). A
# library from outside the system, should one ever be linked, is one other Macs lack and
# that the hardened runtime's library validation refuses unless signed by the same team:
# CMake's fixup_bundle copies each such library into Contents/Frameworks and points the
# executable (and the libraries, at each other) at the copies; every copy is then signed
# like the application, innermost first, and the bundle last, with its entitlements.
cmake_minimum_required(VERSION 3.25)

foreach(variable BUNDLE IDENTITY ENTITLEMENTS)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "SignMacBundle.cmake: ${variable} is not set")
  endif()
endforeach()

include(BundleUtilities)
# Homebrew installs its libraries read-only; the copies are made writable to be rewritten.
set(BU_CHMOD_BUNDLE_ITEMS ON)
fixup_bundle("${BUNDLE}" "" "")

set(sign codesign --force --options runtime --timestamp --sign "${IDENTITY}")
file(GLOB libraries "${BUNDLE}/Contents/Frameworks/*.dylib")
foreach(library IN LISTS libraries)
  execute_process(COMMAND ${sign} "${library}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${sign} --entitlements "${ENTITLEMENTS}" "${BUNDLE}"
                COMMAND_ERROR_IS_FATAL ANY)
