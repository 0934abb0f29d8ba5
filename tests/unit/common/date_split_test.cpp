// Dates taken apart from their bits in integer arithmetic, against the same
// split computed in floating point wherever that is not within a hair of a
// half millisecond.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "common/text.h"
#include "ole/date_text.h"

namespace zonte {
namespace {

uint64_t BitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

TEST(DateSplit, AgreesWithFloatingPointAwayFromHalfMilliseconds) {
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> days(-700000.0, 3000000.0);
  int compared = 0;
  for (int i = 0; i < 200000; ++i) {
    double date = days(random);
    if (i % 4 == 1) date = std::trunc(date) + (random() % 86400000) / 86400000.0;  // whole ms
    if (i % 4 == 2) date = std::ldexp(date, -static_cast<int>(random() % 40));     // near zero
    const long double whole = std::trunc(static_cast<long double>(date));
    const long double ms = std::fabs(date - whole) * 86400000.0L;
    if (std::fabs(ms - std::floor(ms) - 0.5L) < 1e-6L) continue;
    int32_t day = 0, millisecond = 0;
    ASSERT_TRUE(ole::SplitOleDateBits(BitsOf(date), day, millisecond)) << date;
    EXPECT_EQ(day, static_cast<int32_t>(whole)) << date;
    EXPECT_EQ(millisecond, static_cast<int32_t>(std::llround(ms))) << date;
    ++compared;
  }
  EXPECT_GT(compared, 190000);
}

TEST(DateSplit, ExactHalvesRoundUpAndTheEndsAreRefused) {
  struct Case {
    double date;
    int32_t day, millisecond;
  };
  const Case cases[] = {
      {1.0 / 2048, 0, 42188},                // 42187.5 ms exactly
      {-3 - 1.0 / 2048, -3, 42188},          // the fraction's magnitude counts
      {45293.0 + 3.0 / 4096, 45293, 63281},  // 63281.25 ms
      {0x1p-1074, 0, 0},                     // the smallest denormal
      {0x1p30 - 1, (1 << 30) - 1, 0},
      {45293.999999999, 45293, 86400000},  // the caller carries it into the day
  };
  for (const Case& c : cases) {
    int32_t day = 7, millisecond = 7;
    ASSERT_TRUE(ole::SplitOleDateBits(BitsOf(c.date), day, millisecond)) << c.date;
    EXPECT_EQ(day, c.day) << c.date;
    EXPECT_EQ(millisecond, c.millisecond) << c.date;
  }
  for (double bad : {0x1p30, -0x1p31, 1e300, std::nan(""), HUGE_VAL}) {
    int32_t day, millisecond;
    EXPECT_FALSE(ole::SplitOleDateBits(BitsOf(bad), day, millisecond)) << bad;
  }
}

// The civil calendar of 32-bit day counts, checked by walking it day by day.
TEST(DateSplit, CivilDaysFollowOneAnotherAcrossTheWholeRange) {
  int year, month, day;
  ole::CivilFromOleDay(-693594, year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 1231);  // 0000-12-31
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int32_t n = -693593; n <= 2958465; ++n) {
    int y, m, d;
    ole::CivilFromOleDay(n, y, m, d);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : kDays[month - 1];
    if (day < length) {
      ASSERT_TRUE(y == year && m == month && d == day + 1) << n;
    } else if (month < 12) {
      ASSERT_TRUE(y == year && m == month + 1 && d == 1) << n;
    } else {
      ASSERT_TRUE(y == year + 1 && m == 1 && d == 1) << n;
    }
    year = y, month = m, day = d;
  }
  EXPECT_EQ(year * 10000 + month * 100 + day, 99991231);
  EXPECT_EQ(DateTimePatternText("YYYY-MM-DD", 0.0), "1899-12-30");
}

}  // namespace
}  // namespace zonte
