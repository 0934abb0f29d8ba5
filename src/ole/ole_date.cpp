// OLE dates: days since 1899-12-30 with the time of day as the fraction; for
// days before that the fraction still counts forward from midnight, so
// -1.25 is 1899-12-29 06:00. Calendar parts both ways, and dates read from
// and written as text. A date is taken apart from its bits with integer
// arithmetic: the time of day is the exact fraction rounded once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "ole/date_text.h"
#include "ole/variant.h"
#include "platform/platform.h"

namespace zonte::ole {

namespace {

constexpr int32_t kMinDay = -657434;  // 0100-01-01
constexpr int32_t kMaxDay = 2958465;  // 9999-12-31
constexpr int32_t kMsPerDay = 86400000;

// Days from 1899-12-30 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

uint64_t BitsOf(double date) {
  uint64_t bits;
  std::memcpy(&bits, &date, sizeof bits);
  return bits;
}

// A date taken apart: the day truncated toward zero, the magnitude of the
// fraction as fraction / 2^shift.
struct DateParts {
  int32_t day;
  uint64_t fraction;
  int shift;
};

bool TakeApart(uint64_t bits, DateParts& parts) {
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF) return false;
  const uint64_t significand = (bits & 0xFFFFFFFFFFFFFull) | (biased == 0 ? 0 : uint64_t{1} << 52);
  const int shift = 1075 - (biased == 0 ? 1 : biased);  // value = significand * 2^-shift
  if (shift <= 52 - 30) return false;                   // 2^30 days or more
  uint32_t whole = 0;
  uint64_t fraction = significand;
  if (shift < 64) {
    whole = static_cast<uint32_t>(significand >> shift);
    fraction = significand & ((uint64_t{1} << shift) - 1);
  }
  if (whole >= (1u << 30)) return false;
  parts.day = (bits >> 63) ? -static_cast<int32_t>(whole) : static_cast<int32_t>(whole);
  parts.fraction = fraction;
  parts.shift = shift;
  return true;
}

// fraction / 2^shift * scale to the nearest integer, a half rounding up. The
// fraction has at most 53 bits and the scale 27: the product fits in 80 bits,
// kept as mid * 2^32 + low.
uint32_t ScaleFraction(uint64_t fraction, int shift, uint32_t scale) {
  if (shift >= 96) return 0;  // below 2^-43 of a unit
  const uint64_t lowProduct = uint64_t{static_cast<uint32_t>(fraction)} * scale;
  const uint64_t mid = (fraction >> 32) * scale + (lowProduct >> 32);
  const uint32_t low = static_cast<uint32_t>(lowProduct);
  if (shift > 32) {
    // The half is a whole unit of mid's scale or more; low cannot carry past it.
    return static_cast<uint32_t>((mid + (uint64_t{1} << (shift - 33))) >> (shift - 32));
  }
  // The result is below the scale, so the wrapped shifts below lose nothing of it.
  const uint64_t lowWithHalf = uint64_t{low} + (uint64_t{1} << (shift - 1));
  const uint64_t high = mid + (lowWithHalf >> 32);
  return static_cast<uint32_t>((high << (32 - shift)) | ((lowWithHalf & 0xFFFFFFFFu) >> shift));
}

// Calendar day and milliseconds of the day, rounded to the given unit (1 ms
// or 1000 ms) from the exact fraction. The day is checked before the time of
// day carries into it.
bool Split(uint64_t bits, int32_t unitMs, int32_t& day, int32_t& ms) {
  DateParts parts;
  if (!TakeApart(bits, parts) || parts.day < kMinDay || parts.day > kMaxDay) return false;
  day = parts.day;
  ms =
      static_cast<int32_t>(ScaleFraction(parts.fraction, parts.shift, kMsPerDay / unitMs)) * unitMs;
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++day;
  }
  // 1899-12-30 is day 0 for both +0.x and -0.x.
  return true;
}

}  // namespace

bool SplitOleDateBits(uint64_t bits, int32_t& truncatedDay, int32_t& dayMillisecond) {
  DateParts parts;
  if (!TakeApart(bits, parts)) return false;
  truncatedDay = parts.day;
  dayMillisecond = static_cast<int32_t>(ScaleFraction(parts.fraction, parts.shift, kMsPerDay));
  return true;
}

void CivilFromOleDay(int32_t day, int& year, int& month, int& dayOfMonth) {
  // Days from 0000-03-01 counted in 400-year eras. From the year 1 on the
  // count is positive, and unsigned division by constants is the cheap kind.
  const int32_t z = day - 25569 + 719468;
  int32_t eraBase = 0;
  uint32_t doe;
  if (z >= 0) {
    const uint32_t era = static_cast<uint32_t>(z) / 146097u;
    doe = static_cast<uint32_t>(z) - era * 146097u;
    eraBase = static_cast<int32_t>(era) * 400;
  } else {
    const int32_t era = (z - 146096) / 146097;
    doe = static_cast<uint32_t>(z - era * 146097);
    eraBase = era * 400;
  }
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  dayOfMonth = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe) + eraBase + (month <= 2 ? 1 : 0);
}

