#include "host/entry_points.h"

#include <exception>
#include <memory>
#include <new>

#include "framework/call_result.h"
#include "framework/call_snapshot.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/wait_for_flags.h"
#include "platform/thread_slot.h"

namespace zonte::host {

namespace {

constexpr uint32_t kGateTimeoutMs = 30000;

// The ProcessData calls running on this thread, innermost first: a call
// nested in others through the host's send entry finds there the calls it
// must not wait for at the gate, since they wait for it.
struct TRunningCall {
  const TtovPlugin* instance;
  TRunningCall* outer;
};
// Kept in a thread slot, not a thread_local, whose first use on a thread may
// fail to allocate and end the process.
platform::ThreadSlot gInnermostCall;

TRunningCall* InnermostCall() {
  return static_cast<TRunningCall*>(gInnermostCall.Get());
}

int32_t CallsRunningHere(const TtovPlugin* instance) {
  int32_t count = 0;
  for (const TRunningCall* call = InnermostCall(); call != nullptr; call = call->outer)
    count += call->instance == instance ? 1 : 0;
  return count;
}

// One running ProcessData call, counted in (the gate let it in) and on this
// thread's list, and out again on every way out.
class TProcessingGuard {
 public:
  // Throws bad_alloc when this thread's slot cannot be had; the call then
  // leaves the gate again.
  explicit TProcessingGuard(TtovPlugin& instance)
      : instance_(instance), call_{&instance, InnermostCall()} {
    if (!gInnermostCall.Set(&call_)) {
      instance_.LeaveProcessing();
      throw std::bad_alloc();
    }
  }
  ~TProcessingGuard() {
    gInnermostCall.Set(call_.outer);
    instance_.LeaveProcessing();
  }
  TProcessingGuard(const TProcessingGuard&) = delete;
  TProcessingGuard& operator=(const TProcessingGuard&) = delete;

 private:
  TtovPlugin& instance_;
  TRunningCall call_;
};

}  // namespace

int32_t CreatePluginInstance(TPluginCallRecord* record) {
  if (record == nullptr || record->Instance != 0) return crRefused;
  try {
    TSnapshotGuard snapshot(record);
    if (PluginInstances() == nullptr) return crRefused;
    std::unique_ptr<TtovPlugin> instance(PluginClass()(record, 0));
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance.get()));
    instance->ModulePluginHandle = handle;
    if (!RegisterInstance(instance.get())) return crRefused;
    // The registry's reference owns it now: another thread may free it at once.
    instance.release();
    record->Instance = handle;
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
    TPluginRef instance = ExtractInstance(record->Instance);
    if (!instance) return crRefused;
    // Destroyed here unless calls still run on it; then the last one frees it.
    instance.Reset();
    return crDone;
  } catch (...) {
    return crRefused;
  }
}

int32_t ProcessData(TPluginCallRecord* record) {
  if (!IsValidCallRecord(record)) return crRefused;
  TPluginRef instance;
  try {
    instance = FindInstance(record);
    if (!instance) return crRefused;
    TtovPlugin* plugin = instance.Get();
    // The reference keeps the flags the wait reads alive. The calls of this
    // thread are not waited for: they run further up its stack.
    if (plugin->TerminateNow.load()) {
      const int32_t own = CallsRunningHere(plugin);
      if (!WaitForCheck(
              kGateTimeoutMs, [plugin, own] { return plugin->BusyAndTerminating(own) ? 1 : 0; }, 0))
        return crRefused;
    }
    if (PluginInstances() == nullptr || !plugin->EnterProcessing()) return crRefused;
    TProcessingGuard processing(*plugin);
    try {
      return plugin->ProcessCall(record);
    } catch (const std::exception& e) {
      ReportException(plugin, "PROCESS", e.what());
      return crFailed;
    }
  } catch (const std::exception& e) {
    ReportException(instance.Get(), "PROCESS", e.what());
    return crFailed;
  } catch (...) {
    if (instance) instance->ReportLoss("PROCESS", "The call was not completed: unknown failure");
    return crFailed;
  }
}

void LibraryStartup() {
  InitPluginFramework();
}

void LibraryCloseDown(bool processEnding) {
  try {
    FinalizePluginFramework(!processEnding);
  } catch (...) {
  }
}

}  // namespace zonte::host
