// The host's entry for sent blocks (host_entry.h), exported under its
// undecorated name by the program this object is linked into.
#include "tools/host_driver/host_entry.h"

#include <mutex>
#include <utility>

#ifdef _WIN32
// Records every block sent to the exported entry in one process-wide store guarded by a mutex.
// Tests read, take, count or clear the records and choose the entry's answer. The answer is a
// fixed number, 0 unless set, or each block's own size. The entry copies the sent bytes during the
// call, so a record stays valid after the sender reuses its buffer.
#define ZONTE_HOST_EXPORT extern "C" __declspec(dllexport) __attribute__((stdcall))
#else
#define ZONTE_HOST_EXPORT extern "C" __attribute__((stdcall, visibility("default"), used))
#endif

namespace zonte::host_driver {

namespace {

struct TSentStore {
  std::mutex mutex;
  std::vector<TSentBlock> blocks;
  int32_t answer = 0;
  bool answerSize = false;
};

TSentStore& Store() {
  // A function-local static is built on first use, so the entry works whenever it is first called.
  static TSentStore store;
  return store;
}

}  // namespace

std::vector<TSentBlock> SentBlocks() {
  std::lock_guard guard(Store().mutex);
  return Store().blocks;
}

std::vector<TSentBlock> TakeSentBlocks() {
  std::lock_guard guard(Store().mutex);
  // Leaves an empty vector behind, so each block lands in exactly one take.
  return std::exchange(Store().blocks, {});
}

size_t SentBlockCount() {
  std::lock_guard guard(Store().mutex);
  return Store().blocks.size();
}

void ClearSentBlocks() {
  std::lock_guard guard(Store().mutex);
  Store().blocks.clear();
}

void AnswerSendsWith(int32_t answer) {
  std::lock_guard guard(Store().mutex);
  Store().answer = answer;
  // Setting a fixed answer turns off answering with the size.
  Store().answerSize = false;
}

void AnswerSendsWithTheirSize() {
  std::lock_guard guard(Store().mutex);
  // The stored fixed answer is kept and returns once AnswerSendsWith is called again.
  Store().answerSize = true;
}

}  // namespace zonte::host_driver

ZONTE_HOST_EXPORT int32_t ZozoRedave_SendDataEx(uint32_t reserved1, uint32_t dataSourceId,
                                                uint32_t reserved2, uint32_t zero, uint32_t flags,
                                                uint32_t data, uint32_t size) {
  using namespace zonte::host_driver;
  TSentStore& store = Store();
  std::lock_guard guard(store.mutex);
  // The store stays locked while the block is copied, so concurrent sends keep their order.
  store.blocks.push_back(
      {reserved1, dataSourceId, reserved2, zero, flags, data, size,
       std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(data)), size)});
  return store.answerSize ? static_cast<int32_t>(size) : store.answer;
}
