// The eight operations behind the library's exports. Each takes the host's
// call record and never lets an exception out: the results are the codes the
// host expects (TCallResult).
//
// Threads and lifetime. Any host thread may call any entry point at any time,
// also for the same instance and from inside a call (the host's send entry,
// a window message pumped at the gate). The rules:
// - Counted instances. Every call that finds an instance holds a counted
//   reference to it (TPluginRef) until it returns. A free takes the instance
//   out of the registry and drops the registry's reference; the last
//   reference destroys it, on its own thread. A free never waits.
// - The snapshot. ProcessData takes no lock of the instance: it reads the
//   immutable snapshot it took as it began (TtovPlugin::Snapshot), which
//   LOAD, UNLOAD, every reload and every translation replace with a new one.
// - No lock of the library is held while the host's code runs that may call
//   it back: the send entry, a message sent to the host's window (a post
//   only queues it; a send waits for the command lock's release). The
//   host's list methods are data: they are called under the command lock
//   and must not call the library.
// - The locks, each the guard of what it names (tov_plugin.h says each
//   field's). Only the command lock is held while another is taken, and
//   only those after it here, each for one step; never two command locks:
//   command lock:  everything commands read and write; one command at a time
//                  per instance: commands, LOAD, UNLOAD, reloads, the options
//                  dialog (its reloads each under the other instance's lock,
//                  after its own is released); a command started from inside
//                  one on the same thread fails with -3;
//   registry lock: the list of instances, to find, add or take out an entry;
//   snapshot lock: the snapshot pointer, to copy or swap it;
//   own locks of the log buffer, property bag, translator and INI file.
// - The gate (TerminateNow and the count of running ProcessData calls, both
//   atomic). ProcessData waits (pumping messages, up to 30 s) only while
//   calls of other threads run on an instance that UNLOAD has marked
//   terminating; the calls it is nested in on its own thread it never waits for.
// - Close-down: what the library does under the loader lock, and why, is in
//   dll/library_main.cpp; it waits for no call.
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
// A process that is ending gets its registry taken away and nothing freed.
void LibraryStartup();
void LibraryCloseDown(bool processEnding = false);

}  // namespace zonte::host
