// The eight operations behind the library's exports. Each takes the host's
// call record and never lets an exception out: the results are the codes the
// host expects (TCallResult).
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
