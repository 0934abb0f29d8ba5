// Numbers in text as oleaut32 reads them: blanks around, a sign in front or
// behind or parentheses, thousands separators, a decimal separator, an
// exponent, "&H" hexadecimal and "&O" octal. Kept as decimal digits so that
// integers and currency round exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zonte::ole {

struct ParsedNumber {
  bool negative = false;
  bool hexOrOctal = false;
  uint64_t bits = 0;     // the hexadecimal or octal value
  std::string digits;    // decimal digits without leading zeros; empty for zero
  int32_t exponent = 0;  // value = digits * 10^exponent
};

// decimal and thousands are the separators of the number format in use
// (thousands 0: none).
bool ParseNumberText(std::u16string_view text, char16_t decimal, char16_t thousands,
                     ParsedNumber& out);

// The magnitude rounded to an integer, an exact half to the even neighbour.
// False when it does not fit in 64 unsigned bits.
bool RoundedMagnitude(const ParsedNumber& number, int32_t extraScale, uint64_t& magnitude);

// The nearest double; false on overflow.
bool NumberToDouble(const ParsedNumber& number, double& out);

// Round half to even on doubles, independent of the FPU rounding mode.
double RoundHalfEven(double x);

}  // namespace zonte::ole
