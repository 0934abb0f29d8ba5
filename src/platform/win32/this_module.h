// The handle of the module this code is linked into (the library, or a test
// program that links the layers statically), for the Windows sources that
// look up its resources, its file name or register its window class.
#pragma once

#include <windows.h>

namespace zonte::platform {

// Null when the loader cannot tell.
HMODULE ThisModule();

}  // namespace zonte::platform
