// The gate's wait: which flag states end it and with what answer, and that
// it dispatches the calling thread's messages unless told not to.
#include "host/wait_for_flags.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/message_sink.h"

namespace zonte::host {
namespace {

namespace sink = platform::message_sink;

// Every case waits up to 120 with no options. The wait ends true on the first clear flag it meets,
// and false when it reaches a null entry after set flags or when the timeout passes.
TEST(WaitForFlags, AnswersByTheFirstFlagThatIsNotSet) {
  std::atomic<bool> set{true}, clear{false};
  struct Case {
    const char* what;
    std::vector<TWaitFlag> flags;
    bool expected;
  };
  const Case cases[] = {
      {"a clear flag", {&clear}, true},
      {"set, then clear", {&set, &clear}, true},
      {"clear before a missing one", {&clear, nullptr}, true},
      {"missing location", {&set, nullptr}, false},
      {"all set until the timeout", {&set, &set}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(WaitForFlags(120, c.flags, 0), c.expected) << c.what;
}

TEST(WaitForFlags, EndsWhenAnotherThreadClearsAFlag) {
  std::atomic<bool> busy{true}, terminating{true};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    busy = false;
  });
  // Timeout 0 has no limit. The other thread clears busy after 150 ms, which ends the wait with
  // true even though terminating stays set.
  EXPECT_TRUE(WaitForFlags(0, {&busy, &terminating}, 0)) << "timeout 0 waits for the flag";
  other.join();
}

TEST(WaitForFlags, PumpsMessagesUnlessOptionBitOneIsSet) {
  std::atomic<bool> set{true};
  sink::ClearQueue();
  sink::TakeDispatched();
  // One message is queued for both waits, and the set flag makes each of them run out its 100
  // timeout and return false. With kWaitNoMessages the message stays queued, so the second wait
  // dispatches exactly that one.
  sink::QueueWindowMessage(0x77, 0x400);
  EXPECT_FALSE(WaitForFlags(100, {&set}, kWaitNoMessages));
  EXPECT_TRUE(sink::TakeDispatched().empty());
  EXPECT_FALSE(WaitForFlags(100, {&set}, 0));
  std::vector<sink::Message> dispatched = sink::TakeDispatched();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].message, 0x400u);
  // Empties the queue so the message cannot reach later tests.
  sink::ClearQueue();
}

}  // namespace
}  // namespace zonte::host
