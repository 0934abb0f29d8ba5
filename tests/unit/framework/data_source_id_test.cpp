// Data-source identifiers: serial port numbers and the name hash.
#include "framework/data_source_id.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

TEST(DataSourceIdOf, SerialPortsByNumberOtherNamesByHash) {
  struct Case {
    const char* name;
    uint32_t expected;
  };
  const Case cases[] = {
      {"COM1", 1},
      {"COM12", 12},
      {"COM", 0},
      {"COMX", 0},
      {"COM1X", 0},
      {"abc", 0x4ADBBE3D},
      // Hashed in lower case, so the letter case of other names does not count.
      {"ABC", 0x4ADBBE3D},
      {"Abc", 0x4ADBBE3D},
      // Only the upper-case prefix names a serial port.
      {"Com1", DataSourceCrc("com1") & 0x7FFFFFFF},
      {"com1", DataSourceCrc("com1") & 0x7FFFFFFF},
      // No final complement: the empty name keeps the initial value.
      {"", 0x7FFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DataSourceIdOf(c.name), c.expected);
  }
}

TEST(DataSourceIdOf, CrcMatchesTheStandardCrc32BeforeItsFinalComplement) {
  // The well-known check value of CRC-32 is 0xCBF43926 for "123456789".
  EXPECT_EQ(~DataSourceCrc("123456789"), 0xCBF43926u);
  EXPECT_EQ(DataSourceIdOf("123456789"), ~0xCBF43926u & 0x7FFFFFFFu);
}

TEST(DataSourceIdOf, LowerCaseFollowsTheCodePage) {
  // Code page 1252: 0xC4 (A with diaeresis) lower-cases to 0xE4.
  EXPECT_EQ(DataSourceIdOf("\xC4"), DataSourceIdOf("\xE4"));
  EXPECT_EQ(DataSourceIdOf("\xE4"), DataSourceCrc("\xE4") & 0x7FFFFFFF);
}

}  // namespace
}  // namespace zonte
