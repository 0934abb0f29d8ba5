// A periodic timer bound to the thread that created it: a hidden message-only
// window of that thread carries the timer, so the tick runs from that thread's
// message loop, and other threads change or end the timer through the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zonte::platform {

// wParam: 1 starts the timer, 0 stops it.
inline constexpr uint32_t kTimerStateMessage = 2064;
// The longest a thread waits for the owner thread to stop or destroy a timer.
inline constexpr uint32_t kTimerCrossThreadWaitMs = 5000;

class TimerWindow {
 public:
  // Made on the calling thread, which becomes the owner: onTick runs there,
  // from its message loop, while the timer is running.
  explicit TimerWindow(std::function<void()> onTick);
  // From any thread. From another thread the timer is stopped and its window
  // destroyed through the owner thread, each waited for at most 5000 ms; once
  // this returns onTick is not called any more.
  ~TimerWindow();
  TimerWindow(const TimerWindow&) = delete;
  TimerWindow& operator=(const TimerWindow&) = delete;

  uint32_t OwnerThread() const;
  // On the owner thread the change is made at once; from another thread it is
  // posted to the window as kTimerStateMessage and made when the owner thread
  // dispatches it. An interval of 0 never fires.
  void SetTimer(bool running, uint32_t intervalMs);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zonte::platform
