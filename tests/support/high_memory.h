// Memory above 2 GB for what a test hands the library: call records, the
// host's list and item objects, output buffers. A large-address-aware host
// passes such addresses, so the tests pass nothing else, on every machine,
// and a signed/unsigned slip in the library fails everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace zonte::testing {

inline constexpr uintptr_t kHighAddress = 0x80000000u;

// Zeroed memory at or above kHighAddress, aligned to 16, with an unreadable
// page right behind its end, so that a read or write past the block faults.
// Aborts the program when no such memory can be had.
void* HighAlloc(size_t size);
void HighFree(void* block);

template <class T, class... Args>
T* HighNew(Args&&... args) {
  return new (HighAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}
template <class T>
void HighDelete(T* object) {
  if (object == nullptr) return;
  object->~T();
  HighFree(object);
}

struct HighDeleter {
  template <class T>
  void operator()(T* object) const {
    HighDelete(object);
  }
};
template <class T>
using HighPtr = std::unique_ptr<T, HighDeleter>;

template <class T, class... Args>
HighPtr<T> MakeHigh(Args&&... args) {
  return HighPtr<T>(HighNew<T>(std::forward<Args>(args)...));
}

// A byte buffer above 2 GB; its end borders on the guard page.
class HighBuffer {
 public:
  explicit HighBuffer(size_t size, uint8_t fill = 0)
      : data_(static_cast<char*>(HighAlloc(size))), size_(size) {
    std::memset(data_, fill, size);
  }
  ~HighBuffer() { HighFree(data_); }
  HighBuffer(const HighBuffer&) = delete;
  HighBuffer& operator=(const HighBuffer&) = delete;
  char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t index) { return reinterpret_cast<uint8_t*>(data_)[index]; }

 private:
  char* data_;
  size_t size_;
};

// Addresses as the 32-bit fields of the call record carry them.
inline uint32_t Address(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace zonte::testing
