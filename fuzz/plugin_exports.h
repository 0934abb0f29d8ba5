// The built library driven through its exports, as a host drives it: what
// the fuzz targets that go through the whole plug-in share (the library
// loaded once, call records, commands and the instance's log).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/call_record.h"

namespace zonte::fuzz {

using TEntry = int32_t(__attribute__((stdcall)) *)(TPluginCallRecord*);

// A pointer as the 32-bit word a call record or slot holds.
inline uint32_t Address(const void* p) {
  return uint32_t(reinterpret_cast<uintptr_t>(p));
}

struct TLibrary {
  std::string folder;        // the scratch folder that holds the copy of the library
  std::string languageFile;  // the copy's own language file (absent until written)
  TEntry create = nullptr, free = nullptr, process = nullptr, command = nullptr, getLog = nullptr;
};

// The library, copied into the process's scratch folder on first use, so
// that its language file there belongs to this process alone. The driver
// calls it from one thread only, at the start of every input and in every
// command: a call whose thread identity (the one the library's locks compare)
// differs from the first call's stops the run. qemu-user's i386 emulation
// changes it when it delivers a signal while a second thread lives (such as
// libFuzzer's -timeout alarm beside its RSS-limit thread): the driver's thread
// then goes on with the thread pointer, and so with the thread-local data and
// the identity, of the other thread.
TLibrary& Library();

// A record of the size the exports check, for the instance and params list.
TPluginCallRecord Record(uint32_t instance, const void* params);

// ExecutePluginCommand with the named arguments as ANSI strings.
int32_t Command(uint32_t instance, const std::vector<std::pair<std::string, std::string>>& items);

// The instance's log lines, for the message of a failed check.
std::string TakeLog(uint32_t instance);

}  // namespace zonte::fuzz
