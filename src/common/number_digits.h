// The digits behind the general number text: a value reduced to at most 15
// significant decimal digits, the 16th deciding, and the layout of those
// digits. Integer arithmetic only: a scaled product with a table of powers of
// ten for every magnitude, and an exact big-integer path for the rare values
// the product cannot decide. Doubles and singles are read from their bits, so
// no floating-point instruction touches them on the way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zonte {

struct DecimalDigits {
  enum class Kind { kFinite, kZero, kNaN, kInfinity };
  Kind kind = Kind::kZero;
  bool negative = false;  // the sign bit; zero is written without it
  int count = 0;          // 1..15 digits, no trailing zeros
  int exponent = 0;       // the value is 0.d1d2... * 10^exponent
  char digits[16] = {};   // ASCII digits, not terminated
};

// The rounding used by the number text.
DecimalDigits RoundTo15Digits(long double value);
// The same result from exact integer arithmetic only; slow. The fast path
// falls back to it, and tests compare the two.
DecimalDigits RoundTo15DigitsExact(long double value);

// The same rounding for values given by their IEEE bits.
DecimalDigits DoubleTo15Digits(uint64_t bits);
DecimalDigits SingleTo15Digits(uint32_t bits);
// value / 10^4 exactly, as currency values are.
DecimalDigits CurrencyTo15Digits(int64_t scaledBy10000);

// Fixed notation for decimal exponents -3 to 15, otherwise d.dddE-x; "NAN" and
// "INF" with their sign. Writes at most kMaxNumberText characters and returns
// how many.
inline constexpr size_t kMaxNumberText = 32;
size_t WriteNumberText(char* out, const DecimalDigits& digits, char decimalSeparator);

// The table behind the fast path, for its test: 10^k ~ significand * 2^binaryExponent,
// the significand's top bit set, at most 2 units of its last place below the exact value.
struct Pow10Approximation {
  uint64_t high, low;  // the 128-bit significand
  int binaryExponent;
};
inline constexpr int kMinPow10 = -340;
inline constexpr int kMaxPow10 = 360;
Pow10Approximation Pow10Of(int k);  // kMinPow10 <= k <= kMaxPow10

}  // namespace zonte
