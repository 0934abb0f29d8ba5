// The number a VARIANT holds, read from its bits: the exact integer of every
// integer width, and the 15 significant digits of a floating-point value.
// The encoders read numbers through these, so that every format reads a
// value the same way.
#pragma once

#include <cstdint>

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

}  // namespace zonte::ole
