// Reading numbers from text, and the exact rounding the conversions share.
#include "ole/number_text.h"

#include <charconv>
#include <cmath>

#include "base/ascii.h"

namespace zonte::ole {

namespace {

// Blanks are the space, the controls from tab through carriage return (tab, line feed, vertical
// tab, form feed, carriage return) and the no-break space 0xA0.
bool IsBlank(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0;
}

// Narrows HexDigitValue to the base: a value at or above base gives -1, so in base 8 the
// characters 8 and 9 end the digit run.
int DigitValue(char16_t c, int base) {
  const int v = HexDigitValue(c);
  return v < base ? v : -1;
}

}  // namespace

// Fills a local result and assigns out only on success, so out is untouched when false is
// returned. The order is: blanks, then a leading sign or '(', then the body, then blanks, then a
// trailing sign, then ')', and then the text must end.
bool ParseNumberText(std::u16string_view text, char16_t decimal, char16_t thousands,
                     ParsedNumber& out) {
  ParsedNumber result;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool leadingSign = false;
  bool parens = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    result.negative = text[i] == u'-';
    leadingSign = true;
    ++i;
  } else if (i < n && text[i] == u'(') {
    parens = true;
    result.negative = true;
    ++i;
  }
  // The '&' form needs a character after it. "&7" is octal without the letter: i moves past '&'
  // only, so the 7 is read as the first digit.
  if (i + 1 < n && text[i] == u'&') {
    int base = 0;
    if (text[i + 1] == u'h' || text[i + 1] == u'H') {
      base = 16;
      i += 2;
    } else if (text[i + 1] == u'o' || text[i + 1] == u'O') {
      base = 8;
      i += 2;
    } else if (DigitValue(text[i + 1], 8) >= 0) {
      base = 8;
      i += 1;
    } else {
      return false;
    }
    size_t count = 0;
    for (int d; i < n && (d = DigitValue(text[i], base)) >= 0; ++i, ++count) {
      // Rejects the digit when bits * base + d would pass UINT64_MAX. Sixteen hex F digits fit; a
      // seventeenth digit fails.
      if (result.bits > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
        return false;
      }
      result.bits = result.bits * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // "&H" or "&O" with no digits is not a number.
    if (count == 0) return false;
    result.hexOrOctal = true;
  } else {
    bool anyDigit = false;
    bool inFraction = false;
    int32_t fractionDigits = 0;
    for (; i < n; ++i) {
      const char16_t c = text[i];
      if (c >= u'0' && c <= u'9') {
        anyDigit = true;
        // Leading zeros are never stored. "0.05" keeps digits "5" with fractionDigits 2, which
        // gives exponent -2.
        if (!(c == u'0' && result.digits.empty())) result.digits.push_back(static_cast<char>(c));
        if (inFraction) ++fractionDigits;
      } else if (c == decimal && !inFraction) {
        inFraction = true;
      } else if (thousands != 0 && c == thousands && anyDigit && !inFraction) {
        // Separators are accepted wherever they follow a digit of the integer part.
      } else {
        // Leaves i on the first character that is not part of the number, for the exponent and
        // trailer checks.
        break;
      }
    }
    // A lone "." or a bare sign fails here, but "5." is accepted.
    if (!anyDigit) return false;
    int64_t exponent = -static_cast<int64_t>(fractionDigits);
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
      ++i;
      bool negativeExponent = false;
      if (i < n && (text[i] == u'+' || text[i] == u'-')) negativeExponent = text[i++] == u'-';
      // An 'e' must be followed by at least one digit after its optional sign, so "1e" and "1e+"
      // fail.
      if (i >= n || text[i] < u'0' || text[i] > u'9') return false;
      int64_t e = 0;
      for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Accumulation stops once e reaches 100000, so a long exponent cannot overflow; the result
        // is clamped below.
        if (e < 100000) e = e * 10 + (text[i] - u'0');
      }
      exponent += negativeExponent ? -e : e;
    }
    // Leading zeros of the fraction were dropped from the digits, which is
    // right: the exponent still counts every fraction digit.
    while (!result.digits.empty() && result.digits.back() == '0') {
      // Each trailing zero moves into the exponent: "1200" becomes digits "12" with exponent 2.
      result.digits.pop_back();
      ++exponent;
    }
    // Any zero, such as "0.000" or "0e5", ends with empty digits and exponent 0.
    if (result.digits.empty()) exponent = 0;
    if (exponent > 100000) exponent = 100000;
    if (exponent < -100000) exponent = -100000;
    result.exponent = static_cast<int32_t>(exponent);
  }
  while (i < n && IsBlank(text[i])) ++i;
  // A trailing sign is taken only when there was no leading sign and no '('. "5-" is -5, while
  // "-5-" fails at the end check.
  if (!leadingSign && !parens && i < n && (text[i] == u'+' || text[i] == u'-')) {
    result.negative = text[i] == u'-';
    ++i;
    while (i < n && IsBlank(text[i])) ++i;
  }
  if (parens) {
    if (i >= n || text[i] != u')') return false;
    ++i;
    while (i < n && IsBlank(text[i])) ++i;
  }
  // Any character left over, such as a second ')', rejects the whole text.
  if (i != n) return false;
  out = std::move(result);
  return true;
}

