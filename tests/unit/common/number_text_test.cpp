// The general number text: the digits, the layout, and two oracles (exact
// big-integer rounding, and the C library's "%.15Lg").
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "common/number_digits.h"
#include "common/text.h"

namespace zonte {
namespace {

struct Case {
  long double value;
  const char* text;
};

const Case kCases[] = {
    // The examples of the format.
    {21.5, "21.5"},
    {0.0001, "0.0001"},
    {0.00001, "1E-5"},
    {1e15 - 1, "999999999999999"},
    {1e15, "1E15"},
    {1.5e20, "1.5E20"},
    {-0.25, "-0.25"},
    {1.0 / 3, "0.333333333333333"},
    {1.0L / 3, "0.333333333333333"},
    {0.1f, "0.100000001490116"},  // single precision, widened
    {100, "100"},
    {1e15 - 0.5, "1E15"},
    {7, "7"},
    {1e20, "1E20"},
    // Around the notation thresholds: fixed for -3 <= e <= 15.
    {0.001, "0.001"},
    {0.000999, "0.000999"},
    {0.0000999, "9.99E-5"},
    {0.00099999999999999995, "0.001"},  // rounding carries across the threshold
    {0.000099999999999999995, "0.0001"},
    {123456789012345, "123456789012345"},
    {1234567890123456, "1.23456789012346E15"},
    {999999999999999.4, "999999999999999"},
    {999999999999999.5, "1E15"},
    {9999999999999994, "9.99999999999999E15"},
    {1e16, "1E16"},
    {1e-5, "1E-5"},
    {1.25e-4, "0.000125"},
    {1.25e-5, "1.25E-5"},
    {0.1, "0.1"},
    {123.456, "123.456"},
    {-1e-10, "-1E-10"},
    {1e14 + 0.25, "100000000000000"},
    {12345678.9, "12345678.9"},
    // Ties at the 16th digit round up, away from zero.
    {1000000000000005, "1.00000000000001E15"},
    {1000000000000015, "1.00000000000002E15"},
    {-1000000000000005, "-1.00000000000001E15"},
    {123456789012345.5, "123456789012346"},
    {123456789012344.5, "123456789012345"},
    // The 16th digit of the exact binary value decides: 2.000000000000005 is
    // stored as 2.00000000000000488..., 4.000000000000005 as 4.00000000000000533...
    {2.000000000000005, "2"},
    {4.000000000000005, "4.00000000000001"},
    // Range ends.
    {1e100, "1E100"},
    {1e-300, "1E-300"},
    {1.7976931348623157e308, "1.79769313486232E308"},
    {5e-324, "4.94065645841247E-324"},
    {3.4028235e38f, "3.40282346638529E38"},
    {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
    {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
    {std::numeric_limits<long double>::min(), "3.36210314311209E-4932"},
    // Zero, NaN, infinity.
    {0.0, "0"},
    {-0.0, "0"},
    {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
    {-std::numeric_limits<long double>::quiet_NaN(), "-NAN"},
    {std::numeric_limits<long double>::infinity(), "INF"},
    {-std::numeric_limits<long double>::infinity(), "-INF"},
};

TEST(NumberTextTest, Table) {
  for (const Case& c : kCases) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
}

TEST(NumberTextTest, DecimalSeparatorAndAppend) {
  EXPECT_EQ(NumberText(21.5, ','), "21,5");
  EXPECT_EQ(NumberText(1.5e20, ','), "1,5E20");
  EXPECT_EQ(NumberText(0.0001, ','), "0,0001");
  EXPECT_EQ(NumberText(1234567.0, ','), "1234567");  // never a thousands separator
  std::string out = "x=";
  EXPECT_EQ(AppendNumberText(out, -0.25), 5u);
  EXPECT_EQ(out, "x=-0.25");
}

#if defined(__GNUC__) && defined(__i386__)
// A host may leave the x87 unit at double precision; the digits must not change.
TEST(NumberTextTest, SameDigitsWhenTheHostRunsTheFpuAtDoublePrecision) {
  uint16_t saved, doublePrecision = 0x027F, seen;
  __asm__ __volatile__("fnstcw %0" : "=m"(saved));
  __asm__ __volatile__("fldcw %0" : : "m"(doublePrecision));
  std::vector<std::string> texts;
  for (const Case& c : kCases) texts.push_back(NumberText(c.value));
  std::mt19937_64 random(7);
  std::vector<double> values;
  for (int i = 0; i < 2000; ++i) {
    double v = std::ldexp(static_cast<double>(random() >> 11), -53) * std::pow(10.0, i % 40 - 20);
    values.push_back(v);
    texts.push_back(NumberText(v));
  }
  __asm__ __volatile__("fnstcw %0" : "=m"(seen));
  __asm__ __volatile__("fldcw %0" : : "m"(saved));
  EXPECT_EQ(seen, doublePrecision) << "the host's control word is restored";
  size_t i = 0;
  for (const Case& c : kCases) EXPECT_EQ(texts[i++], c.text);
  for (double v : values) EXPECT_EQ(texts[i++], NumberText(v)) << v;
}
#endif

bool SameDigits(const DecimalDigits& a, const DecimalDigits& b) {
  return a.kind == b.kind && a.negative == b.negative && a.count == b.count &&
         a.exponent == b.exponent && std::memcmp(a.digits, b.digits, a.count) == 0;
}

long double RandomExtended(std::mt19937_64& random, int minExponent, int maxExponent) {
  long double v = std::ldexp(static_cast<long double>(random() | (1ull << 63)), -64);
  std::uniform_int_distribution<int> exponent(minExponent, maxExponent);
  v = std::ldexp(v, exponent(random));
  return (random() & 1) ? -v : v;
}

TEST(NumberDigitsTest, FastPathAgreesWithExactRounding) {
  std::mt19937_64 random(42);
  auto check = [](long double v) {
    const DecimalDigits fast = RoundTo15Digits(v), exact = RoundTo15DigitsExact(v);
    EXPECT_TRUE(SameDigits(fast, exact))
        << std::string(fast.digits, fast.count) << "e" << fast.exponent << " vs "
        << std::string(exact.digits, exact.count) << "e" << exact.exponent;
  };
  for (int i = 0; i < 20000; ++i) {
    double bits;  // any double: random bit patterns cover every exponent
    uint64_t raw = random();
    std::memcpy(&bits, &raw, sizeof bits);
    if (std::isfinite(bits)) check(bits);
    check(RandomExtended(random, -60, 60));  // the usual range of measured values
    if (i % 10 == 0) check(RandomExtended(random, -16440, 16383));
  }
  // Values whose 16th digit is a 5 followed by zeros, or nearly so.
  for (int i = 0; i < 5000; ++i) {
    const uint64_t tie = (random() % 900000000000000ull + 100000000000000ull) * 10 + 5;
    check(static_cast<long double>(tie));
    check(std::nextafter(static_cast<double>(tie), 0.0));
    check(static_cast<long double>(tie) / 1024);
    check(std::ldexp(static_cast<long double>(tie), 40));
    // The nearest extended value to tie * 10^k lies within a rounding error
    // of the tie: the fast path cannot decide those alone.
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 "e%d", tie, static_cast<int>(random() % 601) - 300);
    check(std::strtold(text, nullptr));
  }
}

// Measured values are m / 10^k stored as the nearest double; with at most 15
// digits in m their text is that decimal, whichever way the digits are found.
std::string DecimalOf(uint64_t m, int k) {
  std::string digits = std::to_string(m);
  if (static_cast<int>(digits.size()) <= k) digits.insert(0, k + 1 - digits.size(), '0');
  std::string text = digits.substr(0, digits.size() - k);
  std::string fraction = digits.substr(digits.size() - k);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? text : text + "." + fraction;
}

TEST(NumberDigitsTest, MeasuredValuesAndTheEndsOfTheirRange) {
  std::mt19937_64 random(99);
  auto checkExact = [](long double v) {
    const DecimalDigits fast = RoundTo15Digits(v), exact = RoundTo15DigitsExact(v);
    EXPECT_TRUE(SameDigits(fast, exact)) << static_cast<double>(v);
  };
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 15);
    const uint64_t m = random() % static_cast<uint64_t>(std::pow(10.0, digits)) + 1;
    const int k = static_cast<int>(random() % (digits + 4));
    const double v = static_cast<double>(m) / std::pow(10.0, k);
    if (v < 1e-4 || v >= 1e15) continue;  // fixed notation only
    EXPECT_EQ(NumberText(v), DecimalOf(m, k)) << m << "e-" << k;
    EXPECT_EQ(NumberText(-v), "-" + DecimalOf(m, k));
    checkExact(v);
    checkExact(static_cast<float>(v));
  }
  // A 15-digit integer and a half: a tie, rounded up.
  for (int i = 0; i < 2000; ++i) {
    const uint64_t q = random() % 900000000000000ull + 100000000000000ull;
    EXPECT_EQ(NumberText(static_cast<long double>(q) + 0.5L), std::to_string(q + 1));
  }
  // Both sides of the magnitudes where one way of finding the digits hands
  // over to another, and of the notation thresholds.
  for (long double edge : {1e-5L, 1e-4L, 1e-3L, 1.0L, 1e14L, 1e15L, 1e16L, 1e19L, 0x1p-17L,
                           0x1p-16L, 0x1p50L, 0x1p63L, 0x1p64L}) {
    long double v = edge;
    for (int step = 0; step < 40; ++step) v = std::nextafter(v, 0.0L);
    for (int step = 0; step < 80; ++step, v = std::nextafter(v, 2 * edge)) {
      checkExact(v);
      checkExact(static_cast<double>(v));
    }
  }
}

// The C library's %.15Lg rounds exact ties to even; ours rounds them up. In
// the layout the two formats agree: fixed notation for exponents -4 to 14 of
// d.ddd, trailing zeros dropped.
std::string OracleText(long double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
  std::string text = buffer, result;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'e') {
      result += 'E';
      size_t j = i + 1;
      if (text[j] == '-') result += text[j];
      if (text[j] == '-' || text[j] == '+') ++j;
      while (j + 1 < text.size() && text[j] == '0') ++j;
      result += text.substr(j);
      break;
    }
    result += c;
  }
  return result == "-0" ? "0" : result;
}

