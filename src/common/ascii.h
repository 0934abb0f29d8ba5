// ASCII-only text rules: the case folding and the test that the boundary's
// keys, the language files and the encoders rely on, independent of the
// system code page.
#pragma once

#include <string>
#include <string_view>

namespace zonte {

// A to Z become a to z; every other byte stays as it is.
inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// True when no character is above 127: such a text reads the same in every
// code page and in UTF-8.
inline bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

inline bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace zonte
