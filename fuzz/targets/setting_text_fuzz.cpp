// The text codec of stored settings: every ANSI text survives encoding and
// decoding, the stored form holds nothing that INI trimming or the registry
// would change, and any stored text decodes to a text that then stays stable.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/setting_text.h"

using zonte::fuzz::Shown;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // As a property's text on its way to the store and back.
  const std::string stored = zonte::EncodeSettingText(text);
  FUZZ_CHECK(zonte::DecodeSettingText(stored) == text, Shown(text) + " stored as " + Shown(stored));
  for (unsigned char c : stored)
    FUZZ_CHECK(c > 32 || (c == ' '), "only printable bytes and inner spaces are stored: " +
                                         Shown(stored));
  for (unsigned char c : stored) FUZZ_CHECK(c < 128, "no byte from 128 up is stored: " + Shown(stored));
  if (!stored.empty()) {
    FUZZ_CHECK(stored.front() != ' ', "a leading space would be trimmed: " + Shown(stored));
    FUZZ_CHECK(stored.size() < 2 || stored.back() != ' ' || stored[stored.size() - 2] != ' ',
               "a run of trailing spaces would be trimmed: " + Shown(stored));
  }

  // As a stored text that a user edited: it decodes, and its decoding is a
  // text like any other.
  const std::string decoded = zonte::DecodeSettingText(text);
  FUZZ_CHECK(zonte::DecodeSettingText(zonte::EncodeSettingText(decoded)) == decoded,
             Shown(text) + " decoded as " + Shown(decoded));
  return 0;
}
