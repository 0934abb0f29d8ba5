// OLE dates and calendar parts, both directions.
#include <gtest/gtest.h>

#include "ole/variant.h"

namespace zonte::ole {
namespace {

struct DateCase {
  DateTimeParts parts;
  double date;
};

bool SameParts(const DateTimeParts& a, const DateTimeParts& b) {
  // Compares all seven fields, milliseconds included, to check an exact round trip.
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.millisecond == b.millisecond;
}

TEST(OleDate, EncodesAndDecodesCalendarParts) {
  // Day 0 is 1899-12-30. In -1.25, -1 is the day, December 29, and the fraction's magnitude is the
  // time, 06:00. 1900-03-01 is 61: two days of 1899 plus 31 plus 28, since 1900 has no February 29
  // here. The last case is the end of the range, 9999-12-31 23:59:59.999.
  const DateCase cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1899, 12, 30, 12, 0, 0, 0}, 0.5},
      {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
      // Before the epoch the time still counts forward from midnight.
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{1900, 3, 1, 0, 0, 0, 0}, 61.0},
      {{2024, 1, 2, 3, 4, 5, 6}, 45293.0 + (((3 * 60 + 4) * 60 + 5) * 1000 + 6) / 86400000.0},
      {{2000, 2, 29, 0, 0, 0, 0}, 36585.0},
      {{100, 1, 1, 0, 0, 0, 0}, -657434.0},
      {{9999, 12, 31, 23, 59, 59, 999}, 2958465.0 + 86399999 / 86400000.0},
  };
  for (const DateCase& c : cases) {
    double date = 0;
    // Each case is checked both ways: encoding must land within 1e-10, and decoding the expected
    // date must give back the same parts.
    ASSERT_TRUE(EncodeOleDate(c.parts, date)) << c.parts.year;
    EXPECT_NEAR(date, c.date, 1e-10) << c.parts.year;
    DateTimeParts back{};
    ASSERT_TRUE(DecodeOleDate(c.date, back)) << c.date;
    EXPECT_TRUE(SameParts(back, c.parts)) << c.date;
  }
}

TEST(OleDate, RejectsImpossiblePartsAndDatesOutOfRange) {
  const DateTimeParts bad[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
      {2024, 4, 31, 0, 0, 0, 0}, {99, 12, 31, 0, 0, 0, 0},  {10000, 1, 1, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 0, 1000},
  };
  for (const DateTimeParts& p : bad) {
    // 7 is a sentinel that a rejected encoding must leave alone.
    double date = 7;
    EXPECT_FALSE(EncodeOleDate(p, date)) << p.year << "-" << p.month << "-" << p.day;
    EXPECT_EQ(date, 7);
  }
  DateTimeParts parts{};
  // One day past 9999-12-31 and one day before 100-01-01, where -657434 is 100-01-01.
  EXPECT_FALSE(DecodeOleDate(2958466.0, parts));
  EXPECT_FALSE(DecodeOleDate(-657435.0, parts));
}

TEST(OleDate, TimeRoundsToTheNearestMillisecondAndCarriesOverMidnight) {
  DateTimeParts p{};
  // A 0.4999 ms remainder rounds down to 0.
  ASSERT_TRUE(DecodeOleDate(45293.0 + 0.4999 / 86400000.0, p));
  EXPECT_EQ(p.millisecond, 0);
  ASSERT_TRUE(DecodeOleDate(45293.999999999, p));  // 0.0864 ms before midnight
  // The rounding carries past 23:59:59.999 into the next day's midnight.
  EXPECT_TRUE(SameParts(p, {2024, 1, 3, 0, 0, 0, 0}));
  ASSERT_TRUE(DecodeOleDate(-0.5, p));  // -0.5 is noon of day 0
  EXPECT_TRUE(SameParts(p, {1899, 12, 30, 12, 0, 0, 0}));
}

}  // namespace
}  // namespace zonte::ole
