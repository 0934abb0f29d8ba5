// The process figures on Windows: the working set, the kernel handles and
// the GDI and USER objects of the process, as Task Manager counts them.
#include <windows.h>
// These two need the types of windows.h.
#include <psapi.h>
#include <winternl.h>

#include <vector>

#include "process_figures.h"

namespace zonte::soak {

namespace {

// One entry of the system's handle list (SystemHandleInformation, 16).
struct THandleEntry {
  ULONG ownerProcess;
  BYTE objectType;
  BYTE flags;
  USHORT value;
  PVOID object;
  ACCESS_MASK access;
};
constexpr auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004);

// The handles of this process in the system's list. Wine answers
// GetProcessHandleCount with 0 but keeps this list.
DWORD ListedHandles() {
  std::vector<ULONG> buffer(1 << 16);
  ULONG needed = 0;
  NTSTATUS status;
  while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                            ULONG(buffer.size() * sizeof(ULONG)), &needed)) ==
         kInfoLengthMismatch)
    buffer.resize(buffer.size() * 2);
  if (status != 0) return 0;
  const ULONG count = buffer[0];
  const auto* entries = reinterpret_cast<const THandleEntry*>(buffer.data() + 1);
  const DWORD self = GetCurrentProcessId();
  DWORD mine = 0;
  for (ULONG i = 0; i < count; ++i)
    if (entries[i].ownerProcess == self) ++mine;
  return mine;
}

}  // namespace

std::vector<TFigure> ReadProcessFigures() {
  HANDLE self = GetCurrentProcess();
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  const uint64_t resident =
      GetProcessMemoryInfo(self, &memory, sizeof memory) ? memory.WorkingSetSize / 1024 : 0;
  DWORD handles = 0;
  if (!GetProcessHandleCount(self, &handles) || handles == 0) handles = ListedHandles();
  return {{"rss_kb", resident},
          {"handles", handles},
          {"gdi", GetGuiResources(self, GR_GDIOBJECTS)},
          {"user", GetGuiResources(self, GR_USEROBJECTS)}};
}

}  // namespace zonte::soak
