# Small helpers shared by the module CMake files.

# dovra_warnings(target): the project's warning flags, on our own code only.
function(dovra_warnings target)
  target_compile_options(${target} PRIVATE ${DOVRA_WARNINGS})
endfunction()

# ---- Layers ----
# Every layer of src/ is one static library that sees, through an include directory of its
# own in the build tree, only its own headers and those of the layers it is declared to
# stand on (and theirs, transitively). So an include that runs the wrong way, or sideways
# to a layer not declared below, does not build. "platform" is the seam's headers only
# (src/platform/*.h); a backend is named by its directory ("platform/gtk").

set(DOVRA_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layers)

# dovra_layer_view(TARGET DIRS...): TARGET's include directory, showing DIRS of src/.
function(dovra_layer_view target)
  set(view ${DOVRA_LAYER_VIEWS}/${target})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view}/platform)
  foreach(dir IN LISTS ARGN)
    if(dir STREQUAL "platform")
      file(GLOB seam_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/*.h)
      foreach(header IN LISTS seam_headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${view}/platform/${name} SYMBOLIC)
      endforeach()
    else()
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${dir} ${view}/${dir} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${view})
endfunction()

# dovra_layer(TARGET DIRS dir... [BELOW layer...] [LINK library...] [SOURCES file...]
#             [KIND STATIC|MODULE]):
# the layer library TARGET made of DIRS' *.cpp (or SOURCES), standing on the layer
# libraries BELOW (linked publicly, their headers visible) and other LINK libraries.
function(dovra_layer target)
  cmake_parse_arguments(arg "" "KIND" "DIRS;BELOW;LINK;SOURCES" ${ARGN})
  set(sees ${arg_DIRS})
  foreach(lower IN LISTS arg_BELOW)
    get_property(lower_sees GLOBAL PROPERTY DOVRA_LAYER_SEES_${lower})
    if(NOT lower_sees)
      message(FATAL_ERROR "${target}: ${lower} is not a layer declared before it")
    endif()
    list(APPEND sees ${lower_sees})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set_property(GLOBAL PROPERTY DOVRA_LAYER_SEES_${target} ${sees})

  set(sources ${arg_SOURCES})
  if(NOT sources)
    foreach(dir IN LISTS arg_DIRS)
      file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
      list(APPEND sources ${dir_sources})
    endforeach()
  endif()
  if(NOT arg_KIND)
    set(arg_KIND STATIC)
  endif()
  add_library(${target} ${arg_KIND} ${sources})
  if(arg_KIND STREQUAL "MODULE")
    target_link_libraries(${target} PRIVATE ${arg_BELOW} ${arg_LINK})
    dovra_layer_view(${target} ${sees})
  else()
    target_link_libraries(${target} PUBLIC ${arg_BELOW} ${arg_LINK})
    dovra_layer_view(${target} ${sees})
  endif()
  dovra_warnings(${target})
endfunction()

# dovra_unit_test(NAME SOURCES... LIBS...): one GoogleTest executable, one CTest test
# (labelled "unit" and "gtest"), built by the `unit_tests` target too.
# Tests find the web-platform-tests data through DOVRA_WPT_DIR.
function(dovra_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DOVRA_WPT_DIR="${DOVRA_WPT_DIR}")
  dovra_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "unit;gtest" TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY DOVRA_UNIT_TEST_TARGETS ${name})
endfunction()

# dovra_embed_scripts(TARGET FILES...): embeds page scripts into TARGET as
# `std::string_view dovra::scripts::<name>` constants, declared in "page_scripts.h".
function(dovra_embed_scripts target)
  set(files ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out_dir}/page_scripts.h ${out_dir}/page_scripts.cpp
    COMMAND ${CMAKE_COMMAND} -DOUT_DIR=${out_dir} "-DFILES=${files}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedScripts.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/EmbedScripts.cmake
    COMMENT "Embedding page scripts"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_dir}/page_scripts.h ${out_dir}/page_scripts.cpp)
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

# dovra_googletest_from_source(): when DOVRA_GTEST_SOURCE_DIR names GoogleTest's source tree
# (Debian's googletest package: /usr/src/googletest), builds GoogleTest and GoogleMock from it
# and gives them the names an installed GoogleTest has (GTest::gtest, GTest::gmock,
# GTest::gtest_main), so that dovra_unit_test() links them instead.
macro(dovra_googletest_from_source)
  if(DOVRA_GTEST_SOURCE_DIR)
    if(NOT EXISTS "${DOVRA_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt")
      message(FATAL_ERROR "DOVRA_GTEST_SOURCE_DIR (${DOVRA_GTEST_SOURCE_DIR}) is not GoogleTest's "
                          "source tree (apt-get install googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${DOVRA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gmock gtest_main)
      if(NOT TARGET GTest::${library})
        add_library(GTest::${library} ALIAS ${library})
      endif()
    endforeach()
  endif()
endmacro()
