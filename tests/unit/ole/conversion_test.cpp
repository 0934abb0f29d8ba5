// Variant conversions against the results oleaut32's VariantChangeType gives
// for the same cases (number separators of the stand-in: '.' and ',').
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "ole/variant.h"

namespace zonte::ole {
namespace {

Variant Text(std::u16string_view s) {
  return Variant::FromWide(s);
}

// DECIMAL: scale, sign and a 96-bit magnitude laid over the whole variant.
Variant Decimal(uint64_t magnitude, uint8_t scale, bool negative) {
  Variant v;
  auto* raw = reinterpret_cast<unsigned char*>(static_cast<RawVariant*>(&v));
  // Clears all 16 bytes, vt included; vt is written last because the decimal's first two bytes
  // overlap it.
  std::memset(raw, 0, 16);
  raw[2] = scale;
  raw[3] = negative ? 0x80 : 0;
  // Only the low 64 bits of the 96-bit magnitude are filled and the rest stays zero; for example
  // Decimal(125, 1, false) is 12.5.
  std::memcpy(raw + 8, &magnitude, 8);
  v.vt = kVtDecimal;
  return v;
}

std::string Describe(const RawVariant& v) {
  std::u16string text;
  std::string out = "vt " + std::to_string(v.vt);
  // Adds the text form when it converts, narrowing each UTF-16 unit to a char; this is meant only
  // for readable failure messages.
  if (ToWide(v, text)) out += " \"" + std::string(text.begin(), text.end()) + "\"";
  return out;
}

struct Int32Case {
  Variant in;
  std::optional<int32_t> out;  // nullopt: the conversion fails
};

TEST(ToInt32, RoundsHalvesToEvenAndRejectsWhatDoesNotFit) {
  // Halves go to the even integer: 2.5 gives 2 and 3.5 gives 4. 2147483647.5 rounds to 2147483648,
  // which does not fit, while -2147483648.5 rounds to even INT32_MIN, which does. Currency is
  // scaled by 10^4, so 25000 is 2.5 and gives 2, and -25001 is -2.5001 and gives -3. True gives -1
  // and Empty gives 0, but Null fails. In text, "1.25E1" is 12.5 and gives 12, and "&HFFFFFFFF" is
  // read as the 32-bit pattern -1.
  const Int32Case cases[] = {
      {Variant::FromDouble(0.5), 0},
      {Variant::FromDouble(1.5), 2},
      {Variant::FromDouble(2.5), 2},
      {Variant::FromDouble(3.5), 4},
      {Variant::FromDouble(-0.5), 0},
      {Variant::FromDouble(-1.5), -2},
      {Variant::FromDouble(-2.5), -2},
      {Variant::FromDouble(12.6), 13},
      {Variant::FromDouble(12.5), 12},
      {Variant::FromDouble(2147483647.4), 2147483647},
      {Variant::FromDouble(2147483647.5), std::nullopt},
      {Variant::FromDouble(-2147483648.5), INT32_MIN},
      {Variant::FromDouble(-2147483648.6), std::nullopt},
      {Variant::FromDouble(1e300), std::nullopt},
      {Variant::FromDouble(std::nan("")), std::nullopt},
      {Variant::FromSingle(2.5f), 2},
      {Variant::FromDate(1.5), 2},
      {Variant::FromCurrency(25000), 2},    // 2.5
      {Variant::FromCurrency(35000), 4},    // 3.5
      {Variant::FromCurrency(-25000), -2},  // -2.5
      {Variant::FromCurrency(-25001), -3},
      {Variant::FromBool(true), -1},
      {Variant::FromBool(false), 0},
      {Variant(), 0},
      {Variant::Null(), std::nullopt},
      {Variant::FromInteger(kVtUI4, 0xFFFFFFFFu), std::nullopt},
      {Variant::FromInteger(kVtUI4, 0x7FFFFFFF), INT32_MAX},
      {Variant::FromInt64(-2147483649LL), std::nullopt},
      {Variant::FromInteger(kVtI1, -128), -128},
      {Text(u" 12.5 "), 12},
      {Text(u"13.5"), 14},
      {Text(u"1e3"), 1000},
      {Text(u"1.25E1"), 12},
      {Text(u"1.5000000001"), 2},
      {Text(u"0.5"), 0},
      {Text(u"-7"), -7},
      {Text(u"+7"), 7},
      {Text(u"7-"), -7},
      {Text(u"(7)"), -7},
      {Text(u"1,000"), 1000},
      {Text(u"&H10"), 16},
      {Text(u"&HFFFF"), 65535},  // a 16-bit pattern fits 32 bits as it is
      {Text(u"&HFFFFFFFF"), -1},
      {Text(u"&O17"), 15},
      {Text(u"2147483647"), INT32_MAX},
      {Text(u"2147483648"), std::nullopt},
      {Text(u"-2147483648"), INT32_MIN},
      {Text(u"abc"), std::nullopt},
      {Text(u""), std::nullopt},
      {Text(u"   "), std::nullopt},
      {Text(u"1 2"), std::nullopt},
      {Text(u"1e"), std::nullopt},
      {Text(u"."), std::nullopt},
      {Text(u"TRUE"), std::nullopt},
      {Variant::FromAnsi(" 42 "), 42},
      {Decimal(125, 1, false), 12},
      {Decimal(135, 1, true), -14},
  };
  for (const Int32Case& c : cases) {
    // 12345 is a sentinel that a failed conversion must leave in place.
    int32_t out = 12345;
    const bool ok = ToInt32(c.in, out);
    EXPECT_EQ(ok, c.out.has_value()) << Describe(c.in);
    EXPECT_EQ(out, c.out.value_or(12345)) << Describe(c.in);  // untouched on failure
  }
}

TEST(ToInt64, CoversTheFullRange) {
  int64_t out = 0;
  EXPECT_TRUE(ToInt64(Text(u"9223372036854775807"), out));
  EXPECT_EQ(out, INT64_MAX);
  EXPECT_TRUE(ToInt64(Text(u"-9223372036854775808"), out));
  EXPECT_EQ(out, INT64_MIN);
  EXPECT_FALSE(ToInt64(Text(u"9223372036854775808"), out));
  // 9223372036854775808.0 is 2^63, one past INT64_MAX, while -2^63 is exactly INT64_MIN and fits.
  EXPECT_FALSE(ToInt64(Variant::FromDouble(9223372036854775808.0), out));
  EXPECT_TRUE(ToInt64(Variant::FromDouble(-9223372036854775808.0), out));
  EXPECT_EQ(out, INT64_MIN);
  EXPECT_FALSE(ToInt64(Variant::FromUInt64(UINT64_MAX), out));
  // Below 2^52 doubles are spaced 0.5 apart, so 4500000000000000.5 is exact; as a tie it rounds to
  // the even 4500000000000000.
  EXPECT_TRUE(ToInt64(Variant::FromDouble(4.5e15 + 0.5), out));
  EXPECT_EQ(out, 4500000000000000);
}

struct DoubleCase {
  Variant in;
  std::optional<double> out;
};

TEST(ToDouble, ReadsNumbersTextsAndOtherTypes) {
  const DoubleCase cases[] = {
      {Text(u" 12.5 "), 12.5},
      {Text(u"1e3"), 1000.0},
      {Text(u"-.5"), -0.5},
      {Text(u"1.5E-3"), 0.0015},
      {Text(u"1,234.5"), 1234.5},
      {Text(u"0.1"), 0.1},
      {Text(u"1e400"), std::nullopt},
      {Text(u"abc"), std::nullopt},
      {Text(u"TRUE"), std::nullopt},
      {Text(u"12.5.1"), std::nullopt},
      {Variant::FromCurrency(125000), 12.5},
      {Variant::FromBool(true), -1.0},
      {Variant::FromDate(45293.25), 45293.25},
      {Variant::FromInteger(kVtUI8, -1), 18446744073709551615.0},
      {Variant::FromSingle(0.5f), 0.5},
      {Variant(), 0.0},
      {Variant::Null(), std::nullopt},
      {Decimal(1, 28, false), 1e-28},
  };
  for (const DoubleCase& c : cases) {
    // -99 is the sentinel for failure; Currency 125000 reads as 12.5 through the 10^4 scale.
    double out = -99;
    EXPECT_EQ(ToDouble(c.in, out), c.out.has_value()) << Describe(c.in);
    EXPECT_EQ(out, c.out.value_or(-99)) << Describe(c.in);
  }
  double out;
  // Checked on its own because the largest double's text must read back exactly, without tripping
  // the overflow that makes "1e400" fail.
  ASSERT_TRUE(ToDouble(Variant::FromWide(u"1.7976931348623157e308"), out));
  EXPECT_EQ(out, std::numeric_limits<double>::max());
}

TEST(ToBool, TakesTheWordsNumbersAndTheBasicForms) {
  struct Case {
    Variant in;
    std::optional<bool> out;
  };
  const Case cases[] = {
      {Text(u"TRUE"), true},
      {Text(u"False"), false},
      {Text(u"true"), true},
      {Text(u"#TRUE#"), true},
      {Text(u"#FALSE#"), false},
      {Text(u"0"), false},
      {Text(u" 2 "), true},
      {Text(u"0.0"), false},
      {Text(u"abc"), std::nullopt},
      {Text(u"yes"), std::nullopt},
      {Variant::FromDouble(0.1), true},
      {Variant::FromDouble(0.0), false},
      {Variant::FromInt32(-5), true},
      {Variant::FromCurrency(0), false},
      {Variant(), false},
      {Variant::Null(), std::nullopt},
  };
  for (const Case& c : cases) {
    bool out = true;
    const bool ok = ToBool(c.in, out);
    EXPECT_EQ(ok, c.out.has_value()) << Describe(c.in);
    // Only successful cases are compared; on failure the test checks the return value but not out.
    if (ok && c.out) {
      EXPECT_EQ(out, *c.out) << Describe(c.in);
    }
  }
}

// The currency value, times 10^4, of the conversion to currency.
bool ToCurrency(const RawVariant& v, int64_t& out) {
  Variant result;
  // The result's cyVal is the amount times 10^4: 1.23456 becomes 12345.6, which rounds to 12346,
  // and 0.00005 becomes the tie 0.5, which goes to the even 0.
  if (!ChangeType(v, kVtCy, result)) return false;
  out = result.cyVal;
  return true;
}

TEST(ToCurrency, ScalesByTenThousandAndRoundsHalvesToEven) {
  struct Case {
    Variant in;
    std::optional<int64_t> out;
  };
  const Case cases[] = {
      {Variant::FromDouble(1.23456), 12346},
      {Variant::FromDouble(0.00005), 0},
      {Variant::FromDouble(-0.00005), 0},
      {Variant::FromInt32(7), 70000},
      {Variant::FromBool(true), -10000},
      // Text is read exactly: 1.5 ten-thousandths is an exact half.
      {Text(u"0.00015"), 1},  // through the double 0.000149999...
      {Text(u"0.00025"), 2},
      {Text(u"12.34567"), 123457},
      {Text(u"922337203685477.5807"), std::nullopt},  // its double is above the maximum
      {Text(u"-922337203685477.5808"), INT64_MIN},
      {Text(u"922337203685477.5808"), std::nullopt},
      {Variant::FromDouble(1e15), std::nullopt},
      {Variant::FromInt64(922337203685478), std::nullopt},
      {Decimal(123456, 5, false), 12346},
      {Text(u"x"), std::nullopt},
  };
  for (const Case& c : cases) {
    // -1 is the failure sentinel; it cannot clash with a case, since the nearest expected value is
    // -10000, for true.
    int64_t out = -1;
    EXPECT_EQ(ToCurrency(c.in, out), c.out.has_value()) << Describe(c.in);
    EXPECT_EQ(out, c.out.value_or(-1)) << Describe(c.in);
  }
}

TEST(ToDate, AcceptsNumbersInRangeAndDateTexts) {
  // The fraction of a day for 03:04:05: 11045 s / 86400.
  const double time030405 = (3 * 3600 + 4 * 60 + 5) / 86400.0;
  struct Case {
    Variant in;
    std::optional<double> out;
  };
  // 45293 is 2024-01-02. Texts that cannot be month first are read day first: "13/1/2024" is
  // January 13, or 45293 + 11 = 45304. "3/2024" is March 1, which is 45293 + 30 (rest of January)
  // + 29 (February 2024) = 45352.
  const Case cases[] = {
      {Variant::FromDouble(45293.5), 45293.5},
      {Variant::FromDouble(-657434.0), -657434.0},
      {Variant::FromDouble(2958465.9), 2958465.9},
      {Variant::FromDouble(3e6), std::nullopt},
      {Variant::FromDouble(-657435.5), std::nullopt},
      {Variant::FromInt32(2), 2.0},
      {Variant::FromBool(true), -1.0},
      {Text(u"2024-01-02"), 45293.0},
      {Text(u" 2024-01-02 03:04:05 "), 45293.0 + time030405},
      {Text(u"2024-01-02T03:04:05"), std::nullopt},
      {Text(u"1/2/2024"), 45293.0},
      {Text(u"13/1/2024"), 45304.0},
      {Text(u"Jan 2, 2024"), 45293.0},
      {Text(u"2 January 2024"), 45293.0},
      {Text(u"2-jan-2024"), 45293.0},
      {Text(u"1/2/24"), 45293.0},
      {Text(u"03:04:05"), time030405},
      {Text(u"3:04:05 PM"), 0.5 + time030405},
      {Text(u"12:00 AM"), 0.0},
      {Text(u"12:30 PM"), 0.5 + 30.0 / 1440},
      {Text(u"abc"), std::nullopt},
      {Text(u""), std::nullopt},
      {Text(u"2024-02-30"), std::nullopt},
      {Text(u"25:00"), std::nullopt},
      {Text(u"13:00 PM"), 13.0 / 24},  // a 24-hour clock hour keeps its value
      {Text(u"03:04:05.5"), time030405 + 0.5 / 86400},
      {Text(u"2024 March 5"), 45356.0},
      {Text(u"3/2024"), 45352.0},  // month and year: the first day
      {Text(u"1 2 3 4"), std::nullopt},
      {Text(u"3 PM 4 PM"), std::nullopt},  // two times
      {Variant::Null(), std::nullopt},
  };
  for (const Case& c : cases) {
    double out = -1;
    const bool ok = ToDate(c.in, out);
    EXPECT_EQ(ok, c.out.has_value()) << Describe(c.in);
    if (ok && c.out) {
      EXPECT_NEAR(out, *c.out, 1e-9) << Describe(c.in);
    }
    if (!ok) {
      // A failed conversion must leave out at -1.
      EXPECT_EQ(out, -1) << Describe(c.in);
    }
  }
}

TEST(ToWide, WritesNumbersAsTheAutomationTextDoes) {
  struct Case {
    Variant in;
    std::optional<std::u16string> out;
  };
  // Doubles keep 15 significant digits, so 0.1 + 0.2 prints as "0.3". A whole-day date prints only
  // the date, a date of 0.25 prints only the time, and 45293.5 prints both.
  const Case cases[] = {
      {Variant::FromDouble(12.5), u"12.5"},
      {Variant::FromDouble(0.1 + 0.2), u"0.3"},
      {Variant::FromDouble(1.0 / 3), u"0.333333333333333"},
      {Variant::FromDouble(1e20), u"1E+20"},
      {Variant::FromDouble(1e-5), u"1E-05"},
      {Variant::FromDouble(0.0001), u"0.0001"},
      {Variant::FromDouble(123456789012345678.0), u"1.23456789012346E+17"},
      {Variant::FromDouble(-2), u"-2"},
      {Variant::FromSingle(0.1f), u"0.1"},
      {Variant::FromInt32(-5), u"-5"},
      {Variant::FromInteger(kVtUI8, -1), u"18446744073709551615"},
      {Variant::FromBool(true), u"True"},
      {Variant::FromBool(false), u"False"},
      {Variant::FromCurrency(125000), u"12.5"},
      {Variant::FromCurrency(10000), u"1"},
      {Variant::FromCurrency(-1), u"-0.0001"},
      {Variant::FromDate(45293.0), u"01/02/2024"},
      {Variant::FromDate(45293.5), u"01/02/2024 12:00:00"},
      {Variant::FromDate(0.25), u"06:00:00"},
      {Variant::FromAnsi("\x80"), u"\u20AC"},
      {Decimal(1234, 2, true), u"-12.34"},
      {Variant(), u""},
      {Variant::Null(), std::nullopt},
  };
  for (const Case& c : cases) {
    // "untouched" must survive any failure; Null is the one case here that fails.
    std::u16string out = u"untouched";
    const bool ok = ToWide(c.in, out);
    EXPECT_EQ(ok, c.out.has_value()) << Describe(c.in);
    EXPECT_EQ(out, c.out.value_or(u"untouched")) << Describe(c.in);
  }
  std::string ansi;
  // The first character maps back to the single byte 0x80; the second has no ANSI form and becomes
  // '?'.
  ASSERT_TRUE(ToAnsi(Text(u"\u20AC\u4E2D"), ansi));
  EXPECT_EQ(ansi, "\x80?");
}

TEST(Conversions, ReadThroughReferences) {
  double d = 2.5;
  RawVariant ref;
  VariantInit(ref);
  // The conversion follows byref to the double, and 2.5 rounds to the even 2.
  ref.vt = kVtR8 | kVtByRef;
  ref.byref = &d;
  int32_t i = 0;
  ASSERT_TRUE(ToInt32(ref, i));
  EXPECT_EQ(i, 2);
  Variant inner = Text(u"17");
  // A variant reference reaches the inner text "17"; with byref set to null the conversion fails
  // instead of reading through it.
  ref.vt = kVtVariant | kVtByRef;
  ref.byref = &inner;
  ASSERT_TRUE(ToInt32(ref, i));
  EXPECT_EQ(i, 17);
  ref.byref = nullptr;
  EXPECT_FALSE(ToInt32(ref, i));
}

TEST(ChangeType, ConvertsToEachTargetType) {
  struct Case {
    Variant in;
    VarType target;
    bool ok;
    std::u16string text;  // the result read back as text
  };
  // Rounding comes before the range check: -0.5 rounds to 0 and fits UI1, -0.6 rounds to -1 and
  // fails, and 255.5 rounds to 256 and fails while 254.5 gives 254. -128.5 rounds to the even -128
  // and fits I1. Targets kVtVariant and kVtDecimal are refused.
  const Case cases[] = {
      {Variant::FromDouble(2.5), kVtI2, true, u"2"},
      {Variant::FromDouble(40000), kVtI2, false, u""},
      {Variant::FromDouble(-0.5), kVtUI1, true, u"0"},
      {Variant::FromDouble(-0.6), kVtUI1, false, u""},
      {Variant::FromDouble(255.5), kVtUI1, false, u""},
      {Variant::FromDouble(254.5), kVtUI1, true, u"254"},
      {Variant::FromInt32(300), kVtUI1, false, u""},
      {Variant::FromInt32(-1), kVtUI4, true, u"4294967295"},  // the same 32 bits
      {Variant::FromDouble(127.5), kVtI1, false, u""},
      {Variant::FromDouble(-128.5), kVtI1, true, u"-128"},
      {Variant::FromInt64(-1), kVtUI8, true, u"18446744073709551615"},
      {Text(u"18446744073709551615"), kVtUI8, true, u"18446744073709551615"},
      {Text(u"1e3"), kVtI8, true, u"1000"},
      {Text(u"TRUE"), kVtBool, true, u"True"},
      {Text(u"12"), kVtI4, true, u"12"},
      {Text(u"12"), kVtInt, true, u"12"},
      {Text(u"12"), kVtUInt, true, u"12"},
      {Variant::FromInt32(5), kVtBstr, true, u"5"},
      {Variant::FromInt32(5), kVtString, true, u"5"},
      {Variant::FromDouble(3e38), kVtR4, true, u"3E+38"},
      {Variant::FromDouble(1e39), kVtR4, false, u""},
      {Variant::FromDouble(1.5), kVtCy, true, u"1.5"},
      {Variant::FromDouble(45293), kVtDate, true, u"01/02/2024"},
      {Variant::FromBool(true), kVtI4, true, u"-1"},
      {Variant::FromBool(true), kVtR8, true, u"-1"},
      {Variant(), kVtBstr, true, u""},
      {Variant(), kVtI4, true, u"0"},
      {Variant::Null(), kVtI4, false, u""},
      {Variant::Null(), kVtBstr, false, u""},
      {Variant::FromInt32(7), kVtVariant, false, u""},
      {Variant::FromInt32(7), kVtDecimal, false, u""},
  };
  for (const Case& c : cases) {
    // dest starts as text, so a failure can be seen as dest still holding vt kVtBstr.
    Variant dest = Text(u"old");
    const bool ok = ChangeType(c.in, c.target, dest);
    EXPECT_EQ(ok, c.ok) << Describe(c.in) << " to " << c.target;
    if (!ok) {
      EXPECT_EQ(dest.vt, kVtBstr) << "failure leaves the output untouched";
      continue;
    }
    EXPECT_EQ(dest.vt, c.target) << Describe(c.in);
    std::u16string text;
    if (dest.vt == kVtString) {
      // A kVtString result is a narrow, null-terminated char string, widened character by
      // character rather than read through ToWide.
      text = std::u16string(dest.pszVal, dest.pszVal + std::strlen(dest.pszVal));
    } else {
      ASSERT_TRUE(ToWide(dest, text));
    }
    EXPECT_EQ(text, c.text) << Describe(c.in) << " to " << c.target;
  }
}

TEST(ChangeType, EmptyNullAndArraysKeepTheirRules) {
  Variant dest;
  // Null converts only to Null, and anything converts to Empty, but a number cannot become Null.
  EXPECT_TRUE(ChangeType(Variant::Null(), kVtNull, dest));
  EXPECT_EQ(dest.vt, kVtNull);
  EXPECT_TRUE(ChangeType(Variant::FromInt32(3), kVtEmpty, dest));
  EXPECT_EQ(dest.vt, kVtEmpty);
  EXPECT_FALSE(ChangeType(Variant::FromInt32(3), kVtNull, dest));

  Variant array;
  array.vt = kVtArray | kVtR8;
  // A two-element double vector with lower bound 0; element 1 is set so the copy can be checked.
  array.parray = SafeArrayCreateVector(kVtR8, 0, 2);
  static_cast<double*>(array.parray->pvData)[1] = 2.5;
  // An array converts only to an array of the same element type; a scalar target, a different
  // element type, and ToInt32 all fail.
  EXPECT_FALSE(ChangeType(array, kVtR8, dest));
  EXPECT_FALSE(ChangeType(array, kVtArray | kVtI4, dest));
  int32_t i;
  EXPECT_FALSE(ToInt32(array, i));
  ASSERT_TRUE(ChangeType(array, kVtArray | kVtR8, dest));
  ASSERT_EQ(dest.vt, kVtArray | kVtR8);
  // The successful conversion makes a new array holding the same values, not a second pointer to
  // the source.
  EXPECT_NE(dest.parray, array.parray);
  EXPECT_EQ(static_cast<double*>(dest.parray->pvData)[1], 2.5);
}

TEST(ChangeType, ConvertsAVariantIntoItself) {
  Variant v = Text(u"42");
  // Source and destination are the same object, so the text has to be read before the variant is
  // overwritten.
  ASSERT_TRUE(ChangeType(v, kVtI4, v));
  EXPECT_EQ(v.vt, kVtI4);
  EXPECT_EQ(v.lVal, 42);
}

}  // namespace
}  // namespace zonte::ole
