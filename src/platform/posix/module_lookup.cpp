// Linux stand-in: modules are dlopen handles behind handles of our own with
// the top bit set, as a large-address-aware Windows host's module handles may
// be, on every machine; code that takes a handle for a signed number fails
// here as it would there. Shared objects carry no version resource; this library's version
// comes from the resource table compiled into it.
#include "platform/module_lookup.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/platform.h"
#include "platform/resources.h"

namespace zonte::platform {

namespace {

// A dlopen handle points to the loader's 4-aligned record of the module, so
// its two low bits carry nothing: our handle is the address shifted right by
// two with the top bit set, and the library and the program that loads it,
// each with its own copy of this code, agree on it without sharing a table.
constexpr ModuleHandle kTag = 0x80000000u;
constexpr ModuleHandle kTagMask = 0xC0000000u;

ModuleHandle HandleOf(void* dl) {
  if (dl == nullptr) return 0;
  return kTag | (reinterpret_cast<uintptr_t>(dl) >> 2);
}

// Null for 0 and for any value that is not one of our handles.
void* DlOf(ModuleHandle module) {
  if ((module & kTagMask) != kTag) return nullptr;
  return reinterpret_cast<void*>((module & ~kTagMask) << 2);
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  return HandleOf(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void UnloadModule(ModuleHandle module) {
  if (void* dl = DlOf(module)) dlclose(dl);
}

ModuleHandle MainProgramModule() {
  // dlopen(NULL) counts a reference that lives as long as the process; the
  // program is never unloaded, so it is not given back.
  return HandleOf(dlopen(nullptr, RTLD_NOW));
}

ModuleHandle FindLoadedModule(const std::string& name) {
  if (name.empty()) return 0;
  return HandleOf(dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

void* ModuleProcAddress(ModuleHandle module, const std::string& name) {
  void* dl = DlOf(module);
  if (dl == nullptr) return nullptr;
  return dlsym(dl, name.c_str());
}

std::string ModuleFileName(ModuleHandle module) {
  if (module == 0) return ThisModuleFileName();
  void* dl = DlOf(module);
  link_map* map = nullptr;
  if (dl == nullptr || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
  if (map->l_name == nullptr || map->l_name[0] == 0) return HostProcessFileName();
  return map->l_name;
}

std::string ModuleFileVersionText(ModuleHandle module) {
  if (module != 0) return {};
  std::optional<FileVersion> version = ModuleFileVersion();
  if (!version) return {};
  return std::to_string(version->majorVersion) + "." + std::to_string(version->minorVersion) + "." +
         std::to_string(version->release) + "." + std::to_string(version->build);
}

std::string LastModuleError() {
  const char* error = dlerror();
  return error != nullptr ? error : "";
}

}  // namespace zonte::platform
