// GetModuleInfo: the instance's module information record.
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "host/module_info_record.h"
#include "platform/platform.h"

namespace zonte {

// Gathers what the instance reports into one source record, converting its description and its
// custom command list from the ANSI code page to UTF-8 so the writer can size and copy them as
// bytes.
TModuleInfoSource ModuleInfoSourceOf(TtovPlugin& plugin) {
  TModuleInfoSource source;
  source.moduleTypes = plugin.ModuleType;
  source.capabilities = plugin.capabilities;
  source.moduleVersion = plugin.moduleVersion;
  source.infoFlag = plugin.informationByte;
  source.titleUtf8 = platform::AnsiToUtf8(plugin.Description);
  source.commandsUtf8 = platform::AnsiToUtf8(plugin.CustomCommands.GetText());
  return source;
}

}  // namespace zonte

namespace zonte::host {

uint32_t GetModuleInfo(TPluginCallRecord* record, void* info, uint32_t* needed) {
  // Cleared first, so a missing instance or a thrown failure leaves the host a size of 0.
  if (needed != nullptr) *needed = 0;
  try {
    TPluginRef instance = FindInstance(record);
    if (!instance) return 0;
    // The counted reference keeps the instance alive while its fields are read.
    return WriteModuleInfo(ModuleInfoSourceOf(*instance), info, needed) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace zonte::host
