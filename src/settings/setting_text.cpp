/*
 * Turns ANSI setting text into the escaped stored form and back. EncodeSettingText converts the
 * text to UTF-8 and escapes it byte by byte. DecodeSettingText undoes the escapes, then uses raw
 * high bytes in the stored text and IsValidUtf8 to decide whether the bytes go back through the
 * ANSI conversion.
 */
#include "settings/setting_text.h"

#include "base/ascii.h"
#include "platform/platform.h"

namespace zonte {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

}  // namespace

std::string EncodeSettingText(std::string_view text) {
  std::string utf8 = platform::AnsiToUtf8(text);
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 4);
  // Stays true until the first non-blank byte, so every leading blank becomes '+': "  a" is stored
  // as "++a".
  bool inLeadingSpaces = true;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const uint8_t b = uint8_t(utf8[i]);
    if (b == ' ') {
      // Runs of blanks and leading blanks would be trimmed or collapsed by a
      // reader; a single inner blank is safe as it stands.
      bool nextIsSpace = i + 1 < utf8.size() && utf8[i + 1] == ' ';
      // Example: "a  b" gives "a+ b"; the first blank sees another blank next, the second does
      // not.
      out += (inLeadingSpaces || nextIsSpace) ? '+' : ' ';
      continue;
    }
    inLeadingSpaces = false;
    if (b == '%') {
      out += "%%";
    } else if (b > 32 && b <= 127 && b != '+') {
      out += char(b);
    } else {
      out += '%';
      out += kUpperHex[b >> 4];
      out += kUpperHex[b & 15];
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = uint8_t(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int length;
    uint32_t code;
    uint32_t minimum;
    // The lead byte fixes the length, its payload bits and the smallest code point that length may
    // carry; C0 80 decodes to 0, below 0x80, and is rejected as overlong.
    if ((b & 0xE0) == 0xC0) {
      length = 2, code = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, code = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, code = b & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    if (i + size_t(length) > bytes.size()) return false;
    for (int k = 1; k < length; ++k) {
      const uint8_t c = uint8_t(bytes[i + size_t(k)]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += size_t(length);
  }
  return true;
}

std::string DecodeSettingText(std::string_view stored) {
  std::string bytes;
  bytes.reserve(stored.size());
  bool hasHighBytes = false;
  for (size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (uint8_t(c) >= 128) hasHighBytes = true;
    if (c == '%') {
      if (i + 1 < stored.size() && stored[i + 1] == '%') {
        bytes += '%';
        ++i;
        continue;
      }
      // Needs two characters after '%'; a "%4" at the end keeps the '%' literal and the '4' is
      // read as usual.
      if (i + 2 < stored.size()) {
        int high = HexDigitValue(stored[i + 1]);
        int low = HexDigitValue(stored[i + 2]);
        if (high >= 0 && low >= 0) {
          bytes += char(high * 16 + low);
          i += 2;
          continue;
        }
      }
      bytes += '%';
    } else if (c == '+') {
      bytes += ' ';
    } else {
      bytes += c;
    }
  }
  // Raw high bytes mean the text was written by hand in ANSI, not by us.
  if (hasHighBytes || !IsValidUtf8(bytes)) return bytes;
  std::string ansi = platform::Utf8ToAnsi(bytes);
  // An empty conversion result falls back to the decoded bytes.
  return ansi.empty() ? bytes : ansi;
}

}  // namespace zonte
