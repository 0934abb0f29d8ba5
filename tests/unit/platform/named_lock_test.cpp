#include "platform/named_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zonte::platform {
namespace {

TEST(NamedLockTest, NameIsTheLowerCasePathWithOtherCharactersReplaced) {
  EXPECT_EQ(NamedLockNameForPath("C:\\Data\\Zonte 7.INI"), "c__data_zonte_7_ini");
  EXPECT_EQ(NamedLockNameForPath("/tmp/\xC9t\xE9.ini"), "_tmp__t__ini");
  EXPECT_EQ(NamedLockNameForPath(""), "");
}

// Two lock objects of one name exclude each other even within one process,
// as two host processes using the same INI file must.
TEST(NamedLockTest, LocksOfOneNameExcludeEachOther) {
  const std::string name = NamedLockNameForPath(
      "zonte-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  NamedLock first(name);
  NamedLock second(name, 10);
  std::atomic<int> inside{0};
  std::atomic<bool> secondEntered{false};
  first.Acquire();
  std::thread other([&] {
    NamedLockGuard guard(second);
    secondEntered = true;
    inside.fetch_add(1);
  });
  // The other thread cannot get in while the first lock is held.
  for (int i = 0; i < 50 && !secondEntered; ++i) std::this_thread::yield();
  EXPECT_FALSE(secondEntered);
  first.Release();
  other.join();
  EXPECT_TRUE(secondEntered);
  // Released by the guard: it can be taken again at once.
  NamedLockGuard again(first);
  EXPECT_EQ(inside.load(), 1);
}

}  // namespace
}  // namespace zonte::platform
