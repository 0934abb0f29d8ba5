// The general number text: the digits, the layout, and two oracles (exact
// big-integer rounding, and the C library's "%.15Lg").
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/text.h"
#include "ole/number_digits.h"

namespace zonte::ole {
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
    // The largest doubles: rounded to nearest, their digits would pass the
    // largest double, so they are rounded toward zero; a larger extended
    // value keeps its own.
    {1.7976931348623157e308, "1.79769313486231E308"},
    {-1.7976931348623157e308, "-1.79769313486231E308"},
    {1.7976931348623151e308, "1.79769313486231E308"},
    {1.7976931348623149e308, "1.79769313486231E308"},
    {1.7976931348623147e308, "1.79769313486231E308"},
    {1.797693134862316e308L, "1.79769313486232E308"},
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

uint64_t BitsOf(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

uint32_t BitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Doubles and singles read from their bits give the digits of the exact path.
TEST(NumberDigitsTest, DoublesAndSinglesFromTheirBitsAgreeWithExactRounding) {
  std::mt19937_64 random(2718);
  auto checkDouble = [](double v) {
    const DecimalDigits fast = DoubleTo15Digits(BitsOf(v)), exact = RoundTo15DigitsExact(v);
    EXPECT_TRUE(SameDigits(fast, exact))
        << std::string(fast.digits, fast.count) << "e" << fast.exponent << " vs "
        << std::string(exact.digits, exact.count) << "e" << exact.exponent;
  };
  auto checkSingle = [](float v) {
    EXPECT_TRUE(SameDigits(SingleTo15Digits(BitsOf(v)), RoundTo15DigitsExact(v))) << v;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t raw = random();
    double d;
    std::memcpy(&d, &raw, sizeof d);
    checkDouble(d);  // every exponent, NaN, infinity and denormals included
    float f;
    const uint32_t raw32 = static_cast<uint32_t>(raw >> 32);
    std::memcpy(&f, &raw32, sizeof f);
    checkSingle(f);
  }
  // Ties at the 16th digit, exact and a hair either side, at every scale.
  for (int i = 0; i < 5000; ++i) {
    const uint64_t tie = (random() % 900000000000000ull + 100000000000000ull) * 10 + 5;
    const double exactTie = static_cast<double>(tie);
    checkDouble(exactTie);
    checkDouble(std::nextafter(exactTie, 0.0));
    checkDouble(std::nextafter(exactTie, 1e300));
    checkDouble(std::ldexp(exactTie, -(static_cast<int>(random() % 60))));
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 "e%d", tie, static_cast<int>(random() % 621) - 330);
    checkDouble(std::strtod(text, nullptr));
  }
  // Exact ties below 2^32: a whole part and j binary places make 16 digits
  // with a final 5, so the 16th digit is a 5 with nothing behind it.
  for (int i = 0; i < 5000; ++i) {
    const int places = 6 + static_cast<int>(random() % 10);  // whole part of 16 - places digits
    const int wholeDigits = 16 - places;
    uint64_t low = 1;
    for (int d = 1; d < wholeDigits; ++d) low *= 10;
    const uint64_t whole = low + random() % (9 * low);
    const uint64_t odd = (random() % (uint64_t{1} << (places - 1))) * 2 + 1;
    const double tie = std::ldexp(static_cast<double>((whole << places) | odd), -places);
    checkDouble(tie);
    checkDouble(std::nextafter(tie, 0.0));
    checkDouble(-tie);
  }
  const double edges[] = {0.0,
                          1234.000244140625,  // 16 digits, the last a 5: rounds up
                          -0.0,
                          5e-324,
                          2.2250738585072009e-308,
                          2.2250738585072014e-308,
                          1.7976931348623157e308,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          1e-300,
                          1e15,
                          999999999999999.5,
                          0.1,
                          21.5};
  for (double v : edges) {
    checkDouble(v);
    checkDouble(-v);
  }
  for (int p = -330; p <= 310; ++p) {
    double v = std::pow(10.0, p);
    for (int step = 0; step < 3; ++step) v = std::nextafter(v, 0.0);
    for (int step = 0; step < 6; ++step, v = std::nextafter(v, 1e308)) checkDouble(v);
  }
}

// The powers of ten behind the fast path: never above the exact power, and
// less than two units of the last place below it.
TEST(NumberDigitsTest, PowersOfTenTableBracketsTheExactPowers) {
  using Big = std::vector<uint32_t>;  // little end first
  auto multiply = [](Big& a, uint32_t f) {
    uint64_t carry = 0;
    for (uint32_t& limb : a) {
      const uint64_t product = uint64_t{limb} * f + carry;
      limb = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry) a.push_back(static_cast<uint32_t>(carry));
  };
  auto shifted = [](Big a, int bits) {  // a * 2^bits
    Big out(bits / 32, 0);
    uint32_t carry = 0;
    for (uint32_t limb : a) {
      out.push_back(bits % 32 ? (limb << (bits % 32)) | carry : limb);
      carry = bits % 32 ? limb >> (32 - bits % 32) : 0;
    }
    if (carry) out.push_back(carry);
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  };
  auto times = [](const Big& a, const Big& b) {
    Big out(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; j < b.size(); ++j) {
        const uint64_t t = uint64_t{a[i]} * b[j] + out[i + j] + carry;
        out[i + j] = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
      out[i + b.size()] = static_cast<uint32_t>(carry);
    }
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
  };
  auto less = [](const Big& a, const Big& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = a.size(); i-- > 0;)
      if (a[i] != b[i]) return a[i] < b[i];
    return false;
  };
  auto significand = [](const Pow10Approximation& p, uint64_t add) {
    Big s = {static_cast<uint32_t>(p.low), static_cast<uint32_t>(p.low >> 32),
             static_cast<uint32_t>(p.high), static_cast<uint32_t>(p.high >> 32)};
    uint64_t carry = add;
    for (uint32_t& limb : s) {
      carry += limb;
      limb = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    if (carry) s.push_back(static_cast<uint32_t>(carry));
    return s;
  };
  Big power = {1};  // 10^|k|
  for (int k = 0; k <= std::max(-kMinPow10, kMaxPow10); ++k, multiply(power, 10)) {
    for (int sign : {1, -1}) {
      const int e = sign * k;
      if (e < kMinPow10 || e > kMaxPow10 || (k == 0 && sign < 0)) continue;
      const Pow10Approximation p = Pow10Of(e);
      ASSERT_TRUE(p.high >> 63) << e;
      // 10^e against s * 2^b and (s + 2) * 2^b, all scaled to integers.
      const int b = p.binaryExponent;
      Big lower = significand(p, 0), upper = significand(p, 2), exact = power;
      if (sign > 0) {
        if (b >= 0) {
          lower = shifted(lower, b);
          upper = shifted(upper, b);
        } else {
          exact = shifted(exact, -b);
        }
      } else {
        // 10^-k against s * 2^b: 2^-b against s * 10^k.
        ASSERT_LT(b, 0) << e;
        exact = shifted(Big{1}, -b);
        lower = times(lower, power);
        upper = times(upper, power);
      }
      EXPECT_FALSE(less(exact, lower)) << "above 10^" << e;
      EXPECT_TRUE(less(exact, upper)) << "too far below 10^" << e;
    }
  }
}

// The texts written straight from the bits are those of the digits.
TEST(NumberDigitsTest, TextsFromBitsAreTheTextsOfTheDigits) {
  std::mt19937_64 random(5);
  auto check = [](double d) {
    char straight[kMaxNumberText], viaDigits[kMaxNumberText];
    const size_t n = WriteDoubleText(straight, BitsOf(d), ',');
    const size_t m = WriteNumberText(viaDigits, DoubleTo15Digits(BitsOf(d)), ',');
    EXPECT_EQ(std::string(straight, n), std::string(viaDigits, m)) << d;
    const float f = static_cast<float>(d);
    const size_t k = WriteSingleText(straight, BitsOf(f), '.');
    EXPECT_EQ(std::string(straight, k), NumberText(f)) << f;
  };
  for (int i = 0; i < 20000; ++i) {
    uint64_t raw = random();
    double d;
    std::memcpy(&d, &raw, sizeof d);
    check(d);
    check(std::round(std::ldexp(static_cast<double>(random() >> 11), -53) * 1e6) / 100);
  }
  for (double d : {0.0, -0.0, 1e15, 999999999999999.5, 1e-7, 21.5, -1013.2, 0.0042}) check(d);
}

// Integers as decimal text, and as the double nearest to them.
TEST(NumberDigitsTest, IntegersAndTheirNearestDoubles) {
  std::mt19937_64 random(8);
  char text[24];
  auto decimal = [&](int64_t v) { return std::string(text, WriteSignedDecimal(text, v)); };
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{9}, int64_t{10}, int64_t{4294967295},
                    int64_t{4294967296}, INT64_MIN, INT64_MAX})
    EXPECT_EQ(decimal(v), std::to_string(v));
  EXPECT_EQ(std::string(text, WriteDecimal64(text, UINT64_MAX)), std::to_string(UINT64_MAX));
  for (int i = 0; i < 20000; ++i) {
    const int64_t v = static_cast<int64_t>(random()) >> (random() % 64);
    EXPECT_EQ(decimal(v), std::to_string(v));
    const uint64_t u = random() >> (random() % 64);
    EXPECT_EQ(std::string(text, WriteDecimal64(text, u)), std::to_string(u));
    // The conversion rounds to the nearest double, a tie to the even one.
    EXPECT_EQ(DoubleBitsOfInteger(u, false), BitsOf(static_cast<double>(u))) << u;
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    EXPECT_EQ(DoubleBitsOfInteger(magnitude, v < 0), BitsOf(static_cast<double>(v))) << v;
  }
  // Ties at 2^54: an odd last kept bit goes up, an even one stays.
  for (uint64_t tie : {(uint64_t{1} << 54) + 2, (uint64_t{1} << 54) + 6, UINT64_MAX})
    EXPECT_EQ(DoubleBitsOfInteger(tie, false), BitsOf(static_cast<double>(tie))) << tie;
}

