// Variant type conversion with oleaut32's rules: each source is first read
// into a small neutral form, then each target takes what it can from that
// form, with an explicit failure for overflow and type mismatch.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "ole/number_text.h"
#include "ole/variant.h"
#include "platform/platform.h"

namespace zonte::ole {

namespace {

// The categories a source value falls into once Read has taken it apart. Every conversion below
// switches on the category, and kOther, which a fresh Scalar starts with, lands in each
// conversion's failing default branch.
enum class Kind {
  kEmpty,
  kNull,
  kInteger,
  kReal,
  kCurrency,
  kDate,
  kBool,
  kText,
  kDecimal,
  kOther
};

// A source value in neutral form.
struct Scalar {
  Kind kind = Kind::kOther;
  // Example: -5 is stored as negative with magnitude 5, and INT64_MIN as negative with magnitude
  // 2^63. Both fit, because the magnitude is unsigned.
  bool negative = false;  // kInteger: sign and magnitude cover int64 and uint64
  uint64_t magnitude = 0;
  double real = 0;       // kReal, kDate
  bool single = false;   // kReal read from a 4-byte float
  int64_t currency = 0;  // kCurrency
  bool boolean = false;
  // UTF-16 even when the source was 8-bit text. A null text pointer leaves it empty.
  std::u16string text;   // kText
  ParsedNumber decimal;  // kDecimal
};

bool SetSigned(Scalar& s, int64_t x) {
  s.kind = Kind::kInteger;
  s.negative = x < 0;
  // The negation is done in unsigned arithmetic, so INT64_MIN yields 2^63 instead of overflowing a
  // signed negation.
  s.magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  return true;
}

bool SetUnsigned(Scalar& s, uint64_t x) {
  s.kind = Kind::kInteger;
  s.negative = false;
  s.magnitude = x;
  return true;
}

// DECIMAL: the 2 bytes of the type, scale, sign (0x80 negative), the high
// 32 bits and the low 64 bits of a 96-bit magnitude.
ParsedNumber DecimalNumberOf(const unsigned char* raw) {
  // The 96-bit magnitude is divided by 10 again and again, so its decimal digits come out least
  // significant first. Trailing zeros are then moved into the exponent. Example: magnitude 1500
  // with scale 2 gives "0051" reversed, two zeros stripped, exponent -2 + 2 = 0 and digits "15",
  // which is 15.
  ParsedNumber number;
  const uint8_t scale = raw[2];
  number.negative = (raw[3] & 0x80) != 0;
  uint32_t hi;
  uint64_t lo;
  std::memcpy(&hi, raw + 4, 4);
  std::memcpy(&lo, raw + 8, 8);
  // Most significant limb first, so each division step carries its remainder down into the next
  // limb.
  uint32_t limbs[3] = {hi, static_cast<uint32_t>(lo >> 32), static_cast<uint32_t>(lo)};
  std::string reversed;
  while (limbs[0] != 0 || limbs[1] != 0 || limbs[2] != 0) {
    uint64_t remainder = 0;
    for (uint32_t& limb : limbs) {
      // The remainder is below 10, so current stays below 10 * 2^32 and fits in 64 bits.
      const uint64_t current = (remainder << 32) | limb;
      limb = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
    }
    reversed.push_back(static_cast<char>('0' + remainder));
  }
  int32_t exponent = -static_cast<int32_t>(scale);
  size_t strip = 0;
  while (strip < reversed.size() && reversed[strip] == '0') ++strip;
  exponent += static_cast<int32_t>(strip);
  number.digits.assign(reversed.rbegin(), reversed.rend() - static_cast<std::ptrdiff_t>(strip));
  // A zero magnitude has no digits. Its exponent is forced to 0 whatever the scale, so zero has a
  // single form.
  number.exponent = number.digits.empty() ? 0 : exponent;
  return number;
}

// The value of type T stored at p (which need not be aligned).
template <class T>
T Load(const void* p) {
  T x;
  // Copying through memcpy reads from a payload slot or a by-reference target without alignment or
  // aliasing trouble.
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The neutral form's setters; each answers true, the read having succeeded.
bool Set(Scalar& s, Kind kind) {
  // Returning true lets ReadTyped return a setter's result directly.
  s.kind = kind;
  return true;
}
bool SetReal(Scalar& s, Kind kind, double x, bool single = false) {
  s.real = x;
  s.single = single;
  return Set(s, kind);
}
bool SetCurrency(Scalar& s, int64_t x) {
  s.currency = x;
  return Set(s, Kind::kCurrency);
}
bool SetBool(Scalar& s, int16_t x) {
  s.boolean = x != 0;
  return Set(s, Kind::kBool);
}
bool SetText(Scalar& s, const char16_t* text, size_t n) {
  // A null pointer is read as empty text, because a fresh Scalar's text is already empty.
  if (text != nullptr) s.text.assign(text, n);
  return Set(s, Kind::kText);
}
bool SetAnsiText(Scalar& s, const char* text) {
  if (text != nullptr) s.text = platform::AnsiToWide(text);
  return Set(s, Kind::kText);
}
size_t LengthOf(const char16_t* text) {
  // A null pointer counts as length 0.
  return text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
}

// Reads the value at p as type vt (no flags): one line per type.
bool ReadTyped(VarType vt, const void* p, Scalar& s) {
  // p is either the variant's own 8-byte payload or the target of a by-reference pointer, so the
  // same reader serves both. Types with no case here (interfaces, errors, a plain kVtVariant)
  // fail.
  switch (vt) {
    case kVtEmpty:
      return Set(s, Kind::kEmpty);
    case kVtNull:
      return Set(s, Kind::kNull);
    case kVtI1:
      return SetSigned(s, Load<int8_t>(p));
    case kVtUI1:
      return SetUnsigned(s, Load<uint8_t>(p));
    case kVtI2:
      return SetSigned(s, Load<int16_t>(p));
    case kVtUI2:
      return SetUnsigned(s, Load<uint16_t>(p));
    case kVtI4:
    case kVtInt:
      return SetSigned(s, Load<int32_t>(p));
    case kVtUI4:
    case kVtUInt:
      return SetUnsigned(s, Load<uint32_t>(p));
    case kVtI8:
      return SetSigned(s, Load<int64_t>(p));
    case kVtUI8:
      return SetUnsigned(s, Load<uint64_t>(p));
    case kVtR4:
      return SetReal(s, Kind::kReal, Load<float>(p), true);
    case kVtR8:
      return SetReal(s, Kind::kReal, Load<double>(p));
    case kVtDate:
      return SetReal(s, Kind::kDate, Load<double>(p));
    case kVtCy:
      return SetCurrency(s, Load<int64_t>(p));
    case kVtBool:
      return SetBool(s, Load<int16_t>(p));
    case kVtBstr:
      // The pointer is loaded twice: once for the characters and once for the length that
      // SysStringLen reads from the prefix.
      return SetText(s, Load<Bstr>(p), SysStringLen(Load<Bstr>(p)));
    case kVtUString:
      return SetText(s, Load<const char16_t*>(p), LengthOf(Load<const char16_t*>(p)));
    case kVtString:
      return SetAnsiText(s, Load<const char*>(p));
    default:
      return false;
  }
}

// False for arrays and for types without a value to convert.
bool Read(const RawVariant& v, Scalar& s) {
  // Arrays have no neutral form; ChangeType copies them separately.
  if (v.vt & kVtArray) return false;
  if (v.vt & kVtByRef) {
    const VarType base = v.vt & ~kVtByRef;
    // A by-reference value with a null pointer has nothing to read.
    if (v.byref == nullptr) return false;
    if (base == kVtVariant) {
      const auto& inner = *static_cast<const RawVariant*>(v.byref);
      // Only one level of indirection is followed: a by-reference variant that itself points on
      // again fails.
      if (inner.vt & kVtByRef) return false;
      return Read(inner, s);
    }
    if (base == kVtDecimal) {
      s.kind = Kind::kDecimal;
      // A by-reference DECIMAL is a separate 16-byte block. It is read the same way as one held in
      // place.
      s.decimal = DecimalNumberOf(static_cast<const unsigned char*>(v.byref));
      return true;
    }
    return ReadTyped(base, v.byref, s);
  }
  if (v.vt == kVtDecimal) {
    s.kind = Kind::kDecimal;
    // A DECIMAL fills the whole variant, and its first two bytes overlap vt. That is why
    // DecimalNumberOf finds the scale at byte 2 and the sign at byte 3.
    s.decimal = DecimalNumberOf(reinterpret_cast<const unsigned char*>(&v));
    return true;
  }
  return ReadTyped(v.vt, &v.llVal, s);
}

// Text to a number by the user's number format.
bool ParseText(const std::u16string& text, ParsedNumber& number) {
  // The separators are fetched on each call, so a change in the user's settings applies to the
  // next conversion.
  const platform::NumberSeparators separators = platform::UserNumberSeparators();
  return ParseNumberText(text, separators.decimal, separators.thousands, number);
}

// Hexadecimal and octal texts are bit patterns of the target's width, as in
// oleaut32: "&HFFFF" is -1 as a 16-bit integer but 65535 as a 32-bit one, and
// a pattern wider than the target overflows.
bool HexToInteger(const ParsedNumber& number, int bytes, bool isSigned, bool& negative,
                  uint64_t& magnitude) {
  // The shift would be undefined at 64 bits, so 8 bytes take the all-ones mask directly. Trace:
  // "&HFFFF" into 2 signed bytes has mask 0xFFFF and its top bit set, so bits = (0xFFFF - 0xFFFF)
  // + 1 = 1, giving -1. Into 4 bytes, bit 31 is clear, giving 65535.
  const uint64_t mask = bytes >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * bytes)) - 1;
  if (number.bits > mask) return false;
  // The sign in front of "&H" is read and dropped: "-&H10" is 16.
  uint64_t bits = number.bits;
  negative = false;
  if (isSigned && bytes < 8 && (bits >> (8 * bytes - 1)) != 0) {
    negative = true;
    // Two's-complement negation inside the target's width gives the magnitude of the negative
    // value.
    bits = (mask - bits) + 1;
  } else if (isSigned && bytes >= 8 && (bits >> 63) != 0) {
    negative = true;
    // At full width, unsigned negation does the same: 0x8000000000000000 gives magnitude 2^63.
    bits = 0 - bits;
  }
  magnitude = bits;
  return true;
}

// The byte width of an integer target whose largest value is max.
int WidthOfSignedMax(int64_t max) {
  // Maps a range limit back to the bit width of its type. Example: INT64_MAX / 10000, the currency
  // limit, exceeds INT32_MAX, so it counts as 8 bytes.
  return max <= INT8_MAX ? 1 : max <= INT16_MAX ? 2 : max <= INT32_MAX ? 4 : 8;
}
int WidthOfUnsignedMax(uint64_t max) {
  return max <= UINT8_MAX ? 1 : max <= UINT16_MAX ? 2 : max <= UINT32_MAX ? 4 : 8;
}

// A text that holds a hexadecimal or octal number, parsed.
bool HexText(const Scalar& s, ParsedNumber& number) {
  // When the text is not hexadecimal or octal, ToInteger parses it a second time.
  return s.kind == Kind::kText && ParseText(s.text, number) && number.hexOrOctal;
}

// The value as a rounded integer (sign and magnitude up to 2^64 - 1).
bool ToInteger(const Scalar& s, bool& negative, uint64_t& magnitude) {
  // Every source becomes a sign and a magnitude. The callers check those against the target's
  // range.
  switch (s.kind) {
    case Kind::kEmpty:
      negative = false, magnitude = 0;
      return true;
    case Kind::kInteger:
      negative = s.negative, magnitude = s.magnitude;
      return true;
    case Kind::kBool:
      // True becomes negative with magnitude 1, that is -1.
      negative = s.boolean, magnitude = s.boolean ? 1 : 0;
      return true;
    case Kind::kReal:
    case Kind::kDate: {
      // Half-way values go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 2^64 is exactly
      // representable, so anything strictly inside the bounds fits the magnitude.
      const double r = RoundHalfEven(s.real);
      if (!std::isfinite(r) || r >= 18446744073709551616.0 || r <= -18446744073709551616.0) {
        return false;
      }
      negative = r < 0;
      magnitude = static_cast<uint64_t>(std::fabs(r));
      return true;
    }
    case Kind::kCurrency: {
      const uint64_t m = s.currency < 0 ? 0 - static_cast<uint64_t>(s.currency)
                                        : static_cast<uint64_t>(s.currency);
      uint64_t q = m / 10000;
      const uint64_t r = m % 10000;
      // The rounding is done on the scaled integer. 25000 (2.5) has q = 2 and r = 5000, and q is
      // even, so the result stays 2. 35000 gives q = 3, which is odd, so the result becomes 4.
      if (r > 5000 || (r == 5000 && (q & 1) != 0)) ++q;
      // A value that rounds to zero, such as -0.4, comes out as non-negative zero.
      negative = s.currency < 0 && q != 0;
      magnitude = q;
      return true;
    }
    case Kind::kText: {
      ParsedNumber number;
      if (!ParseText(s.text, number)) return false;
      // Here a hexadecimal or octal text is taken as an unsigned 64-bit pattern.
      if (number.hexOrOctal) return HexToInteger(number, 8, false, negative, magnitude);
      if (!RoundedMagnitude(number, 0, magnitude)) return false;
      negative = number.negative && magnitude != 0;
      return true;
    }
    case Kind::kDecimal:
      if (!RoundedMagnitude(s.decimal, 0, magnitude)) return false;
      negative = s.decimal.negative && magnitude != 0;
      return true;
    default:
      return false;
  }
}

bool ToSignedRange(const Scalar& s, int64_t min, int64_t max, int64_t& out) {
  bool negative;
  uint64_t magnitude;
  ParsedNumber hex;
  // A hexadecimal or octal text is read at the target's own width first, so its top bit can make
  // it negative.
  if (HexText(s, hex)) {
    if (!HexToInteger(hex, WidthOfSignedMax(max), true, negative, magnitude)) return false;
  } else if (!ToInteger(s, negative, magnitude)) {
    return false;
  }
  if (negative) {
    // For a minimum of INT32_MIN, the unsigned negation gives 2^31, the largest allowed negative
    // magnitude. So -129 into an 8-bit target (limit 128) fails.
    if (magnitude > 0 - static_cast<uint64_t>(min)) return false;
    // Unsigned negation followed by the cast gives -magnitude, and magnitude 2^63 gives INT64_MIN.
    out = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(max)) return false;
    out = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool ToUnsignedRange(const Scalar& s, uint64_t max, uint64_t& out) {
  bool negative;
  uint64_t magnitude;
  ParsedNumber hex;
  if (HexText(s, hex)) {
    if (!HexToInteger(hex, WidthOfUnsignedMax(max), false, negative, magnitude)) return false;
  } else if (!ToInteger(s, negative, magnitude)) {
    return false;
  }
  // A negative zero passes, while any other negative value fails. That includes Boolean true,
  // which ChangeType handles first through TrueAsUnsigned.
  if ((negative && magnitude != 0) || magnitude > max) return false;
  out = magnitude;
  return true;
}

bool ScalarToDouble(const Scalar& s, double& out) {
  switch (s.kind) {
    case Kind::kEmpty:
      out = 0;
      return true;
    case Kind::kInteger: {
      // Magnitudes above 2^53 may round on the way to double.
      const double m = static_cast<double>(s.magnitude);
      out = s.negative ? -m : m;
      return true;
    }
    case Kind::kReal:
    case Kind::kDate:
      out = s.real;
      return true;
    case Kind::kCurrency:
      out = static_cast<double>(s.currency) / 10000.0;
      return true;
    case Kind::kBool:
      out = s.boolean ? -1.0 : 0.0;
      return true;
    case Kind::kText: {
      ParsedNumber number;
      if (!ParseText(s.text, number)) return false;
      if (number.hexOrOctal) {
        // oleaut32 takes such a text as a 32-bit integer first: the value
        // itself up to 2^31 - 1, its negation when that fits (only &H80000000).
        if (number.bits <= static_cast<uint64_t>(INT32_MAX)) {
          out = static_cast<double>(number.bits);
        } else if (number.bits == uint64_t{1} << 31) {
          out = -2147483648.0;
        } else {
          return false;
        }
        return true;
      }
      return NumberToDouble(number, out);
    }
    case Kind::kDecimal:
      return NumberToDouble(s.decimal, out);
    default:
      return false;
  }
}

bool ScalarToCurrency(const Scalar& s, int64_t& out) {
  // 2^63. The negated range check below also rejects NaN, since every comparison with NaN is
  // false.
  constexpr double kLimit = 9223372036854775808.0;
  switch (s.kind) {
    case Kind::kCurrency:
      out = s.currency;
      return true;
    case Kind::kReal:
    case Kind::kDate: {
      // Example: 1.23456 scales to 12345.6 and rounds to 12346.
      const double scaled = RoundHalfEven(s.real * 10000.0);
      if (!(scaled >= -kLimit && scaled < kLimit)) return false;
      out = static_cast<int64_t>(scaled);
      return true;
    }
    case Kind::kText: {
      // As oleaut32 does it: the text's double, then as a double; a
      // hexadecimal or octal text has no currency value.
      ParsedNumber number;
      if (!ParseText(s.text, number) || number.hexOrOctal) return false;
      Scalar real;
      real.kind = Kind::kReal;
      if (!NumberToDouble(number, real.real)) return false;
      // Recursing through a kReal scalar makes text round exactly like a double.
      return ScalarToCurrency(real, out);
    }
    case Kind::kDecimal: {
      uint64_t magnitude;
      // Rounded at four decimals, so the magnitude is already scaled by 10000. A negative value
      // may reach 2^63, which is INT64_MIN.
      if (!RoundedMagnitude(s.decimal, 4, magnitude)) return false;
      const bool negative = s.decimal.negative;
      if (negative ? magnitude > (1ull << 63) : magnitude >= (1ull << 63)) return false;
      out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
      return true;
    }
    default: {
      int64_t whole;
      // Integers, Empty and Booleans are limited to INT64_MAX / 10000, so the multiplication
      // cannot overflow. True gives -10000, and Null or kOther fail.
      if (!ToSignedRange(s, INT64_MIN / 10000, INT64_MAX / 10000, whole)) return false;
      out = whole * 10000;
      return true;
    }
  }
}

bool DateInRange(double x) {
  // Both bounds are exclusive.
  return x > -657435.0 && x < 2958466.0;
}

bool ScalarToDate(const Scalar& s, double& out) {
  double value;
  if (s.kind == Kind::kText) {
    // Text goes through the date parser rather than the number parser, so it follows the date
    // rules.
    if (!TextToDate(s.text, value)) return false;
  } else if (!ScalarToDouble(s, value)) {
    return false;
  }
  if (!DateInRange(value)) return false;
  out = value;
  return true;
}

bool ScalarToBool(const Scalar& s, bool& out) {
  switch (s.kind) {
    case Kind::kEmpty:
      out = false;
      return true;
    case Kind::kBool:
      out = s.boolean;
      return true;
    case Kind::kInteger:
      // Any nonzero integer is true; only zero is false.
      out = s.magnitude != 0;
      return true;
    case Kind::kCurrency:
      out = s.currency != 0;
      return true;
    case Kind::kText:
      // The words without blanks around them, then Basic's "#TRUE#", then a number.
      if (SameIgnoringAsciiCase(s.text, u"true")) {
        out = true;
        return true;
      }
      if (SameIgnoringAsciiCase(s.text, u"false")) {
        out = false;
        return true;
      }
      if (s.text == u"#TRUE#" || s.text == u"#FALSE#") {
        // Unlike the words above, these two match only in exactly this case.
        out = s.text == u"#TRUE#";
        return true;
      }
      // Any other text continues as a number: "0" is false, "2" is true, and a text that is not a
      // number fails.
      [[fallthrough]];
    default: {
      double d;
      // Reals, dates and decimals are tested without rounding, so 0.4 is true.
      if (!ScalarToDouble(s, d)) return false;
      out = d != 0.0;
      return true;
    }
  }
}

// Fifteen significant digits (seven for singles), exponent form as "%G"
// writes it ("1E+20", "1E-05"), the user's decimal separator.
std::u16string RealText(double value, bool single) {
  char buffer[kMaxNumberText];
  // The text is written with '.' and only then given the user's separator, so the writer does not
  // depend on the locale.
  const size_t length = WriteDoubleText(
      buffer, BitsOfDouble(value), single ? TNumberForm::kOleSingle : TNumberForm::kOleDouble, '.');
  // ASCII only: every code page reads it the same.
  std::u16string wide(buffer, buffer + length);
  const char16_t decimal = platform::UserNumberSeparators().decimal;
  for (char16_t& c : wide) {
    if (c == u'.') c = decimal;
  }
  return wide;
}

std::u16string DigitsText(bool negative, uint64_t magnitude) {
  std::string text = std::to_string(magnitude);
  // The sign is only added to a nonzero magnitude, so "-0" is never written.
  if (negative && magnitude != 0) text.insert(text.begin(), '-');
  return platform::AnsiToWide(text);
}

std::u16string ParsedText(const ParsedNumber& number) {
  // Empty digits mean zero, and zero is returned before any sign can be added.
  if (number.digits.empty()) return u"0";
  std::string digits = number.digits;
  std::string text;
  if (number.exponent >= 0) {
    // Example: digits "15" with exponent 2 give "1500".
    text = digits + std::string(static_cast<size_t>(number.exponent), '0');
  } else {
    const size_t fraction = static_cast<size_t>(-static_cast<int64_t>(number.exponent));
    // Pads with zeros so at least one digit stays before the separator. Trace: digits "15" with
    // exponent -3 gives "0015", then "0" + "." + "015", that is "0.015".
    if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
    text =
        digits.substr(0, digits.size() - fraction) + '.' + digits.substr(digits.size() - fraction);
  }
  if (number.negative) text.insert(text.begin(), '-');
  std::u16string wide = platform::AnsiToWide(text);
  const char16_t decimal = platform::UserNumberSeparators().decimal;
  for (char16_t& c : wide) {
    if (c == u'.') c = decimal;
  }
  return wide;
}

// Empty becomes an empty string. Null and kOther fail in the default branch.
bool ScalarToWide(const Scalar& s, std::u16string& out) {
  switch (s.kind) {
    case Kind::kEmpty:
      out.clear();
      return true;
    case Kind::kText:
      out = s.text;
      return true;
    case Kind::kInteger:
      out = DigitsText(s.negative, s.magnitude);
      return true;
    case Kind::kReal:
      out = RealText(s.real, s.single);
      return true;
    case Kind::kBool:
      out = s.boolean ? u"True" : u"False";
      return true;
    case Kind::kDate: {
      std::u16string text = OleDateText(s.real);
      // An empty text from OleDateText is treated as a date it could not write.
      if (text.empty()) return false;
      out = std::move(text);
      return true;
    }
    case Kind::kCurrency: {
      // Up to four decimals, trailing zeros dropped.
      ParsedNumber number;
      number.negative = s.currency < 0;
      uint64_t m = number.negative ? 0 - static_cast<uint64_t>(s.currency)
                                   : static_cast<uint64_t>(s.currency);
      int32_t exponent = -4;
      // Example: -12500 becomes magnitude 125 with exponent -2, written "-1.25". 10000000 becomes
      // 1 with exponent 3, written "1000".
      while (m != 0 && m % 10 == 0) {
        m /= 10;
        ++exponent;
      }
      if (m != 0) {
        number.digits = std::to_string(m);
        number.exponent = exponent;
      } else {
        // Zero gets no sign. ParsedText then writes it as "0".
        number.negative = false;
      }
      out = ParsedText(number);
      return true;
    }
    case Kind::kDecimal:
      out = ParsedText(s.decimal);
      return true;
    default:
      return false;
  }
}

// Bytes of an integer type, 0 for every other type.
int IntegerWidth(VarType vt) {
  // kVtInt and kVtUInt count as 4 bytes here.
  switch (vt) {
    case kVtI1:
    case kVtUI1:
      return 1;
    case kVtI2:
    case kVtUI2:
      return 2;
    case kVtI4:
    case kVtUI4:
    case kVtInt:
    case kVtUInt:
      return 4;
    case kVtI8:
    case kVtUI8:
      return 8;
    default:
      return 0;
  }
}

bool IsSignedInteger(VarType vt) {
  return vt == kVtI1 || vt == kVtI2 || vt == kVtI4 || vt == kVtInt || vt == kVtI8;
}

// oleaut32 changes the signedness of an integer of one width by keeping its
// bit pattern: 4294967295 as a 32-bit signed integer is -1, -128 as an
// unsigned byte is 128.
bool SameWidthInteger(const RawVariant& v, VarType target, Variant& result) {
  // Applies only when the source and target have the same width and differ in signedness; kVtI4 to
  // kVtUInt qualifies. Example: an unsigned byte 200 has its top bit set, so it becomes 200 - 256
  // = -56. A 16-bit -1 read as unsigned is 65535.
  const VarType source = v.vt & ~kVtByRef;
  const int width = IntegerWidth(target);
  if (width == 0 || IntegerWidth(source) != width ||
      IsSignedInteger(source) == IsSignedInteger(target))
    return false;
  const void* p = (v.vt & kVtByRef) ? v.byref : static_cast<const void*>(&v.llVal);
  // A by-reference source with a null pointer is left to the ordinary path, where Read has already
  // rejected it.
  if (p == nullptr) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, p, static_cast<size_t>(width));  // little-endian: the low bytes
  int64_t value = static_cast<int64_t>(bits);
  if (IsSignedInteger(target) && width < 8 && (bits >> (8 * width - 1)) != 0)
    value = static_cast<int64_t>(bits) - (int64_t{1} << (8 * width));
  result = Variant::FromInteger(target, value);
  return true;
}

// True (-1) as an unsigned integer is the type's largest value.
bool TrueAsUnsigned(const Scalar& s, VarType target, Variant& result) {
  // ToUnsignedRange rejects true, because true reads as -1. Here an unsigned target gets all bits
  // set instead: kVtUI2 gives 65535.
  if (s.kind != Kind::kBool || !s.boolean) return false;
  if (target != kVtUI1 && target != kVtUI2 && target != kVtUI4 && target != kVtUInt &&
      target != kVtUI8)
    return false;
  const int width = IntegerWidth(target);
  const uint64_t largest = width >= 8 ? UINT64_MAX : (uint64_t{1} << (8 * width)) - 1;
  result = Variant::FromInteger(target, static_cast<int64_t>(largest));
  return true;
}

void SetResult(Variant& dest, Variant&& value) {
  // dest is written only here, and only after a conversion has succeeded. So every failing path
  // leaves dest as it was.
  dest = std::move(value);
}

}  // namespace

