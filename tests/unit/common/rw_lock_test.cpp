// The multi-reader/exclusive-writer lock under real threads.
#include "common/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/errors.h"

namespace zonte {
namespace {

using namespace std::chrono_literals;

// Counts arrivals; Wait returns false when not all arrived in time, so that a
// broken lock fails the test instead of hanging it.
class Rendezvous {
 public:
  explicit Rendezvous(int expected) : expected_(expected) {}
  bool ArriveAndWait() {
    std::unique_lock<std::mutex> guard(mutex_);
    if (++arrived_ >= expected_) changed_.notify_all();
    return changed_.wait_for(guard, 10s, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int expected_;
  int arrived_ = 0;
};

// An order of events across threads: each Mark returns its position.
class Sequence {
 public:
  int Mark() { return next_.fetch_add(1); }

 private:
  std::atomic<int> next_{0};
};

TEST(RwLockTest, ReadersHoldAccessAtTheSameTime) {
  TMultiReadExclusiveWriteSynchronizer lock;
  constexpr int kReaders = 4;
  Rendezvous allInside(kReaders);
  std::atomic<int> metInside{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kReaders; ++i)
    threads.emplace_back([&] {
      ReadGuard guard(lock);
      if (allInside.ArriveAndWait()) ++metInside;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(metInside, kReaders);
}

TEST(RwLockTest, WriterExcludesReadersAndWriters) {
  // Writers keep two counters equal only under write access; a reader that
  // ever sees them differ has overlapped a writer.
  TMultiReadExclusiveWriteSynchronizer lock;
  long first = 0, second = 0;
  std::atomic<int> torn{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        WriteGuard guard(lock);
        ++first;
        std::this_thread::yield();
        ++second;
      }
    });
  for (int r = 0; r < 3; ++r)
    threads.emplace_back([&] {
      while (!stop) {
        ReadGuard guard(lock);
        long a = first;
        std::this_thread::yield();
        if (a != second) ++torn;
      }
    });
  for (int w = 0; w < 3; ++w) threads[w].join();
  stop = true;
  for (size_t r = 3; r < threads.size(); ++r) threads[r].join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(first, 6000);
  EXPECT_EQ(second, 6000);
}

TEST(RwLockTest, ReaderWaitsForWriterToRelease) {
  TMultiReadExclusiveWriteSynchronizer lock;
  Sequence order;
  int released = -1, entered = -1;
  lock.BeginWrite();
  std::thread reader([&] {
    ReadGuard guard(lock);
    entered = order.Mark();
  });
  std::this_thread::sleep_for(50ms);  // room for a broken lock to let the reader in
  released = order.Mark();
  lock.EndWrite();
  reader.join();
  EXPECT_LT(released, entered);
}

TEST(RwLockTest, ReentrantReadAndWrite) {
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginRead();
  lock.BeginRead();
  EXPECT_EQ(lock.ReadDepth(), 2);
  lock.EndRead();
  EXPECT_EQ(lock.ReadDepth(), 1);
  lock.EndRead();
  EXPECT_EQ(lock.ReadDepth(), 0);

  EXPECT_TRUE(lock.BeginWrite());
  EXPECT_TRUE(lock.BeginWrite());
  lock.BeginRead();  // the writer may read
  lock.BeginRead();
  lock.EndRead();
  lock.EndRead();
  lock.EndWrite();
  EXPECT_TRUE(lock.HoldsWrite());
  lock.EndWrite();
  EXPECT_FALSE(lock.HoldsWrite());

  // All released: another thread gets write access at once.
  std::thread other([&] { WriteGuard guard(lock); });
  other.join();
}

TEST(RwLockTest, WriterThatReadsStaysAReaderAfterEndWrite) {
  TMultiReadExclusiveWriteSynchronizer lock;
  Sequence order;
  int readEnded = -1, otherWrote = -1;
  lock.BeginWrite();
  lock.BeginRead();
  lock.EndWrite();
  EXPECT_EQ(lock.ReadDepth(), 1);
  std::thread writer([&] {
    WriteGuard guard(lock);
    otherWrote = order.Mark();
  });
  std::this_thread::sleep_for(50ms);
  readEnded = order.Mark();
  lock.EndRead();
  writer.join();
  EXPECT_LT(readEnded, otherWrote);
}

TEST(RwLockTest, NestedReadIsGrantedWhileAWriterWaits) {
  // A waiting writer holds back new readers, but not a thread that already
  // reads: otherwise that thread and the writer would wait for each other.
  TMultiReadExclusiveWriteSynchronizer lock;
  lock.BeginRead();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    WriteGuard guard(lock);
    wrote = true;
  });
  std::this_thread::sleep_for(50ms);
  lock.BeginRead();
  EXPECT_FALSE(wrote);
  lock.EndRead();
  lock.EndRead();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(RwLockTest, ReaderUpgradesOnlyWhenItIsTheOnlyHolder) {
  TMultiReadExclusiveWriteSynchronizer lock;
  Sequence order;
  int otherReleased = -1, upgraded = -1;
  Rendezvous bothReading(2);
  std::thread otherReader([&] {
    lock.BeginRead();
    bothReading.ArriveAndWait();
    std::this_thread::sleep_for(50ms);
    otherReleased = order.Mark();
    lock.EndRead();
  });
  lock.BeginRead();
  ASSERT_TRUE(bothReading.ArriveAndWait());
  EXPECT_TRUE(lock.BeginWrite());
  upgraded = order.Mark();
  EXPECT_TRUE(lock.HoldsWrite());
  EXPECT_EQ(lock.ReadDepth(), 1);
  lock.EndWrite();
  lock.EndRead();
  otherReader.join();
  EXPECT_LT(otherReleased, upgraded);
}

TEST(RwLockTest, TwoReadersUpgradingAtOnceBothGetWriteAccessInTurn) {
  TMultiReadExclusiveWriteSynchronizer lock;
  Rendezvous bothReading(2);
  std::atomic<int> inside{0}, overlaps{0}, fresh{0};
  auto upgrader = [&] {
    lock.BeginRead();
    bothReading.ArriveAndWait();
    if (lock.BeginWrite()) ++fresh;
    if (++inside != 1) ++overlaps;
    std::this_thread::sleep_for(10ms);
    --inside;
    lock.EndWrite();
    lock.EndRead();
  };
  std::thread a(upgrader), b(upgrader);
  a.join();
  b.join();
  EXPECT_EQ(overlaps, 0);
  // The second one to write lent out its read access to the first: it is told
  // that what it read may be stale.
  EXPECT_EQ(fresh, 1);
}

TEST(RwLockTest, ReleasingAccessNotHeldIsAnAssertionFailure) {
  TMultiReadExclusiveWriteSynchronizer lock;
  EXPECT_THROW(lock.EndWrite(), EAssertionFailed);
  EXPECT_THROW(lock.EndRead(), EAssertionFailed);

  lock.BeginWrite();
  std::string message;
  std::thread stranger([&] {
    try {
      lock.EndWrite();
    } catch (const EAssertionFailed& e) {
      message = e.what();
    }
  });
  stranger.join();
  EXPECT_TRUE(lock.HoldsWrite());  // the owner's access is untouched
  lock.EndWrite();
  EXPECT_EQ(message.rfind("Assertion failure (src/common/rw_lock.cpp, line ", 0), 0u) << message;
  EXPECT_EQ(message.back(), ')');
}

TEST(RwLockTest, ReadGuardReleasesWhenTheWorkThrows) {
  TMultiReadExclusiveWriteSynchronizer lock;
  try {
    WriteGuard guard(lock);
    throw std::runtime_error("work failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.HoldsWrite());
  std::thread other([&] { WriteGuard guard(lock); });
  other.join();
}

}  // namespace
}  // namespace zonte
