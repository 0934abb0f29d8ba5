// The stand-in code page 1252 and the UTF-8 conversions.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace zonte::platform {
namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
}

TEST(CodePage, MapsTheWindows1252Block) {
  struct Case {
    std::string ansi;
    std::u16string wide;
  };
  const Case cases[] = {
      {"\x80", u"\u20AC"},            // euro sign
      {"\x8A\x9A", u"\u0160\u0161"},  // S and s with caron
      {"\x9F", u"\u0178"},            // Y with diaeresis
      {"\xE4", u"\u00E4"},            // a umlaut: Latin-1 range is identity
      {"\x81", u"\u0081"},            // unassigned bytes map to C1 controls
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
  }
}

TEST(CodePage, UnmappableCharactersBecomeOneQuestionMarkEach) {
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db"), "a?b");
  // A surrogate pair is one character.
  EXPECT_EQ(WideToAnsi(u"x\U0001D11Ey"), "x?y");
  EXPECT_EQ(WideToAnsi(u"\u0141"), "?");  // L with stroke is not in 1252
}

TEST(CodePage, AnsiCaseCoversTheLettersOfTheCodePage) {
  EXPECT_EQ(AnsiLowerCase("ABC xyz \xC4\xD6\xDC \x8A\x8C\x8E\x9F"),
            "abc xyz \xE4\xF6\xFC \x9A\x9C\x9E\xFF");
  EXPECT_EQ(AnsiUpperCase("abc \xE4\xF6\xFC \x9A\x9C\x9E\xFF"),
            "ABC \xC4\xD6\xDC \x8A\x8C\x8E\x9F");
  // Multiplication and division signs are no letters; sharp s and micro sign
  // have no counterpart in the code page.
  EXPECT_EQ(AnsiLowerCase("\xD7"), "\xD7");
  EXPECT_EQ(AnsiUpperCase("\xF7\xDF\xB5"), "\xF7\xDF\xB5");
}

TEST(Utf8, ConvertsBothWays) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001D11E", "\xF0\x9D\x84\x9E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    std::string buffer = "kept";
    AppendWideToUtf8(buffer, c.wide);
    EXPECT_EQ(buffer, "kept" + c.utf8) << "what the buffer held stays in front";
  }
}

TEST(Utf8, BrokenInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string wide;
  };
  const Case cases[] = {
      {"a\xC3", u"a\uFFFD"},            // truncated at the end
      {"\xC3(", u"\uFFFD("},            // the breaking byte starts the next character
      {"\xC0\x80", u"\uFFFD\uFFFD"},    // overlong form of zero
      {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
  // Unpaired surrogates of UTF-16 cannot be written as UTF-8.
  EXPECT_EQ(WideToUtf8(std::u16string{u'x', char16_t(0xD800), u'y'}), "x\xEF\xBF\xBDy");
  EXPECT_EQ(WideToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
  const char16_t lone[] = {0xD800, 'x', 0xDC00, 0};
  std::string out = "kept";
  AppendWideToUtf8(out, lone);
  EXPECT_EQ(out, "kept\xEF\xBF\xBDx\xEF\xBF\xBD");
}

TEST(Utf8, AnsiGoesThroughTheCodePage) {
  EXPECT_EQ(AnsiToUtf8("\x80\xE4"), "\xE2\x82\xAC\xC3\xA4");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC3\xA4\xE4\xB8\xAD"), "\x80\xE4?");
}

}  // namespace
}  // namespace zonte::platform
