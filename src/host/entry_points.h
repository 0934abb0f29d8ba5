// The eight operations behind the library's exports. Each takes the host's
// call record and never lets an exception out: the results are the codes the
// host expects (TCallResult).
//
// Threads and lifetime. Any host thread may call any entry point at any time,
// also for the same instance and from inside a call (the host's send entry,
// a window message pumped at the gate):
// - Every call that finds an instance holds a counted reference to it
//   (TPluginRef) until it returns. FreePluginInstance takes the instance out
//   of the registry at once, so that later calls answer as for an unknown
//   handle, and drops the registry's reference; the instance is destroyed
//   when the last reference goes: at once when no call runs on it, otherwise
//   by the last running call as it leaves, on that call's thread. A free never
//   waits, so a free from inside a call on the same instance cannot deadlock.
// - Library close-down waits for nothing either (see FinalizePluginFramework).
// Locks and what they guard:
// - the registry's lock: the list of instances; held only to find, add or
//   take out an entry and count a reference, never while instance code runs;
// - an instance's gate lock: TerminateNow together with the count of running
//   ProcessData calls (busy), so that the check and the count are one step;
// - an instance's command lock: one command at a time per instance; a
//   command started from inside a command on the same thread fails;
// - an instance's exclusive lock: the plug-in's runtime state (settings
//   object, output item, data sources, export variables), written only under
//   it and read by processing under it; taken after the command lock;
// - the lock-protected containers (log buffer, property bag, lists): their
//   own contents, held for one operation.
// ProcessData waits at the gate (pumping messages, up to 30 s) only while
// ProcessData calls run on an instance that UNLOAD has marked terminating.
#pragma once

#include <cstdint>

#include "framework/call_record.h"

namespace zonte::host {

int32_t CreatePluginInstance(TPluginCallRecord* record);
int32_t FreePluginInstance(TPluginCallRecord* record);
int32_t ProcessData(TPluginCallRecord* record);
int32_t ExecutePluginCommand(TPluginCallRecord* record);
// 1 when the whole module information was written into info; needed gets the size.
uint32_t GetModuleInfo(TPluginCallRecord* record, void* info, uint32_t* needed);
void GetOptionsDialog(TPluginCallRecord* record);
void ShowOptionsDialog(TPluginCallRecord* record);
int32_t GetLogEx(TPluginCallRecord* record);

// Library start-up and close-down, run from the module's load and unload
// notifications (DllMain, or the shared object's constructor and destructor).
void LibraryStartup();
void LibraryCloseDown();

}  // namespace zonte::host
