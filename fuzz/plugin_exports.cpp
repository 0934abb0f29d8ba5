// The built library driven through its exports (see plugin_exports.h).
#include "plugin_exports.h"

#include <filesystem>
#include <thread>

#include "fuzz_support.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

namespace zonte::fuzz {

// Built once, on the first call: the library beside the executable is copied into the scratch
// folder and loaded from there, and each export is looked up; any failure stops the run through
// Fail.
TLibrary& Library() {
  static TLibrary library = [] {
    TLibrary l;
    const std::string self = platform::HostProcessFileName();
    // "/out/fuzz_x" gives "/out/libzonte.so"; with no slash, find_last_of returns npos, npos + 1
    // is 0, and the bare name "libzonte.so" is left.
    const std::string built = self.substr(0, self.find_last_of('/') + 1) + "libzonte.so";
    l.folder = ScratchFolder();
    const std::string copy = l.folder + "/libzonte.so";
    // Without an error_code argument, copy_file throws on failure.
    std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing);
    l.languageFile = l.folder + "/libzonte.lng";
    const platform::ModuleHandle module = platform::LoadModule(copy);
    if (!module) Fail(__FILE__, __LINE__, "LoadModule", platform::LastModuleError());
    auto entry = [&](const char* name) {
      auto* p = reinterpret_cast<TEntry>(platform::ModuleProcAddress(module, name));
      if (!p) Fail(__FILE__, __LINE__, "ModuleProcAddress", name);
      return p;
    };
    l.create = entry("CreatePluginInstance");
    l.free = entry("FreePluginInstance");
    l.process = entry("ProcessData");
    l.command = entry("ExecutePluginCommand");
    l.getLog = entry("GetLogEx");
    return l;
  }();
  // Records the thread of the first call, because this static is initialised only once; every
  // later call must come from that same thread.
  static const std::thread::id driver = std::this_thread::get_id();
  if (std::this_thread::get_id() != driver)
    Fail(__FILE__, __LINE__, "std::this_thread::get_id() == driver",
         "the driver's thread identity changed: under qemu-user, a signal handled while another "
         "thread lives (libFuzzer's -timeout alarm and its RSS-limit thread) swaps the thread "
         "pointer; run with -rss_limit_mb=0 there (scripts/fuzz.sh does)");
  return library;
}

TPluginCallRecord Record(uint32_t instance, const void* params) {
  // Zero-initialised, so both slots start empty until a caller fills them.
  TPluginCallRecord record{};
  record.Size = kCallRecordSize;
  record.Instance = instance;
  record.Params = Address(params);
  return record;
}

int32_t Command(uint32_t instance, const std::vector<std::pair<std::string, std::string>>& items) {
  TtovParamsList params;
  // Each value goes in as an ANSI string variant, in the given order.
  for (const auto& [name, value] : items) params.Add(name, ole::Variant::FromAnsi(value));
  TPluginCallRecord record = Record(instance, &params);
  return Library().command(&record);
}

std::string TakeLog(uint32_t instance) {
  TtovParamsList params;
  TPluginCallRecord record = Record(instance, &params);
  std::vector<char> buffer(1 << 16);
  record.InSlot.Value = Address(buffer.data());
  record.InSlot.Size = uint32_t(buffer.size());
  const int32_t n = Library().getLog(&record);
  // A result of zero or below gives an empty string.
  return std::string(buffer.data(), n > 0 ? size_t(n) : 0);
}

}  // namespace zonte::fuzz
