// Linux stand-in: the only code page is Windows-1252, and a thread's locale is
// a number that the thread keeps (English, United States, at start).
//
// The number is kept in a thread-specific key, not in a thread_local: the
// first use of a thread_local of a loaded library allocates the thread's
// block of them, and glibc ends the process when that allocation fails.
#include "platform/locale.h"

#include <pthread.h>

#include <cstdint>

#include "platform/platform.h"

namespace zonte::platform {

namespace {

constexpr uint32_t kEnglishUnitedStates = 0x0409;

// Made once per load of the library, and given back when it is unloaded; a
// key that could not be made keeps every thread at the default.
struct TLocaleKey {
  TLocaleKey() { made = pthread_key_create(&key, nullptr) == 0; }
  ~TLocaleKey() {
    if (made) pthread_key_delete(key);
  }
  TLocaleKey(const TLocaleKey&) = delete;
  TLocaleKey& operator=(const TLocaleKey&) = delete;
  pthread_key_t key{};
  bool made = false;
};

const TLocaleKey& LocaleKey() {
  static const TLocaleKey key;
  return key;
}

}  // namespace

uint32_t SystemAnsiCodePage() {
  return 1252;
}

std::u16string CodePageToWide(uint32_t, std::string_view text) {
  return AnsiToWide(text);
}

uint32_t ThreadLocaleId() {
  const TLocaleKey& key = LocaleKey();
  // A locale is never 0, so a thread that set none reads the default.
  const auto value =
      key.made ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pthread_getspecific(key.key)))
               : 0u;
  return value != 0 ? value : kEnglishUnitedStates;
}

bool SetThreadLocaleId(uint32_t locale) {
  if (locale == 0) return false;
  const TLocaleKey& key = LocaleKey();
  // Setting a key can fail for lack of memory; the thread keeps its locale.
  return key.made &&
         pthread_setspecific(key.key, reinterpret_cast<void*>(static_cast<uintptr_t>(locale))) == 0;
}

}  // namespace zonte::platform
