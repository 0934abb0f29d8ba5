// The timer on a message-only window of the owner thread. The window keeps a
// raw pointer to the shared state; state that a window might still reach after
// a failed cross-thread destruction is left alive rather than freed.
#include "platform/timer_window.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "platform/win32/this_module.h"

namespace zonte::platform {

namespace {

// The message after kTimerStateMessage asks the owner thread's window to destroy itself.
constexpr UINT kDestroyMessage = kTimerStateMessage + 1;
constexpr UINT_PTR kTimerId = 1;
constexpr char kWindowClass[] = "TtovTimerExWindow";

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers once per process with this module as hInstance, matching CreateWindowExA below; a
// failed registration is not retried and shows only as a null window.
void RegisterWindowClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TimerWindowProc;
    windowClass.hInstance = ThisModule();
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass);
  });
}

}  // namespace

// Shared by the TimerWindow and, through GWLP_USERDATA, by the window procedure running on
// ownerThread.
struct TimerWindow::Impl {
  HWND window = nullptr;
  DWORD ownerThread = 0;
  std::atomic<uint32_t> interval{0};
  std::atomic<bool> alive{true};
  // Held while the tick runs, so that destruction waits for a running tick.
  std::recursive_mutex fireLock;
  std::function<void()> onTick;

  void Apply(bool running) {
    // Killing first makes a new interval restart the period; running false or a zero interval
    // leaves the timer off.
    KillTimer(window, kTimerId);
    if (running && interval > 0) ::SetTimer(window, kTimerId, interval, nullptr);
  }
};

namespace {

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* impl = reinterpret_cast<TimerWindow::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (impl != nullptr && wParam == kTimerId) {
        // Exceptions from the callback end here, so none pass through message dispatch; the
        // recursive lock lets onTick reach the destructor on this thread.
        std::lock_guard guard(impl->fireLock);
        if (impl->alive && impl->onTick) {
          try {
            impl->onTick();
          } catch (...) {
          }
        }
      }
      return 0;
    case kTimerStateMessage:
      // Running is ANDed with alive, so a start posted after destruction began only stops the
      // timer.
      if (impl != nullptr) impl->Apply(wParam != 0 && impl->alive);
      return 0;
    case kDestroyMessage:
      // The user data is cleared first, so messages already queued find no state.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

TimerWindow::TimerWindow(std::function<void()> onTick) : impl_(std::make_shared<Impl>()) {
  RegisterWindowClass();
  impl_->ownerThread = GetCurrentThreadId();
  impl_->onTick = std::move(onTick);
  // A message-only window is never shown; it only takes its thread's messages and timers.
  impl_->window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  ThisModule(), nullptr);
  if (impl_->window != nullptr)
    SetWindowLongPtrA(impl_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
}

TimerWindow::~TimerWindow() {
  Impl* impl = impl_.get();
  {
    std::lock_guard guard(impl->fireLock);
    impl->alive = false;
    impl->onTick = nullptr;
  }
  if (impl->window == nullptr) return;
  // DestroyWindow works only on the owner thread, so other threads ask the owner by message.
  if (GetCurrentThreadId() == impl->ownerThread) {
    KillTimer(impl->window, kTimerId);
    SetWindowLongPtrA(impl->window, GWLP_USERDATA, 0);
    DestroyWindow(impl->window);
    return;
  }
  DWORD_PTR result = 0;
  // Stops the timer, then destroys the window; each send waits at most kTimerCrossThreadWaitMs and
  // gives up early on a hung owner.
  SendMessageTimeoutA(impl->window, kTimerStateMessage, 0, 0, SMTO_ABORTIFHUNG,
                      kTimerCrossThreadWaitMs, &result);
  if (SendMessageTimeoutA(impl->window, kDestroyMessage, 0, 0, SMTO_ABORTIFHUNG,
                          kTimerCrossThreadWaitMs, &result) == 0 &&
      IsWindow(impl->window)) {
    // The owner thread did not answer: its window may still read the state.
    new std::shared_ptr<Impl>(impl_);
  }
}

uint32_t TimerWindow::OwnerThread() const {
  return impl_->ownerThread;
}

void TimerWindow::SetTimer(bool running, uint32_t intervalMs) {
  impl_->interval = intervalMs;
  if (impl_->window == nullptr) return;
  // Off the owner thread the change is posted, so the caller never waits; interval is stored
  // first, so the owner applies the new value.
  if (GetCurrentThreadId() == impl_->ownerThread)
    impl_->Apply(running);
  else
    PostMessageA(impl_->window, kTimerStateMessage, running ? 1 : 0, 0);
}

}  // namespace zonte::platform
