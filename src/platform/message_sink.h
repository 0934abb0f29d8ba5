// The Linux stand-in for window messages. Posted and sent messages go to a
// sink that tests read; windows can be made hung or unreachable. Each thread
// has a queue of its own that tests fill and PumpOneMessage empties, with
// window procedures that tests register. Not available in the Windows build.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace zonte::platform::message_sink {

struct Message {
  WindowHandle window;
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// One PostMessageTo or SendMessageWithTimeout call as the sink saw it.
struct Delivery {
  Message msg;
  bool sent;           // SendMessageWithTimeout rather than PostMessageTo
  uint32_t timeoutMs;  // 0 for posted messages
  bool delivered;      // false when the window was hung, unreachable or failing
  uint32_t threadId;   // the caller's
};

// Every call since the last Take, oldest first (failed ones included).
std::vector<Delivery> TakeDeliveries();
// Window 0 is never valid; every other window is, until marked otherwise.
void SetWindowHung(WindowHandle window, bool hung);        // sends time out
void SetWindowFailing(WindowHandle window, bool failing);  // posts and sends fail
void ResetWindows();

// ---- The calling thread's queue, for PumpOneMessage.
void QueueWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam = 0,
                        intptr_t lParam = 0);
void QueueThreadMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
void QueueQuitMessage(int exitCode);
// What is still queued for the calling thread, oldest first. A quit message
// has window 0, message kQuitMessage and the exit code as wParam.
constexpr uint32_t kQuitMessage = 0x0012;
std::vector<Message> PendingMessages();
void ClearQueue();

// The procedure that PumpOneMessage dispatches a window's messages to (on
// the pumping thread). Exceptions it throws reach the caller of the pump.
// Without one, dispatched messages are only recorded.
using WindowProcedure = std::function<void(const Message&)>;
void SetWindowProcedure(WindowHandle window, WindowProcedure procedure);
// Runs on the pumping thread at the start of every PumpOneMessage, before the
// queue is read: what Windows makes up for a thread's queue (timer ticks)
// is queued here. One hook for the process; an empty one removes it.
void SetPumpHook(std::function<void()> hook);

// Messages dispatched by the calling thread since the last Take.
std::vector<Message> TakeDispatched();

}  // namespace zonte::platform::message_sink
