// The lock-protected params list: the list is reached only with the lock,
// and writers and readers on several threads leave it whole.
#include "params/thread_params_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace zonte {
namespace {

// The list handed out is a separate object from the holder, so the two TObject pointers differ.
TEST(ThreadParamsList, LockHandsOutTheOwnedList) {
  TtovThreadParamsList shared;
  EXPECT_FALSE(shared.HasLock());  // created on the first request
  TtovParamsList* written = shared.LockWrite();
  ASSERT_NE(written, nullptr);
  EXPECT_NE(static_cast<TObject*>(written), static_cast<TObject*>(&shared));
  written->Add("x", ole::Variant::FromInt32(1));
  // The writer may also read.
  EXPECT_EQ(shared.LockRead(), written);
  // The read lock is released before the write lock, in reverse order of taking.
  shared.UnlockRead();
  shared.UnlockWrite();
  // The lock object now exists and stays after the list is unlocked.
  EXPECT_TRUE(shared.HasLock());
  // LockList hands out the same list under the write lock and is paired with UnlockWrite.
  EXPECT_EQ(shared.LockList(), written);
  shared.UnlockWrite();
  EXPECT_EQ(shared.ReadLocked()->Count(), 1);
}

TEST(ThreadParamsList, WritersAndReadersOnSeveralThreads) {
  TtovThreadParamsList shared;
  constexpr int kWriters = 4, kPerWriter = 300;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        // The guard holds the write lock for one pass of the loop, so each Add and row marker is
        // made under it.
        auto list = shared.WriteLocked();
        list->Add("w" + std::to_string(w) + "_" + std::to_string(i), ole::Variant::FromInt32(i));
        if (i % 50 == 49) list->AddRowMarker();
      }
    });
  }
  threads.emplace_back([&] {
    while (!done.load()) {
      auto list = shared.ReadLocked();
      const int count = list->Count();
      for (int i = 0; i < count; ++i)
        if (list->Items(i) == nullptr) ++badReads;
      // The lookup runs under the read lock while writers wait; its result is not checked.
      list->IndexOf("w0_299");
    }
  });
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  done = true;
  threads.back().join();
  EXPECT_EQ(badReads.load(), 0);
  auto list = shared.ReadLocked();
  // Each writer adds 300 items and a row marker at i = 49, 99, ..., 299, six in all, so 4 × (300 +
  // 6) = 1224.
  EXPECT_EQ(list->Count(), kWriters * (kPerWriter + kPerWriter / 50));
  for (int w = 0; w < kWriters; ++w) EXPECT_GE(list->IndexOf("W" + std::to_string(w) + "_299"), 0);
}

}  // namespace
}  // namespace zonte
