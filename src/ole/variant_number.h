// The value a VARIANT holds, read from its bits once for every format: the
// exact integer of every integer width, the bits of a floating-point value,
// currency or date, the Boolean and the text. The encoders read values
// through these, so that every format reads a value the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "ole/number_digits.h"
#include "ole/variant.h"

namespace zonte::ole {

// True for the integer types of every width (2, 3, 16 to 21), flags aside.
bool IsIntegerType(VarType vt);

// The integer of a value of an integer type: true with it in signedValue,
// or false with an unsigned value beyond INT64_MAX in beyond. A type code
// with flags reads as the unsigned 64-bit integer.
bool IntegerOf(const RawVariant& v, int64_t& signedValue, uint64_t& beyond);

// The 15 significant digits of a value as a floating-point number: singles,
// doubles and currency from their bits (currency exactly, its decimal as
// the extended quotient gives it), any other value through its conversion
// to double. False when the value has none.
bool FloatDigitsOf(const RawVariant& v, DecimalDigits& digits);

// Reads a value once and hands what it holds to the format's handler, one
// call per kind (as a parser hands a writer its events): Empty() for empty
// and null; Signed(int64_t) for an integer of any width; Unsigned(uint64_t)
// for an unsigned 64-bit integer beyond INT64_MAX; Double(bits);
// Single(bits); Currency(value times 10^4); Date(bits of the double);
// Boolean(bool); Wide(text); Ansi(text in the host code page); Other() for
// a value of no such kind, whose text only conversion can give. A type
// code's array and by-reference flags are resolved before; other flags leave
// integers (read as unsigned 64-bit), dates, Booleans, empty and null as they
// are and make every other type Other(). Inlined where the encoders take
// their values in.
template <class Handler>
[[gnu::always_inline]] inline void ReadVariantValue(const RawVariant& v, Handler&& handler) {
  // The usual types first, by their exact codes.
  switch (v.vt) {
    case kVtI4:
      return handler.Signed(v.lVal);
    case kVtR8:
      return handler.Double(v.ullVal);
    case kVtBstr:
      return handler.Wide({v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)});
    case kVtR4:
      return handler.Single(static_cast<uint32_t>(v.ulVal));
    case kVtCy:
      return handler.Currency(v.cyVal);
    case kVtString:
      return handler.Ansi(v.pszVal ? std::string_view(v.pszVal) : std::string_view());
    default:
      break;
  }
  switch (v.vt & kVtTypeMask) {
    case kVtEmpty:
    case kVtNull:
      return handler.Empty();
    case kVtI2:
    case kVtI4:
    case kVtI1:
    case kVtUI1:
    case kVtUI2:
    case kVtUI4:
    case kVtI8:
    case kVtUI8: {
      int64_t s;
      uint64_t u;
      if (IntegerOf(v, s, u)) return handler.Signed(s);
      return handler.Unsigned(u);
    }
    case kVtDate:
      return handler.Date(v.ullVal);
    case kVtBool:
      return handler.Boolean(v.boolVal != 0);
    default:
      return handler.Other();
  }
}

}  // namespace zonte::ole
