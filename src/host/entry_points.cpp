#include "host/entry_points.h"

#include <exception>
#include <memory>

#include "framework/call_result.h"
#include "framework/call_snapshot.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/wait_for_flags.h"

namespace zonte::host {

namespace {

constexpr uint32_t kGateTimeoutMs = 30000;

// Clears the busy flag on every way out of the gate.
class TBusyGuard {
 public:
  explicit TBusyGuard(TtovPlugin& instance) : instance_(instance) { instance_.busy = true; }
  ~TBusyGuard() { instance_.busy = false; }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;

 private:
  TtovPlugin& instance_;
};

}  // namespace

int32_t CreatePluginInstance(TPluginCallRecord* record) {
  if (record == nullptr || record->Instance != 0) return crRefused;
  try {
    TSnapshotGuard snapshot(record);
    if (PluginInstances() == nullptr) return crRefused;
    std::unique_ptr<TtovPlugin> instance(PluginClass()(record, 0));
    instance->ModulePluginHandle =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance.get()));
    if (!RegisterInstance(instance.get())) return crRefused;
    record->Instance = instance.release()->ModulePluginHandle;
    return crDone;
  } catch (const std::exception& e) {
    // A constructor that fails leaves no instance behind; the host learns it
    // through the refusal rather than through an exception in its own code.
    ReportException(nullptr, "CREATE", e.what());
    return crRefused;
  } catch (...) {
    return crRefused;
  }
}

int32_t FreePluginInstance(TPluginCallRecord* record) {
  if (record == nullptr) return crRefused;
  try {
    if (record->InSlot.Kind == skControl && record->InSlot.Value == kShutdownRequestCode) {
      RunShutdownRequest();
      return crDone;
    }
    TtovPlugin* instance = ExtractInstance(record->Instance);
    if (instance == nullptr) return crRefused;
    delete instance;
    return crDone;
  } catch (...) {
    return crRefused;
  }
}

int32_t ProcessData(TPluginCallRecord* record) {
  if (!IsValidCallRecord(record)) return crRefused;
  TtovPlugin* instance = nullptr;
  try {
    instance = FindInstance(record);
    if (instance == nullptr) return crRefused;
    if (!WaitForFlags(kGateTimeoutMs, {&instance->busy, &instance->TerminateNow}, 0))
      return crRefused;
    if (instance->TerminateNow || PluginInstances() == nullptr) return crRefused;
    TBusyGuard busy(*instance);
    try {
      return instance->ProcessCall(record);
    } catch (const std::exception& e) {
      ReportException(instance, "PROCESS", e.what());
      return crFailed;
    }
  } catch (const std::exception& e) {
    ReportException(instance, "PROCESS", e.what());
    return crFailed;
  } catch (...) {
    return crFailed;
  }
}

void LibraryStartup() {
  InitPluginFramework();
}

void LibraryCloseDown() {
  try {
    FinalizePluginFramework();
  } catch (...) {
  }
}

}  // namespace zonte::host
