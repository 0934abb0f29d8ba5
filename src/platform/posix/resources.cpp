// Linux stand-in for the module's resource section: the table compiled in by
// the build (tools/formgen.py), looked up by name as Windows does.
#include "platform/resources.h"

#include "platform/posix/stand_in_state.h"

namespace zonte::platform {

namespace {

struct ResourceTable {
  const CompiledResource* entries = nullptr;
  size_t count = 0;
  std::optional<FileVersion> version;
};

// Filled once during start-up by the generated table's registration.
ResourceTable& Table() {
  return posix::StandInState<ResourceTable>();
}

char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace

void RegisterCompiledResources(const CompiledResource* table, size_t count, FileVersion version) {
  ResourceTable& registered = Table();
  registered.entries = table;
  registered.count = count;
  registered.version = version;
}

std::string_view LoadResourceBytes(std::string_view name) {
  const ResourceTable& table = Table();
  for (size_t i = 0; i < table.count; ++i) {
    const CompiledResource& entry = table.entries[i];
    if (SameName(entry.name, name)) return {reinterpret_cast<const char*>(entry.data), entry.size};
  }
  return {};
}

std::optional<FileVersion> ModuleFileVersion() {
  return Table().version;
}

}  // namespace zonte::platform
