// Where a host puts what it hands the plug-in: call records, log buffers and
// params lists. A large-address-aware host's memory may lie above 2 GB; the
// tests place everything there, zonte-host takes the ordinary heap.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace zonte::host_driver {

struct TPlacement {
  void* (*alloc)(size_t size);  // zeroed, aligned for any object; never null
  void (*release)(void* block);
  // True when the block already lies where this placement puts blocks: a
  // record there is handed to the library as it is.
  bool (*holds)(const void* block);
};

// The ordinary heap; it holds every block.
const TPlacement& HeapPlacement();

// An object constructed in a block of a placement, destroyed with it.
template <class T>
class TPlaced {
 public:
  template <class... Args>
  explicit TPlaced(const TPlacement& placement, Args&&... args)
      : placement_(placement),
        object_(new (placement.alloc(sizeof(T))) T(std::forward<Args>(args)...)) {}
  ~TPlaced() {
    object_->~T();
    placement_.release(object_);
  }
  TPlaced(const TPlaced&) = delete;
  TPlaced& operator=(const TPlaced&) = delete;
  T* get() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }

 private:
  const TPlacement& placement_;
  T* object_;
};

}  // namespace zonte::host_driver
