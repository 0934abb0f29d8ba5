// A growing byte buffer written through raw pointers: a writer reserves room
// for the most a piece can take, writes it, and commits what it wrote. The
// encoders keep their documents' texts in these and reuse them packet after
// packet, so that a packet costs no allocation once the first has been seen.
// Fixed pieces of text are string literals, their lengths never counted by hand.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

namespace zonte::encoding {

// A piece of fixed text: a string literal without its terminating zero.
template <size_t N>
inline char* PutLiteral(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + (N - 1);
}
template <size_t N>
constexpr size_t LiteralSize(const char (&)[N]) {
  return N - 1;
}

class TTextBuffer {
 public:
  TTextBuffer() = default;
  TTextBuffer(const TTextBuffer&) = delete;
  TTextBuffer& operator=(const TTextBuffer&) = delete;
  TTextBuffer(TTextBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ~TTextBuffer() { std::free(data_); }

  // Room for count pieces of at most perPiece bytes and extra bytes more; a
  // size beyond the address space fails as memory that cannot be had.
  static size_t RoomFor(size_t count, size_t perPiece, size_t extra = 0) {
    constexpr size_t kLargest = std::numeric_limits<size_t>::max() / 2;
    if (extra > kLargest || count > (kLargest - extra) / perPiece) throw std::bad_alloc();
    return count * perPiece + extra;
  }

  // Room for n more bytes at the end; valid until the next Reserve. Fails
  // with std::bad_alloc and leaves the text as it was.
  char* Reserve(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_ + size_;
  }
  // The end of what was written since Reserve.
  void CommitTo(const char* end) { size_ = static_cast<size_t>(end - data_); }

  // text may be null when n is 0 (the data of an empty buffer).
  void Append(const char* text, size_t n) {
    if (n == 0) return;
    std::memcpy(Reserve(n), text, n);
    size_ += n;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  template <size_t N>
  void AppendLiteral(const char (&text)[N]) {
    Append(text, N - 1);
  }
  void Push(char c) {
    *Reserve(1) = c;
    ++size_;
  }

  const char* Data() const { return data_; }
  size_t Size() const { return size_; }
  std::string_view View() const { return {data_, size_}; }
  std::string_view View(size_t from, size_t to) const { return {data_ + from, to - from}; }
  void Clear() { size_ = 0; }
  void Truncate(size_t size) { size_ = size; }

 private:
  void Grow(size_t n) {
    // Room beyond what the address space holds is memory that cannot be had.
    constexpr size_t kLargest = std::numeric_limits<size_t>::max() / 2;
    if (n > kLargest - size_) throw std::bad_alloc();
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity - size_ < n) capacity = capacity > kLargest / 2 ? kLargest : capacity * 2;
    char* data = static_cast<char*>(std::realloc(data_, capacity));
    if (data == nullptr) throw std::bad_alloc();
    data_ = data;
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace zonte::encoding
