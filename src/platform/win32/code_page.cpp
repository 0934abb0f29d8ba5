// Code-page conversion and letter case through the system's own tables.
#include <windows.h>

#include "platform/platform.h"

namespace zonte::platform {

std::u16string AnsiToWide(std::string_view text) {
  if (text.empty()) return {};
  // The first pass measures the result in UTF-16 units; zero means failure and gives an empty
  // string.
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
  }
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int n =
      WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), n, "?",
                        nullptr);
  }
  return out;
}

std::string AnsiLowerCase(std::string_view text) {
  std::string out(text);
  // Converted in place by the ANSI code page's rules; an empty string skips the call.
  if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

std::string AnsiUpperCase(std::string_view text) {
  std::string out(text);
  if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

NumberSeparators UserNumberSeparators() {
  NumberSeparators result{u'.', u','};
  wchar_t buffer[8];
  // The count includes the terminating zero, so above 1 means a separator of at least one
  // character; only its first character is kept, and the default stays when the call fails.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) > 1) {
    result.decimal = static_cast<char16_t>(buffer[0]);
  }
  // An empty thousands separator (some locales) becomes 0: none accepted.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buffer, 8) > 0) {
    result.thousands = static_cast<char16_t>(buffer[0]);
  }
  return result;
}

}  // namespace zonte::platform
