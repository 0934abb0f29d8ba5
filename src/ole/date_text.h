// OLE dates as text: the form that conversion to text writes, month/day/year
// with a 24-hour time, the date or the time left out when it is zero; and the
// split of a date into its day and time of day from the date's bits, in
// integer arithmetic, for the encoders that write dates on every packet.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ole/number_digits.h"
#include "ole/variant.h"

namespace zonte::ole {

// Empty when the date is outside 0100-01-01 .. 9999-12-31.
std::u16string OleDateText(double date);

// A date given by its IEEE bits: the day is the date truncated toward zero,
// the time of day the absolute fraction in whole milliseconds, to the nearest
// (a half away from zero; 86400000 is left for the caller to carry). False
// for NaN, infinities and dates of 2^30 days or more either way.
bool SplitOleDateBits(uint64_t bits, int32_t& truncatedDay, int32_t& dayMillisecond);
// Calendar date of a day count from 1899-12-30 (proleptic Gregorian).
void CivilFromOleDay(int32_t day, int& year, int& month, int& dayOfMonth);
// DecodeOleDate on the date's bits.
bool DecodeOleDateBits(uint64_t bits, DateTimeParts& parts);

// The fields of a decoded date for the encoders' date texts, each number
// zero-padded. Year, month and day as yyyy mm dd with the separator between
// them, none when it is '\0'; returns the end.
inline char* PutDateFields(char* p, const DateTimeParts& t, char separator) {
  auto two = [](char* at, int value) { std::memcpy(at, kDecimalPairs + 2 * value, 2); };
  two(p, t.year / 100);
  two(p + 2, t.year % 100);
  p += 4;
  if (separator != '\0') *p++ = separator;
  two(p, t.month);
  p += 2;
  if (separator != '\0') *p++ = separator;
  two(p, t.day);
  return p + 2;
}
// hh:mm:ss; returns the end.
inline char* PutTimeFields(char* p, const DateTimeParts& t) {
  auto two = [](char* at, int value) { std::memcpy(at, kDecimalPairs + 2 * value, 2); };
  two(p, t.hour);
  p[2] = ':';
  two(p + 3, t.minute);
  p[5] = ':';
  two(p + 6, t.second);
  return p + 8;
}

}  // namespace zonte::ole
