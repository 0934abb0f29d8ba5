// The digits behind the general number text: a value reduced to at most 15
// significant decimal digits, the 16th deciding. A fast extended-precision
// path with an exact big-integer path for the cases it cannot decide.
#pragma once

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

}  // namespace zonte