bool DecodeOleDateBits(uint64_t bits, DateTimeParts& parts) {
  int32_t day, ms;
  if (!Split(bits, 1, day, ms)) return false;
  CivilFromOleDay(day, parts.year, parts.month, parts.day);
  const uint32_t t = static_cast<uint32_t>(ms);
  parts.hour = static_cast<int>(t / 3600000u);
  parts.minute = static_cast<int>(t / 60000u % 60u);
  parts.second = static_cast<int>(t / 1000u % 60u);
  parts.millisecond = static_cast<int>(t % 1000u);
  return parts.year >= 100 && parts.year <= 9999;
}

bool DecodeOleDate(double date, DateTimeParts& parts) {
  return DecodeOleDateBits(BitsOf(date), parts);
}

bool EncodeOleDate(const DateTimeParts& p, double& date) {
  if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    return false;
  }
  const int64_t day = DaysFromCivil(p.year, p.month, p.day);
  const double fraction =
      static_cast<double>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) /
      static_cast<double>(kMsPerDay);
  date = day < 0 ? static_cast<double>(day) - fraction : static_cast<double>(day) + fraction;
  return true;
}

std::u16string OleDateText(double date) {
  int32_t day, ms;
  if (!Split(BitsOf(date), 1000, day, ms)) return {};
  int y, m, d;
  CivilFromOleDay(day, y, m, d);
  if (y < 100 || y > 9999) return {};
  char text[40];
  const int seconds = static_cast<int>(ms / 1000);
  if (day == 0 && ms != 0) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else if (ms == 0) {
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", m, d, y);
  } else {
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", m, d, y, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
  }
  return platform::AnsiToWide(text);
}

namespace {

struct Token {
  enum Kind { kNumber, kWord, kSeparator } kind = kNumber;
  int64_t value = 0;
  int digits = 0;
  std::u16string word;  // lower case
  char16_t separator = 0;
};

bool Tokenize(std::u16string_view text, std::vector<Token>& tokens) {
  size_t i = 0;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      Token t;
      t.kind = Token::kNumber;
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        if (t.digits < 9) t.value = t.value * 10 + (text[i] - u'0');
        ++t.digits;
        ++i;
      }
      if (t.digits > 9) return false;
      tokens.push_back(t);
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      Token t;
      t.kind = Token::kWord;
      while (i < text.size() &&
             ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z'))) {
        t.word.push_back(AsciiLower(text[i]));
        ++i;
      }
      tokens.push_back(t);
    } else if (c == u' ' || c == u'\t' || c == 0xA0) {
      ++i;
    } else if (c == u'/' || c == u'-' || c == u'.' || c == u':' || c == u',') {
      Token t;
      t.kind = Token::kSeparator;
      t.separator = c;
      tokens.push_back(t);
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

int MonthOfName(const std::u16string& word) {
  static const char16_t* const kNames[] = {u"january",   u"february", u"march",    u"april",
                                           u"may",       u"june",     u"july",     u"august",
                                           u"september", u"october",  u"november", u"december"};
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::u16string_view name = kNames[m];
    if (word.size() <= name.size() && name.substr(0, word.size()) == word) return m + 1;
  }
  return 0;
}

int FullYear(const Token& t) {
  if (t.digits > 2) return static_cast<int>(t.value);
  return static_cast<int>(t.value < 30 ? 2000 + t.value : 1900 + t.value);
}

bool IsNumberAt(const std::vector<Token>& tokens, size_t i) {
  return i < tokens.size() && tokens[i].kind == Token::kNumber;
}

bool IsSeparatorAt(const std::vector<Token>& tokens, size_t i, char16_t separator) {
  return i < tokens.size() && tokens[i].kind == Token::kSeparator &&
         tokens[i].separator == separator;
}

bool IsAmPmAt(const std::vector<Token>& tokens, size_t i) {
  return i < tokens.size() && tokens[i].kind == Token::kWord &&
         (tokens[i].word == u"am" || tokens[i].word == u"pm");
}

struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int ampm = 0;  // 1 AM, 2 PM
};

