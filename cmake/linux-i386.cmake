# Linux i386 build on an x86-64 machine: g++ -m32 and Debian's i386 libraries.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
include(${CMAKE_CURRENT_LIST_DIR}/linux-i386-target.cmake)
