// Trimming, splitting, ASCII rules, character codes and date-time patterns.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "common/errors.h"

namespace zonte {
namespace {

using Pieces = std::vector<std::string>;

// Each case compares Trim's result with the expected text. The 0x01 and 0x1F case shows that
// control bytes are cut from both ends, not only spaces, tabs and line breaks, while the inner
// spaces stay. The 7-byte std::string constructor keeps those exact bytes.
TEST(TextTest, Trim) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"  COM1\t", "COM1"},
      {std::string("\x01 a b \x1f\x20", 7), "a b"},
      {"\xA0x\xA0", "\xA0x\xA0"},  // code 160 is above 32: kept
      {"x", "x"},
  };
  // The input is printed in quotes on failure, so leading and trailing whitespace stays visible.
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << '"' << c.in << '"';
}

// A CR LF pair counts as one break, and a lone CR or LF counts as one break each. So "\r\n\r\nx"
// yields two empty lines and then "x".
TEST(TextTest, SplitLines) {
  struct Case {
    std::string in;
    Pieces out;
  } cases[] = {
      {"", {}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},      // a final break adds no empty line
      {"a\n\r", {"a", ""}},  // LF then CR are two breaks
      {"\r\n\r\nx", {"", "", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.in), c.out) << '"' << c.in << '"';
}

// The lines TakeLine finds one after the other.
std::vector<std::string_view> LinesOf(std::string_view text, TLineBreaks breaks) {
  // Collects the lines that TakeLine returns from successive offsets.
  std::vector<std::string_view> lines;
  std::string_view line;
  // TakeLine sets line and returns the offset just past that line's break. push_back runs as the
  // loop's increment, so a line is kept only after the body has moved at forward.
  for (size_t at = 0; at < text.size(); lines.push_back(line)) {
    const size_t next = TakeLine(text, at, breaks, line);
    // A returned offset that is not past at would make the walk loop forever. The expectation
    // reports it, and the break below ends the walk.
    EXPECT_GT(next, at) << '"' << text << '"';
    if (next <= at) break;
    at = next;
  }
  return lines;
}

// The two rules differ only in a CR that no LF follows.
TEST(TextTest, LinesByRule) {
  using Views = std::vector<std::string_view>;
  // Each case lists the lines under kAny and under kLineFeed. For "a\r\r\nb", kAny gives "a", ""
  // (the lone CR, then CR LF) and "b". kLineFeed breaks only at CR LF, so the first CR stays
  // inside "a\r".
  struct Case {
    std::string_view in;
    Views any, lineFeed;
  } cases[] = {
      {"", {}, {}},
      {"a\r\nb\nc", {"a", "b", "c"}, {"a", "b", "c"}},
      {"a\rb\n", {"a", "b"}, {"a\rb"}},
      {"a\r\r\nb", {"a", "", "b"}, {"a\r", "b"}},
      {"a\n\n", {"a", ""}, {"a", ""}},
      {"a\r", {"a"}, {"a"}},  // a CR at the very end is a break under both
      {"\r", {""}, {""}},
      {"a\n\rb", {"a", "", "b"}, {"a", "\rb"}},
  };
  // Every input is walked under both rules.
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOf(c.in, TLineBreaks::kAny), c.any) << '"' << c.in << '"';
    EXPECT_EQ(LinesOf(c.in, TLineBreaks::kLineFeed), c.lineFeed) << '"' << c.in << '"';
  }
}

// AsciiLower changes only 'A' to 'Z'. '@' (64) and '[' (91) lie just outside that range and are
// kept, as are bytes 0xC4 and 0xD6. IsAscii accepts 0x7F but refuses 0x80 and above, for byte
// strings and UTF-16 strings alike.
TEST(TextTest, AsciiRulesLeaveOtherBytesAlone) {
  EXPECT_EQ(AsciiLower("Temp_AZ az 09 \xC4\xD6"), "temp_az az 09 \xC4\xD6");
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiLower('['), '[');
  EXPECT_TRUE(IsAscii(std::string_view("Temp 21.5\x7F")));
  EXPECT_FALSE(IsAscii(std::string_view("Gr\xFC\xDF")));
  EXPECT_TRUE(IsAscii(std::u16string_view(u"Temp\u007F")));
  EXPECT_FALSE(IsAscii(std::u16string_view(u"Temp\u0080")));
}

