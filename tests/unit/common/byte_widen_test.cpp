#include "common/byte_widen.h"

#include <gtest/gtest.h>

#include <string>

namespace zonte {
namespace {

// Every length around the four-byte steps, with one byte above 127 at every
// place or none: the units are the bytes, and only ASCII is reported as such.
TEST(WidenBytes, EveryByteAtEveryPlace) {
  for (size_t n = 0; n <= 11; ++n) {
    for (size_t high = 0; high <= n; ++high) {  // high == n: no such byte
      std::string bytes;
      for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(i == high ? 0x80 + i : 'A' + i);
      std::u16string wide(n + 1, u'#');
      const bool ascii = WidenBytes(bytes, wide.data());
      EXPECT_EQ(ascii, high == n) << n << " " << high;
      for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(wide[i], static_cast<unsigned char>(bytes[i])) << n << " " << high << " " << i;
      EXPECT_EQ(wide[n], u'#') << "nothing written past the end, " << n;
    }
  }
  // The top byte of every value.
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::u16string wide(all.size(), u'#');
  EXPECT_FALSE(WidenBytes(all, wide.data()));
  for (int c = 0; c < 256; ++c) EXPECT_EQ(wide[c], c);
  EXPECT_TRUE(WidenBytes(all.substr(0, 128), wide.data()));
}

}  // namespace
}  // namespace zonte
