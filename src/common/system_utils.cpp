/*
 * Implements the system services. A timeout reads either the platform's 64-bit tick or the 32-bit
 * tick extended by a wrap count kept in the TtovTimeout itself, so TimeoutStart must run first and
 * the timeout must be polled at least once per wrap period. The pump hands messages to the
 * platform one at a time. The special-folder lookup tries, in order, the shell, the registry for
 * the two application-data folders, the common program files variable, and then the module's
 * folder.
 */
#include "common/system_utils.h"

#include "platform/platform.h"

namespace zonte {

namespace {

// The 64-bit tick of this timeout. A 32-bit source wraps every 49.7 days:
// a smaller reading than the last one means it wrapped in between.
uint64_t CurrentTick(TtovTimeout& timeout) {
  if (platform::Has64BitTick()) return platform::TickCount64();
  const uint32_t tick = platform::TickCount32();
  // Example: with lastTick 0xFFFFFF00, a reading of 0x100 raises wraps to 1, and the result is
  // 0x100000100.
  if (tick < timeout.lastTick) ++timeout.wraps;
  timeout.lastTick = tick;
  return (static_cast<uint64_t>(timeout.wraps) << 32) | tick;
}

bool EndsWithDelimiter(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

std::string WithTrailingDelimiter(std::string path) {
  if (!EndsWithDelimiter(path)) path += '\\';
  return path;
}

std::string ModuleFolder() {
  const std::string file = platform::ThisModuleFileName();
  const size_t end = file.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : file.substr(0, end + 1);
}

}  // namespace

void TimeoutStart(TtovTimeout& timeout, uint32_t durationMs) {
  uint64_t tick;
  if (platform::Has64BitTick()) {
    tick = platform::TickCount64();
    timeout.wraps = static_cast<uint32_t>(tick >> 32);
  } else {
    tick = platform::TickCount32();
    // A 32-bit start counts from zero wraps, so the deadline is on the scale that CurrentTick
    // builds.
    timeout.wraps = 0;
  }
  timeout.start = tick;
  timeout.lastTick = static_cast<uint32_t>(tick);
  timeout.duration = durationMs;
  // For example, a start of 0xFFFFFFF0 plus 100 ms gives 0x100000054, which CurrentTick reaches
  // only after it counts one wrap.
  timeout.deadline = tick + durationMs;
  timeout.started = true;
}

bool TimeoutExpired(TtovTimeout& timeout) {
  return CurrentTick(timeout) >= timeout.deadline;
}

int ProcessPendingMessages(int maxCount) {
  int handled = 0;
  for (;;) {
    platform::PumpStep step;
    try {
      step = platform::PumpOneMessage();
    } catch (...) {
      // A window procedure failed; the waiter must go on waiting regardless.
      step = platform::PumpStep::kDispatched;
    }
    if (step == platform::PumpStep::kNone || step == platform::PumpStep::kQuit) return handled;
    ++handled;
    if (handled % 10 == 0) platform::SleepMs(0);  // let other threads run
    // A maxCount of 0 or less means no limit; with 3, the loop returns after the third dispatched
    // message.
    if (maxCount > 0 && handled >= maxCount) return handled;
  }
}

std::string GetSpecialFolder(int folderId, std::string_view subFolder,
                             bool fallBackToModuleFolder) {
  std::string sub(subFolder);
  for (char& c : sub)
    if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) c = ' ';

  std::string result;
  const platform::ShellFolderResult shell = platform::QueryShellSpecialFolder(folderId);
  // Without the shell library, neither the registry nor the environment is tried, and only the
  // module fallback remains.
  if (shell.libraryLoaded) {
    if (!shell.path.empty()) {
      result = WithTrailingDelimiter(shell.path) + sub;
    } else if (folderId == kCsidlAppData || folderId == kCsidlCommonAppData) {
      const std::string registered = platform::RegistrySpecialFolder(folderId);
      if (!registered.empty()) result = WithTrailingDelimiter(registered) + sub;
    }
    if (result.empty()) {
      // Only a set variable counts: an unset one would make "\" + sub, a path
      // on the current drive's root.
      const std::string common = platform::GetEnvVar("CommonProgramFiles");
      if (!common.empty()) result = WithTrailingDelimiter(common) + sub;
    }
  }
  if (result.empty() && fallBackToModuleFolder) result = ModuleFolder();
  // A module folder that ends in ':' gains its '\' here.
  if (!result.empty()) result = WithTrailingDelimiter(result);
  return result;
}

std::string CallStackText(std::string_view extra) {
  std::string text = platform::CallStackText();
  // An empty stack stays empty even when extra is given.
  if (!extra.empty() && !text.empty()) {
    text += "\r\n";
    text += extra;
  }
  return text;
}

}  // namespace zonte
