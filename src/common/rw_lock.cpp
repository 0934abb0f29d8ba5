#include "common/rw_lock.h"

#include <algorithm>

#include "common/errors.h"

namespace zonte {

TMultiReadExclusiveWriteSynchronizer::Reader* TMultiReadExclusiveWriteSynchronizer::FindReader(
    std::thread::id thread) {
  for (Reader& reader : readers_)
    if (reader.thread == thread) return &reader;
  return nullptr;
}

const TMultiReadExclusiveWriteSynchronizer::Reader*
TMultiReadExclusiveWriteSynchronizer::FindReader(std::thread::id thread) const {
  for (const Reader& reader : readers_)
    if (reader.thread == thread) return &reader;
  return nullptr;
}

// Write access goes to a thread when nobody writes and every other reader is
// itself waiting to write. Such a waiting reader has lent out its read access:
// without that, two readers asking to write at once would wait for each other
// for ever.
bool TMultiReadExclusiveWriteSynchronizer::WriteAvailableTo(std::thread::id thread) const {
  if (writeDepth_ > 0) return false;
  for (const Reader& reader : readers_)
    if (reader.thread != thread && !reader.upgrading) return false;
  return true;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  if (Reader* reader = FindReader(self)) {  // nested: never waits
    ++reader->depth;
    return;
  }
  if (!(writeDepth_ > 0 && writer_ == self)) {
    // A new reader lets waiting writers go first, so that a stream of readers
    // cannot starve them.
    changed_.wait(guard, [&] { return writeDepth_ == 0 && waitingWriters_ == 0; });
  }
  readers_.push_back({self, 1, false});
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(mutex_);
  Reader* reader = FindReader(self);
  ZONTE_ASSERT(reader != nullptr);
  if (--reader->depth == 0) {
    readers_.erase(readers_.begin() + (reader - readers_.data()));
    // Only writers wait for readers to leave.
    if (waitingWriters_ > 0) changed_.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  if (writeDepth_ > 0 && writer_ == self) {
    ++writeDepth_;
    return true;
  }
  const uint32_t serialBefore = writeSerial_;
  Reader* reader = FindReader(self);
  if (reader) {
    reader->upgrading = true;
  }
  ++waitingWriters_;
  // Other upgraders may proceed while this one waits.
  if (reader) changed_.notify_all();
  changed_.wait(guard, [&] { return WriteAvailableTo(self); });
  --waitingWriters_;
  if (reader) {
    reader = FindReader(self);  // the vector may have moved meanwhile
    reader->upgrading = false;
  }
  writer_ = self;
  writeDepth_ = 1;
  ++writeSerial_;
  return writeSerial_ - serialBefore == 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> guard(mutex_);
  ZONTE_ASSERT(writeDepth_ > 0 && writer_ == self);
  if (--writeDepth_ == 0) {
    writer_ = std::thread::id();
    changed_.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::HoldsWrite() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writeDepth_ > 0 && writer_ == std::this_thread::get_id();
}

int TMultiReadExclusiveWriteSynchronizer::ReadDepth() const {
  std::lock_guard<std::mutex> guard(mutex_);
  const Reader* reader = FindReader(std::this_thread::get_id());
  return reader ? reader->depth : 0;
}

}  // namespace zonte
