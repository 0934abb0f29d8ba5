// Small system services for waits on the host's threads and for error
// reports: a millisecond timeout that survives the 32-bit tick wrap, the pump
// for the calling thread's messages, special folders, the call-stack text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zonte {

// One per waiter; belongs to the thread that waits with it.
struct TtovTimeout {
  uint64_t start = 0;     // tick (ms) when started
  uint32_t lastTick = 0;  // low half of the last tick read, to see the wrap
  uint32_t wraps = 0;     // wraps of the 32-bit tick since the start
  uint64_t deadline = 0;  // start plus duration
  uint32_t duration = 0;  // ms
  bool started = false;
};

void TimeoutStart(TtovTimeout& timeout, uint32_t durationMs);
// True when the current tick, as a 64-bit number, is at or beyond the deadline.
bool TimeoutExpired(TtovTimeout& timeout);

// Handles the calling thread's pending messages, at most maxCount of them
// (0: until none is left). A quit message is put back and ends the pumping,
// so that the host's own loop still sees it. Returns how many were handled.
int ProcessPendingMessages(int maxCount);

// Shell special-folder numbers.
constexpr int kCsidlAppData = 26;
constexpr int kCsidlCommonAppData = 35;

// The folder with a trailing "\" followed by subFolder (characters that no
// file name may hold become blanks) and "\"; or the module's folder when
// asked to fall back; or empty. The folder is never created.
std::string GetSpecialFolder(int folderId, std::string_view subFolder, bool fallBackToModuleFolder);

// The current thread's call stack as text; extra follows on a new line when
// both are non-empty.
std::string CallStackText(std::string_view extra = {});

}  // namespace zonte
