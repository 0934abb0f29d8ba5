// Loading the plug-in library and calling its exports (plugin_library.h).
#include "tools/host_driver/plugin_library.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zonte::host_driver {

namespace {

using TRecordProc = int32_t(__attribute__((stdcall)) *)(TPluginCallRecord*);
using TVoidRecordProc = void(__attribute__((stdcall)) *)(TPluginCallRecord*);
using TModuleInfoProc = uint32_t(__attribute__((stdcall)) *)(TPluginCallRecord*, void*, uint32_t*);

// Loads the plug-in library, resolves its eight exports by name, and calls them with call records.
// NewRecord builds the zeroed record each call starts from. Call moves a record into the placement
// when it lies elsewhere and copies it back afterwards, so the caller's record shows what the
// export wrote. NewInstance and TakeLog build on these wrappers, and TakeLog grows its buffer
// until the log fits. A failed load or a missing export leaves error_ holding the first problem
// found.
enum TExport {
  kCreate,
  kFree,
  kProcess,
  kExecute,
  kGetLog,
  kGetOptionsDialog,
  kShowOptionsDialog,
  kGetModuleInfo,
};
// Must stay in TExport order, since procs_ is indexed by those enumerators.
constexpr const char* kExportNames[] = {
    "CreatePluginInstance", "FreePluginInstance", "ProcessData",
    "ExecutePluginCommand", "GetLogEx",           "GetOptionsDialog",
    "ShowOptionsDialog",    "GetModuleInfo",
};

}  // namespace

TPluginCallRecord NewRecord(uint32_t params, uint32_t instance) {
  TPluginCallRecord record;
  // Zeroes every field and any padding before the three set fields are written.
  std::memset(&record, 0, sizeof record);
  record.Size = kCallRecordSize;
  record.Instance = instance;
  record.Params = params;
  return record;
}

std::string LibraryBesideProgram() {
  const std::string program = platform::HostProcessFileName();
  // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so folder is empty and the
  // bare file name is used.
  const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
#ifdef _WIN32
  return folder + "zonte.dll";
#else
  return folder + "libzonte.so";
#endif
}

TPluginLibrary::TPluginLibrary(const std::string& path, const TPlacement& placement)
    : placement_(placement) {
  module_ = platform::LoadModule(path);
  if (module_ == 0) {
    // On load failure procs_ is left unresolved and only error_ reports why.
    error_ = "cannot load " + path + ": " + platform::LastModuleError();
    return;
  }
  for (size_t i = 0; i < std::size(kExportNames); ++i) {
    procs_[i] = platform::ModuleProcAddress(module_, kExportNames[i]);
    // Only the first missing export is reported, but the loop still resolves all the rest.
    if (procs_[i] == nullptr && error_.empty())
      error_ = std::string("the library does not export ") + kExportNames[i];
  }
}

TPluginLibrary::~TPluginLibrary() {
  if (module_ != 0) platform::UnloadModule(module_);
}

void* TPluginLibrary::ProcByOrdinal(int ordinal) const {
#ifdef _WIN32
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(module_), MAKEINTRESOURCEA(ordinal)));
#else
  (void)ordinal;
  // Ordinal lookup exists only on Windows; other platforms always get null.
  return nullptr;
#endif
}

template <class Proc, class... Args>
auto TPluginLibrary::Call(Proc proc, TPluginCallRecord* record, Args... args) const {
  // A null record, or one already in the placement, goes to the export as it is.
  if (record == nullptr || placement_.holds(record)) return proc(record, args...);
  // The placed copy is released when placed leaves scope, after its contents have been copied
  // back.
  TPlaced<TPluginCallRecord> placed(placement_, *record);
  // Exports returning void cannot yield a result, so they take their own branch.
  if constexpr (std::is_void_v<decltype(proc(record, args...))>) {
    proc(placed.get(), args...);
    *record = *placed;
  } else {
    auto result = proc(placed.get(), args...);
    *record = *placed;
    return result;
  }
}

int32_t TPluginLibrary::CreatePluginInstance(TPluginCallRecord* record) const {
  return Call(reinterpret_cast<TRecordProc>(procs_[kCreate]), record);
}
int32_t TPluginLibrary::FreePluginInstance(TPluginCallRecord* record) const {
  return Call(reinterpret_cast<TRecordProc>(procs_[kFree]), record);
}
int32_t TPluginLibrary::ProcessData(TPluginCallRecord* record) const {
  return Call(reinterpret_cast<TRecordProc>(procs_[kProcess]), record);
}
int32_t TPluginLibrary::ExecutePluginCommand(TPluginCallRecord* record) const {
  return Call(reinterpret_cast<TRecordProc>(procs_[kExecute]), record);
}
int32_t TPluginLibrary::GetLogEx(TPluginCallRecord* record) const {
  return Call(reinterpret_cast<TRecordProc>(procs_[kGetLog]), record);
}
void TPluginLibrary::GetOptionsDialog(TPluginCallRecord* record) const {
  Call(reinterpret_cast<TVoidRecordProc>(procs_[kGetOptionsDialog]), record);
}
void TPluginLibrary::ShowOptionsDialog(TPluginCallRecord* record) const {
  Call(reinterpret_cast<TVoidRecordProc>(procs_[kShowOptionsDialog]), record);
}
uint32_t TPluginLibrary::GetModuleInfo(TPluginCallRecord* record, void* buffer,
                                       uint32_t* needed) const {
  return Call(reinterpret_cast<TModuleInfoProc>(procs_[kGetModuleInfo]), record, buffer, needed);
}

uint32_t TPluginLibrary::NewInstance(uint32_t params, int32_t* result) const {
  TPluginCallRecord record = NewRecord(params);
  const int32_t answer = CreatePluginInstance(&record);
  // result is optional; the record's Instance is returned either way.
  if (result != nullptr) *result = answer;
  return record.Instance;
}

std::string TPluginLibrary::TakeLog(uint32_t instance) const {
  TPluginCallRecord record = NewRecord(0, instance);
  // The first pass tries 4096 bytes.
  uint32_t capacity = 4096;
  for (;;) {
    // Each pass allocates a fresh placed buffer and releases it before the next pass.
    void* buffer = placement_.alloc(capacity);
    record.InSlot.Value = Address(buffer);
    record.InSlot.Size = capacity;
    const int32_t length = GetLogEx(&record);
    // A zero or negative length gives empty text.
    std::string text(static_cast<const char*>(buffer), length > 0 ? size_t(length) : 0);
    placement_.release(buffer);
    // Too small a buffer gets nothing, and the size it needs in OutSlot.
    if (length > 0 || record.OutSlot.Value <= capacity) return text;
    // For example, a 10000-byte log returns 0 with OutSlot.Value 10000 > 4096, so the next pass
    // uses 10000 bytes; a zero result with OutSlot.Value at most the capacity means the log is
    // empty.
    capacity = record.OutSlot.Value;
  }
}

}  // namespace zonte::host_driver
