// The ordinary heap as a placement (placement.h).
#include "tools/host_driver/placement.h"

#include <cstdlib>

namespace zonte::host_driver {

namespace {

// Backs HeapPlacement with calloc and free. Blocks come zeroed, and a size of 0 asks for 1 byte,
// so a null result means failure and throws bad_alloc. holds accepts every block.
void* HeapAlloc(size_t size) {
  void* block = std::calloc(1, size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void HeapRelease(void* block) {
  std::free(block);
}
bool HeapHolds(const void*) {
  return true;
}

}  // namespace

const TPlacement& HeapPlacement() {
  static const TPlacement placement{HeapAlloc, HeapRelease, HeapHolds};
  return placement;
}

}  // namespace zonte::host_driver
