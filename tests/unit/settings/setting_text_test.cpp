#include "settings/setting_text.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

struct TextCase {
  const char* text;    // ANSI (code page 1252)
  const char* stored;  // as written to the store
};

// The documented examples plus the boundaries of each escaping rule.
const TextCase kRoundTrips[] = {
    {"  a", "++a"},
    {"a  b", "a+ b"},
    {"50%", "50%%"},
    {"a+b", "a%2Bb"},
    {"V1\r\nV2\r\n", "V1%0D%0AV2%0D%0A"},
    {"#0D#0A", "#0D#0A"},
    {"", ""},
    {" ", "+"},
    {"a ", "a "},  // a single trailing blank stays a blank
    {"a b ", "a b "},
    {"a   ", "a++ "},
    {"\xE9", "%C3%A9"},     // é in code page 1252, stored as its UTF-8 bytes
    {"\x80", "%E2%82%AC"},  // the euro sign
    {"\x7F~!", "\x7F~!"},
    {"\t", "%09"},
};

TEST(SettingTextTest, EncodesAndDecodesTheDocumentedForms) {
  for (const TextCase& c : kRoundTrips) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeSettingText(c.text), c.stored);
    EXPECT_EQ(DecodeSettingText(c.stored), c.text);
  }
}

TEST(SettingTextTest, DecodesForeignAndMalformedStoredTexts) {
  const TextCase kDecodes[] = {
      {"\xE9", "%E9"},             // not UTF-8: the byte itself
      {"\xE9t\xE9", "\xE9t\xE9"},  // raw high bytes: ANSI as it stands
      {"\xC3\xA9", "\xC3\xA9"},    // raw high bytes are not read as UTF-8 either
      {"%", "%"},
      {"%4", "%4"},
      {"%G1x", "%G1x"},
      {"%41", "%%41"},
      {"a b", "a+b"},
      {"100%", "100%"},
      {"J", "%4a"},  // lower-case hex digits are accepted
  };
  for (const TextCase& c : kDecodes) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecodeSettingText(c.stored), c.text);
  }
}

TEST(SettingTextTest, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in 1252.
  std::string stored = EncodeSettingText(all);
  for (char c : stored) EXPECT_TRUE(uint8_t(c) >= 32 && uint8_t(c) < 128) << int(uint8_t(c));
  std::string back = DecodeSettingText(stored);
  ASSERT_EQ(back.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    uint8_t b = uint8_t(all[i]);
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
    EXPECT_EQ(back[i], all[i]) << "byte " << int(b);
  }
}

TEST(SettingTextTest, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8("abc\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
  EXPECT_FALSE(IsValidUtf8("\x80"));
}

}  // namespace
}  // namespace zonte
