/*
 * Replaces the program's global operator new forms, and realloc through the linker's wrapper, so
 * that each allocation first asks TFailingAllocations whether to fail. Arm resets a shared counter
 * and sets the failing position. While armed, each Fails call counts one allocation and answers
 * from that count. Disarm stops counting and returns the count. The delete forms hand memory to
 * free, matching the malloc behind each new.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zonte::encoding::testing {
namespace {

// g_armed and g_count are atomics, while g_failAt and g_onlyOne are plain; Arm writes the plain
// ones before it sets g_armed.
std::atomic<bool> g_armed{false};
std::atomic<long> g_count{0};
long g_failAt = 0;
bool g_onlyOne = false;

}  // namespace

void TFailingAllocations::Arm(long failAt, bool onlyOne) {
  g_failAt = failAt;
  g_onlyOne = onlyOne;
  g_count = 0;
  g_armed = true;
}

long TFailingAllocations::Disarm() {
  g_armed = false;
  return g_count;
}

bool TFailingAllocations::Fails() {
  if (!g_armed) return false;
  const long n = ++g_count;
  // With failAt 3, onlyOne fails the third counted allocation alone; otherwise the third and each
  // one after it fail.
  return g_onlyOne ? n == g_failAt : n >= g_failAt;
}

}  // namespace zonte::encoding::testing

using zonte::encoding::testing::TFailingAllocations;

// The program's allocation functions (replaceable by the standard) and the
// linker's --wrap=realloc of this program.
void* operator new(std::size_t n) {
  if (TFailingAllocations::Fails()) throw std::bad_alloc();
  // A zero-byte request asks malloc for one byte so that a usable pointer can come back; a null
  // from malloc still becomes bad_alloc.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  // The nothrow forms report a chosen failure as nullptr instead of throwing.
  if (TFailingAllocations::Fails()) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

extern "C" void* __real_realloc(void* p, std::size_t n);
// A chosen failure returns null without calling the real realloc, so the block behind p is left as
// it was.
extern "C" void* __wrap_realloc(void* p, std::size_t n) {
  if (TFailingAllocations::Fails()) return nullptr;
  return __real_realloc(p, n);
}
