// High blocks on Windows: the test programs are linked large-address aware,
// and top-down allocation hands out the highest free region.
#include <windows.h>

#include "high_memory.h"
#include "high_memory_common.h"

namespace zonte::testing {

void* HighAlloc(size_t size) {
  const size_t length = detail::ReadableLength(size);
  void* base = VirtualAlloc(nullptr, length + detail::kPage,
                            MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
  if (base == nullptr) detail::NoHighMemory("VirtualAlloc failed");
  if (reinterpret_cast<uintptr_t>(base) < kHighAddress)
    detail::NoHighMemory("the program is not large-address aware");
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