// Line breaks split just as the separator does. LF then separator leaves an empty piece between
// them. A trailing break adds no empty piece, while a leading separator yields an empty first
// piece.
TEST(TextTest, SplitByChar) {
  struct Case {
    std::string in;
    char separator;
    Pieces out;
  } cases[] = {
      {"", ';', {}},
      {"COM1;;COM2", ';', {"COM1", "", "COM2"}},
      {"A;", ';', {"A"}},
      {";A", ';', {"", "A"}},
      {";", ';', {""}},
      {"A; B ", ';', {"A", " B "}},  // trimming is the caller's
      {"A\r\nB\nC\rD", ';', {"A", "B", "C", "D"}},
      {"A;\nB", ';', {"A", "B"}},  // separator then LF: one break, as CR LF
      {"A\n;B", ';', {"A", "", "B"}},
      {"A\r\n", ';', {"A"}},
      {"A\n\n", ';', {"A", ""}},
      {"A,B", ';', {"A,B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitByChar(c.in, c.separator), c.out) << c.in;
}

// The separator is matched exactly, left to right. In "aaa" with "aa", the match at 0 leaves ""
// before it and "a" after it. Line breaks also split, and an empty separator leaves the text
// whole.
TEST(TextTest, SplitByString) {
  struct Case {
    std::string in, separator;
    Pieces out;
  } cases[] = {
      {"", "->", {}},
      {"a->b->c", "->", {"a", "b", "c"}},
      {"a->->b", "->", {"a", "", "b"}},
      {"a->", "->", {"a"}},
      {"aaa", "aa", {"", "a"}},  // left to right, non-overlapping
      {"A-B", "-B", {"A"}},
      {"x->Y", "->y", {"x->Y"}},  // case-sensitive
      {"a\r\nb->c", "->", {"a", "b", "c"}},
      {"ab", "", {"ab"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitByString(c.in, c.separator), c.out) << c.in;
}

// Every byte that occurs in the set is dropped, bytes above 127 and zero bytes included. The
// zero-byte case needs explicit lengths, because a literal would end at the zero.
TEST(TextTest, RemoveChars) {
  EXPECT_EQ(RemoveChars("a\r\nb\rc\n", "\r\n"), "abc");
  EXPECT_EQ(RemoveChars("abc", ""), "abc");
  EXPECT_EQ(RemoveChars("", "x"), "");
  EXPECT_EQ(RemoveChars("\xE4x\xE4y", "\xE4"), "xy");
  EXPECT_EQ(RemoveChars(std::string("a\0b", 3), std::string("\0", 1)), "ab");
}

// The mark followed by two hex digits of either case becomes that byte. A doubled mark gives one
// literal mark, and a mark without two hex digits after it is copied as is. For "###41", "##"
// gives "#" and then "#41" gives "A".
TEST(TextTest, DecodeCharCodes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"#0D#0A", "\r\n"},
      {"##41", "#41"},
      {"#4", "#4"},
      {"#ZZ", "#ZZ"},
      {"#41#", "A#"},
      {"#", "#"},
      {"##", "#"},
      {"###41", "#A"},
      {"#6a#6A", "jj"},
      {"#G1", "#G1"},
      {"#1G", "#1G"},
      {"#FF", "\xFF"},
      {"#00x", std::string("\0x", 2)},
      {"a#2C b", "a, b"},
      {"#4#41", "#4A"},  // "#4#" is no code: the mark stays, "4" and "#41" follow
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCharCodes(c.in), c.out) << c.in;
  // The mark is a parameter; with '$' the same rules give "A$" from "$41$$".
  EXPECT_EQ(DecodeCharCodes("$41$$", '$'), "A$");
}

// 2024-01-02 is day 45293 counted from 1899-12-30.
double At(double day, int h, int m, int s, int ms) {
  // The time adds milliseconds over 86,400,000 to the day number. For example, 3:04:05.678 is
  // 11,045,678 ms, about 0.12784 of a day.
  return day + (h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

TEST(DateTimePatternTest, Tokens) {
  const double when = At(45293, 3, 4, 5, 678);
  struct Case {
    std::string pattern;
    double value;
    std::string out;
  } cases[] = {
      {"YYYY-MM-DD", when, "2024-01-02"},
      {"HH:NN:SS.ZZZ", when, "03:04:05.678"},
      {"yyyymmdd\"T\"hh:mm:ss", when, "20240102T03:04:05"},
      {"YYYY-MM-DD HH:NN:SS", when, "2024-01-02 03:04:05"},
      {"YYYY-MM-DDTHH:NN:SS", when, "2024-01-02T03:04:05"},
      {"HH MM", when, "03 04"},                    // MM after an hour token: minutes
      {"HH\"h\"MM", when, "03h04"},                // quoted text does not break that
      {"MM HH MM DD MM", when, "01 03 04 02 01"},  // after DD it is the month again
      {"\"YYYY\" YYYY", when, "YYYY 2024"},
      {"\"open", when, "open"},
      {"YYYY-MM-DD", 0, "1899-12-30"},
      {"YYYY-MM-DD", 36585, "2000-02-29"},
      {"YYYY-MM-DD", 61, "1900-03-01"},
      {"YYYY-MM-DD", -693593, "0001-01-01"},
      {"YYYY-MM-DD HH:NN", 2958465.5, "9999-12-31 12:00"},
      {"HH:NN:SS.ZZZ", 0.5, "12:00:00.000"},
      {"YYYY-MM-DD HH:NN", -1.25, "1899-12-29 06:00"},  // time from |fraction|
  };
  // A failure shows both the pattern and the value.
  for (const auto& c : cases)
    EXPECT_EQ(DateTimePatternText(c.pattern, c.value), c.out) << c.pattern << " " << c.value;
}

// The value is rounded to the nearest millisecond before date and time are split. So 0.49 ms
// rounds down and 0.51 ms rounds up, and 0.7 ms before noon gives 11:59:59.999.
TEST(DateTimePatternTest, NearestMillisecond) {
  // One millisecond as a fraction of a day.
  const double ms = 1.0 / 86400000.0;
  struct Case {
    double value;
    std::string out;
  } cases[] = {
      {45293 + 0.49 * ms, "2024-01-02 00:00:00.000"},
      {45293 + 0.51 * ms, "2024-01-02 00:00:00.001"},
      {At(45293, 12, 0, 0, 0) - 0.3 * ms, "2024-01-02 12:00:00.000"},
      {At(45293, 12, 0, 0, 0) - 0.7 * ms, "2024-01-02 11:59:59.999"},
      // Rounds up to midnight: the next day, never an hour 24.
      {45293 + 1 - 0.2 * ms, "2024-01-03 00:00:00.000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTimePatternText("YYYY-MM-DD HH:NN:SS.ZZZ", c.value), c.out) << c.value;
}

// The third argument replaces each unquoted ':' with the given separator; a quoted ':' is copied
// as it is. AppendDateTimePatternText keeps what the string already holds, and ZZZ pads 7 ms to
// three digits.
TEST(DateTimePatternTest, TimeSeparatorAndAppend) {
  const double when = At(45293, 23, 59, 58, 7);
  EXPECT_EQ(DateTimePatternText("HH:NN:SS", when, '.'), "23.59.58");
  EXPECT_EQ(DateTimePatternText("HH\":\"NN", when, '.'), "23:59");
  std::string out = "at ";
  AppendDateTimePatternText(out, "ZZZ", when);
  EXPECT_EQ(out, "at 007");
}

// Day 2958466 is the day after 9999-12-31, and -693595 lies before 0001-01-01 (day -693593).
// These, like NaN, infinity and ±1e10, throw EConvertError rather than give text.
TEST(DateTimePatternTest, ValuesOutsideTheCalendarAreConversionErrors) {
  for (double value : {1e10, -1e10, 2958466.0, -693595.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
    EXPECT_THROW(DateTimePatternText("YYYY", value), EConvertError) << value;
}

}  // namespace
}  // namespace zonte
