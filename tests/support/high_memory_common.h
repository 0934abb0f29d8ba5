// What the two systems' high allocators share: where a block lies inside its
// mapping, and the header that finds the mapping again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace zonte::testing::detail {

inline constexpr size_t kPage = 4096;

// Sits right in front of the block: the mapping it belongs to.
struct alignas(16) MappingHeader {
  void* base;
  size_t length;  // readable part, without the guard page
};

// The readable length for a block of size bytes with its header, in pages.
inline size_t ReadableLength(size_t size) {
  size_t needed = sizeof(MappingHeader) + ((size + 15) & ~size_t{15});
  return (needed + kPage - 1) / kPage * kPage;
}

// The block ends where the readable part ends (rounded to 16 bytes).
inline void* PlaceBlock(void* base, size_t length, size_t size) {
  char* block = static_cast<char*>(base) + length - ((size + 15) & ~size_t{15});
  auto* header = reinterpret_cast<MappingHeader*>(block) - 1;
  header->base = base;
  header->length = length;
  return block;
}

inline const MappingHeader& HeaderOf(void* block) {
  return *(reinterpret_cast<MappingHeader*>(block) - 1);
}

[[noreturn]] inline void NoHighMemory(const char* why) {
  std::fprintf(stderr, "high memory: %s\n", why);
  std::abort();
}

}  // namespace zonte::testing::detail
