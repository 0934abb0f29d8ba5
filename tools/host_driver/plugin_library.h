// The plug-in library as a host meets it: loaded from its file (zonte.dll
// through LoadLibrary, libzonte.so through dlopen), its eight exports looked
// up by name, and each called with a call record placed where the host's
// placement puts records. Shared by zonte-host and the ABI and end-to-end
// tests, which add only what they check.
#pragma once

#include <cstdint>
#include <string>

#include "framework/call_record.h"
#include "platform/module_lookup.h"
#include "tools/host_driver/placement.h"

namespace zonte::host_driver {

// Addresses as the 32-bit fields of the call record carry them.
inline uint32_t Address(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// A zeroed record of the right size with this Params value and instance.
TPluginCallRecord NewRecord(uint32_t params = 0, uint32_t instance = 0);

// The library beside the running program: zonte.dll, or libzonte.so on Linux.
std::string LibraryBesideProgram();

// Exports by ordinal exist only in the Windows export table.
inline constexpr bool kHasOrdinals =
#ifdef _WIN32
    true;
#else
    false;
#endif

class TPluginLibrary {
 public:
  // Records the caller passes from elsewhere than the placement are copied
  // there for the call and copied back when it returns, as a
  // large-address-aware host's records lie above 2 GB.
  explicit TPluginLibrary(const std::string& path = LibraryBesideProgram(),
                          const TPlacement& placement = HeapPlacement());
  // Unloads the library, whatever instances are still alive.
  ~TPluginLibrary();
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;

  // Empty when the library is loaded with all eight exports; otherwise why not.
  const std::string& Error() const { return error_; }
  explicit operator bool() const { return error_.empty(); }
  platform::ModuleHandle Module() const { return module_; }
  const TPlacement& Placement() const { return placement_; }
  // Null where the export table has no such ordinal (always on Linux).
  void* ProcByOrdinal(int ordinal) const;

  // The eight exports. The library must be loaded.
  int32_t CreatePluginInstance(TPluginCallRecord* record) const;
  int32_t FreePluginInstance(TPluginCallRecord* record) const;
  int32_t ProcessData(TPluginCallRecord* record) const;
  int32_t ExecutePluginCommand(TPluginCallRecord* record) const;
  int32_t GetLogEx(TPluginCallRecord* record) const;
  void GetOptionsDialog(TPluginCallRecord* record) const;
  void ShowOptionsDialog(TPluginCallRecord* record) const;
  // The buffer is the caller's and is not moved: the texts' addresses in it
  // point into it.
  uint32_t GetModuleInfo(TPluginCallRecord* record, void* buffer, uint32_t* needed) const;

  // A new instance's handle, created with this Params value; *result (when
  // given) receives what CreatePluginInstance answered.
  uint32_t NewInstance(uint32_t params = 0, int32_t* result = nullptr) const;
  // Every log line the instance holds, each ended by "\r\n", taken with
  // GetLogEx into a buffer that grows to the size the library asks for.
  std::string TakeLog(uint32_t instance) const;

 private:
  template <class Proc, class... Args>
  auto Call(Proc proc, TPluginCallRecord* record, Args... args) const;

  const TPlacement& placement_;
  platform::ModuleHandle module_ = 0;
  std::string error_;
  void* procs_[8] = {};
};

}  // namespace zonte::host_driver
