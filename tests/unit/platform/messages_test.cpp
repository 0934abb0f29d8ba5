// The message sink and the per-thread queue behind PumpOneMessage.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/message_sink.h"

namespace zonte::platform {
namespace {

namespace ms = message_sink;

// The sink keeps windows and the queue in shared state, so both are reset before and after each
// test.
class Messages : public testing::Test {
 protected:
  void SetUp() override {
    ms::ResetWindows();
    ms::ClearQueue();
  }
  void TearDown() override {
    ms::ResetWindows();
    ms::ClearQueue();
  }
};

TEST_F(Messages, PostedAndSentMessagesReachTheSink) {
  EXPECT_TRUE(PostMessageTo(0x1234, 1809, 7, -1));
  EXPECT_TRUE(SendMessageWithTimeout(0x1234, 1812, 1, 2, 1000));
  // TakeDeliveries returns the record of every post and send in call order and empties it, which
  // the last check confirms.
  const auto d = ms::TakeDeliveries();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].msg.window, 0x1234u);
  EXPECT_EQ(d[0].msg.message, 1809u);
  EXPECT_EQ(d[0].msg.wParam, 7u);
  EXPECT_EQ(d[0].msg.lParam, -1);
  EXPECT_FALSE(d[0].sent);
  EXPECT_TRUE(d[0].delivered);
  EXPECT_EQ(d[0].threadId, CurrentThreadId());
  EXPECT_TRUE(d[1].sent);
  EXPECT_EQ(d[1].timeoutMs, 1000u);
  EXPECT_EQ(d[1].msg.message, 1812u);
  EXPECT_TRUE(ms::TakeDeliveries().empty());
}

// Five calls give five records in call order: a failed post or send is still recorded, with
// delivered false.
TEST_F(Messages, HungWindowsTimeOutSendsButTakePosts) {
  ms::SetWindowHung(0x10, true);
  EXPECT_FALSE(SendMessageWithTimeout(0x10, 1812, 0, 0, 1000));
  EXPECT_TRUE(PostMessageTo(0x10, 1809, 0, 0));
  ms::SetWindowFailing(0x20, true);
  EXPECT_FALSE(PostMessageTo(0x20, 1809, 0, 0));
  EXPECT_FALSE(SendMessageWithTimeout(0x20, 1809, 0, 0, 1000));
  EXPECT_FALSE(SendMessageWithTimeout(0, 1809, 0, 0, 1000));  // no window
  const auto d = ms::TakeDeliveries();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_FALSE(d[0].delivered);
  EXPECT_TRUE(d[1].delivered);
  EXPECT_FALSE(d[2].delivered);
  EXPECT_FALSE(d[3].delivered);
  EXPECT_FALSE(d[4].delivered);
  // Clearing the hung flag lets the same window answer a send again.
  ms::SetWindowHung(0x10, false);
  EXPECT_TRUE(SendMessageWithTimeout(0x10, 1812, 0, 0, 1000));
}

TEST_F(Messages, SentMessagesRunTheWindowProcedure) {
  std::vector<uint32_t> seen;
  ms::SetWindowProcedure(0x30, [&](const ms::Message& m) { seen.push_back(m.message); });
  EXPECT_TRUE(SendMessageWithTimeout(0x30, 1812, 0, 0, 1000));
  EXPECT_EQ(seen, std::vector<uint32_t>{1812});
}

TEST_F(Messages, PumpDispatchesWindowMessagesDiscardsThreadMessagesAndStopsAtQuit) {
  std::vector<uint32_t> seen;
  ms::SetWindowProcedure(0x40, [&](const ms::Message& m) { seen.push_back(m.message); });
  // Queued in this order: a window message with wParam 1, a thread message, a quit with wParam 3,
  // then another window message.
  ms::QueueWindowMessage(0x40, 0x0113, 1);
  ms::QueueThreadMessage(0x0400);
  ms::QueueQuitMessage(3);
  ms::QueueWindowMessage(0x40, 0x0401);

  EXPECT_EQ(PumpOneMessage(), PumpStep::kDispatched);
  // The thread message has no window to dispatch to, so it is removed without calling any
  // procedure.
  EXPECT_EQ(PumpOneMessage(), PumpStep::kDiscarded);
  // Pumping stops at the quit message; the window message queued behind it is not pumped.
  EXPECT_EQ(PumpOneMessage(), PumpStep::kQuit);
  EXPECT_EQ(seen, std::vector<uint32_t>{0x0113});

  // The quit message is posted again, behind what was still queued.
  const auto pending = ms::PendingMessages();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].message, 0x0401u);
  EXPECT_EQ(pending[1].message, ms::kQuitMessage);
  EXPECT_EQ(pending[1].window, 0u);
  EXPECT_EQ(pending[1].wParam, 3u);

  // TakeDispatched lists only the window messages that reached a procedure, here the first one.
  const auto dispatched = ms::TakeDispatched();
  ASSERT_EQ(dispatched.size(), 1u);
  EXPECT_EQ(dispatched[0].wParam, 1u);
}

TEST_F(Messages, AnEmptyQueueReportsNone) {
  EXPECT_EQ(PumpOneMessage(), PumpStep::kNone);
}

TEST_F(Messages, AnErrorOfTheWindowProcedureReachesThePumpsCaller) {
  ms::SetWindowProcedure(0x50, [](const ms::Message&) { throw std::runtime_error("boom"); });
  ms::QueueWindowMessage(0x50, 0x0401);
  ms::QueueWindowMessage(0x50, 0x0402);
  // The procedure's exception leaves PumpOneMessage unchanged.
  EXPECT_THROW(PumpOneMessage(), std::runtime_error);
  // The failing message was removed; the next one is still there.
  ASSERT_EQ(ms::PendingMessages().size(), 1u);
  EXPECT_EQ(ms::PendingMessages()[0].message, 0x0402u);
}

TEST_F(Messages, EachThreadPumpsOnlyItsOwnQueue) {
  ms::QueueWindowMessage(0x60, 0x0401);
  // Starting from kDispatched, a result of kNone proves the other thread's pump actually ran and
  // found nothing.
  PumpStep other = PumpStep::kDispatched;
  // The message was queued on this thread, so the other thread's queue is empty.
  std::thread([&] { other = PumpOneMessage(); }).join();
  EXPECT_EQ(other, PumpStep::kNone);
  EXPECT_EQ(PumpOneMessage(), PumpStep::kDispatched);
}

TEST_F(Messages, PostingWithoutAWindowQueuesAThreadMessage) {
  EXPECT_TRUE(PostMessageTo(0, 0x0400, 1, 2));
  EXPECT_TRUE(ms::TakeDeliveries().empty());
  // The thread message queued by the post is removed without dispatch, as in the pump test.
  EXPECT_EQ(PumpOneMessage(), PumpStep::kDiscarded);
}

}  // namespace
}  // namespace zonte::platform
