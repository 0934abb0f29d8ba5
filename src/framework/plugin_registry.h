// The process-wide registry of live plug-in instances, the class that new
// instances are made of, and the hooks run once on the host's shut-down
// request. Lives from library start-up to close-down.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/call_record.h"

namespace zonte {

class TtovPlugin;

// Makes a new instance; the creation event has already fired.
using TPluginClass = TtovPlugin* (*)(TPluginCallRecord* record, uint32_t moduleHandle);

template <class T>
TtovPlugin* CreatePluginOf(TPluginCallRecord* record, uint32_t moduleHandle);

// The last registration wins.
void RegisterPluginClass(TPluginClass pluginClass);
template <class T>
void RegisterPluginClass() {
  RegisterPluginClass(&CreatePluginOf<T>);
}
TPluginClass PluginClass();

// The live instances in creation order, under a lock of their own that is
// held for one step (find and count a reference, add, take out, copy) and
// never while instance code runs; a plain mutex, since every ProcessData
// takes it. The registry never frees an instance by itself.
class TPluginInstanceList {
 public:
  int32_t Count() const;

 private:
  friend bool RegisterInstance(TtovPlugin* instance);
  friend class TPluginRef ExtractInstance(uint32_t handle);
  friend class TPluginRef FindInstance(const TPluginCallRecord* record);
  friend std::vector<class TPluginRef> AllInstances();
  friend void FinalizePluginFramework(bool freeInstances);

  mutable std::mutex lock_;
  std::vector<TtovPlugin*> instances_;
};
// Null before start-up and once close-down has taken it away.
TPluginInstanceList* PluginInstances();

// Creates the registry and registers TtovPlugin (library start-up).
void InitPluginFramework();
// Library close-down. Takes the registry and the shut-down hooks away, so
// that calls still arriving find no instance. With freeInstances it then
// frees the hooks without running them, drops the registry's reference to
// every live instance in creation order, and frees the registry: an instance
// with no call running goes at once, one that a call still runs on goes when
// that call leaves. Without it nothing is freed (the process is ending, see
// dll/library_main.cpp). Close-down waits for no call.
void FinalizePluginFramework(bool freeInstances = true);

// A counted reference to an instance (TtovPlugin::AddRef and Release): the
// instance lives at least as long as the reference. Moves, never copies.
class TPluginRef {
 public:
  TPluginRef() = default;
  // Takes over a reference already counted.
  static TPluginRef Adopt(TtovPlugin* instance) {
    TPluginRef ref;
    ref.instance_ = instance;
    return ref;
  }
  ~TPluginRef() { Reset(); }
  TPluginRef(TPluginRef&& other) noexcept : instance_(other.instance_) {
    other.instance_ = nullptr;
  }
  TPluginRef& operator=(TPluginRef&& other) noexcept;
  TPluginRef(const TPluginRef&) = delete;
  TPluginRef& operator=(const TPluginRef&) = delete;

  TtovPlugin* Get() const { return instance_; }
  TtovPlugin* operator->() const { return instance_; }
  TtovPlugin& operator*() const { return *instance_; }
  explicit operator bool() const { return instance_ != nullptr; }
  // Drops the reference; the instance goes when it was the last one.
  void Reset() noexcept;

 private:
  TtovPlugin* instance_ = nullptr;
};

// Appends an instance to the registry, which holds one reference to it from
// now on; false (and no reference taken) when the registry is gone.
bool RegisterInstance(TtovPlugin* instance);
// Takes the instance with that self-handle out of the registry and hands
// over the registry's reference; empty when the handle is 0, unknown, or
// the registry is gone. Later look-ups no longer find the instance.
TPluginRef ExtractInstance(uint32_t handle);

// A reference to the live instance whose self-handle is that value, or an
// empty one. Only handles found in the registry are trusted: a stale or
// forged handle is refused rather than used after free.
TPluginRef FindInstance(const TPluginCallRecord* record);
// References to every registered instance, in creation order, taken under
// the registry's lock and used after it is released.
std::vector<TPluginRef> AllInstances();

using TShutdownHook = void (*)();
// A hook already registered is not added again.
void AddShutdownHook(TShutdownHook hook);
// Runs the hooks once; a second request does nothing. A failing hook does
// not stop the others.
void RunShutdownRequest();

}  // namespace zonte
