// A lock for a few instructions of work that never waits or calls out (copy
// a pointer and count a reference): one atomic exchange to take it; on the
// rare contention the thread yields until it is free.
#pragma once

#include <atomic>
#include <thread>

namespace zonte {

class TSpinLock {
 public:
  void lock() noexcept {
    while (locked_.exchange(true, std::memory_order_acquire))
      while (locked_.load(std::memory_order_relaxed)) std::this_thread::yield();
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

}  // namespace zonte
