// Window messages to the host's window and the calling thread's message pump.
#include <windows.h>

#include "platform/platform.h"

namespace zonte::platform {

bool PostMessageTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PostMessageA(reinterpret_cast<HWND>(window), message, wParam, lParam) != FALSE;
}

bool SendMessageWithTimeout(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, uint32_t timeoutMs) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(reinterpret_cast<HWND>(window), message, wParam, lParam,
                             SMTO_ABORTIFHUNG, timeoutMs, &result) != 0;
}

PumpStep PumpOneMessage() {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return PumpStep::kNone;
  if (msg.message == WM_QUIT) {
    // Posted again so that the thread's own message loop still sees it.
    PostQuitMessage(static_cast<int>(msg.wParam));
    return PumpStep::kQuit;
  }
  if (msg.hwnd == nullptr) return PumpStep::kDiscarded;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return PumpStep::kDispatched;
}

}  // namespace zonte::platform
