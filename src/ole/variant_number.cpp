#include "ole/variant_number.h"

#include <limits>

namespace zonte::ole {

bool IsIntegerType(VarType vt) {
  const VarType t = vt & kVtTypeMask;
  return t == kVtI2 || t == kVtI4 || (t >= kVtI1 && t <= kVtUI8);
}

bool IntegerOf(const RawVariant& v, int64_t& signedValue, uint64_t& beyond) {
  switch (v.vt) {
    case kVtI1:
      signedValue = v.cVal;
      return true;
    case kVtUI1:
      signedValue = v.bVal;
      return true;
    case kVtI2:
      signedValue = v.iVal;
      return true;
    case kVtUI2:
      signedValue = v.uiVal;
      return true;
    case kVtI4:
      signedValue = v.lVal;
      return true;
    case kVtUI4:
      signedValue = v.ulVal;
      return true;
    case kVtI8:
      signedValue = v.llVal;
      return true;
    // The switch matches exact codes, so an integer code carrying flags lands here and is read
    // through ullVal: 2^63 gives false with beyond set, and 5 gives true with 5.
    default:  // kVtUI8, and what has other flags
      if (v.ullVal > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        beyond = v.ullVal;
        return false;
      }
      signedValue = static_cast<int64_t>(v.ullVal);
      return true;
  }
}

bool FloatDigitsOf(const RawVariant& v, DecimalDigits& digits) {
  switch (v.vt) {
    case kVtR8:
      digits = DoubleTo15Digits(v.ullVal);
      return true;
    case kVtR4:
      digits = SingleTo15Digits(static_cast<uint32_t>(v.ulVal));
      return true;
    case kVtCy:
      digits = CurrencyTo15Digits(v.cyVal);
      return true;
    default:
      break;
  }
  double x;
  if (!ToDouble(v, x)) return false;
  digits = DoubleTo15Digits(BitsOfDouble(x));
  return true;
}

}  // namespace zonte::ole
