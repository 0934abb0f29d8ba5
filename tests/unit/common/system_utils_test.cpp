// The wrap-safe timeout, the message pump and the special folders, driven
// through the platform stand-in's tick source, queue and folders.
#include "common/system_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/message_sink.h"
#include "platform/platform.h"
#include "platform/stand_in.h"

namespace zonte {
namespace {

namespace sink = platform::message_sink;
namespace stand_in = platform::stand_in;

// One full wrap of a 32-bit tick counter; multiples of it place test clocks just before or just
// after a wrap.
constexpr uint64_t k2To32 = uint64_t{1} << 32;

class TimeoutTest : public testing::Test {
 protected:
  // Routes the tick source to now_, so a test sets the clock by assigning now_; has64 chooses
  // between a 64-bit counter and a 32-bit one that sees only the low half.
  void UseTicks(bool has64) {
    stand_in::OverrideTicks(has64, [this] { return now_; });
  }
  // Restores the real ticks, so that the override, which captures this fixture, does not outlive
  // it.
  void TearDown() override { stand_in::RestoreTicks(); }
  uint64_t now_ = 0;
};

TEST_F(TimeoutTest, ExpiresAtTheDeadlineAcrossTickWraps) {
  struct Step {
    uint64_t tick;  // what the clock says (the 32-bit source sees the low half)
    bool expired;
  };
  struct Case {
    const char* name;
    bool has64;
    uint64_t start;
    uint32_t duration;
    std::vector<Step> steps;
  } cases[] = {
      {"32-bit tick, started 10 s before the wrap",
       false,
       k2To32 - 10000,
       30000,
       {{k2To32 - 1, false}, {k2To32 + 5, false}, {k2To32 + 19999, false}, {k2To32 + 20000, true}}},
      {"32-bit tick, far from the wrap",
       false,
       1000,
       500,
       {{1499, false}, {1500, true}, {9000, true}}},
      {"64-bit tick, deadline just below a multiple of 2^32",
       true,
       2 * k2To32 - 100,
       50,
       {{2 * k2To32 - 51, false}, {2 * k2To32 - 50, true}, {2 * k2To32 + 3, true}}},
      {"64-bit tick, deadline across 2^32",
       true,
       k2To32 - 10,
       30,
       {{k2To32 + 5, false}, {k2To32 + 19, false}, {k2To32 + 20, true}}},
  };
  // Each case starts the clock at start and then steps it forward. In the first case, the start of
  // 2^32 - 10000 plus 30000 gives a deadline of 2^32 + 20000. At 2^32 + 19999 the timeout is still
  // running, and at 2^32 + 20000 it has expired, even though the 32-bit source reads only 19999
  // and 20000 there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseTicks(c.has64);
    now_ = c.start;
    TtovTimeout timeout;
    TimeoutStart(timeout, c.duration);
    EXPECT_TRUE(timeout.started);
    // Checked before any step: a nonzero duration is not expired at the very tick it started.
    EXPECT_FALSE(TimeoutExpired(timeout));
    for (const Step& step : c.steps) {
      now_ = step.tick;
      EXPECT_EQ(TimeoutExpired(timeout), step.expired) << step.tick;
    }
  }
}

TEST_F(TimeoutTest, ZeroDurationIsExpiredAtOnce) {
  for (bool has64 : {false, true}) {
    UseTicks(has64);
    // 3 * 2^32 - 1 is the last tick before a wrap, and its low half is 2^32 - 1. With a zero
    // duration, the deadline equals the start on both sources.
    now_ = 3 * k2To32 - 1;
    TtovTimeout timeout;
    TimeoutStart(timeout, 0);
    EXPECT_TRUE(TimeoutExpired(timeout)) << has64;
  }
}

TEST_F(TimeoutTest, StartRecordsTheTickAndItsHighHalf) {
  UseTicks(true);
  // With 5 * 2^32 + 7, the 64-bit start keeps the full tick, lastTick keeps the low half 7, wraps
  // keeps the high half 5, and deadline is start plus 100.
  now_ = 5 * k2To32 + 7;
  TtovTimeout timeout;
  TimeoutStart(timeout, 100);
  EXPECT_EQ(timeout.start, now_);
  EXPECT_EQ(timeout.lastTick, 7u);
  EXPECT_EQ(timeout.wraps, 5u);
  EXPECT_EQ(timeout.deadline, now_ + 100);
  EXPECT_EQ(timeout.duration, 100u);

  // The same timeout is started again, and TimeoutStart overwrites the fields checked here: start
  // becomes 7, wraps 0 and deadline 107.
  UseTicks(false);  // only the low half is seen, and no wraps yet
  TimeoutStart(timeout, 100);
  EXPECT_EQ(timeout.start, 7u);
  EXPECT_EQ(timeout.wraps, 0u);
  EXPECT_EQ(timeout.deadline, 107u);
}

class MessagePumpTest : public testing::Test {
 protected:
  // Empties the queue and drains the dispatch record, so messages from earlier tests cannot leak
  // in.
  void SetUp() override {
    sink::ClearQueue();
    sink::TakeDispatched();
  }
  void TearDown() override {
    sink::ClearQueue();
    // Removes the window procedure, so one set by a test and capturing its locals is never called
    // after that test ends.
    sink::SetWindowProcedure(kWindow, nullptr);
  }
  static constexpr platform::WindowHandle kWindow = 0x1234;
};

TEST_F(MessagePumpTest, QuitMessageEndsPumpingAndStaysQueued) {
  sink::QueueWindowMessage(kWindow, 0x400);
  sink::QueueQuitMessage(3);
  sink::QueueWindowMessage(kWindow, 0x401);
  // Only the message before the quit is handled and counted. The quit stays queued with its code
  // 3, and the message after it is neither dispatched nor counted.
  EXPECT_EQ(ProcessPendingMessages(0), 1);
  const auto dispatched = sink::TakeDispatched();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].message, 0x400u);
  bool quitQueued = false;
  for (const auto& m : sink::PendingMessages())
    quitQueued |= m.window == 0 && m.message == sink::kQuitMessage && m.wParam == 3;
  EXPECT_TRUE(quitQueued);
}

