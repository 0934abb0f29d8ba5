// The export table of the library: thin standard-call shims over the host
// layer, and the module's load and unload notifications.
#include <cstdint>

#include "framework/call_record.h"
#include "host/entry_points.h"
#include "platform/calling_convention.h"

// Each shim is exported with C linkage, the standard-call convention and default visibility. It is
// marked used so that it is kept although nothing inside the library calls it.
#define ZONTE_EXPORT extern "C" ZONTE_STDCALL __attribute__((visibility("default"), used))

using zonte::TPluginCallRecord;

ZONTE_EXPORT int32_t GetLogEx(TPluginCallRecord* record) {
  return zonte::host::GetLogEx(record);
}

ZONTE_EXPORT void GetOptionsDialog(TPluginCallRecord* record) {
  zonte::host::GetOptionsDialog(record);
}

ZONTE_EXPORT int32_t ProcessData(TPluginCallRecord* record) {
  return zonte::host::ProcessData(record);
}

// The info buffer and the needed-size slot are passed through unchanged.
ZONTE_EXPORT uint32_t GetModuleInfo(TPluginCallRecord* record, void* info, uint32_t* needed) {
  return zonte::host::GetModuleInfo(record, info, needed);
}

ZONTE_EXPORT int32_t FreePluginInstance(TPluginCallRecord* record) {
  return zonte::host::FreePluginInstance(record);
}

ZONTE_EXPORT int32_t CreatePluginInstance(TPluginCallRecord* record) {
  return zonte::host::CreatePluginInstance(record);
}

ZONTE_EXPORT void ShowOptionsDialog(TPluginCallRecord* record) {
  zonte::host::ShowOptionsDialog(record);
}

ZONTE_EXPORT int32_t ExecutePluginCommand(TPluginCallRecord* record) {
  return zonte::host::ExecutePluginCommand(record);
}
