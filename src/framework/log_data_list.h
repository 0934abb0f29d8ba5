// The bounded log buffer an instance keeps for the host: identical lines in a
// row are folded into one entry with a repeat count, the oldest lines go when
// it is full, and the host takes the whole text over with GetLogEx.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/thread_containers.h"

namespace zonte {

inline constexpr int kLogCapacity = 51200;

// Each entry's object slot holds the number of further identical lines that
// followed it directly (an integer, not an object: the list owns no objects).
class TLogDataList : public TThreadStringList {
 public:
  explicit TLogDataList(int capacity = kLogCapacity) : capacity_(capacity) {}

  int Capacity() const { return capacity_; }
  void Add(std::string_view line);

  // Result of handing the log over to a caller's buffer.
  struct THandOver {
    uint32_t length = 0;  // byte length of the whole log text
    uint32_t copied = 0;  // bytes written into the buffer (0 or length)
  };
  // Closes the pending repeat suffix and copies the log text (each entry and
  // CR LF) into buffer when it fits. A capacity of 0 discards the lines, a
  // buffer too small for the whole text leaves them in place.
  THandOver HandOver(char* buffer, uint32_t capacity);

  // The log text as it would be handed over, with the pending suffix; for
  // inspection, changes nothing.
  std::string Text();

  // Lines that could not be buffered (memory ran out while they were made or
  // stored): counted without allocating, so that a line can say so later.
  void NoteLostLine() noexcept { lostLines_.fetch_add(1, std::memory_order_relaxed); }
  uint32_t LostLines() const noexcept { return lostLines_.load(std::memory_order_relaxed); }
  // The lines a report has now told of.
  void LostLinesReported(uint32_t count) noexcept {
    lostLines_.fetch_sub(count, std::memory_order_relaxed);
  }

 private:
  int capacity_;
  std::atomic<uint32_t> lostLines_{0};
};

// The levels of log lines.
enum TLogLevel : int {
  kLogException = 0,  // exceptions and call stacks
  kLogError = 1,
  kLogNotice = 2,
};

// The line as it is buffered: the byte level + 1 (bit 7 for a marked line),
// "title. " when there is a title, then text with CR and LF turned to spaces.
std::string FormatLogLine(int level, std::string_view title, std::string_view text, bool marked);

}  // namespace zonte
