// A pointer that each thread keeps for itself, held in the system's
// thread-specific storage rather than in a thread_local: the first use of a
// thread_local in a loaded library allocates its block for the thread
// (glibc's for the module, mingw's emulated TLS), and when that allocation
// fails the process ends. Here a failure is an answer.
#pragma once

#include <cstdint>

namespace zonte::platform {

class ThreadSlot {
 public:
  ThreadSlot();  // every thread's value starts as null
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;  // null while the thread set nothing, or the slot was not made
  // False when the value could not be kept (the slot was not made, or its
  // storage for this thread could not be had).
  bool Set(void* value);

 private:
  uint32_t key_ = 0;
  bool made_ = false;
};

}  // namespace zonte::platform
