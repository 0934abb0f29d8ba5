/*
 * Implements the text utilities over string views, and treats every byte at or below 32 as blank.
 * All splitting goes through TakeLine: SplitByChar and SplitByString first turn each separator
 * into a CR and then split by the any-break rule, so CR and LF already in the text split it too.
 * For date-time patterns, the OLE date's bits are decoded once into calendar parts. The pattern is
 * then walked, and each run of one letter becomes a zero-padded field. Number text is left to the
 * ole digit writer after rounding to 15 digits.
 */
#include "common/text.h"

#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "common/errors.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"

namespace zonte {

namespace {

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::string_view TrimView(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string Trim(std::string_view text) {
  return std::string(TrimView(text));
}

size_t TakeLine(std::string_view text, size_t start, TLineBreaks breaks, std::string_view& line) {
  // kAny stops at CR or LF; kLineFeed stops only at LF and trims a preceding CR afterwards.
  size_t end = text.find_first_of(breaks == TLineBreaks::kAny ? "\r\n" : "\n", start);
  if (end == std::string_view::npos) {
    end = text.size();
    // A last line cut after the CR of its CR LF.
    if (breaks == TLineBreaks::kLineFeed && text.back() == '\r') --end;
    line = text.substr(start, end - start);
    return text.size();
  }
  size_t next = end + 1;
  if (text[end] == '\r') {
    // A CR followed by an LF is a single break, so "a\r\nb" gives "a" and next points at 'b'.
    if (next < text.size() && text[next] == '\n') ++next;
  } else if (breaks == TLineBreaks::kLineFeed && end > start && text[end - 1] == '\r') {
    --end;
  }
  line = text.substr(start, end - start);
  return next;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string_view line;
  // The last line is added even without a final break, and empty lines between breaks are kept:
  // "a\n\nb" gives "a", "", "b". An empty text gives no lines.
  for (size_t at = 0; at < text.size(); lines.emplace_back(line))
    at = TakeLine(text, at, TLineBreaks::kAny, line);
  return lines;
}

std::vector<std::string> SplitByChar(std::string_view text, char separator) {
  std::string replaced(text);
  for (char& c : replaced)
    if (c == separator) c = '\r';
  return SplitLines(replaced);
}

std::vector<std::string> SplitByString(std::string_view text, std::string_view separator) {
  // An empty separator would match at every position, so only the text's own breaks split it.
  if (separator.empty()) return SplitLines(text);
  std::string replaced;
  replaced.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // compare clips at the text's end, so a partial separator at the end is copied as ordinary
    // text.
    if (text.compare(i, separator.size(), separator) == 0) {
      replaced += '\r';
      i += separator.size();
    } else {
      replaced += text[i++];
    }
  }
  return SplitLines(replaced);
}

std::string RemoveChars(std::string_view text, std::string_view chars) {
  // A table of 256 flags, indexed by the unsigned byte, makes each test constant-time; bytes at or
  // above 128 index the upper half.
  bool drop[256] = {};
  for (char c : chars) drop[static_cast<unsigned char>(c)] = true;
  std::string result;
  result.reserve(text.size());
  for (char c : text)
    if (!drop[static_cast<unsigned char>(c)]) result += c;
  return result;
}

std::string DecodeCharCodes(std::string_view text, char mark) {
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != mark) {
      result += c;
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == mark) {
      result += mark;
      i += 2;
    } else if (i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      // Two hex digits give one byte: "#41" becomes "A".
      result += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 3;
    } else {
      // Not a code: the mark stands for itself and what follows is read as
      // ordinary text.
      result += mark;
      ++i;
    }
  }
  return result;
}

// ---- Date-time patterns.

