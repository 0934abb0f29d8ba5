// The thread-bound timer and the translator's 20-second release of its
// dictionary, driven by an injected clock and the message pump of the owner
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/tov_timer_ex.h"
#include "framework/translator.h"
#include "platform/message_sink.h"
#include "platform/platform.h"
#include "platform/stand_in.h"
#include "support/scratch_folder.h"

namespace zonte::testing {
namespace {

std::atomic<uint64_t> gNow{1000000};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::stand_in::OverrideTicks(true, [] { return gNow.load(); });
    platform::message_sink::ClearQueue();
  }
  void TearDown() override {
    platform::stand_in::RestoreTicks();
    platform::message_sink::ClearQueue();
  }
  static void PumpAll() {
    while (platform::PumpOneMessage() != platform::PumpStep::kNone) {
    }
  }
};

TEST_F(TimerTest, TheDictionaryIsReleased20SecondsAfterTheLastRun) {
  TScratchFolder folder;
  WriteFile(folder.File("a.lng"), "[Languages]\n$DE = Deutsch\n\nEN:>Save\nDE:>Speichern\n\n");
  TWtransl translator(nullptr);
  translator.DefaultKeyLanguage = "EN";
  translator.LanguageFile = folder.File("a.lng");
  std::u16string text = u"Save";
  ASSERT_TRUE(translator.Translate("DE", nullptr, &text, "EN"));
  ASSERT_NE(translator.ReleaseTimer(), nullptr);
  EXPECT_EQ(translator.ReleaseTimer()->Interval(), 20000u);
  EXPECT_EQ(translator.ReleaseTimer()->OwnerThread(), platform::CurrentThreadId());

  gNow += 19999;
  PumpAll();
  EXPECT_TRUE(translator.HasDictionary());
  // A run restarts the 20 seconds.
  text = u"Save";
  translator.Translate("DE", nullptr, &text, "EN");
  gNow += 19999;
  PumpAll();
  EXPECT_TRUE(translator.HasDictionary());
  EXPECT_EQ(translator.EntryCount(), 1);

  gNow += 1;
  PumpAll();
  EXPECT_FALSE(translator.HasDictionary());
  EXPECT_EQ(translator.EntryCount(), 0);
  EXPECT_FALSE(translator.ReleaseTimer()->Enabled()) << "the timer stopped itself";

  // The next run loads the dictionary again.
  text = u"Save";
  EXPECT_TRUE(translator.Translate("DE", nullptr, &text, "EN"));
  EXPECT_EQ(text, u"Speichern");
  EXPECT_TRUE(translator.HasDictionary());
}

// A thread that owns a timer and pumps its messages until told to stop.
class TOwnerThread {
 public:
  TOwnerThread() {
    thread_ = std::thread([this] {
      auto* timer = new TtovTimerEx(nullptr);
      timer->SetEnabled(false);
      timer->SetInterval(100);
      timer->OnTimer = TTimerNotify::Of(
          [](void* self, TtovTimerEx*) {
            auto* owner = static_cast<TOwnerThread*>(self);
            owner->ticks++;
            if (platform::CurrentThreadId() != owner->threadId) owner->foreignTicks++;
          },
          this);
      {
        std::lock_guard guard(mutex_);
        threadId = platform::CurrentThreadId();
        timer_ = timer;
      }
      ready_.notify_all();
      while (!stop_) {
        while (platform::PumpOneMessage() != platform::PumpStep::kNone) {
        }
        for (const auto& msg : platform::message_sink::TakeDispatched())
          if (msg.message == platform::kTimerStateMessage) stateMessages++;
        pumps++;
        std::this_thread::yield();
      }
    });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return timer_ != nullptr; });
  }
  ~TOwnerThread() {
    stop_ = true;
    thread_.join();
  }
  TtovTimerEx* Timer() { return timer_; }
  // Returns once the owner thread has gone through its pump n more times.
  void WaitPumps(int n) {
    const int target = pumps + n;
    while (pumps < target) std::this_thread::yield();
  }

  std::atomic<int> ticks{0}, foreignTicks{0}, stateMessages{0}, pumps{0};
  uint32_t threadId = 0;

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  TtovTimerEx* timer_ = nullptr;
  std::atomic<bool> stop_{false};
};

TEST_F(TimerTest, ATimerTicksOnlyOnItsOwnerThread) {
  TOwnerThread owner;
  TtovTimerEx* timer = owner.Timer();
  EXPECT_EQ(timer->OwnerThread(), owner.threadId);

  // Started from this thread: the change travels as message 2064.
  timer->SetEnabled(true);
  owner.WaitPumps(2);
  EXPECT_EQ(owner.stateMessages, 1);
  gNow += 100;
  PumpAll();  // this thread's pump never runs another thread's timer
  owner.WaitPumps(2);
  EXPECT_EQ(owner.ticks, 1);
  EXPECT_EQ(owner.foreignTicks, 0);

  timer->SetEnabled(false);
  owner.WaitPumps(2);
  gNow += 1000;
  owner.WaitPumps(2);
  EXPECT_EQ(owner.ticks, 1) << "stopped from this thread";

  timer->SetEnabled(true);
  owner.WaitPumps(2);
  // Freed from this thread while the owner pumps: no tick after that.
  delete timer;
  const int ticksAtDestruction = owner.ticks;
  gNow += 1000;
  owner.WaitPumps(3);
  EXPECT_EQ(owner.ticks, ticksAtDestruction);
}

// Owned by a translator and freed by its component part, after the
// translator's own members are gone: notes whether the release timer was
// still one of the translator's components then.
class TTimerProbe : public TComponent {
 public:
  TTimerProbe(TComponent* owner, std::atomic<int>& timersLeft)
      : TComponent(owner), timersLeft_(timersLeft) {}
  ~TTimerProbe() override {
    int timers = 0;
    for (int i = 0; i < Owner()->ComponentCount(); ++i)
      if (dynamic_cast<TtovTimerEx*>(Owner()->Component(i)) != nullptr) ++timers;
    timersLeft_ = timers;
  }

 private:
  std::atomic<int>& timersLeft_;
};

TEST_F(TimerTest, ATranslatorFreedFromAnotherThreadStopsItsTimerFirst) {
  TScratchFolder folder;
  WriteFile(folder.File("a.lng"), "EN:>Save\nDE:>Speichern\n\n");
  std::atomic<TWtransl*> made{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<int> pumps{0};
  std::atomic<int> timersLeft{-1};
  std::atomic<bool> timerMade{false};
  std::thread owner([&] {
    auto* translator = new TWtransl(nullptr);
    translator->LanguageFile = folder.File("a.lng");
    std::u16string text = u"Save";
    translator->Translate("DE", nullptr, &text, "EN");
    timerMade = translator->ReleaseTimer() != nullptr;
    // Added after the timer, so freed before it should the timer still be there.
    new TTimerProbe(translator, timersLeft);
    made = translator;
    while (!stop) {
      platform::PumpOneMessage();
      pumps++;
    }
  });
  while (made == nullptr) std::this_thread::yield();
  // The release is due while the translator goes away on this thread; the
  // owner thread keeps pumping all the while.
  gNow += 20000;
  delete made.load();
  const int target = pumps + 3;
  while (pumps < target) std::this_thread::yield();
  stop = true;
  owner.join();
  // A tick due on the owner thread must not meet a translator whose members
  // are gone: by then its release timer is gone too.
  EXPECT_TRUE(timerMade);
  EXPECT_EQ(timersLeft, 0);
}

}  // namespace
}  // namespace zonte::testing