// Currency is value / 10^4 exactly; its digits come from the decimal itself.
std::string CurrencyOracle(int64_t scaled) {
  if (scaled == 0) return "0";
  std::string digits = std::to_string(scaled < 0 ? 0 - static_cast<uint64_t>(scaled)
                                                 : static_cast<uint64_t>(scaled));
  int exponent = static_cast<int>(digits.size()) - 4;
  if (digits.size() > 15) {
    const bool up = digits[15] >= '5';
    digits.resize(15);
    for (int i = 14; up && i >= 0; --i) {
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return (scaled < 0 ? "-" : "") + digits + "e" + std::to_string(exponent);
}

TEST(NumberDigitsTest, CurrencyDigitsAreThoseOfTheDecimal) {
  auto text = [](int64_t scaled) {
    const DecimalDigits d = CurrencyTo15Digits(scaled);
    if (d.kind == DecimalDigits::Kind::kZero) return std::string("0");
    return (d.negative ? "-" : "") + std::string(d.digits, d.count) + "e" +
           std::to_string(d.exponent);
  };
  const int64_t cases[] = {0,
                           1,
                           -15000,
                           123456,
                           99999999999999999,
                           9099999999999995000,
                           1234567890123455000,
                           1234567890123454999,
                           std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()};
  for (int64_t c : cases) EXPECT_EQ(text(c), CurrencyOracle(c)) << c;
  std::mt19937_64 random(31);
  for (int i = 0; i < 20000; ++i) {
    const int64_t v = static_cast<int64_t>(random() >> (random() % 64));
    EXPECT_EQ(text(v), CurrencyOracle(v)) << v;
    EXPECT_EQ(text(-v), CurrencyOracle(-v)) << v;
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

// Every text of a double, in the encoders' form and in the stored settings'
// form, reads back as a finite double. The C library is the oracle: its
// 15 digits to the nearest, and where those pass the largest double, its
// digits rounded toward zero (the first 15 of many).
TEST(NumberTextTest, TextsOfTheLargestDoublesReadBackFinite) {
  auto textOf = [](double v, TNumberForm form) {
    char buffer[kMaxNumberText];
    return std::string(buffer, WriteDoubleText(buffer, BitsOfDouble(v), form, '.'));
  };
  auto expected = [](double v) {
    char nearest[64], many[64];
    std::snprintf(nearest, sizeof nearest, "%.14e", v);
    if (std::isfinite(std::strtod(nearest, nullptr))) return std::strtod(nearest, nullptr);
    std::snprintf(many, sizeof many, "%.30e", v);
    std::string truncated(many, many + (v < 0 ? 17 : 16));  // sign, digit, point, 14 digits
    return std::strtod((truncated + std::string(std::strchr(many, 'e'))).c_str(), nullptr);
  };
  std::mt19937_64 random(99);
  std::vector<double> values;
  double v = std::numeric_limits<double>::max();
  for (int i = 0; i < 3000; ++i, v = std::nextafter(v, 0.0)) values.push_back(v);
  for (int i = 0; i < 3000; ++i) {
    // Random doubles of the top binades.
    const uint64_t bits = (uint64_t{0x7FD} << 52) | (random() & 0x1FFFFFFFFFFFFFull);
    values.push_back(std::bit_cast<double>(bits));
  }
  int towardZero = 0;
  for (double x : values) {
    for (double value : {x, -x}) {
      for (TNumberForm form : {TNumberForm::kGeneral, TNumberForm::kStoredSetting}) {
        const std::string text = textOf(value, form);
        errno = 0;
        const double back = std::strtod(text.c_str(), nullptr);
        EXPECT_TRUE(std::isfinite(back) && errno == 0) << text;
        EXPECT_EQ(back, expected(value)) << text;
      }
    }
    char nearest[64];
    std::snprintf(nearest, sizeof nearest, "%.14e", x);
    if (!std::isfinite(std::strtod(nearest, nullptr))) ++towardZero;
  }
  EXPECT_EQ(towardZero, 4) << "the four largest doubles round past the largest";
}

}  // namespace
}  // namespace zonte::ole