TEST_F(MessagePumpTest, ThreadMessagesAreDiscardedWindowMessagesDispatched) {
  sink::QueueThreadMessage(0x500);
  sink::QueueWindowMessage(kWindow, 0x401, 7, 8);
  sink::QueueThreadMessage(0x501);
  // Thread messages count toward the returned 3 but reach no window. The one window message is
  // dispatched with its wParam 7, and the queue ends empty.
  EXPECT_EQ(ProcessPendingMessages(0), 3);
  const auto dispatched = sink::TakeDispatched();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].message, 0x401u);
  EXPECT_EQ(dispatched[0].wParam, 7u);
  EXPECT_TRUE(sink::PendingMessages().empty());
}

TEST_F(MessagePumpTest, MaxCountLimitsOneRound) {
  for (int i = 0; i < 25; ++i) sink::QueueWindowMessage(kWindow, 0x400 + i);
  // A maximum of 10 handles 10 of the 25 messages and leaves 15. A maximum of 0 sets no limit and
  // handles the other 15, and a round on the empty queue returns 0.
  EXPECT_EQ(ProcessPendingMessages(10), 10);
  EXPECT_EQ(sink::PendingMessages().size(), 15u);
  EXPECT_EQ(ProcessPendingMessages(0), 15);
  EXPECT_EQ(sink::TakeDispatched().size(), 25u);
  EXPECT_EQ(ProcessPendingMessages(0), 0);
}

TEST_F(MessagePumpTest, FailingWindowProcedureDoesNotStopThePump) {
  int calls = 0;
  sink::SetWindowProcedure(kWindow, [&](const sink::Message&) {
    ++calls;
    throw std::runtime_error("window procedure failed");
  });
  sink::QueueWindowMessage(kWindow, 0x400);
  sink::QueueWindowMessage(kWindow, 0x401);
  // Both messages are counted and the procedure runs twice, so an exception thrown for one message
  // does not end the round.
  EXPECT_EQ(ProcessPendingMessages(0), 2);
  EXPECT_EQ(calls, 2);
}

class SpecialFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    stand_in::ResetFolders();
    // Saves and then unsets CommonProgramFiles so each case controls it; TearDown restores the
    // saved value or its absence.
    const char* saved = std::getenv("CommonProgramFiles");
    hadCommon_ = saved != nullptr;
    if (saved) savedCommon_ = saved;
    unsetenv("CommonProgramFiles");
    const std::string module = platform::ThisModuleFileName();
    // Keeps the module path up to and including its last slash or backslash; this folder is
    // expected when every other source is empty.
    moduleFolder_ = module.substr(0, module.find_last_of("\\/") + 1);
  }
  void TearDown() override {
    stand_in::ResetFolders();
    if (hadCommon_) {
      setenv("CommonProgramFiles", savedCommon_.c_str(), 1);
    } else {
      unsetenv("CommonProgramFiles");
    }
  }
  bool hadCommon_ = false;
  std::string savedCommon_, moduleFolder_;
};

TEST_F(SpecialFolderTest, ShellThenRegistryThenEnvironmentThenModule) {
  struct Case {
    const char* name;
    bool shellAvailable;
    std::string shell, registry, common;
    int folderId;
    bool fallBack;
    std::string expected;  // "<module>" for the module's folder
  } cases[] = {
      {"shell", true, "C:\\ProgramData", "D:\\Reg", "E:\\Common", 35, true,
       "C:\\ProgramData\\a b\\"},
      {"shell path with its backslash", true, "C:\\PD\\", "", "", 35, false, "C:\\PD\\a b\\"},
      {"registry when the shell has none", true, "", "D:\\Reg", "E:\\Common", 35, true,
       "D:\\Reg\\a b\\"},
      {"registry for the user's folder", true, "", "D:\\User", "", 26, false, "D:\\User\\a b\\"},
      {"environment when neither", true, "", "", "E:\\Common", 26, true, "E:\\Common\\a b\\"},
      {"no registry fallback for other folders", true, "", "D:\\Reg", "E:\\Common", 5, false,
       "E:\\Common\\a b\\"},
      {"module folder last", true, "", "", "", 35, true, "<module>"},
      {"nothing at all", true, "", "", "", 35, false, ""},
      {"without shell32 only the module folder", false, "C:\\PD", "D:\\Reg", "E:\\Common", 35, true,
       "<module>"},
      {"without shell32 and no fallback", false, "C:\\PD", "D:\\Reg", "E:\\Common", 35, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids 26 and 35 are cleared in both the shell and the registry before each case, so values
    // from earlier cases never carry over.
    stand_in::ResetFolders();
    stand_in::SetShellAvailable(c.shellAvailable);
    stand_in::SetShellFolder(26, "");
    stand_in::SetShellFolder(35, "");
    if (!c.shell.empty()) stand_in::SetShellFolder(c.folderId, c.shell);
    stand_in::SetRegistryFolder(26, "");
    stand_in::SetRegistryFolder(35, "");
    if (!c.registry.empty())
      stand_in::SetRegistryFolder(c.folderId == 5 ? 35 : c.folderId, c.registry);
    if (c.common.empty()) {
      unsetenv("CommonProgramFiles");
    } else {
      setenv("CommonProgramFiles", c.common.c_str(), 1);
    }
    const std::string expected = c.expected == "<module>" ? moduleFolder_ : c.expected;
    // The name "a:b" comes back as "a b" because the colon turns into a blank. Each nonempty
    // result in the table ends in a backslash after the name.
    EXPECT_EQ(GetSpecialFolder(c.folderId, "a:b", c.fallBack), expected);
  }
}

TEST_F(SpecialFolderTest, CharactersNoFileNameMayHoldBecomeBlanks) {
  stand_in::SetShellFolder(35, "C:\\PD");
  EXPECT_EQ(GetSpecialFolder(35, "\"*/:<>?\\|x.y", false), "C:\\PD\\         x.y\\");
  EXPECT_EQ(GetSpecialFolder(35, "", false), "C:\\PD\\");
}

TEST(CallStackTextTest, ExtraFollowsOnANewLine) {
  const std::string plain = CallStackText();
  ASSERT_FALSE(plain.empty());
  // Given an extra string, CallStackText ends with a CR LF line break followed by that string.
  const std::string text = CallStackText("context");
  EXPECT_TRUE(text.ends_with("\r\ncontext")) << text;
}

}  // namespace
}  // namespace zonte
