// High blocks on Windows: the test programs are linked large-address aware,
// and each block is placed at an explicit address above 2 GB, found by
// walking the address space with VirtualQuery. Top-down allocation is not
// used: under Wine on an emulated i386 it hands out 0xFFFF0000 and the next
// top-down allocation aborts inside Wine.
#include <windows.h>

#include <atomic>

#include "high_memory.h"
#include "high_memory_common.h"

namespace zonte::testing {
namespace {

// Where the next search starts: just behind the last block placed, so that a
// program that holds many blocks does not walk over all of them every time.
std::atomic<uintptr_t> searchFrom{kHighAddress};

uintptr_t Granularity() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwAllocationGranularity;
}

uintptr_t HighestAddress() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return reinterpret_cast<uintptr_t>(info.lpMaximumApplicationAddress);
}

// The first free region at or above from that holds size bytes at an aligned
// address, reserved and committed; nullptr when none is left below the top.
void* PlaceAbove(uintptr_t from, size_t size, uintptr_t top) {
  static const uintptr_t granularity = Granularity();
  uintptr_t address = from;
  MEMORY_BASIC_INFORMATION region;
  while (address < top &&
         VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) != 0) {
    const uintptr_t regionStart = reinterpret_cast<uintptr_t>(region.BaseAddress);
    const uintptr_t regionEnd = regionStart + region.RegionSize;
    if (regionEnd <= regionStart) break;  // the last region reaches the top of the space
    if (region.State == MEM_FREE) {
      const uintptr_t start = (address + granularity - 1) & ~(granularity - 1);
      if (start >= address && start < regionEnd && regionEnd - start >= size) {
        void* base = VirtualAlloc(reinterpret_cast<void*>(start), size, MEM_RESERVE | MEM_COMMIT,
                                  PAGE_READWRITE);
        if (base != nullptr) return base;
        // Another thread may have taken the region since the query: look
        // again one step further on, so that the walk always moves.
        address = start + granularity;
        continue;
      }
    }
    address = regionEnd;
  }
  return nullptr;
}

}  // namespace

void* HighAlloc(size_t size) {
  const size_t length = detail::ReadableLength(size);
  const uintptr_t top = HighestAddress();
  if (top < kHighAddress) detail::NoHighMemory("the program is not large-address aware");
  void* base = PlaceAbove(searchFrom.load(), length + detail::kPage, top);
  if (base == nullptr) base = PlaceAbove(kHighAddress, length + detail::kPage, top);
  if (base == nullptr) detail::NoHighMemory("no free region above 2 GB");
  if (reinterpret_cast<uintptr_t>(base) < kHighAddress)
    detail::NoHighMemory("a block was placed below 2 GB");
  searchFrom.store(reinterpret_cast<uintptr_t>(base) + length + detail::kPage);
  DWORD old = 0;
  if (!VirtualProtect(static_cast<char*>(base) + length, detail::kPage, PAGE_NOACCESS, &old))
    detail::NoHighMemory("VirtualProtect failed");
  return detail::PlaceBlock(base, length, size);
}

void HighFree(void* block) {
  if (block == nullptr) return;
  VirtualFree(detail::HeaderOf(block).base, 0, MEM_RELEASE);
}

}  // namespace zonte::testing
