// GetLogEx: the host takes the instance's buffered log lines over.
#include "framework/plugin_log.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"

namespace zonte::host {

int32_t GetLogEx(TPluginCallRecord* record) {
  if (record == nullptr) return 0;
  try {
    record->OutSlot.Value = 0;
    record->OutSlot.Kind = skInteger;
    TPluginRef instance = FindInstance(record);
    if (!instance) return 0;
    return HandOverLog(*instance, *record);
  } catch (...) {
    return 0;
  }
}

}  // namespace zonte::host
