// One plug-in instance driven with lists of the library's own build
// (plugin_instance.h).
#include "tools/host_driver/plugin_instance.h"

#include "ole/variant.h"

namespace zonte::host_driver {

// Drives one plug-in instance through the library's exports. Create gets a handle, Command and
// Execute send lists, ProcessSlots and Process feed data, and Free drops the handle. Each call
// builds a zeroed record carrying the handle and a params list placed with the library's
// placement, and that list lives only for the call. The handle is the only state: while one is
// held, the destructor sends UNLOAD and then frees it.
TPluginInstance::~TPluginInstance() {
  if (handle_ == 0) return;
  Command({{"COMMAND", "UNLOAD"}});
  Free();
}

int32_t TPluginInstance::Create() {
  TPlaced<TtovParamsList> params(library_.Placement());
  int32_t result = 0;
  // The handle is whatever the export left in the record, even when result reports failure.
  handle_ = library_.NewInstance(Address(params.get()), &result);
  return result;
}

TPluginCallRecord TPluginInstance::Record(const TtovParamsList* params) const {
  return NewRecord(Address(params), handle_);
}

int32_t TPluginInstance::Command(const TItems& items) const {
  TPlaced<TtovParamsList> params(library_.Placement());
  // Items are added in order, each text turned into a variant from ANSI.
  for (const auto& [name, value] : items) params->Add(name, ole::Variant::FromAnsi(value));
  return Execute(*params);
}

int32_t TPluginInstance::Execute(const TtovParamsList& params) const {
  TPluginCallRecord record = Record(&params);
  return library_.ExecutePluginCommand(&record);
}

int32_t TPluginInstance::ProcessSlots(uint8_t inKind, uint32_t inValue, uint8_t outKind,
                                      uint32_t outValue, TPluginCallRecord* after) const {
  TPlaced<TtovParamsList> params(library_.Placement());
  TPluginCallRecord record = Record(params.get());
  record.ModuleTypes = kProcessingModuleTypes;
  record.InSlot.Kind = inKind;
  record.InSlot.Value = inValue;
  record.OutSlot.Kind = outKind;
  record.OutSlot.Value = outValue;
  const int32_t result = library_.ProcessData(&record);
  // The record is copied after the call, so the caller sees fields the plug-in wrote, such as the
  // slots.
  if (after != nullptr) *after = record;
  return result;
}

int32_t TPluginInstance::Process(TtovParamsList& in, TtovParamsList& out,
                                 TPluginCallRecord* after) const {
  // Both slots are given as params-list objects at the lists' addresses.
  return ProcessSlots(skParamsObject, Address(&in), skParamsObject, Address(&out), after);
}

int32_t TPluginInstance::Free() {
  TPluginCallRecord record = NewRecord(0, handle_);
  // Cleared before the call, so the instance is forgotten even if freeing fails and the destructor
  // never frees twice.
  handle_ = 0;
  return library_.FreePluginInstance(&record);
}

}  // namespace zonte::host_driver
