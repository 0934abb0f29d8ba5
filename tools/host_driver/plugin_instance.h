// One plug-in instance driven with params lists of the library's own build,
// as zonte-host and the end-to-end tests drive it: created, given commands
// as lists of texts, fed packets with ProcessData, its log taken, and
// unloaded and freed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/call_record.h"
#include "params/params_list.h"
#include "tools/host_driver/plugin_library.h"

namespace zonte::host_driver {

// Command items: name and text of each, in order.
using TItems = std::vector<std::pair<std::string, std::string>>;

// The module types of a ProcessData call that hands packets in and gets the
// plug-in's list back.
inline constexpr uint8_t kProcessingModuleTypes = ModuleTypeBit(kModuleTypeEncoder);

class TPluginInstance {
 public:
  explicit TPluginInstance(const TPluginLibrary& library) : library_(library) {}
  // A created instance is unloaded and freed, as a host does when done.
  ~TPluginInstance();
  TPluginInstance(const TPluginInstance&) = delete;
  TPluginInstance& operator=(const TPluginInstance&) = delete;

  // CreatePluginInstance with an empty list as Params: its answer.
  int32_t Create();
  uint32_t Handle() const { return handle_; }
  // A zeroed record for this instance with the list as Params.
  TPluginCallRecord Record(const TtovParamsList* params) const;

  // ExecutePluginCommand with the items as texts in a list of ours.
  int32_t Command(const TItems& items) const;
  int32_t Execute(const TtovParamsList& params) const;
  // ProcessData with both slots as the host chooses: kind 8 with a list
  // object, or kind 9 with the address of a variable holding an interface.
  // after (when given) receives the record as the call left it.
  int32_t ProcessSlots(uint8_t inKind, uint32_t inValue, uint8_t outKind, uint32_t outValue,
                       TPluginCallRecord* after = nullptr) const;
  int32_t Process(TtovParamsList& in, TtovParamsList& out,
                  TPluginCallRecord* after = nullptr) const;
  std::string TakeLog() const { return library_.TakeLog(handle_); }
  // FreePluginInstance: its answer. The instance is forgotten either way.
  int32_t Free();

 private:
  const TPluginLibrary& library_;
  uint32_t handle_ = 0;
};

}  // namespace zonte::host_driver
