// Decimal text of integers, appended without a temporary: the encoders write
// every integer member through these.
#pragma once

#include <cstdint>
#include <string>

namespace zonte::encoding {

inline void AppendUnsigned(std::string& out, uint64_t value) {
  char buf[20];
  char* p = buf + sizeof buf;
  // 32-bit division is far cheaper than 64-bit on i386.
  while (value > 0xFFFFFFFFu) {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  uint32_t small = static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + small % 10);
    small /= 10;
  } while (small != 0);
  out.append(p, buf + sizeof buf);
}

inline void AppendInteger(std::string& out, int64_t value) {
  if (value < 0) {
    out.push_back('-');
    AppendUnsigned(out, 0 - static_cast<uint64_t>(value));
  } else {
    AppendUnsigned(out, static_cast<uint64_t>(value));
  }
}

}  // namespace zonte::encoding
