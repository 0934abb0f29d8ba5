// Linux stand-in for time, threads, the process and the module: a monotonic
// millisecond clock (replaceable by tests), Linux thread ids, /proc for the
// file names and the command line.
#include <dlfcn.h>
#include <execinfo.h>
#include <limits.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/platform.h"
#include "platform/posix/stand_in_state.h"
#include "platform/stand_in.h"

namespace zonte::platform {

namespace {

// Shared by the tick functions and the test overrides under mutex; has64 starts true, and an empty
// source means the monotonic clock.
struct TickState {
  std::mutex mutex;
  bool has64 = true;
  std::function<uint64_t()> source;
};

TickState& Ticks() {
  return posix::StandInState<TickState>();
}

uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // CLOCK_MONOTONIC does not move when the wall clock is set; for example, 2 s and 345678901 ns
  // give 2345 ms.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

struct DebugLines {
  std::mutex mutex;
  std::vector<std::string> lines;
};

DebugLines& Debug() {
  return posix::StandInState<DebugLines>();
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns bounds the string; on failure
  // the result is empty.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

bool Has64BitTick() {
  TickState& t = Ticks();
  std::lock_guard guard(t.mutex);
  return t.has64;
}

uint64_t TickCount64() {
  TickState& t = Ticks();
  std::unique_lock guard(t.mutex);
  // With no source installed, the clock is read under the lock and returned in full, whatever
  // has64 says.
  if (!t.source) return MonotonicMs();
  const bool has64 = t.has64;
  // The source is copied and the lock released before it is called, so a source that calls back
  // into the tick functions does not deadlock on the non-recursive mutex.
  auto source = t.source;
  guard.unlock();
  const uint64_t value = source();
  // Without a 64-bit tick only the low 32 bits survive: a source value of 0x100000005 comes back
  // as 5.
  return has64 ? value : static_cast<uint32_t>(value);
}

uint32_t TickCount32() {
  return static_cast<uint32_t>(TickCount64());
}

uint32_t CurrentThreadId() {
  // The kernel's id for the calling thread, the value the timers compare to tell their owner
  // thread from others.
  return static_cast<uint32_t>(syscall(SYS_gettid));
}

void SleepMs(uint32_t ms) {
  // Zero only gives up the processor to other ready threads.
  if (ms == 0) {
    sched_yield();
    return;
  }
  // For example, 1500 ms becomes 1 s and 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // When a signal cuts the sleep short, nanosleep stores the time still left in ts, so the loop
  // sleeps only the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

double NowAsOleDate() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Days from 1899-12-30 to the civil date (proleptic Gregorian).
  const int y = local.tm_year + 1900 - (local.tm_mon < 2 ? 1 : 0);
  const int m = local.tm_mon + 1;
  // y was lowered by one for January and February, so each year starts in March and the leap day
  // falls at its end; era counts whole 400-year cycles of 146097 days, rounding down for negative
  // years.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Day of the March-based year: March 1 gives 0, and January 1 gives (153*10+2)/5 = 306.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + local.tm_mday - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;  // since 1970-01-01
  // Adding 25569 turns the day count since the Unix epoch into the count from the base day named
  // above.
  const double day = static_cast<double>(days + 25569);
  // The fraction of the day comes from local time to the millisecond: 06:00:00.000 gives 21600000
  // ms, a fraction of 0.25.
  const double ms = ((local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec) * 1000.0 +
                    static_cast<double>(ts.tv_nsec / 1000000);
  return day + ms / 86400000.0;
}

void DebugOutput(std::string_view text) {
  DebugLines& d = Debug();
  std::lock_guard guard(d.mutex);
  d.lines.emplace_back(text);
  // Keep the record small in long runs; tests take it often.
  if (d.lines.size() > 1000) d.lines.erase(d.lines.begin());
  // Set to any value, even an empty one, the variable also echoes each line to stderr.
  if (std::getenv("ZONTE_DEBUG_OUTPUT") != nullptr) {
    // %.*s prints exactly text.size() bytes, since a string_view need not end in a zero.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  }
}

std::string GetEnvVar(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  // An unset variable and an empty one both give an empty string; HasEnvVar tells them apart.
  return value != nullptr ? std::string(value) : std::string();
}

bool HasEnvVar(std::string_view name) {
  return std::getenv(std::string(name).c_str()) != nullptr;
}

std::string ThisModuleFileName() {
  Dl_info info{};
  // dladdr on this function's own address names the object that holds the code, which is the
  // shared library when it is loaded as one.
  if (dladdr(reinterpret_cast<void*>(&ThisModuleFileName), &info) != 0 &&
      info.dli_fname != nullptr &&
      std::string_view(info.dli_fname).find('/') != std::string_view::npos) {
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and relative parts; if it fails, the executable's path is
    // used instead.
    if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
  }
  // Linked into the program itself.
  return ExecutablePath();
}

std::string HostProcessFileName() {
  return ExecutablePath();
}

std::vector<std::string> CommandLineArgs() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // The file holds each argument followed by a zero byte; a file that cannot be read gives an
  // empty list.
  const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    // The final zero moves start to all.size(), so "prog\0-x\0" gives just "prog" and "-x", with
    // no empty last entry.
    start = end + 1;
  }
  return args;
}

std::string CallStackText() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  std::string text;
  // backtrace_symbols returns one malloc'd block for all the strings, freed once below; when it
  // fails, the raw addresses are printed.
  char** symbols = backtrace_symbols(frames, count);
  // Frame 0 is this function.
  for (int i = 1; i < count; ++i) {
    // Lines are joined by CRLF, with none after the last.
    if (!text.empty()) text += "\r\n";
    if (symbols != nullptr) {
      text += symbols[i];
    } else {
      char line[32];
      std::snprintf(line, sizeof line, "%p", frames[i]);
      text += line;
    }
  }
  std::free(symbols);
  return text;
}

namespace stand_in {

void OverrideTicks(bool has64BitTick, std::function<uint64_t()> source) {
  TickState& t = Ticks();
  std::lock_guard guard(t.mutex);
  t.has64 = has64BitTick;
  t.source = std::move(source);
}

void RestoreTicks() {
  TickState& t = Ticks();
  std::lock_guard guard(t.mutex);
  t.has64 = true;
  t.source = nullptr;
}

std::vector<std::string> TakeDebugOutput() {
  DebugLines& d = Debug();
  std::lock_guard guard(d.mutex);
  // Swaps in an empty vector, so each line is returned by one call only.
  return std::exchange(d.lines, {});
}

}  // namespace stand_in

}  // namespace zonte::platform
