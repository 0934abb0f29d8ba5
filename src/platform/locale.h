// Text of a given code page and the calling thread's locale: what the language
// files' "Charset=" and "Locale=" directives select.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zonte::platform {

uint32_t SystemAnsiCodePage();
// An unknown code page decodes as the system's (the Linux stand-in knows
// only Windows-1252 and decodes every code page with it).
std::u16string CodePageToWide(uint32_t codePage, std::string_view text);

uint32_t ThreadLocaleId();
// Makes locale the calling thread's locale; false when the system refuses it.
bool SetThreadLocaleId(uint32_t locale);

}  // namespace zonte::platform
