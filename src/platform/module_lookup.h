// Modules of the process by handle and name: loading a library, finding a
// procedure by name, a module's file name and its file version. Handles are
// opaque 32-bit values (HMODULE on Windows, a dlopen handle on Linux).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zonte::platform {

using ModuleHandle = uintptr_t;

// 0 when the library cannot be loaded.
ModuleHandle LoadModule(const std::string& path);
void UnloadModule(ModuleHandle module);
// The program itself (the host process's main module).
ModuleHandle MainProgramModule();
// A module already loaded into the process, by file name; 0 when none.
ModuleHandle FindLoadedModule(const std::string& name);
// Null when the module does not export that name (or module is 0).
void* ModuleProcAddress(ModuleHandle module, const std::string& name);
// Full file name of a module; 0 means this library. Empty on failure.
std::string ModuleFileName(ModuleHandle module);
// The four file-version numbers of the module's version resource joined by
// "."; 0 means this library. Empty when there is no readable resource.
std::string ModuleFileVersionText(ModuleHandle module);
// The last loader error, for test messages.
std::string LastModuleError();

}  // namespace zonte::platform
