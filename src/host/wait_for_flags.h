// The wait at the ProcessData gate: checks a list of flags, pumping the
// calling thread's messages between checks, until one is clear or time is up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

namespace zonte::host {

// Options bit 1: do not dispatch messages between checks.
constexpr uint32_t kWaitNoMessages = 0x02;

// A flag location (one byte); null counts as missing.
using TWaitFlag = const std::atomic<bool>*;

// True when a check found a clear flag; false on timeout (timeoutMs > 0) or
// at a missing location. Checks every 50 ms; timeoutMs 0 waits for ever.
bool WaitForFlags(uint32_t timeoutMs, std::span<const TWaitFlag> flags, uint32_t options);
// The same wait over a check that answers as a check of flags does: 1 to
// go on waiting, 0 when done, -1 to give up.
bool WaitForCheck(uint32_t timeoutMs, const std::function<int()>& check, uint32_t options);
inline bool WaitForFlags(uint32_t timeoutMs, std::initializer_list<TWaitFlag> flags,
                         uint32_t options) {
  return WaitForFlags(timeoutMs, std::span<const TWaitFlag>(flags.begin(), flags.size()), options);
}

}  // namespace zonte::host
