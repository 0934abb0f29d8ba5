// UTF-8 of one UTF-16 unit of 0x80 and above, written through a raw pointer:
// the one conversion behind the text conversions and the encoders' one-pass
// escaping writers. Plain computation, the same bytes on every system. A surrogate pair takes the
// unit after it too; an unpaired surrogate becomes U+FFFD. At most 4 bytes.
#pragma once

#include <cstdint>

namespace zonte::platform {

// c: the unit just read, 0x80 or above; next: the unit after it (advanced
// past a low surrogate that completes a pair).
inline char* PutUtf8NonAscii(char* p, uint32_t c, const char16_t*& next, const char16_t* end) {
  if (c < 0x800) {
    p[0] = static_cast<char>(0xC0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    return p + 2;
  }
  if (c >= 0xD800 && c <= 0xDFFF) {
    if (c <= 0xDBFF && next < end && *next >= 0xDC00 && *next <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*next++ - 0xDC00u);
      p[0] = static_cast<char>(0xF0 | (c >> 18));
      p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<char>(0x80 | (c & 0x3F));
      return p + 4;
    }
    c = 0xFFFD;
  }
  p[0] = static_cast<char>(0xE0 | (c >> 12));
  p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  p[2] = static_cast<char>(0x80 | (c & 0x3F));
  return p + 3;
}

}  // namespace zonte::platform
