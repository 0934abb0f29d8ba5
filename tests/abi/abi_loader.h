// What differs between the two builds of the ABI tests: where the library
// is and how it is loaded, export lookup by ordinal, the host window, and how
// the test program exports its own ZozoRedave_SendDataEx.
#pragma once

#include <cstdint>
#include <string>

#include "framework/call_record.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#define ZONTE_TEST_EXPORT extern "C" __declspec(dllexport) __attribute__((stdcall))
#else
#define ZONTE_TEST_EXPORT extern "C" __attribute__((visibility("default"), stdcall))
#endif

namespace zonte::abi {

using TRecordProc = int32_t(__attribute__((stdcall)) *)(TPluginCallRecord*);
using TVoidRecordProc = void(__attribute__((stdcall)) *)(TPluginCallRecord*);
using TModuleInfoProc = uint32_t(__attribute__((stdcall)) *)(TPluginCallRecord*, void*, uint32_t*);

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
    handle_ = 0x5A01;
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