namespace {

struct DateTimeParts {
  int year, month, day, hour, minute, second, millisecond;
};

// Day numbers of 0001-01-01 and 9999-12-31 counted from 1899-12-30.
constexpr int32_t kFirstDay = -693593;
constexpr int32_t kLastDay = 2958465;

DateTimeParts DecodeOleDate(uint64_t bits) {
  // The day is the integer part; the time of day comes from the fraction's
  // absolute value, so -1.25 is 1899-12-29 06:00. Taken apart from the bits,
  // in integer arithmetic.
  int32_t dayNumber, ms;
  if (!ole::SplitOleDateBits(bits, dayNumber, ms) || dayNumber < kFirstDay || dayNumber > kLastDay)
    throw EConvertError("Invalid argument to date encode");
  if (ms >= 86400000) {  // rounded up to midnight: that is the next day
    ms -= 86400000;
    ++dayNumber;
  }
  DateTimeParts parts;
  ole::CivilFromOleDay(dayNumber, parts.year, parts.month, parts.day);
  // ms is below 86,400,000 after the roll-over, so hour stays within 0 to 23; 45,296,789 ms gives
  // 12:34:56.789.
  parts.hour = ms / 3600000;
  parts.minute = ms / 60000 % 60;
  parts.second = ms / 1000 % 60;
  parts.millisecond = ms % 1000;
  return parts;
}

void AppendNumber(std::string& out, int value, int width) {
  char buffer[16];
  int n = 0;
  do {
    // Digits come out least significant first and are emitted in reverse after the padding. Value
    // 7 with width 2 gives "07"; a wider value is never cut, so 2024 with width 2 stays "2024".
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int pad = width - n; pad > 0; --pad) out += '0';
  while (n) out += buffer[--n];
}

char Upper(char c) {
  // Upper case for ASCII only, independent of the locale.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Length of the run of the same letter (either case) at position i, at most max.
size_t RunLength(std::string_view pattern, size_t i, size_t max) {
  const char letter = Upper(pattern[i]);
  size_t n = 1;
  while (n < max && i + n < pattern.size() && Upper(pattern[i + n]) == letter) ++n;
  return n;
}

}  // namespace

void AppendDateTimePatternText(std::string& out, std::string_view pattern, double oleDate,
                               char timeSeparator) {
  uint64_t bits;
  // memcpy reads the double's IEEE bits, so both entry points share one decoder.
  std::memcpy(&bits, &oleDate, sizeof bits);
  AppendDateTimePatternTextOfBits(out, pattern, bits, timeSeparator);
}

void AppendDateTimePatternTextOfBits(std::string& out, std::string_view pattern,
                                     uint64_t oleDateBits, char timeSeparator) {
  // The date is decoded before the pattern is read, so an invalid date throws even when the
  // pattern has no date letters.
  const DateTimeParts t = DecodeOleDate(oleDateBits);
  char lastLetter = 0;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '"') {
      const size_t close = pattern.find('"', i + 1);
      // An unclosed quote copies the rest of the pattern literally.
      const size_t end = close == std::string_view::npos ? pattern.size() : close;
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end == pattern.size() ? end : end + 1;
      continue;
    }
    if (c == ':') {
      out += timeSeparator;
      ++i;
      continue;
    }
    char token = Upper(c);
    if (token < 'A' || token > 'Z') {
      out += c;
      ++i;
      continue;
    }
    // M after an hour token, separators in between, means minutes.
    if (token == 'M' && lastLetter == 'H') token = 'N';
    // Every letter, T included, resets lastLetter, so "HHTMM" reads MM as the month while "HH:MM"
    // reads it as minutes.
    lastLetter = token;
    size_t run;
    switch (token) {
      case 'Y':
        run = RunLength(pattern, i, 4);
        // A single Y or YY gives the two-digit year; YYY or YYYY gives four digits, so 2024
        // becomes "24" or "2024".
        if (run <= 2) {
          AppendNumber(out, t.year % 100, 2);
        } else {
          AppendNumber(out, t.year, 4);
        }
        break;
      case 'M':
      case 'N':
      case 'D':
      case 'H':
      case 'S': {
        // One letter gives the unpadded value and two give it zero-padded: day 5 becomes "5" or
        // "05".
        run = RunLength(pattern, i, 2);
        const int value = token == 'M'   ? t.month
                          : token == 'N' ? t.minute
                          : token == 'D' ? t.day
                          : token == 'H' ? t.hour
                                         : t.second;
        AppendNumber(out, value, static_cast<int>(run));
        break;
      }
      case 'Z':
        run = RunLength(pattern, i, 3);
        // Z and ZZ give the milliseconds unpadded; ZZZ gives three digits, so 7 ms becomes "007".
        AppendNumber(out, t.millisecond, run >= 3 ? 3 : 1);
        break;
      default:  // T and other letters stand for themselves
        out += c;
        run = 1;
        break;
    }
    i += run;
  }
}

std::string DateTimePatternText(std::string_view pattern, double oleDate, char timeSeparator) {
  std::string text;
  AppendDateTimePatternText(text, pattern, oleDate, timeSeparator);
  return text;
}

size_t AppendNumberText(std::string& out, long double value, char decimalSeparator) {
  char buffer[ole::kMaxNumberText];
  // The value is rounded to 15 significant digits first, so the writer only lays out digits, into
  // a buffer of kMaxNumberText.
  const size_t length = ole::WriteNumberText(buffer, ole::RoundTo15Digits(value), decimalSeparator);
  out.append(buffer, length);
  return length;
}

std::string NumberText(long double value, char decimalSeparator) {
  std::string text;
  AppendNumberText(text, value, decimalSeparator);
  return text;
}

}  // namespace zonte