bool ToInt32(const RawVariant& v, int32_t& out) {
  Scalar s;
  int64_t x;
  // The range is checked before the narrowing, so the cast cannot change the value.
  if (!Read(v, s) || !ToSignedRange(s, INT32_MIN, INT32_MAX, x)) return false;
  out = static_cast<int32_t>(x);
  return true;
}

bool ToInt64(const RawVariant& v, int64_t& out) {
  Scalar s;
  return Read(v, s) && ToSignedRange(s, INT64_MIN, INT64_MAX, out);
}

bool ToDouble(const RawVariant& v, double& out) {
  Scalar s;
  return Read(v, s) && ScalarToDouble(s, out);
}

bool ToDate(const RawVariant& v, double& out) {
  Scalar s;
  return Read(v, s) && ScalarToDate(s, out);
}

bool ToBool(const RawVariant& v, bool& out) {
  Scalar s;
  return Read(v, s) && ScalarToBool(s, out);
}

bool ToWide(const RawVariant& v, std::u16string& out) {
  Scalar s;
  return Read(v, s) && ScalarToWide(s, out);
}

bool ToAnsi(const RawVariant& v, std::string& out) {
  // 8-bit text is copied as it is, with no round trip through UTF-16. A by-reference kVtString
  // still goes through ToWide and WideToAnsi.
  if (v.vt == kVtString) {
    out = v.pszVal != nullptr ? v.pszVal : "";
    return true;
  }
  std::u16string wide;
  if (!ToWide(v, wide)) return false;
  out = platform::WideToAnsi(wide);
  return true;
}

