// The resources this library carries: the raw RCDATA blocks of the options
// dialog and the file version. Windows reads them from the module's own resource
// section; Linux from a table that the build compiles into the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zonte::platform {

// The content of the RCDATA resource of that name, empty when there is none.
// Names compare without regard to letter case, as Windows compares them. The
// bytes belong to the library and stay valid as long as it is loaded.
std::string_view LoadResourceBytes(std::string_view name);

struct FileVersion {
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint16_t release;
  uint16_t build;
};

// The four file-version numbers of this library; none when it has no readable
// version resource.
std::optional<FileVersion> ModuleFileVersion();

// Linux only: the generated resource table announces itself while the library
// starts, before anything can look a resource up. The table must outlive the
// process; a later registration replaces an earlier one.
struct CompiledResource {
  const char* name;
  const unsigned char* data;
  size_t size;
};
void RegisterCompiledResources(const CompiledResource* table, size_t count, FileVersion version);

struct CompiledResourceRegistration {
  CompiledResourceRegistration(const CompiledResource* table, size_t count, FileVersion version) {
    RegisterCompiledResources(table, count, version);
  }
};

}  // namespace zonte::platform