// extraScale multiplies by 10^extraScale before rounding; for example 4 turns 1.23456 into
// 12345.6, which rounds to 12346.
bool RoundedMagnitude(const ParsedNumber& number, int32_t extraScale, uint64_t& magnitude) {
  if (number.hexOrOctal) {
    if (extraScale == 0) {
      magnitude = number.bits;
      return true;
    }
    uint64_t scale = 1;
    for (int32_t k = 0; k < extraScale; ++k) scale *= 10;
    if (number.bits > UINT64_MAX / scale) return false;
    magnitude = number.bits * scale;
    return true;
  }
  if (number.digits.empty()) {
    magnitude = 0;
    return true;
  }
  const int64_t exponent = static_cast<int64_t>(number.exponent) + extraScale;
  const int64_t length = static_cast<int64_t>(number.digits.size());
  // Digits "12345" with exponent -2 give 3 integer digits: value 123, and "45" is dropped.
  const int64_t integerDigits = length + exponent;  // may be <= 0
  // 2^64 has 20 decimal digits, so 21 or more integer digits can never fit.
  if (integerDigits > 20) return false;
  uint64_t value = 0;
  for (int64_t k = 0; k < integerDigits; ++k) {
    // Positions past the stored digits are zeros: "12" with exponent 3 builds 12000.
    const int d = k < length ? number.digits[static_cast<size_t>(k)] - '0' : 0;
    if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(d);
  }
  // The dropped part decides: above a half rounds up, an exact half goes to
  // the even neighbour. Digits carry no trailing zeros, so a first dropped
  // 5 is an exact half only when it is the last digit.
  if (integerDigits < length) {
    // With integerDigits 0 the first stored digit decides. 0.6 rounds to 1, while 0.5 stays at the
    // even 0. 2.5 gives 2 and 3.5 gives 4.
    const int64_t first = integerDigits < 0 ? -1 : integerDigits;
    bool roundUp = false;
    if (first >= 0) {
      const char d = number.digits[static_cast<size_t>(first)];
      const bool moreAfter = first + 1 < length;
      roundUp = d > '5' || (d == '5' && (moreAfter || (value & 1) != 0));
    }
    // integerDigits < 0: the value is below 0.1, rounds to 0.
    if (roundUp) {
      // Rounding up from UINT64_MAX would wrap to 0.
      if (value == UINT64_MAX) return false;
      ++value;
    }
  }
  magnitude = value;
  return true;
}

bool NumberToDouble(const ParsedNumber& number, double& out) {
  if (number.hexOrOctal) {
    // A hexadecimal or octal value above 2^53 is rounded to the nearest double by the conversion.
    out = static_cast<double>(number.bits);
    if (number.negative) out = -out;
    return true;
  }
  if (number.digits.empty()) {
    // The sign is kept, so "-0" gives negative zero.
    out = number.negative ? -0.0 : 0.0;
    return true;
  }
  // Building "digits e exponent" lets from_chars round correctly once; digits "15" with exponent
  // -1 give "15e-1", which is 1.5.
  const std::string text = number.digits + "e" + std::to_string(number.exponent);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Below the smallest subnormal is zero; above the largest double overflows.
    if (number.exponent < 0) {
      out = number.negative ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  // The whole text must be consumed and the result must be finite.
  if (ec != std::errc() || end != text.data() + text.size() || std::isinf(value)) return false;
  out = number.negative ? -value : value;
  return true;
}

double RoundHalfEven(double x) {
  // NaN and the infinities are returned unchanged.
  if (!std::isfinite(x)) return x;
  const double floor = std::floor(x);
  const double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  // For ties, fmod keeps the sign of floor. For -2.5, floor is -3 and fmod(-3, 2) is -1, so -3 is
  // odd and the result is -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace zonte::ole
