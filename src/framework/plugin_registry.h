// The process-wide registry of live plug-in instances, the class that new
// instances are made of, and the hooks run once on the host's shut-down
// request. Lives from library start-up to close-down.
#pragma once

#include <cstdint>

#include "common/thread_containers.h"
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

using TPluginInstanceList = TThreadObjectListOf<TtovPlugin>;
// Null before start-up and once close-down has taken it away.
TPluginInstanceList* PluginInstances();

// Creates the registry and registers TtovPlugin (library start-up).
void InitPluginFramework();
// Frees the shut-down hooks without running them, then every live instance in
// creation order, then the registry (library close-down).
void FinalizePluginFramework();

// Appends an instance to the registry; false when the registry is gone.
bool RegisterInstance(TtovPlugin* instance);
// Takes the instance with that self-handle out of the registry; null when
// the handle is 0, unknown, or the registry is gone.
TtovPlugin* ExtractInstance(uint32_t handle);

// The live instance whose self-handle is that value, or null. Only handles
// found in the registry are trusted: a stale or forged handle is refused
// rather than used after free.
TtovPlugin* FindInstance(const TPluginCallRecord* record);

using TShutdownHook = void (*)();
// A hook already registered is not added again.
void AddShutdownHook(TShutdownHook hook);
// Runs the hooks once; a second request does nothing. A failing hook does
// not stop the others.
void RunShutdownRequest();

}  // namespace zonte
