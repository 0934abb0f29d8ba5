// What differs between the two builds of the ABI tests: where the library
// is and how it is loaded, export lookup by ordinal, the host window, and how
// the test program exports its own ZozoRedave_SendDataEx.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/call_record.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "support/high_memory.h"

#ifdef _WIN32
#include <windows.h>
#define ZONTE_TEST_EXPORT extern "C" __declspec(dllexport) __attribute__((stdcall))
#else
#define ZONTE_TEST_EXPORT extern "C" __attribute__((visibility("default"), stdcall))
#endif

namespace zonte::abi {

// The exports as a large-address-aware host calls them: a record below 2 GB
// is copied above 2 GB for the call and copied back when it returns, so the
// library never sees a low record address. A test that watches the record
// during the call places it high itself, and it is passed as it is.
class TRecordProc {
 public:
  TRecordProc(void* proc = nullptr) : proc_(reinterpret_cast<Proc>(proc)) {}
  explicit operator bool() const { return proc_ != nullptr; }
  int32_t operator()(TPluginCallRecord* record) const {
    if (record == nullptr || testing::Address(record) >= testing::kHighAddress)
      return proc_(record);
    testing::HighPtr<TPluginCallRecord> high = testing::MakeHigh<TPluginCallRecord>(*record);
    int32_t result = proc_(high.get());
    *record = *high;
    return result;
  }

 private:
  using Proc = int32_t(__attribute__((stdcall)) *)(TPluginCallRecord*);
  Proc proc_;
};

class TVoidRecordProc {
 public:
  TVoidRecordProc(void* proc = nullptr) : proc_(reinterpret_cast<Proc>(proc)) {}
  explicit operator bool() const { return proc_ != nullptr; }
  void operator()(TPluginCallRecord* record) const {
    if (record == nullptr || testing::Address(record) >= testing::kHighAddress)
      return proc_(record);
    testing::HighPtr<TPluginCallRecord> high = testing::MakeHigh<TPluginCallRecord>(*record);
    proc_(high.get());
    *record = *high;
  }

 private:
  using Proc = void(__attribute__((stdcall)) *)(TPluginCallRecord*);
  Proc proc_;
};

// GetModuleInfo(record, buffer, needed): the record as above; the buffer is
// the caller's (its texts' addresses point into it, so it is not moved).
class TModuleInfoProc {
 public:
  TModuleInfoProc(void* proc = nullptr) : proc_(reinterpret_cast<Proc>(proc)) {}
  explicit operator bool() const { return proc_ != nullptr; }
  uint32_t operator()(TPluginCallRecord* record, void* buffer, uint32_t* needed) const {
    if (record == nullptr || testing::Address(record) >= testing::kHighAddress)
      return proc_(record, buffer, needed);
    testing::HighPtr<TPluginCallRecord> high = testing::MakeHigh<TPluginCallRecord>(*record);
    uint32_t result = proc_(high.get(), buffer, needed);
    *record = *high;
    return result;
  }

 private:
  using Proc = uint32_t(__attribute__((stdcall)) *)(TPluginCallRecord*, void*, uint32_t*);
  Proc proc_;
};

inline std::string LibraryPath() {
  std::string program = platform::HostProcessFileName();
  std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
#ifdef _WIN32
  return folder + "zonte.dll";
#else
  return folder + "libzonte.so";
#endif
}

// Exports by ordinal exist only in the Windows export table.
inline void* ProcByOrdinal(platform::ModuleHandle module, int ordinal) {
#ifdef _WIN32
  return reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal)));
#else
  (void)module;
  (void)ordinal;
  return nullptr;
#endif
}
inline constexpr bool kHasOrdinals =
#ifdef _WIN32
    true;
#else
    false;
#endif

// A hidden window of the test thread that stands for the host's window:
// message-only on Windows; on Linux any handle reaches the message sink.
class THostWindow {
 public:
  THostWindow() {
#ifdef _WIN32
    handle_ = reinterpret_cast<uintptr_t>(CreateWindowExA(
        0, "STATIC", "zonte-abi-host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
#else
    handle_ = 0xC0005A01u;  // any handle reaches the sink; a host's may lie above 2 GB
#endif
  }
  ~THostWindow() {
#ifdef _WIN32
    if (handle_ != 0) DestroyWindow(reinterpret_cast<HWND>(handle_));
#endif
  }
  THostWindow(const THostWindow&) = delete;
  THostWindow& operator=(const THostWindow&) = delete;
  uint32_t Handle() const {
    return static_cast<uint32_t>(handle_);
  }

 private:
  uintptr_t handle_ = 0;
};

}  // namespace zonte::abi
