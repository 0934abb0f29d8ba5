#include "host/wait_for_flags.h"

#include "common/system_utils.h"
#include "platform/platform.h"

namespace zonte::host {

namespace {

constexpr uint32_t kCheckIntervalMs = 50;

// 1 while every flag is set, 0 at the first clear one, -1 at a missing one.
int CheckFlags(std::span<const TWaitFlag> flags) {
  for (TWaitFlag flag : flags) {
    if (flag == nullptr) return -1;
    if (!flag->load()) return 0;
  }
  return 1;
}

}  // namespace

bool WaitForFlags(uint32_t timeoutMs, std::span<const TWaitFlag> flags, uint32_t options) {
  return WaitForCheck(
      timeoutMs, [flags] { return CheckFlags(flags); }, options);
}

bool WaitForCheck(uint32_t timeoutMs, const std::function<int()>& checkNow, uint32_t options) {
  int check = checkNow();
  if (check != 1) return check == 0;  // the common case: no wait, no clock
  TtovTimeout timeout;
  TimeoutStart(timeout, timeoutMs);
  while (check == 1 && (timeoutMs == 0 || !TimeoutExpired(timeout))) {
    if ((options & kWaitNoMessages) == 0) {
      try {
        ProcessPendingMessages(0);
      } catch (...) {
        // A failing message handler must not end the wait.
      }
    }
    platform::SleepMs(kCheckIntervalMs);
    check = checkNow();
  }
  return check == 0;
}

}  // namespace zonte::host
