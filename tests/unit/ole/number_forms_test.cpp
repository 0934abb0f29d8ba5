// The stored and visible forms of a double's text: the stored settings' form
// must stay that of "%.15g" (settings files written before read the same),
// the OLE conversions' that of oleaut32 ("%.15G" digits, "E+20"), and the
// general form is the encoders'. The C library writes the first two as a
// peer; the table holds the texts written before, ties included.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "ole/number_digits.h"

namespace zonte::ole {
namespace {

std::string Text(double value, TNumberForm form, char separator = '.') {
  char buffer[kMaxNumberText];
  return std::string(buffer, WriteDoubleText(buffer, BitsOfDouble(value), form, separator));
}

TEST(NumberForms, TextsWrittenBefore) {
  struct Case {
    double value;
    const char* general;
    const char* setting;
    const char* oleDouble;
    const char* oleSingle;  // the value as a single, widened
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, "0", "0", "0", "0"},
      {-0.0, "0", "-0", "0", "0"},
      {21.5, "21.5", "21.5", "21.5", "21.5"},
      {-3.25, "-3.25", "-3.25", "-3.25", "-3.25"},
      {0.1, "0.1", "0.1", "0.1", "0.1"},
      {1.0 / 3, "0.333333333333333", "0.333333333333333", "0.333333333333333", "0.3333333"},
      {12345.678, "12345.678", "12345.678", "12345.678", "12345.68"},
      {1e20, "1E20", "1e+20", "1E+20", "1E+20"},
      {-1e20, "-1E20", "-1e+20", "-1E+20", "-1E+20"},
      {1e-5, "1E-5", "1e-05", "1E-05", "1E-05"},
      {0.0001, "0.0001", "0.0001", "0.0001", "0.0001"},
      {1e15, "1E15", "1e+15", "1E+15", "1E+15"},
      {1e14, "100000000000000", "100000000000000", "100000000000000", "1E+14"},
      {1234567.0, "1234567", "1234567", "1234567", "1234567"},
      {12345678.0, "12345678", "12345678", "12345678", "1.234568E+07"},
      // Exact ties at the 16th digit: the general form rounds a half up, the
      // others to the even neighbour.
      {std::ldexp(1.0, -22), "2.38418579101563E-7", "2.38418579101562e-07", "2.38418579101562E-07",
       "2.384186E-07"},
      {100000000000000.5, "100000000000001", "100000000000000", "100000000000000", "1E+14"},
      {999999999999999.5, "1E15", "1e+15", "1E+15", "1E+15"},
      {123456789012345678.0, "1.23456789012346E17", "1.23456789012346e+17", "1.23456789012346E+17",
       "1.234568E+17"},
      {1e100, "1E100", "1e+100", "1E+100", "INF"},
      {1e-300, "1E-300", "1e-300", "1E-300", "0"},
      {5e-324, "4.94065645841247E-324", "4.94065645841247e-324", "4.94065645841247E-324", "0"},
      // The encoders' and the stored form never pass the largest double; the
      // OLE conversion writes what oleaut32 writes.
      {1.7976931348623157e308, "1.79769313486231E308", "1.79769313486231e+308",
       "1.79769313486232E+308", "INF"},
      {inf, "INF", "inf", "INF", "INF"},
      {-inf, "-INF", "-inf", "-INF", "-INF"},
      {nan, "NAN", "nan", "NAN", "NAN"},
      {-nan, "-NAN", "nan", "-NAN", "-NAN"},
  };
  for (const Case& c : cases) {
    const double single = static_cast<float>(c.value);
    EXPECT_EQ(Text(c.value, TNumberForm::kGeneral), c.general) << c.general;
    EXPECT_EQ(Text(c.value, TNumberForm::kStoredSetting), c.setting) << c.general;
    EXPECT_EQ(Text(c.value, TNumberForm::kOleDouble), c.oleDouble) << c.general;
    EXPECT_EQ(Text(single, TNumberForm::kOleSingle), c.oleSingle) << c.general;
  }
  // The separator stands for the point, never in the exponent.
  EXPECT_EQ(Text(-2.5e-7, TNumberForm::kStoredSetting, ','), "-2,5e-07");
  EXPECT_EQ(Text(1.5, TNumberForm::kOleDouble, ','), "1,5");
}

// "%.15g" and to_chars with 15 and 7 digits are the peers: the stored form
// is printf's text, the OLE forms the same digits in upper case.
std::string PrintfText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string ToCharsUpper(double value, int digits) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
  std::string text(buffer, result.ptr);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

TEST(NumberForms, AgreeWithTheCLibrary) {
  std::mt19937_64 random(4099);
  int checked = 0;
  auto check = [&](double v) {
    if (std::isnan(v) || v == 0 || std::isinf(v)) return;  // the table has these
    ++checked;
    EXPECT_EQ(Text(v, TNumberForm::kStoredSetting), PrintfText(v));
    EXPECT_EQ(Text(v, TNumberForm::kOleDouble), ToCharsUpper(v, 15));
    const double single = static_cast<float>(v);
    if (!std::isinf(single) && single != 0) {
      EXPECT_EQ(Text(single, TNumberForm::kOleSingle), ToCharsUpper(single, 7));
    }
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t raw = random();
    double d;
    std::memcpy(&d, &raw, sizeof d);
    check(d);  // every exponent, denormals included
    check(std::round(std::ldexp(static_cast<double>(raw >> 11), -53) * 1e6) / 100);
  }
  // Exact ties: a whole part and binary places making 16 digits ending in 5,
  // and 8 digits ending in 5 for the singles.
  for (int i = 0; i < 5000; ++i) {
    const int places = 6 + static_cast<int>(random() % 10);
    uint64_t low = 1;
    for (int d = 1; d < 16 - places; ++d) low *= 10;
    const uint64_t whole = low + random() % (9 * low);
    const uint64_t odd = (random() % (uint64_t{1} << (places - 1))) * 2 + 1;
    const double tie = std::ldexp(static_cast<double>((whole << places) | odd), -places);
    check(tie);
    check(-tie);
    check(std::nextafter(tie, 0.0));
    check(std::ldexp(static_cast<double>(1000000 + random() % 9000000) * 2 + 1, -1));
  }
  EXPECT_GT(checked, 40000);
}

}  // namespace
}  // namespace zonte::ole
