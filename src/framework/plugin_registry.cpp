#include "framework/plugin_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "framework/tov_plugin.h"

namespace zonte {

namespace {

std::atomic<TPluginClass> gPluginClass{&CreatePluginOf<TtovPlugin>};
std::atomic<TPluginInstanceList*> gInstances{nullptr};

struct TShutdownHookList {
  std::mutex lock;
  std::vector<TShutdownHook> hooks;
};
std::atomic<TShutdownHookList*> gShutdownHooks{nullptr};
std::mutex gShutdownHooksCreation;

}  // namespace

void RegisterPluginClass(TPluginClass pluginClass) {
  if (pluginClass != nullptr) gPluginClass = pluginClass;
}

TPluginClass PluginClass() {
  return gPluginClass;
}

TPluginInstanceList* PluginInstances() {
  return gInstances.load(std::memory_order_acquire);
}

void InitPluginFramework() {
  RegisterPluginClass<TtovPlugin>();
  auto* fresh = new TPluginInstanceList(false);
  if (TPluginInstanceList* old = gInstances.exchange(fresh)) delete old;
}

void FinalizePluginFramework(bool freeInstances) {
  TShutdownHookList* hooks = gShutdownHooks.exchange(nullptr);
  // Taken away first, so that calls still arriving see the registry gone.
  TPluginInstanceList* instances = gInstances.exchange(nullptr);
  if (!freeInstances) return;
  delete hooks;
  if (instances == nullptr) return;
  std::vector<TPluginRef> held;
  {
    auto list = instances->WriteLocked();
    for (TtovPlugin* instance : *list)
      if (instance != nullptr) held.push_back(TPluginRef::Adopt(instance));
    list->Clear();
  }
  // Outside the lock, in creation order.
  for (TPluginRef& instance : held) instance.Reset();
  delete instances;
}

TPluginRef& TPluginRef::operator=(TPluginRef&& other) noexcept {
  if (this != &other) {
    Reset();
    instance_ = other.instance_;
    other.instance_ = nullptr;
  }
  return *this;
}

void TPluginRef::Reset() noexcept {
  if (TtovPlugin* instance = instance_) {
    instance_ = nullptr;
    instance->Release();
  }
}

bool RegisterInstance(TtovPlugin* instance) {
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return false;
  // Counted before it can be found. Should the list fail to take it, nobody
  // else can reach it and the caller frees it directly.
  instance->AddRef();
  instances->Add(instance);
  return true;
}

TPluginRef ExtractInstance(uint32_t handle) {
  TPluginInstanceList* instances = PluginInstances();
  if (handle == 0 || instances == nullptr) return {};
  auto list = instances->WriteLocked();
  for (TtovPlugin* instance : *list) {
    if (instance == nullptr || instance->ModulePluginHandle != handle) continue;
    list->Extract(instance);
    return TPluginRef::Adopt(instance);
  }
  return {};
}

TPluginRef FindInstance(const TPluginCallRecord* record) {
  if (record == nullptr || record->Instance == 0) return {};
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return {};
  // Counted under the registry's lock: an instance in the registry holds the
  // registry's reference, so the count cannot reach 0 in between.
  auto list = instances->ReadLocked();
  for (TtovPlugin* instance : *list) {
    if (instance != nullptr && instance->ModulePluginHandle == record->Instance) {
      instance->AddRef();
      return TPluginRef::Adopt(instance);
    }
  }
  return {};
}

std::vector<TPluginRef> AllInstances() {
  std::vector<TPluginRef> all;
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return all;
  auto list = instances->ReadLocked();
  all.reserve(size_t(list->Count()));
  for (TtovPlugin* instance : *list) {
    if (instance == nullptr) continue;
    instance->AddRef();
    all.push_back(TPluginRef::Adopt(instance));
  }
  return all;
}

void AddShutdownHook(TShutdownHook hook) {
  TShutdownHookList* hooks = gShutdownHooks.load();
  if (hooks == nullptr) {
    std::lock_guard<std::mutex> creation(gShutdownHooksCreation);
    hooks = gShutdownHooks.load();
    if (hooks == nullptr) {
      hooks = new TShutdownHookList;
      gShutdownHooks.store(hooks);
    }
  }
  std::lock_guard<std::mutex> guard(hooks->lock);
  if (std::find(hooks->hooks.begin(), hooks->hooks.end(), hook) == hooks->hooks.end())
    hooks->hooks.push_back(hook);
}

void RunShutdownRequest() {
  TShutdownHookList* hooks = gShutdownHooks.exchange(nullptr);
  if (hooks == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(hooks->lock);
    for (TShutdownHook hook : hooks->hooks) {
      if (hook == nullptr) continue;
      try {
        hook();
      } catch (...) {
      }
    }
  }
  delete hooks;
}

}  // namespace zonte
