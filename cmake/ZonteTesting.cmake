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

# The linux-i386 test programs start through run-i386.sh (CMake's emulator,
# set by the toolchain), which gives them the sanitizer options of this kind
# of machine (scripts/machine.sh), at build time for GoogleTest's discovery
# too. The windows-i686 ones start under Wine (scripts/wine-run.sh).
#
# RESOURCE_LOCK NAME, for both kinds: the program's tests never run at the
# same time as other tests that hold the lock NAME (say, cases that write the
# same file beside the program).

# zonte_unit_test(NAME SOURCES ... LIBS ... [RESOURCE_LOCK NAME]): a Linux
# test program, each GoogleTest case registered with CTest.
function(zonte_unit_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(ZONTE_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${name} PRIVATE zonte_options ${T_LIBS} zonte_test_support ${ZONTE_GTEST}
                                        Threads::Threads)
  zonte_program_folder(${name})
  set(properties)
  if(T_RESOURCE_LOCK)
    set(properties PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 ${properties})
endfunction()

# zonte_wine_test(NAME SOURCES ... LIBS ... [RESOURCE_LOCK NAME]): a Windows
# test program, one CTest test that runs the whole program under Wine.
function(zonte_wine_test name)
  cmake_parse_arguments(T "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT ZONTE_WINDOWS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${name} PRIVATE zonte_options ${T_LIBS} zonte_test_support ${ZONTE_GTEST})
  # A large-address-aware host hands out addresses above 2 GB; so do the tests,
  # and the program's own module handle (its image base) lies there too.
  target_link_options(${name} PRIVATE -Wl,--large-address-aware -Wl,--image-base=0xA0000000)
  zonte_program_folder(${name})
  zonte_library_beside(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/run/${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED wine_prefix)
  if(T_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
endfunction()

# zonte_launch_script(TARGET VAR): VAR names build/<preset>/launch/TARGET, a
# script that starts the program as CTest would (through run-i386.sh, or Wine
# for windows-i686), for tests whose own driver starts the program.
function(zonte_launch_script target var)
  set(script ${CMAKE_BINARY_DIR}/launch/${target})
  file(GENERATE OUTPUT ${script}
       CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${target}>' \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  set(${var} ${script} PARENT_SCOPE)
endfunction()

# zonte_program_folder(NAME): every test program gets a folder of its own
# under run/, so that what one program writes beside itself (language files,
# INI files) never reaches another program running at the same time.
function(zonte_program_folder name)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/run/${name})
endfunction()

# zonte_library_beside(NAME): a copy of the library in the program's folder,
# which the program loads as a host loads its plug-in. The copy is brought up
# to date on every build, not only when the program itself is linked again:
# the program does not link the library, so a changed library alone would
# leave it running the old one.
function(zonte_library_beside name)
  if(TARGET zonte)
    add_custom_target(${name}_library_beside ALL
                      COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${name}>
                      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:zonte>
                              $<TARGET_FILE_DIR:${name}>/
                      VERBATIM)
    add_dependencies(${name}_library_beside zonte)
    add_dependencies(${name} ${name}_library_beside)
  endif()
endfunction()

# Wine creates its prefix on first use; one test does it before all others,
# so that programs started side by side do not each start creating it.
if(ZONTE_TESTS AND ZONTE_WINDOWS)
  add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --version)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
endif()

find_package(Threads REQUIRED)
include(GoogleTest)
