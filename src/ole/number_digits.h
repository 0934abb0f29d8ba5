// The one writer of numbers as text, in the lowest layer that writes them:
// the general number text (a value reduced to at most 15 significant digits,
// the 16th deciding), the stored settings' and the OLE conversions' forms of
// a double, and the decimal text of integers. Integer arithmetic only: a scaled product with a
// table of powers of ten for every magnitude, and an exact big-integer path for the rare values the
// product cannot decide. Doubles and singles are read from their bits, so no floating-point
// instruction touches them on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zonte::ole {

struct DecimalDigits {
  enum class Kind { kFinite, kZero, kNaN, kInfinity };
  Kind kind = Kind::kZero;
  bool negative = false;  // the sign bit; zero is written without it
  int count = 0;          // 1..15 digits, no trailing zeros
  int exponent = 0;       // the value is 0.d1d2... * 10^exponent
  char digits[32] = {};   // ASCII digits, not terminated; room for the copies of the text
};

// The rounding used by the number text. A value not above the largest double
// whose rounding would pass it takes its digits rounded toward zero instead
// (1.79769313486231E308), so that every text reads back as a finite double.
DecimalDigits RoundTo15Digits(long double value);
// The same result from exact integer arithmetic only; slow. The fast path
// falls back to it, and tests compare the two.
DecimalDigits RoundTo15DigitsExact(long double value);

// The same rounding for values given by their IEEE bits.
DecimalDigits DoubleTo15Digits(uint64_t bits);
DecimalDigits SingleTo15Digits(uint32_t bits);
// value / 10^4 exactly, as currency values are.
DecimalDigits CurrencyTo15Digits(int64_t scaledBy10000);

// The bits of the double nearest to an integer (a tie to the even one), the
// value the conversion of that integer to double gives.
uint64_t DoubleBitsOfInteger(uint64_t magnitude, bool negative);

// Fixed notation for decimal exponents -3 to 15, otherwise d.dddE-x; "NAN" and
// "INF" with their sign. Returns the length, at most 24; out must have room
// for kMaxNumberText characters, which the writing may use beyond the text.
inline constexpr size_t kMaxNumberText = 40;
size_t WriteNumberText(char* out, const DecimalDigits& digits, char decimalSeparator);
// The text of a double or single from its bits, the same as WriteNumberText
// of its digits, without the digits kept on the way.
size_t WriteDoubleText(char* out, uint64_t bits, char decimalSeparator);
size_t WriteSingleText(char* out, uint32_t bits, char decimalSeparator);

// The forms of a double's text. Each is a stored or visible form that must
// stay as it is.
enum class TNumberForm : uint8_t {
  // The general number text below, the encoders' form: 15 digits, a half
  // rounded up; "1E20", "1E-5"; "NAN", "INF" with their sign; zero is "0".
  // Neither this form nor the next passes the largest double (see above).
  kGeneral,
  // The stored settings, as "%.15g" writes them: 15 digits to the nearest,
  // a half to even; "1e+20", "1e-05"; "-0", "nan" (the sign not written),
  // "inf". Settings files written before read the same.
  kStoredSetting,
  // A double converted to text as oleaut32 writes it: 15 digits to the
  // nearest, a half to even; "1E+20", "1E-05"; "NAN", "INF" with their sign;
  // negative zero is "0"; the largest double "1.79769313486232E+308", as
  // oleaut32 has it.
  kOleDouble,
  // The same for a single (given as the double it widens to): 7 digits.
  kOleSingle,
};
// The text of a double from its bits in a form; the separator stands for
// the decimal point. out as for WriteNumberText.
size_t WriteDoubleText(char* out, uint64_t bits, TNumberForm form, char decimalSeparator);

inline uint64_t BitsOfDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Two decimal digits per entry, "00" to "99".
inline constexpr char kDecimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal text of an unsigned integer at out (at most 10 or 20
// characters); returns the end. Wide values take 32-bit steps where they can:
// 64-bit division is a library call on i386.
inline char* WriteDecimal(char* out, uint32_t value) {
  int n = 1;
  for (uint32_t bound = 10; n < 10 && value >= bound; bound *= 10) ++n;
  char* end = out + n;
  char* p = end;
  while (value >= 100) {
    p -= 2;
    const uint32_t pair = value % 100;
    value /= 100;
    p[0] = kDecimalPairs[2 * pair];
    p[1] = kDecimalPairs[2 * pair + 1];
  }
  if (value >= 10) {
    p[-2] = kDecimalPairs[2 * value];
    p[-1] = kDecimalPairs[2 * value + 1];
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
}
char* WriteDecimal64(char* out, uint64_t value);
// With a minus sign for negative values.
inline char* WriteSignedDecimal(char* out, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  return magnitude <= 0xFFFFFFFFu ? WriteDecimal(out, static_cast<uint32_t>(magnitude))
                                  : WriteDecimal64(out, magnitude);
}

// The table behind the fast path, for its test: 10^k ~ significand * 2^binaryExponent,
// the significand's top bit set, at most 2 units of its last place below the exact value.
struct Pow10Approximation {
  uint64_t high, low;  // the 128-bit significand
  int binaryExponent;
};
inline constexpr int kMinPow10 = -340;
inline constexpr int kMaxPow10 = 360;
Pow10Approximation Pow10Of(int k);  // kMinPow10 <= k <= kMaxPow10

}  // namespace zonte::ole
