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

void FinalizePluginFramework() {
  delete gShutdownHooks.exchange(nullptr);
  // Taken away first, so that calls still arriving see the registry gone.
  TPluginInstanceList* instances = gInstances.exchange(nullptr);
  if (instances == nullptr) return;
  {
    auto list = instances->WriteLocked();
    for (TtovPlugin* instance : *list) delete instance;
    list->Clear();
  }
  delete instances;
}

bool RegisterInstance(TtovPlugin* instance) {
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return false;
  instances->Add(instance);
  return true;
}

TtovPlugin* ExtractInstance(uint32_t handle) {
  TPluginInstanceList* instances = PluginInstances();
  if (handle == 0 || instances == nullptr) return nullptr;
  auto list = instances->ReadLocked();
  for (TtovPlugin* instance : *list) {
    if (instance == nullptr || instance->ModulePluginHandle != handle) continue;
    try {
      auto writable = instances->WriteLocked();
      writable->Extract(instance);
    } catch (...) {
      // The handle was found: the caller frees the instance all the same.
    }
    return instance;
  }
  return nullptr;
}

TtovPlugin* FindInstance(const TPluginCallRecord* record) {
  if (record == nullptr || record->Instance == 0) return nullptr;
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return nullptr;
  auto list = instances->ReadLocked();
  for (TtovPlugin* instance : *list)
    if (instance != nullptr && instance->ModulePluginHandle == record->Instance) return instance;
  return nullptr;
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