// The time whose hour is tokens[i]: "h:mm[:ss[.fraction]]" or "h" alone,
// then an optional AM or PM. i ends on the time's last token.
bool ReadTime(const std::vector<Token>& tokens, size_t& i, TimeOfDay& time) {
  time.hour = static_cast<int>(tokens[i].value);
  if (IsSeparatorAt(tokens, i + 1, u':')) {
    if (!IsNumberAt(tokens, i + 2)) return false;
    time.minute = static_cast<int>(tokens[i + 2].value);
    i += 2;
    if (IsSeparatorAt(tokens, i + 1, u':') && IsNumberAt(tokens, i + 2)) {
      time.second = static_cast<int>(tokens[i + 2].value);
      i += 2;
      if (IsSeparatorAt(tokens, i + 1, u'.') && IsNumberAt(tokens, i + 2)) {
        // Fraction of a second, to the nearest millisecond.
        double fraction = static_cast<double>(tokens[i + 2].value);
        for (int k = 0; k < tokens[i + 2].digits; ++k) fraction /= 10;
        time.millisecond = std::min(999, static_cast<int>(std::lround(fraction * 1000)));
        i += 2;
      }
    }
  }
  if (IsAmPmAt(tokens, i + 1)) {
    time.ampm = tokens[i + 1].word == u"am" ? 1 : 2;
    ++i;
  }
  return true;
}

// As oleaut32 reads them: PM adds 12 to an hour below 12, AM makes 12 the
// hour 0, and a 24-hour clock hour keeps its value whatever follows it.
int HourOfDay(const TimeOfDay& time) {
  if (time.ampm == 1 && time.hour == 12) return 0;
  if (time.ampm == 2 && time.hour < 12) return time.hour + 12;
  return time.hour;
}

// The tokens sorted by their part: at most one time, the numbers of the
// date, at most one month name, and the date's separators.
struct DateTokens {
  bool haveTime = false;
  TimeOfDay time;
  std::vector<Token> numbers;
  int monthByName = 0;
  size_t separators = 0;
};

bool SortTokens(const std::vector<Token>& tokens, DateTokens& sorted) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::kNumber &&
        (IsSeparatorAt(tokens, i + 1, u':') || IsAmPmAt(tokens, i + 1))) {
      if (sorted.haveTime) return false;
      sorted.haveTime = true;
      if (!ReadTime(tokens, i, sorted.time)) return false;
    } else if (t.kind == Token::kNumber) {
      sorted.numbers.push_back(t);
    } else if (t.kind == Token::kWord) {
      const int month = MonthOfName(t.word);
      if (month == 0 || sorted.monthByName != 0) return false;
      sorted.monthByName = month;
    } else {
      if (t.separator == u':') return false;
      ++sorted.separators;
    }
  }
  return true;
}

int CurrentYear() {
  DateTimeParts today{};
  DecodeOleDate(platform::NowAsOleDate(), today);
  return today.year;
}

// The date the numbers and the month name give, into parts; false when they
// give none. No numbers and no month leave the day 0 for a time alone.
bool ReadDate(const DateTokens& sorted, DateTimeParts& parts) {
  const std::vector<Token>& numbers = sorted.numbers;
  const size_t count = numbers.size();
  if (sorted.monthByName != 0) {
    // "5 March", "March 5 2024" or "2024 March 5": the day, then or after the year.
    parts.month = sorted.monthByName;
    if (count == 1) {
      parts.day = static_cast<int>(numbers[0].value);
      parts.year = CurrentYear();
    } else if (count == 2) {
      const bool yearFirst = numbers[0].digits > 2;
      parts.day = static_cast<int>(numbers[yearFirst ? 1 : 0].value);
      parts.year = FullYear(numbers[yearFirst ? 0 : 1]);
    } else {
      return false;
    }
  } else if (count == 3) {
    const Token& a = numbers[0];
    const Token& b = numbers[1];
    const Token& c = numbers[2];
    if (a.digits > 2 || a.value > 31) {
      parts.year = FullYear(a), parts.month = static_cast<int>(b.value),
      parts.day = static_cast<int>(c.value);
    } else {
      parts.month = static_cast<int>(a.value), parts.day = static_cast<int>(b.value),
      parts.year = FullYear(c);
      // A first number that cannot be a month is the day.
      if (parts.month > 12 && parts.day <= 12) std::swap(parts.month, parts.day);
    }
  } else if (count == 2) {
    // Month and year, or month and day of this year.
    parts.month = static_cast<int>(numbers[0].value);
    if (numbers[1].digits > 2 || numbers[1].value > 31) {
      parts.year = FullYear(numbers[1]);
      parts.day = 1;
    } else {
      parts.day = static_cast<int>(numbers[1].value);
      parts.year = CurrentYear();
    }
  } else if (count != 0 || !sorted.haveTime) {
    return false;
  }
  return true;
}

}  // namespace

// Reads the text as oleaut32's date parser reads the forms in use: the
// tokens are sorted into the time and the date, each read on its own, and
// the two make one date-time value.
bool TextToDate(std::u16string_view text, double& out) {
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens) || tokens.empty()) return false;
  DateTokens sorted;
  if (!SortTokens(tokens, sorted)) return false;
  DateTimeParts parts{1899,
                      12,
                      30,
                      HourOfDay(sorted.time),
                      sorted.time.minute,
                      sorted.time.second,
                      sorted.time.millisecond};
  if (!ReadDate(sorted, parts) || sorted.separators > 3) return false;
  return EncodeOleDate(parts, out);
}

}  // namespace zonte::ole
