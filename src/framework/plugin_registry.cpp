/*
 * Keeps the plug-in library's process-wide state behind atomic pointers: the factory that makes
 * instances, the registry of live instances, and the list of shut-down hooks. Look-ups hand out a
 * counted TPluginRef taken under the registry's mutex. An instance found this way stays alive
 * after the lock is released, even if it is extracted meanwhile. InitPluginFramework must run
 * before anything can be registered. Until then, and after FinalizePluginFramework swaps the
 * pointer to null, look-ups answer empty and registration fails. The hook list is created on first
 * use, and whichever of RunShutdownRequest or FinalizePluginFramework takes it first consumes it.
 */
#include "framework/plugin_registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "framework/tov_plugin.h"

namespace zonte {

namespace {

// Starts as the TtovPlugin factory, so a factory exists even before any registration.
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

int32_t TPluginInstanceList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int32_t>(instances_.size());
}

void InitPluginFramework() {
  RegisterPluginClass<TtovPlugin>();
  auto* fresh = new TPluginInstanceList;
  // A second start-up replaces and deletes any earlier registry.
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
    std::lock_guard<std::mutex> guard(instances->lock_);
    held.reserve(instances->instances_.size());
    // The registry's own references are adopted rather than counted again, so each reset below
    // drops exactly the reference the registry held.
    for (TtovPlugin* instance : instances->instances_) held.push_back(TPluginRef::Adopt(instance));
    instances->instances_.clear();
  }
  // Outside the lock, in creation order.
  for (TPluginRef& instance : held) instance.Reset();
  delete instances;
}

TPluginRef& TPluginRef::operator=(TPluginRef&& other) noexcept {
  if (this != &other) {
    // The self-check keeps a ref assigned to itself from releasing the reference it still holds.
    Reset();
    instance_ = other.instance_;
    other.instance_ = nullptr;
  }
  return *this;
}

void TPluginRef::Reset() noexcept {
  if (TtovPlugin* instance = instance_) {
    // The pointer is cleared before Release, so this ref is already empty if releasing frees the
    // instance.
    instance_ = nullptr;
    instance->Release();
  }
}

bool RegisterInstance(TtovPlugin* instance) {
  TPluginInstanceList* instances = PluginInstances();
  if (instances == nullptr) return false;
  std::lock_guard<std::mutex> guard(instances->lock_);
  // Room first: should the list fail to take it, nobody else can reach it,
  // no reference is counted and the caller frees it directly.
  instances->instances_.reserve(instances->instances_.size() + 1);
  instance->AddRef();
  instances->instances_.push_back(instance);
  return true;
}

TPluginRef ExtractInstance(uint32_t handle) {
  TPluginInstanceList* instances = PluginInstances();
  if (handle == 0 || instances == nullptr) return {};
  std::lock_guard<std::mutex> guard(instances->lock_);
  std::vector<TtovPlugin*>& list = instances->instances_;
  for (auto at = list.begin(); at != list.end(); ++at) {
    TtovPlugin* instance = *at;
    if (instance->ModulePluginHandle != handle) continue;
    // No AddRef: the registry's reference moves to the caller along with the removal.
    list.erase(at);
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
  std::lock_guard<std::mutex> guard(instances->lock_);
  for (TtovPlugin* instance : instances->instances_) {
    if (instance->ModulePluginHandle == record->Instance) {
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
  std::lock_guard<std::mutex> guard(instances->lock_);
  all.reserve(instances->instances_.size());
  for (TtovPlugin* instance : instances->instances_) {
    instance->AddRef();
    all.push_back(TPluginRef::Adopt(instance));
  }
  return all;
}

void AddShutdownHook(TShutdownHook hook) {
  TShutdownHookList* hooks = gShutdownHooks.load();
  if (hooks == nullptr) {
    // Checked again under the creation mutex, so two first callers cannot both create a list and
    // lose one of the hooks.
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
  // Taking the list with exchange lets only one request run the hooks; later requests and
  // FinalizePluginFramework find null.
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
