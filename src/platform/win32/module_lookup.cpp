/*
 * Loads, finds and queries Windows modules, with ModuleHandle holding an HMODULE as an integer. In
 * the file-name and version lookups a zero handle means the module this code is linked into, which
 * ThisModule finds from one of its own addresses; unload and procedure lookup do nothing for zero.
 * The version text is read straight from the version resource.
 */
#include "platform/module_lookup.h"

#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/this_module.h"

namespace zonte::platform {

HMODULE ThisModule() {
  HMODULE self = nullptr;
  // The unchanged-refcount flag means no FreeLibrary is owed for the handle; on failure self stays
  // null.
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &self);
  return self;
}

namespace {

HMODULE AsModule(ModuleHandle module) {
  return module == 0 ? ThisModule() : reinterpret_cast<HMODULE>(module);
}

}  // namespace

ModuleHandle LoadModule(const std::string& path) {
  return reinterpret_cast<ModuleHandle>(LoadLibraryA(path.c_str()));
}

void UnloadModule(ModuleHandle module) {
  if (module != 0) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

ModuleHandle MainProgramModule() {
  return reinterpret_cast<ModuleHandle>(GetModuleHandleA(nullptr));
}

ModuleHandle FindLoadedModule(const std::string& name) {
  if (name.empty()) return 0;
  return reinterpret_cast<ModuleHandle>(GetModuleHandleA(name.c_str()));
}

void* ModuleProcAddress(ModuleHandle module, const std::string& name) {
  if (module == 0) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name.c_str()));
}

std::string ModuleFileName(ModuleHandle module) {
  char buffer[MAX_PATH * 2];
  DWORD length = GetModuleFileNameA(AsModule(module), buffer, sizeof(buffer));
  // A length equal to the buffer size means the path was cut short, so it gives an empty string
  // just as a failure does.
  if (length == 0 || length >= sizeof(buffer)) return {};
  return std::string(buffer, length);
}

std::string ModuleFileVersionText(ModuleHandle module) {
  // The fixed part of the version resource, found in place: no version.dll.
  HMODULE handle = AsModule(module);
  HRSRC resource = FindResourceA(handle, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(handle, resource);
  DWORD size = SizeofResource(handle, resource);
  const auto* bytes =
      static_cast<const uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (bytes == nullptr) return {};
  constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
  // The fixed block follows a key and padding, so each 4-byte offset is tried while a whole
  // VS_FIXEDFILEINFO still fits after it.
  for (DWORD offset = 0; offset + sizeof(VS_FIXEDFILEINFO) <= size; offset += 4) {
    uint32_t signature;
    std::memcpy(&signature, bytes + offset, sizeof(signature));
    if (signature != kFixedInfoSignature) continue;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, bytes + offset, sizeof(info));
    return std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info.dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info.dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info.dwFileVersionLS));
  }
  return {};
}

std::string LastModuleError() {
  return "error " + std::to_string(GetLastError());
}

}  // namespace zonte::platform
