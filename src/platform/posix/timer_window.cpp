// Linux stand-in: each timer has a window handle of the message sink, and the
// owner thread's message pump queues its due tick (read from the tick source
// that tests may replace) and the state changes other threads asked for.
#include "platform/timer_window.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "platform/message_sink.h"
#include "platform/platform.h"
#include "platform/posix/stand_in_state.h"

namespace zonte::platform {

namespace {
constexpr uint32_t kTimerMessage = 0x0113;
constexpr WindowHandle kFirstTimerWindow = 0xFE000000u;  // above 2 GB, as real handles may be
}  // namespace

struct TimerWindow::Impl {
  WindowHandle window = 0;
  uint32_t ownerThread = 0;
  // Guarded by the registry's lock.
  bool running = false;
  uint32_t interval = 0;
  uint64_t due = 0;
  bool tickQueued = false;
  std::optional<bool> requested;  // a state change from another thread
  // Held while the tick runs, so that destruction waits for a running tick.
  std::recursive_timed_mutex fireLock;
  std::function<void()> onTick;
  std::atomic<bool> alive{true};
};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<WindowHandle, std::shared_ptr<TimerWindow::Impl>> timers;
  WindowHandle next = kFirstTimerWindow;
  bool hooked = false;
};

Registry& TheRegistry() {
  return posix::StandInState<Registry>();
}

// What the owner thread's pump does before it looks at its queue: the state
// messages and due ticks of its timers join the queue, as Windows delivers
// them to the timer window.
void QueueTimerMessages() {
  Registry& r = TheRegistry();
  const uint32_t thread = CurrentThreadId();
  const uint64_t now = TickCount64();
  std::lock_guard guard(r.mutex);
  for (auto& [window, impl] : r.timers) {
    if (impl->ownerThread != thread) continue;
    if (impl->requested) {
      message_sink::QueueWindowMessage(window, kTimerStateMessage, *impl->requested ? 1 : 0);
      impl->requested.reset();
    }
    if (impl->running && impl->interval > 0 && !impl->tickQueued && now >= impl->due) {
      message_sink::QueueWindowMessage(window, kTimerMessage, 1);
      impl->tickQueued = true;
    }
  }
}

void ApplyLocked(TimerWindow::Impl& impl, bool running) {
  impl.running = running;
  impl.due = TickCount64() + impl.interval;
}

void Dispatch(const std::shared_ptr<TimerWindow::Impl>& impl, const message_sink::Message& msg) {
  Registry& r = TheRegistry();
  if (msg.message == kTimerStateMessage) {
    std::lock_guard guard(r.mutex);
    ApplyLocked(*impl, msg.wParam != 0);
    return;
  }
  if (msg.message != kTimerMessage) return;
  {
    std::lock_guard guard(r.mutex);
    impl->tickQueued = false;
    if (!impl->running) return;
    impl->due = TickCount64() + impl->interval;
  }
  std::lock_guard fire(impl->fireLock);
  if (!impl->alive || !impl->onTick) return;
  try {
    impl->onTick();
  } catch (...) {
  }
}

}  // namespace

TimerWindow::TimerWindow(std::function<void()> onTick) : impl_(std::make_shared<Impl>()) {
  impl_->ownerThread = CurrentThreadId();
  impl_->onTick = std::move(onTick);
  Registry& r = TheRegistry();
  {
    std::lock_guard guard(r.mutex);
    impl_->window = r.next++;
    r.timers[impl_->window] = impl_;
    if (!r.hooked) {
      message_sink::SetPumpHook(QueueTimerMessages);
      r.hooked = true;
    }
  }
  std::weak_ptr<Impl> weak = impl_;
  message_sink::SetWindowProcedure(impl_->window, [weak](const message_sink::Message& msg) {
    if (auto impl = weak.lock()) Dispatch(impl, msg);
  });
}

TimerWindow::~TimerWindow() {
  Registry& r = TheRegistry();
  {
    std::lock_guard guard(r.mutex);
    r.timers.erase(impl_->window);
  }
  message_sink::SetWindowProcedure(impl_->window, nullptr);
  // A tick running on the owner thread finishes first; a tick that hangs is
  // waited for no longer than Windows would wait for the owner thread.
  if (impl_->fireLock.try_lock_for(std::chrono::milliseconds(kTimerCrossThreadWaitMs))) {
    impl_->alive = false;
    impl_->onTick = nullptr;
    impl_->fireLock.unlock();
  } else {
    impl_->alive = false;
  }
}

uint32_t TimerWindow::OwnerThread() const {
  return impl_->ownerThread;
}

void TimerWindow::SetTimer(bool running, uint32_t intervalMs) {
  Registry& r = TheRegistry();
  std::lock_guard guard(r.mutex);
  impl_->interval = intervalMs;
  if (CurrentThreadId() == impl_->ownerThread)
    ApplyLocked(*impl_, running);
  else
    impl_->requested = running;
}

}  // namespace zonte::platform
