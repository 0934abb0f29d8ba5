// Linux stand-in: the only code page is Windows-1252, and a thread's locale is
// a number that the thread keeps (English, United States, at start).
#include "platform/locale.h"

#include "platform/platform.h"

namespace zonte::platform {

namespace {
constexpr uint32_t kEnglishUnitedStates = 0x0409;
thread_local uint32_t gThreadLocale = kEnglishUnitedStates;
}  // namespace

uint32_t SystemAnsiCodePage() {
  return 1252;
}

std::u16string CodePageToWide(uint32_t, std::string_view text) {
  return AnsiToWide(text);
}

uint32_t ThreadLocaleId() {
  return gThreadLocale;
}

bool SetThreadLocaleId(uint32_t locale) {
  if (locale == 0) return false;
  gThreadLocale = locale;
  return true;
}

}  // namespace zonte::platform
