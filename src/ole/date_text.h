// OLE dates as text: the form that conversion to text writes, month/day/year
// with a 24-hour time, the date or the time left out when it is zero; and the
// split of a date into its day and time of day from the date's bits, in
// integer arithmetic, for the encoders that write dates on every packet.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace zonte::ole
