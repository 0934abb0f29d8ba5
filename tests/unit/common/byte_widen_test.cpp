#include "common/byte_widen.h"

#include <gtest/gtest.h>

#include <string>

namespace zonte {
namespace {

using TWiden = bool (*)(std::string_view, char16_t*);

class WidenBytesWays : public testing::TestWithParam<TWiden> {};

// Every length around the four-, sixteen-, thirty-two- and sixty-four-byte steps, with one byte
// above 127 at every place or none: the units are the bytes, and only ASCII is reported as such.
TEST_P(WidenBytesWays, EveryByteAtEveryPlace) {
  const TWiden WidenBytes = GetParam();
  for (size_t n = 0; n <= 136; ++n) {
    for (size_t high = 0; high <= n; ++high) {  // high == n: no such byte
      std::string bytes;
      for (size_t i = 0; i < n; ++i)
        bytes += static_cast<char>(i == high ? 0x80 + i % 128 : 'A' + i % 26);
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

// The one the packet texts take, and each way it may choose.
INSTANTIATE_TEST_SUITE_P(Ways, WidenBytesWays,
                         testing::Values(&zonte::WidenBytes, &WidenBytesPortable
#ifdef ZONTE_WIDEN_SSE2
                                         ,
                                         &WidenBytesSse2
#endif
                                         ));

}  // namespace
}  // namespace zonte
