// Linux stand-in for window messages: a process-wide sink for posted and sent
// messages, and one queue per thread for the message pump.
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/message_sink.h"
#include "platform/posix/stand_in_state.h"

namespace zonte::platform {

namespace {

using message_sink::Delivery;
using message_sink::Message;

// The pending messages of one thread, in order for PumpOneMessage, and the window messages it has
// dispatched, kept until TakeDispatched.
struct ThreadQueue {
  std::deque<Message> pending;
  std::vector<Message> dispatched;
};

struct Sink {
  std::mutex mutex;
  // One queue per thread, touched only by its thread once made. Not
  // thread_local: the first use of a loaded library's thread_local allocates
  // the thread's block of them, and glibc ends the process when that fails.
  std::map<uint32_t, ThreadQueue> queues;
  // Every post and send aimed at a window, delivered or not, recorded in order until
  // TakeDeliveries takes them.
  std::vector<Delivery> deliveries;
  // A hung window fails sends but still accepts posts; a failing window fails both.
  std::set<WindowHandle> hung;
  std::set<WindowHandle> failing;
  std::map<WindowHandle, message_sink::WindowProcedure> procedures;
  // Run at the start of each PumpOneMessage, outside the lock.
  std::function<void()> pumpHook;
};

Sink& TheSink() {
  return posix::StandInState<Sink>();
}

ThreadQueue& MyQueue() {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  // operator[] makes the thread's queue on its first use; std::map keeps references to its
  // elements valid while others are added, so the reference outlives the lock.
  return s.queues[CurrentThreadId()];
}

message_sink::WindowProcedure ProcedureOf(WindowHandle window) {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  auto it = s.procedures.find(window);
  return it != s.procedures.end() ? it->second : nullptr;
}

}  // namespace

bool PostMessageTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A message to window 0 goes only into the caller's queue and is not recorded as a delivery.
  if (window == 0) {
    // PostMessage without a window puts a thread message into the caller's queue.
    MyQueue().pending.push_back({0, message, wParam, lParam});
    return true;
  }
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  // A post to a failing window is recorded with delivered false and returns false.
  const bool delivered = s.failing.count(window) == 0;
  s.deliveries.push_back(
      {{window, message, wParam, lParam}, false, 0, delivered, CurrentThreadId()});
  return delivered;
}

bool SendMessageWithTimeout(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, uint32_t timeoutMs) {
  message_sink::WindowProcedure procedure;
  {
    Sink& s = TheSink();
    std::lock_guard guard(s.mutex);
    // A send to window 0 is recorded but always fails.
    const bool delivered = window != 0 && s.failing.count(window) == 0 && s.hung.count(window) == 0;
    s.deliveries.push_back(
        {{window, message, wParam, lParam}, true, timeoutMs, delivered, CurrentThreadId()});
    if (!delivered) return false;
    auto it = s.procedures.find(window);
    if (it != s.procedures.end()) procedure = it->second;
  }
  // The procedure is copied out and called after the lock is released, so it can post or send in
  // turn without blocking on the mutex.
  if (procedure) procedure({window, message, wParam, lParam});
  return true;
}

PumpStep PumpOneMessage() {
  std::function<void()> hook;
  {
    Sink& s = TheSink();
    std::lock_guard guard(s.mutex);
    // Copied under the lock and run without it, so the hook may queue messages or replace itself.
    hook = s.pumpHook;
  }
  if (hook) hook();
  ThreadQueue& q = MyQueue();
  if (q.pending.empty()) return PumpStep::kNone;
  const Message msg = q.pending.front();
  q.pending.pop_front();
  // The quit message is taken off the front and put back at the end, so each later pump sees it
  // again once the messages before it are gone.
  if (msg.window == 0 && msg.message == message_sink::kQuitMessage) {
    // Posted again so that the thread's own message loop still sees it.
    q.pending.push_back(msg);
    return PumpStep::kQuit;
  }
  // Any other thread message is dropped without reaching a procedure.
  if (msg.window == 0) return PumpStep::kDiscarded;
  q.dispatched.push_back(msg);
  // The message is recorded as dispatched even when no procedure is set for its window.
  if (auto procedure = ProcedureOf(msg.window)) procedure(msg);
  return PumpStep::kDispatched;
}

namespace message_sink {

std::vector<Delivery> TakeDeliveries() {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  // The recorded list is swapped for an empty one, so each delivery is returned once.
  return std::exchange(s.deliveries, {});
}

void SetWindowHung(WindowHandle window, bool hung) {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  if (hung) {
    s.hung.insert(window);
  } else {
    s.hung.erase(window);
  }
}

void SetWindowFailing(WindowHandle window, bool failing) {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  if (failing) {
    s.failing.insert(window);
  } else {
    s.failing.erase(window);
  }
}

// Thread queues and the pump hook are kept; ClearQueue empties only the calling thread's queue.
void ResetWindows() {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  s.hung.clear();
  s.failing.clear();
  s.procedures.clear();
  s.deliveries.clear();
}

void QueueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  MyQueue().pending.push_back({window, message, wParam, lParam});
}

void QueueThreadMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  MyQueue().pending.push_back({0, message, wParam, lParam});
}

void QueueQuitMessage(int exitCode) {
  MyQueue().pending.push_back({0, kQuitMessage, static_cast<uintptr_t>(exitCode), 0});
}

std::vector<Message> PendingMessages() {
  // A copy of the calling thread's pending messages, front first.
  const auto& pending = MyQueue().pending;
  return {pending.begin(), pending.end()};
}

void ClearQueue() {
  MyQueue().pending.clear();
  MyQueue().dispatched.clear();
}

void SetWindowProcedure(WindowHandle window, WindowProcedure procedure) {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  if (procedure) {
    s.procedures[window] = std::move(procedure);
  } else {
    s.procedures.erase(window);
  }
}

void SetPumpHook(std::function<void()> hook) {
  Sink& s = TheSink();
  std::lock_guard guard(s.mutex);
  s.pumpHook = std::move(hook);
}

std::vector<Message> TakeDispatched() {
  return std::exchange(MyQueue().dispatched, {});
}

}  // namespace message_sink

}  // namespace zonte::platform
