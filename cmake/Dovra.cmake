# Small helpers shared by the module CMake files.

# dovra_warnings(target): the project's warning flags, on our own code only.
function(dovra_warnings target)
  target_compile_options(${target} PRIVATE ${DOVRA_WARNINGS})
endfunction()

# dovra_unit_test(NAME SOURCES... LIBS...): one GoogleTest executable, one CTest test
# (labelled "unit" and "gtest"), built by the `unit_tests` target too.
# Tests find the web-platform-tests data through DOVRA_WPT_DIR.
function(dovra_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  find_package(GTest REQUIRED)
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
