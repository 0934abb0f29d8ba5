// Time, threads, the process and the module through kernel32; the 64-bit tick
// is looked up at load because older systems lack it.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/win32/this_module.h"

namespace zonte::platform {

namespace {

using TickCount64Proc = ULONGLONG(WINAPI*)();

// Null when kernel32 lacks GetTickCount64; TickCount64 then falls back to the 32-bit tick, which
// wraps after about 49.7 days.
TickCount64Proc LookUpTickCount64() {
  HMODULE kernel = GetModuleHandleA("kernel32");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<TickCount64Proc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")));
}

// Chosen once when the library's data is initialised.
const TickCount64Proc kTickCount64 = LookUpTickCount64();

std::string ModuleFileName(HMODULE module) {
  std::string name(MAX_PATH, '\0');
  while (true) {
    const DWORD n = GetModuleFileNameA(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A cut-short path comes back with n equal to the buffer size, so the buffer doubles and the
    // call repeats.
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

}  // namespace

bool Has64BitTick() {
  return kTickCount64 != nullptr;
}

uint64_t TickCount64() {
  return kTickCount64 != nullptr ? kTickCount64() : GetTickCount();
}

uint32_t TickCount32() {
  return GetTickCount();
}

uint32_t CurrentThreadId() {
  return GetCurrentThreadId();
}

void SleepMs(uint32_t ms) {
  Sleep(ms);
}

double NowAsOleDate() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // Converts the civil date to days since the Unix epoch. January and February count as months of
  // the previous year, so that leap days end the shifted year, and each era is 400 years of 146097
  // days.
  const int y = st.wYear - (st.wMonth <= 2 ? 1 : 0);
  const int m = st.wMonth;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + st.wDay - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Trace for day 1, month 1, year 1970: y=1969, era=4, yoe=369, doy=306, doe=135080 and days=0,
  // so the result is 25569.0, the OLE day count of that day.
  const long days = static_cast<long>(era) * 146097 + doe - 719468;
  const double ms =
      ((st.wHour * 60.0 + st.wMinute) * 60.0 + st.wSecond) * 1000.0 + st.wMilliseconds;
  // The time of day adds a fraction of a day: noon adds 0.5.
  return static_cast<double>(days + 25569) + ms / 86400000.0;
}

void DebugOutput(std::string_view text) {
  OutputDebugStringA(std::string(text).c_str());
}

std::string GetEnvVar(std::string_view name) {
  const std::string key(name);
  std::string value(256, '\0');
  while (true) {
    const DWORD n =
        GetEnvironmentVariableA(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    // On success n is the length without the terminator, always below the size. When the buffer is
    // too small, n is the size needed, and the loop retries in case the variable grows again. n ==
    // 0 covers a missing variable and an empty one alike.
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);
  }
}

bool HasEnvVar(std::string_view name) {
  const std::string key(name);
  char probe[1];
  // An empty variable also gives 0, but without the not-found error.
  SetLastError(ERROR_SUCCESS);
  return GetEnvironmentVariableA(key.c_str(), probe, 1) != 0 ||
         GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::string ThisModuleFileName() {
  HMODULE self = ThisModule();
  if (self == nullptr) return {};
  return ModuleFileName(self);
}

std::string HostProcessFileName() {
  return ModuleFileName(nullptr);
}

std::vector<std::string> CommandLineArgs() {
  const auto* line = reinterpret_cast<const char16_t*>(GetCommandLineW());
  std::vector<std::string> args;
  for (const auto& arg : SplitCommandLine(line != nullptr ? line : u""))
    args.push_back(WideToAnsi(arg));
  return args;
}

std::string CallStackText() {
  void* frames[62];
  // Skips this function's own frame; capturing 62 keeps skipped plus captured frames below 63, a
  // limit of older Windows.
  const USHORT count = CaptureStackBackTrace(1, 62, frames, nullptr);
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    std::string line;
    char address[32];
    // A return address 0x1234 past the module base prints as the file name plus "+0x1234"; a frame
    // in no module prints its raw address.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(frames[i]), &module)) {
      std::string name = ModuleFileName(module);
      const size_t slash = name.find_last_of("\\/");
      if (slash != std::string::npos) name.erase(0, slash + 1);
      std::snprintf(address, sizeof address, "+0x%lx",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i]) -
                                               reinterpret_cast<uintptr_t>(module)));
      line = name + address;
    } else {
      std::snprintf(address, sizeof address, "0x%08lx",
                    static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i])));
      line = address;
    }
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

}  // namespace zonte::platform
