/*
 * Wraps the Windows ANSI code page and thread-locale calls, and converts bytes of a given code
 * page to UTF-16.
 */
#include "platform/locale.h"

#include <windows.h>

namespace zonte::platform {

uint32_t SystemAnsiCodePage() {
  return GetACP();
}

std::u16string CodePageToWide(uint32_t codePage, std::string_view text) {
  if (text.empty()) return {};
  if (!IsValidCodePage(codePage)) codePage = CP_ACP;
  const int length = static_cast<int>(text.size());
  // An invalid code page falls back to the system ANSI one; this first call only measures, and a
  // failure gives an empty string.
  int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), length, reinterpret_cast<wchar_t*>(wide.data()),
                      needed);
  return wide;
}

uint32_t ThreadLocaleId() {
  return GetThreadLocale();
}

bool SetThreadLocaleId(uint32_t locale) {
  return SetThreadLocale(locale) != FALSE;
}

}  // namespace zonte::platform
