// High blocks on Linux: one private mapping per block, asked for at an
// address above 2 GB (the kernel and qemu's emulation both honour a free hint).
#include <sys/mman.h>

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define ZONTE_LSAN_ROOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZONTE_LSAN_ROOTS 1
#endif
#endif
#ifdef ZONTE_LSAN_ROOTS
#include <sanitizer/lsan_interface.h>
#endif

#include "high_memory.h"
#include "high_memory_common.h"

namespace zonte::testing {

namespace {

constexpr uintptr_t kFirstHint = 0xA0000000u;
constexpr uintptr_t kLastHint = 0xE0000000u;
std::atomic<uintptr_t> nextHint{kFirstHint};

uintptr_t TakeHint(size_t length) {
  uintptr_t hint = nextHint.fetch_add(length);
  if (hint + length >= kLastHint) {
    nextHint.store(kFirstHint + length);
    hint = kFirstHint;
  }
  return hint;
}

}  // namespace

void* HighAlloc(size_t size) {
  const size_t length = detail::ReadableLength(size);
  for (int attempt = 0; attempt < 256; ++attempt) {
    void* hint = reinterpret_cast<void*>(TakeHint(length + detail::kPage));
    void* base = mmap(hint, length + detail::kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) continue;
    if (reinterpret_cast<uintptr_t>(base) < kHighAddress) {
      munmap(base, length + detail::kPage);
      nextHint.fetch_add(1u << 20);
      continue;
    }
    if (mprotect(base, length, PROT_READ | PROT_WRITE) != 0)
      detail::NoHighMemory("mprotect failed");
#ifdef ZONTE_LSAN_ROOTS
    // LeakSanitizer does not look into mappings of our own: what the heap
    // objects kept only here point to would count as leaked.
    __lsan_register_root_region(base, length);
#endif
    return detail::PlaceBlock(base, length, size);
  }
  detail::NoHighMemory("no free address above 2 GB");
}

void HighFree(void* block) {
  if (block == nullptr) return;
  const detail::MappingHeader header = detail::HeaderOf(block);
#ifdef ZONTE_LSAN_ROOTS
  __lsan_unregister_root_region(header.base, header.length);
#endif
  munmap(header.base, header.length + detail::kPage);
}

}  // namespace zonte::testing
