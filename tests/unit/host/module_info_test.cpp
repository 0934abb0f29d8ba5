// The module information record: head bytes, texts and the failure cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/module_info_record.h"

namespace zonte {
namespace {

// Reads four bytes at the offset in host byte order; memcpy avoids an unaligned load, since the
// record's fields sit at odd offsets such as 17 and 21.
uint32_t U32At(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// Fills all total bytes with 0xCC and puts the capacity the writer may use in the first four;
// total may exceed capacity so that any byte written past the record shows up.
std::vector<uint8_t> Buffer(uint32_t capacity, size_t total) {
  std::vector<uint8_t> b(total, 0xCC);
  std::memcpy(b.data(), &capacity, 4);
  return b;
}

TModuleInfoSource Encoder() {
  TModuleInfoSource s;
  s.moduleTypes = 0x20;
  s.moduleVersion = 5.0f;
  s.titleUtf8 = "Zonte";
  return s;
}

TEST(ModuleInfo, EncoderRecordByteByByteAtTheExactSize) {
  auto b = Buffer(38, 40);
  uint32_t needed = 0;
  ASSERT_TRUE(WriteModuleInfo(Encoder(), b.data(), &needed));
  EXPECT_EQ(needed, 38u);
  // The 33-byte head holds capacity 38, module types 0x20, a field of 4, then 5.0f as the
  // little-endian IEEE bytes 00 00 A0 40, and a 1 at byte 16. The title's length and address
  // follow at 17 and 21, the commands' at 25 and 29. Needed is 33 + 5 title bytes = 38.
  const uint8_t head[17] = {38, 0, 0, 0, 0x20, 0, 0, 0, 4, 0, 0, 0, 0x00, 0x00, 0xA0, 0x40, 1};
  EXPECT_EQ(std::memcmp(b.data(), head, sizeof head), 0);
  EXPECT_EQ(U32At(b, 17), 5u);
  // The address field points into the same buffer, directly after the head.
  EXPECT_EQ(U32At(b, 21), reinterpret_cast<uintptr_t>(b.data() + 33));
  EXPECT_EQ(U32At(b, 25), 0u);
  EXPECT_EQ(U32At(b, 29), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 33), 5), "Zonte");
  EXPECT_EQ(b[38], 0xCC);  // nothing beyond the record
  EXPECT_EQ(b[39], 0xCC);
}

TEST(ModuleInfo, TitleAndCommandsBackToBack) {
  TModuleInfoSource s = Encoder();
  s.capabilities = 0x05;
  s.titleUtf8 = "Z\xC3\xA4";  // three bytes, two characters
  s.commandsUtf8 = "a|b|c|1|0\r\n";
  uint32_t needed = 0;
  auto b = Buffer(100, 100);
  ASSERT_TRUE(WriteModuleInfo(s, b.data(), &needed));
  // Each text is counted in UTF-8 bytes without a terminator: 33 + 3 + 11 = 47.
  EXPECT_EQ(needed, 33u + 3 + 11);
  EXPECT_EQ(b[6], 0x05);
  EXPECT_EQ(U32At(b, 17), 3u);
  EXPECT_EQ(U32At(b, 21), reinterpret_cast<uintptr_t>(b.data() + 33));
  EXPECT_EQ(U32At(b, 25), 11u);
  // The commands start at 36, right after the three title bytes, with no gap or terminator between
  // the texts.
  EXPECT_EQ(U32At(b, 29), reinterpret_cast<uintptr_t>(b.data() + 36));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 33), 14),
            "Z\xC3\xA4"
            "a|b|c|1|0\r\n");
  EXPECT_EQ(U32At(b, 0), 100u);  // the host's capacity stays
}

TEST(ModuleInfo, FailureCases) {
  struct Case {
    const char* name;
    uint32_t capacity;
    bool headWritten;
  };
  // A capacity from 33 up to one below the needed 38 gets the head but no texts. Below 33, nothing
  // past the capacity field is touched. Every case still reports the needed size and fails.
  const Case cases[] = {
      {"one byte less than needed", 37, true},
      {"exactly the head", 33, true},
      {"below the head", 32, false},
      {"zero", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Buffer(c.capacity, 40);
    uint32_t needed = 0;
    EXPECT_FALSE(WriteModuleInfo(Encoder(), b.data(), &needed));
    EXPECT_EQ(needed, 38u);
    EXPECT_EQ(U32At(b, 0), c.capacity);
    if (c.headWritten) {
      EXPECT_EQ(b[4], 0x20);
      EXPECT_EQ(b[16], 1);
      // A head written without its texts keeps every text length and address at zero.
      for (size_t offset : {17, 21, 25, 29}) EXPECT_EQ(U32At(b, offset), 0u) << offset;
      EXPECT_EQ(b[33], 0xCC);  // the title is not written
    } else {
      for (size_t i = 4; i < b.size(); ++i) ASSERT_EQ(b[i], 0xCC) << i;
    }
  }
}

TEST(ModuleInfo, NoBufferStillReportsTheNeededSize) {
  uint32_t needed = 0;
  EXPECT_FALSE(WriteModuleInfo(Encoder(), nullptr, &needed));
  EXPECT_EQ(needed, 38u);
}

TEST(ModuleInfo, EmptyTextsNeedOnlyTheHead) {
  TModuleInfoSource s;
  auto b = Buffer(33, 33);
  uint32_t needed = 0;
  ASSERT_TRUE(WriteModuleInfo(s, b.data(), &needed));
  EXPECT_EQ(needed, 33u);
  for (size_t offset : {17, 21, 25, 29}) EXPECT_EQ(U32At(b, offset), 0u) << offset;
  float version;
  // The float is read by memcpy; a default source yields version 4.0.
  std::memcpy(&version, b.data() + 12, 4);
  EXPECT_EQ(version, 4.0f);
}

}  // namespace
}  // namespace zonte
