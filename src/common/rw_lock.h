// The multi-reader/exclusive-writer lock that guards every shared list, with
// RAII guards. Re-entrant per thread for readers and writers; the writer may
// also read, and a reader may ask to write.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zonte {

class TMultiReadExclusiveWriteSynchronizer {
 public:
  TMultiReadExclusiveWriteSynchronizer() = default;
  TMultiReadExclusiveWriteSynchronizer(const TMultiReadExclusiveWriteSynchronizer&) = delete;
  TMultiReadExclusiveWriteSynchronizer& operator=(const TMultiReadExclusiveWriteSynchronizer&) =
      delete;
  ~TMultiReadExclusiveWriteSynchronizer() = default;

  void BeginRead();
  // Raises EAssertionFailed when the calling thread holds no read access.
  void EndRead();
  // Returns false when the calling thread held read access, had to wait, and
  // another thread wrote meanwhile: what it read before may be stale.
  bool BeginWrite();
  // Raises EAssertionFailed when the calling thread does not hold write access.
  void EndWrite();

  // For tests and checks: what the calling thread holds.
  bool HoldsWrite() const;
  int ReadDepth() const;

 private:
  struct Reader {
    std::thread::id thread;
    int depth;
    bool upgrading;  // waiting for write access; its read access counts as lent out
  };

  Reader* FindReader(std::thread::id thread);
  const Reader* FindReader(std::thread::id thread) const;
  bool WriteAvailableTo(std::thread::id thread) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reader> readers_;  // few threads at a time: a vector beats a map
  std::thread::id writer_;
  int writeDepth_ = 0;
  int waitingWriters_ = 0;
  uint32_t writeSerial_ = 0;  // counts granted write accesses, for BeginWrite's result
};

class ReadGuard {
 public:
  explicit ReadGuard(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
    lock_.BeginRead();
  }
  ~ReadGuard() { lock_.EndRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};

class WriteGuard {
 public:
  explicit WriteGuard(TMultiReadExclusiveWriteSynchronizer& lock) : lock_(lock) {
    lock_.BeginWrite();
  }
  ~WriteGuard() { lock_.EndWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& lock_;
};

}  // namespace zonte
