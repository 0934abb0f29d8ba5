# Test registration: zonte_unit_test() for linux-i386 GoogleTest programs,
# zonte_wine_test() for windows-i686 programs that CTest runs under Wine.

if(ZONTE_TESTS)
  if(ZONTE_WINDOWS)
    # GoogleTest compiled for the target from Debian's source package.
    if(NOT TARGET gtest)
      set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      target_compile_options(gtest PRIVATE -w)
      target_compile_options(gmock PRIVATE -w)
    endif()
    set(ZONTE_GTEST gtest gmock)
  else()
    find_package(GTest CONFIG REQUIRED)
    set(ZONTE_GTEST GTest::gtest GTest::gmock)
  endif()
endif()

# zonte_unit_test(NAME SOURCES ... LIBS ...): a Linux test program, each
# GoogleTest case registered with CTest.
function(zonte_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ZONTE_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${name} PRIVATE zonte_options ${T_LIBS} ${ZONTE_GTEST} Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
endfunction()

# zonte_wine_test(NAME SOURCES ... LIBS ...): a Windows test program, one CTest
# test that runs the whole program under Wine.
function(zonte_wine_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ZONTE_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${name} PRIVATE zonte_options ${T_LIBS} ${ZONTE_GTEST})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

find_package(Threads REQUIRED)
include(GoogleTest)
