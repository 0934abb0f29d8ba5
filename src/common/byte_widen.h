// Bytes widened to the UTF-16 units of the same numbers, four at a time: the
// wide form of an ASCII text, as every code page reads it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zonte {

// Writes bytes.size() units to `to`; true when every byte is ASCII (below
// 0x80), so that the units are the text's characters in every code page.
inline bool WidenBytes(std::string_view bytes, char16_t* to) {
  static_assert(std::endian::native == std::endian::little);
  const char* from = bytes.data();
  const size_t n = bytes.size();
  uint32_t high = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, from + i, 4);
    high |= w;
    const uint32_t first = (w & 0xFFu) | ((w & 0xFF00u) << 8);
    const uint32_t second = ((w >> 16) & 0xFFu) | ((w >> 8) & 0xFF0000u);
    std::memcpy(to + i, &first, 4);
    std::memcpy(to + i + 2, &second, 4);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    high |= c;
    to[i] = c;
  }
  return (high & 0x80808080u) == 0;
}

}  // namespace zonte
