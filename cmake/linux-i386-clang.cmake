# Linux i386 build with clang -m32 on an x86-64 machine, for the libFuzzer
# targets: Debian's i386 libraries, and clang's i386 runtimes (libFuzzer,
# ASan, UBSan) from libclang-rt-14-dev.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
include(${CMAKE_CURRENT_LIST_DIR}/linux-i386-target.cmake)
