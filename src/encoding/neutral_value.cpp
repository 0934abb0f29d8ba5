#include "encoding/neutral_value.h"

#include <cstring>
#include <limits>

#include "common/errors.h"
#include "ole/variant_number.h"
#include "platform/platform.h"

namespace zonte::encoding {

using ole::RawVariant;
using ole::Variant;
using ole::VarType;

namespace {

bool FitsInt32(int64_t x) {
  return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

bool IsSmallInteger(VarType vt) {
  return vt == ole::kVtI1 || vt == ole::kVtUI1 || vt == ole::kVtI2 || vt == ole::kVtUI2;
}

// The integer of a value of a small or wide integer type.
int64_t IntegerValueOf(const RawVariant& v) {
  int64_t x = 0;
  uint64_t beyond = 0;
  ole::IntegerOf(v, x, beyond);  // the types read here all fit
  return x;
}

// What an array of this element type becomes; kVtEmpty for "unchanged".
// Wide integers go to double for the whole array when any element needs it.
VarType NeutralElementType(const ole::SafeArray& array, VarType elementType) {
  if (IsSmallInteger(elementType)) return ole::kVtI4;
  if (elementType == ole::kVtUI4 || elementType == ole::kVtI8) {
    const uint32_t n = ArrayElementCount(array);
    for (uint32_t i = 0; i < n; ++i)
      if (!FitsInt32(IntegerValueOf(ArrayElementView(array, elementType, i)))) return ole::kVtR8;
    return ole::kVtI4;
  }
  if (elementType == ole::kVtVariant) return ole::kVtVariant;
  return ole::kVtEmpty;
}

Variant NeutralArray(const RawVariant& value) {
  Variant out;
  const ole::SafeArray* array = value.parray;
  if (array == nullptr) {
    ole::VariantCopy(out, value);
    return out;
  }
  const VarType elementType = ole::SafeArrayElementType(array, value.vt);
  const VarType target = NeutralElementType(*array, elementType);
  if (target == ole::kVtEmpty) {
    ole::VariantCopy(out, value);
    return out;
  }
  const uint32_t n = ArrayElementCount(*array);
  // Owned by out from here on, so a failure below frees it.
  out.parray = ole::SafeArrayCreateVector(target, 0, n);
  if (out.parray == nullptr) throw EConvertError("Out of memory for an array");
  out.vt = static_cast<VarType>(ole::kVtArray | target);
  char* data = static_cast<char*>(out.parray->pvData);
  for (uint32_t i = 0; i < n; ++i) {
    RawVariant element = ArrayElementView(*array, elementType, i);
    if (target == ole::kVtVariant) {
      Variant converted = HostNeutralCopy(element);
      std::memcpy(data + i * sizeof(RawVariant), &converted, sizeof(RawVariant));
      ole::VariantInit(converted);  // the array owns it now
    } else if (target == ole::kVtI4) {
      const auto x = static_cast<int32_t>(IntegerValueOf(element));
      std::memcpy(data + i * sizeof x, &x, sizeof x);
    } else {
      double x = static_cast<double>(IntegerValueOf(element));
      std::memcpy(data + i * sizeof x, &x, sizeof x);
    }
  }
  return out;
}

}  // namespace

bool IsHostNeutral(const RawVariant& value) {
  const VarType vt = value.vt;
  if (vt & ole::kVtArray) {
    if ((vt & ole::kVtByRef) || value.parray == nullptr) return true;
    const VarType elementType = ole::SafeArrayElementType(value.parray, vt);
    return !IsSmallInteger(elementType) && elementType != ole::kVtUI4 &&
           elementType != ole::kVtI8 && elementType != ole::kVtVariant;
  }
  if (IsSmallInteger(vt) || vt == ole::kVtString || vt == ole::kVtUString) return false;
  if (vt == ole::kVtUI4 || vt == ole::kVtI8) return false;
  return true;
}

Variant HostNeutralCopy(const RawVariant& value) {
  Variant out;
  const VarType vt = value.vt;
  if (vt & ole::kVtArray) {
    if (vt & ole::kVtByRef) {
      ole::VariantCopy(out, value);
      return out;
    }
    return NeutralArray(value);
  }
  if (IsSmallInteger(vt)) return Variant::FromInt32(static_cast<int32_t>(IntegerValueOf(value)));
  if (vt == ole::kVtUI4 || vt == ole::kVtI8) {
    int64_t x = IntegerValueOf(value);
    return FitsInt32(x) ? Variant::FromInt32(static_cast<int32_t>(x))
                        : Variant::FromDouble(static_cast<double>(x));
  }
  if (vt == ole::kVtString)
    return Variant::FromWide(platform::AnsiToWide(value.pszVal ? value.pszVal : ""));
  if (vt == ole::kVtUString)
    return Variant::FromWide(value.pwszVal ? std::u16string_view(value.pwszVal) : u"");
  ole::VariantCopy(out, value);
  return out;
}

uint32_t ArrayElementCount(const ole::SafeArray& array) {
  // The bounds of further dimensions follow the first one in memory.
  const ole::SafeArrayBound* bounds = array.rgsabound;
  uint64_t n = array.cDims == 0 ? 0 : 1;
  for (uint16_t d = 0; d < array.cDims; ++d) {
    n *= bounds[d].cElements;
    if (n > std::numeric_limits<uint32_t>::max()) throw EConvertError("Array too large");
  }
  return static_cast<uint32_t>(n);
}

RawVariant ArrayElementView(const ole::SafeArray& array, VarType elementType, uint32_t index) {
  RawVariant view;
  ole::VariantInit(view);
  const char* at = static_cast<const char*>(array.pvData) + size_t{index} * array.cbElements;
  if (elementType == ole::kVtVariant) {
    std::memcpy(&view, at, sizeof view);
    return view;
  }
  if (array.cbElements > 8 || elementType == ole::kVtDecimal)
    throw EConvertError("Unsupported array element type");
  view.vt = elementType;
  std::memcpy(&view.llVal, at, array.cbElements);
  return view;
}

}  // namespace zonte::encoding
