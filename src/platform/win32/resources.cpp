// The module's own resource section: RCDATA blocks by name and the fixed part
// of the version resource, read in place (the module stays mapped while loaded).
#include "platform/resources.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win32/this_module.h"

namespace zonte::platform {

namespace {

std::string_view ResourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC resource = FindResourceA(module, name, type);
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, resource);
  if (loaded == nullptr) return {};
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return {};
  return {static_cast<const char*>(bytes), SizeofResource(module, resource)};
}

}  // namespace

std::string_view LoadResourceBytes(std::string_view name) {
  // "#123" would address a numbered resource and a zero byte would cut the
  // name short: neither names one of ours, and the Linux table agrees.
  if (name.empty() || name.front() == '#' || name.find('\0') != std::string_view::npos) return {};
  const std::string terminated(name);
  return ResourceBytes(ThisModule(), terminated.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
}

std::optional<FileVersion> ModuleFileVersion() {
  // VS_VERSIONINFO starts with its key and padding; the fixed part follows on
  // a 32-bit boundary and is found by its signature. No version.dll needed.
  const std::string_view info =
      ResourceBytes(ThisModule(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));  // RT_VERSION
  constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
  for (size_t offset = 0; offset + sizeof(VS_FIXEDFILEINFO) <= info.size(); offset += 4) {
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, info.data() + offset, sizeof(fixed));
    if (fixed.dwSignature != kFixedInfoSignature) continue;
    return FileVersion{HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                       HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS)};
  }
  return std::nullopt;
}

}  // namespace zonte::platform