bool ChangeType(const RawVariant& v, VarType vt, Variant& dest) {
  const VarType sourceType = v.vt & ~kVtByRef;
  // A by-reference flag on the source is ignored here. VariantCopyInd then copies through the
  // pointer, so the result is a plain array of the same type.
  if ((sourceType & kVtArray) || (vt & kVtArray)) {
    // Arrays convert to nothing but their own type.
    if (sourceType != vt) return false;
    Variant copy;
    VariantCopyInd(copy, v);
    SetResult(dest, std::move(copy));
    return true;
  }
  Scalar s;
  // Interfaces and errors can only keep their own type. They must be held in place, and they are
  // deep-copied through Variant's constructor.
  if (!Read(v, s)) {
    // Values without a neutral form (interfaces, errors) keep only their own type.
    if (sourceType != vt || (v.vt & kVtByRef)) return false;
    Variant copy(v);
    SetResult(dest, std::move(copy));
    return true;
  }
  // Every readable source, Null included, converts to Empty.
  if (vt == kVtEmpty) {
    SetResult(dest, Variant());
    return true;
  }
  if (vt == kVtNull) {
    // Only Empty or Null sources convert to Null.
    if (s.kind != Kind::kEmpty && s.kind != Kind::kNull) return false;
    SetResult(dest, Variant::Null());
    return true;
  }
  // Null has no value for any other target.
  if (s.kind == Kind::kNull) return false;
  Variant result;
  // Both shortcuts run before the range checks. The first works on the raw bytes of v rather than
  // on the Scalar.
  if (SameWidthInteger(v, vt, result) || TrueAsUnsigned(s, vt, result)) {
    SetResult(dest, std::move(result));
    return true;
  }
  switch (vt) {
    case kVtI1:
    case kVtI2:
    case kVtI4:
    case kVtInt:
    case kVtI8: {
      // kVtInt uses the 32-bit limit, and the minimum is taken as -limit - 1.
      const int64_t limit = vt == kVtI1   ? INT8_MAX
                            : vt == kVtI2 ? INT16_MAX
                            : vt == kVtI8 ? INT64_MAX
                                          : INT32_MAX;
      int64_t x;
      if (!ToSignedRange(s, -limit - 1, limit, x)) return false;
      result = Variant::FromInteger(vt, x);
      break;
    }
    case kVtUI1:
    case kVtUI2:
    case kVtUI4:
    case kVtUInt:
    case kVtUI8: {
      const uint64_t limit = vt == kVtUI1   ? UINT8_MAX
                             : vt == kVtUI2 ? UINT16_MAX
                             : vt == kVtUI8 ? UINT64_MAX
                                            : UINT32_MAX;
      uint64_t x;
      if (!ToUnsignedRange(s, limit, x)) return false;
      result = Variant::FromInteger(vt, static_cast<int64_t>(x));
      break;
    }
    case kVtR4: {
      double x;
      if (!ScalarToDouble(s, x)) return false;
      // Only finite values beyond float's range fail here. Infinities and NaN go on to the cast.
      if (std::isfinite(x) && std::fabs(x) > std::numeric_limits<float>::max()) return false;
      result = Variant::FromSingle(static_cast<float>(x));
      break;
    }
    case kVtR8: {
      double x;
      if (!ScalarToDouble(s, x)) return false;
      result = Variant::FromDouble(x);
      break;
    }
    case kVtCy: {
      int64_t x;
      if (!ScalarToCurrency(s, x)) return false;
      result = Variant::FromCurrency(x);
      break;
    }
    case kVtDate: {
      double x;
      if (!ScalarToDate(s, x)) return false;
      result = Variant::FromDate(x);
      break;
    }
    case kVtBool: {
      bool x;
      if (!ScalarToBool(s, x)) return false;
      result = Variant::FromBool(x);
      break;
    }
    case kVtBstr: {
      std::u16string x;
      if (!ScalarToWide(s, x)) return false;
      result = Variant::FromWide(x);
      break;
    }
    case kVtString: {
      std::string x;
      // Reads v again rather than the Scalar, so an 8-bit text source keeps its bytes.
      if (!ToAnsi(v, x)) return false;
      result = Variant::FromAnsi(x);
      break;
    }
    default:
      return false;
  }
  SetResult(dest, std::move(result));
  return true;
}

}  // namespace zonte::ole
