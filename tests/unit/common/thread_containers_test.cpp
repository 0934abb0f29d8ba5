// The lock-protected containers and the plain lists they guard.
#include "common/thread_containers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "common/errors.h"

namespace zonte {
namespace {

using namespace std::chrono_literals;

// Counts how many of its kind are alive, to see who frees what.
class Tracked : public TObject {
 public:
  // Each construction counts up the shared counter and each destruction counts it down, so the
  // counter shows how many are alive.
  explicit Tracked(int& alive) : alive_(alive) { ++alive_; }
  ~Tracked() override { --alive_; }

 private:
  // The counter lives in the test and outlasts every Tracked.
  int& alive_;
};

// Makes the protected Lock accessor public so that threads can compare the address of the lock
// they got.
class ExposedThreadObject : public TThreadObject {
 public:
  using TThreadObject::Lock;
  using TThreadObject::TThreadObject;
};

// Without an argument the object guards itself, so locking returns this. Given an object, both the
// lock calls and the scoped ReadLocked and WriteLocked hand back that object instead.
TEST(ThreadObjectTest, GuardsItselfOrTheGivenObject) {
  TThreadObject self;
  EXPECT_EQ(self.LockRead(), &self);
  self.UnlockRead();
  EXPECT_EQ(self.LockWrite(), &self);
  self.UnlockWrite();

  TObject guarded;
  TThreadObject other(&guarded);
  EXPECT_EQ(other.ReadLocked().Get(), &guarded);
  EXPECT_EQ(other.WriteLocked().Get(), &guarded);
}

// A fresh object has no lock until the first LockRead creates one.
TEST(ThreadObjectTest, LockIsCreatedOnFirstRequestOnly) {
  TThreadObject object;
  EXPECT_FALSE(object.HasLock());
  object.LockRead();
  EXPECT_TRUE(object.HasLock());
  object.UnlockRead();
}

// Four threads meet at a spin barrier, so their first LockRead calls start together. A single
// address in seen shows that lazy creation made one lock, not several. The 20 rounds give a race
// more chances to show.
TEST(ThreadObjectTest, SimultaneousFirstRequestsShareOneLock) {
  for (int round = 0; round < 20; ++round) {
    ExposedThreadObject object;
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<const void*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        // Each thread counts itself in and then yields until all four have arrived.
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        object.LockRead();
        seen[i] = &object.Lock();
        object.UnlockRead();
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
  }
}

// An owning list frees entries on Clear and on destruction. A non-owning list leaves two alive
// after Clear and three after the third Add and destruction; keep then frees those.
TEST(ThreadObjectListTest, OwnsObjectsDecidesWhetherEntriesAreFreed) {
  struct Case {
    bool owns;
    int aliveAfterClear;
    int aliveAfterDestruction;
  };
  for (const Case& c : {Case{true, 0, 0}, Case{false, 2, 3}}) {
    SCOPED_TRACE(c.owns);
    int alive = 0;
    std::vector<std::unique_ptr<Tracked>> keep;  // frees what the list leaves alive
    auto make = [&] {
      auto* object = new Tracked(alive);
      // Only unowned objects go into keep, so each object is freed once.
      if (!c.owns) keep.emplace_back(object);
      return object;
    };
    {
      TThreadObjectList list(c.owns);
      list.Add(make());
      list.Add(make());
      EXPECT_EQ(list.Count(), 2);
      list.Clear();
      EXPECT_EQ(list.Count(), 0);
      EXPECT_EQ(alive, c.aliveAfterClear);
      list.Add(make());
    }
    EXPECT_EQ(alive, c.aliveAfterDestruction);
  }
}

// Count runs while this thread holds the write lock taken by LockList. The test hangs if Count
// waits on that lock.
TEST(ThreadObjectListTest, WriterMayCountWithoutBlockingItself) {
  TThreadObjectList list(true);
  TObjectList* guarded = list.LockList();
  guarded->Add(new TObject);
  EXPECT_EQ(list.Count(), 1);
  list.UnlockWrite();
}

// Unwinding from the EListError thrown by Items(5) must release the scoped write lock. Otherwise
// the Add on the other thread never gets the lock and join never returns.
TEST(ThreadObjectListTest, AccessIsReleasedWhenTheWorkThrows) {
  TThreadObjectList list(true);
  EXPECT_THROW(
      {
        auto access = list.WriteLocked();
        access->Items(5);  // out of bounds
      },
      EListError);
  std::thread other([&] { list.Add(new TObject); });
  other.join();
  EXPECT_EQ(list.Count(), 1);
}

// Four threads add 250 entries each, so a count of 1000 shows that no Add was lost.
TEST(ThreadObjectListTest, ConcurrentAddersLoseNoEntry) {
  TThreadObjectList list(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) list.Add(new TObject);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(list.Count(), 1000);
}

// After Insert(0, c) the order is c, a, b. Extract takes b out without freeing it. Remove frees c
// and returns its former index 0, and gives -1 once c is gone. With one entry left, Delete(1) and
// Insert(3) are out of range.
TEST(ObjectListTest, DeleteRemoveAndExtract) {
  int alive = 0;
  TObjectList list(true);
  Tracked* a = new Tracked(alive);
  Tracked* b = new Tracked(alive);
  Tracked* c = new Tracked(alive);
  list.Add(a);
  list.Add(b);
  list.Insert(0, c);
  EXPECT_EQ(list.IndexOf(c), 0);
  EXPECT_EQ(list[1], a);
  EXPECT_EQ(list.Extract(b), b);  // handed back, not freed
  EXPECT_EQ(alive, 3);
  delete b;
  EXPECT_EQ(list.Remove(c), 0);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(list.Remove(c), -1);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Insert(3, nullptr), EListError);
  list.Delete(0);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(list.Count(), 0);
}

// AddObject returns the new index and keeps duplicate strings. IndexOf ignores case and finds the
// first match. Neither Clear nor destruction frees the objects, which live on the stack here.
TEST(ThreadStringListTest, KeepsDuplicatesAndNeverOwnsObjects) {
  int alive = 0;
  Tracked first(alive), second(alive);
  {
    TThreadStringList list;
    EXPECT_EQ(list.AddObject("COM1", &first), 0);
    EXPECT_EQ(list.AddObject("COM1", &second), 1);
    EXPECT_EQ(list.Count(), 2);
    {
      auto access = list.ReadLocked();
      EXPECT_EQ(access->Objects(1), &second);
      EXPECT_EQ(access->IndexOf("com1"), 0);  // ignoring case, the first match
      EXPECT_EQ(access->IndexOf("COM2"), -1);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(alive, 2);
    list.AddObject("left", &first);
  }
  EXPECT_EQ(alive, 2);
}

// The reader holds a read lock for 50 ms while the main thread deletes the list. next numbers the
// events, so readerDone below destroyed shows that delete returned only after the read finished.
TEST(ThreadStringListTest, DestructionWaitsForCurrentReader) {
  auto* list = new TThreadStringList;
  list->AddObject("x", nullptr);
  std::atomic<int> next{0};
  int readerDone = -1, destroyed = -1;
  std::atomic<bool> reading{false};
  std::thread reader([&] {
    TStringList* strings = list->LockRead();
    reading = true;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(strings->Strings(0), "x");
    readerDone = next++;
    list->UnlockRead();
  });
  while (!reading) std::this_thread::yield();
  delete list;
  destroyed = next++;
  reader.join();
  EXPECT_LT(readerDone, destroyed);
}

// LockList gives the editable list, and Count from the same thread must not block. After Delete(0)
// one entry is left, so index 1 throws.
TEST(ThreadStringListTest, WriterMayCountAndStringsAreEditable) {
  TThreadStringList list;
  TStringList* strings = list.LockList();
  strings->Add("a");
  strings->Insert(0, "b");
  strings->SetString(1, "c");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(strings->Strings(0), "b");
  EXPECT_EQ(strings->Strings(1), "c");
  strings->Delete(0);
  EXPECT_THROW(strings->Strings(1), EListError);
  list.UnlockList();
}

// ZONTE_ASSERT throws EAssertionFailed, whose message gives the unit path and the line. In the
// shown case AssertionMessage shortens the Windows path to the part from "src" on and keeps a bare
// file name whole.
TEST(AssertionTest, MessageNamesTheUnitAndLine) {
  // Two lines below is the ZONTE_ASSERT call.
  const int line = __LINE__ + 2;
  try {
    ZONTE_ASSERT(1 + 1 == 3);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()),
              "Assertion failure (" + e.UnitPath() + ", line " + std::to_string(line) + ")");
    EXPECT_TRUE(e.UnitPath().ends_with("tests/unit/common/thread_containers_test.cpp"));
    EXPECT_EQ(e.Line(), line);
  }
  EXPECT_EQ(AssertionMessage("Assertion failure", "C:\\build\\src\\host\\x.cpp", 12),
            "Assertion failure (src\\host\\x.cpp, line 12)");
  EXPECT_EQ(AssertionMessage("Index check", "unit.pas", 7), "Index check (unit.pas, line 7)");
}

}  // namespace
}  // namespace zonte
