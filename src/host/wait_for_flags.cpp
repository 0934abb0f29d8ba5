#include "host/wait_for_flags.h"

#include "platform/platform.h"

namespace zonte::host {

namespace {

// 1 while every flag is set, 0 at the first clear one, -1 at a missing one.
int CheckFlags(const std::vector<TWaitFlag>& flags) {
  for (TWaitFlag flag : flags) {
    if (flag == nullptr) return -1;
    if (!flag->load()) return 0;
  }
  return 1;
}

void PumpPendingMessages() {
  try {
    for (;;) {
      platform::PumpStep step = platform::PumpOneMessage();
      if (step == platform::PumpStep::kNone || step == platform::PumpStep::kQuit) return;
    }
  } catch (...) {
    // A failing message handler must not end the wait.
  }
}

}  // namespace

bool WaitForFlags(uint32_t timeoutMs, const std::vector<TWaitFlag>& flags, uint32_t options) {
  const uint64_t start = platform::TickCount64();
  int check = CheckFlags(flags);
  while (check == 1 && (timeoutMs == 0 || platform::TickCount64() - start < timeoutMs)) {
    if ((options & kWaitNoMessages) == 0) PumpPendingMessages();
    platform::SleepMs(50);
    check = CheckFlags(flags);
  }
  return check == 0;
}

}  // namespace zonte::host