// True when the digits after the 15th are exactly 5, 0, 0...: an exact tie.
bool IsTie(long double value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.60Le", value);
  std::string digits;
  for (const char* p = buffer; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  return digits.size() > 16 && digits.at(15) == '5' &&
         digits.find_first_not_of('0', 16) == std::string::npos;
}

TEST(NumberTextTest, AgreesWithTheCLibraryExceptOnTies) {
  std::mt19937_64 random(1234);
  int ties = 0;
  auto check = [&](long double v) {
    const std::string ours = NumberText(v), oracle = OracleText(v);
    if (ours == oracle) return;
    if (IsTie(v)) {
      ++ties;
      return;
    }
    ADD_FAILURE() << "ours " << ours << ", C library " << oracle;
  };
  for (int i = 0; i < 20000; ++i) {
    double bits;
    uint64_t raw = random();
    std::memcpy(&bits, &raw, sizeof bits);
    if (std::isfinite(bits)) check(bits);
    check(RandomExtended(random, -60, 60));
    check(static_cast<float>(RandomExtended(random, -30, 30)));
    check(static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 1000);
  }
  for (int i = 0; i < 2000; ++i)
    check(static_cast<long double>((random() % 900000000000000ull + 100000000000000ull) * 10 + 5));
  EXPECT_GT(ties, 0) << "the tie rule was exercised";
}

}  // namespace
}  // namespace zonte
