// Linux stand-in: dlopen handles. Shared objects carry no version resource;
// this library's version comes from the resource table compiled into it.
#include "platform/module_lookup.h"

#include <dlfcn.h>
#include <link.h>

#include "platform/platform.h"
#include "platform/resources.h"

namespace zonte::platform {

ModuleHandle LoadModule(const std::string& path) {
  return reinterpret_cast<ModuleHandle>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void UnloadModule(ModuleHandle module) {
  if (module != 0) dlclose(reinterpret_cast<void*>(module));
}

ModuleHandle MainProgramModule() {
  // dlopen(NULL) counts a reference that lives as long as the process; the
  // program is never unloaded, so it is not given back.
  return reinterpret_cast<ModuleHandle>(dlopen(nullptr, RTLD_NOW));
}

ModuleHandle FindLoadedModule(const std::string& name) {
  if (name.empty()) return 0;
  return reinterpret_cast<ModuleHandle>(dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD));
}

void* ModuleProcAddress(ModuleHandle module, const std::string& name) {
  if (module == 0) return nullptr;
  return dlsym(reinterpret_cast<void*>(module), name.c_str());
}

std::string ModuleFileName(ModuleHandle module) {
  if (module == 0) return ThisModuleFileName();
  link_map* map = nullptr;
  if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
    return {};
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
