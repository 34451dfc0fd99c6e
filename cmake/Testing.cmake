# GoogleTest: Debian's package natively; built from the sources Debian's googletest
# package installs when cross-compiling, so the tests are Windows programs run under Wine.
include(GoogleTest)

if(WIN32)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
  set(SUBPLAYER_GTEST_MAIN gtest_main)
  set(SUBPLAYER_GTEST gtest gmock)
else()
  find_package(GTest REQUIRED)
  set(SUBPLAYER_GTEST_MAIN GTest::gtest_main)
  set(SUBPLAYER_GTEST GTest::gtest GTest::gmock)
endif()

# subplayer_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...] [NO_MAIN])
# One test binary; every test in it becomes a ctest test named <name>.<Suite>.<Test>.
# Under MinGW the binary runs through tools/wine-run (the toolchain's emulator), and
# loads the display driver on its main thread first (tests/support/display_driver_first.cpp).
function(subplayer_gtest name)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(WIN32)
    subplayer_windows_target(${name})
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/display_driver_first.cpp)
  else()
    subplayer_warnings(${name})
  endif()
  if(ARG_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${SUBPLAYER_GTEST})
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${SUBPLAYER_GTEST_MAIN} ${SUBPLAYER_GTEST})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()
