#include "encoding/neutral_value.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "common/errors.h"
#include "ole/variant_number.h"
#include "platform/platform.h"

namespace zonte::encoding {

using ole::RawVariant;
using ole::Variant;
using ole::VarType;

void ThrowCannotConvert(VarType from, const char* to) {
  throw EConvertError("Could not convert variant of type (" + std::to_string(from) +
                      ") into type (" + to + ")");
}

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
  if (out.parray == nullptr) throw std::bad_alloc();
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

namespace {

// The bytes an element of the type takes in an array; 0 for types an
// element view cannot hold.
uint32_t ElementSizeOf(VarType elementType) {
  switch (elementType) {
    case ole::kVtI1:
    case ole::kVtUI1:
      return 1;
    case ole::kVtI2:
    case ole::kVtUI2:
    case ole::kVtBool:
      return 2;
    case ole::kVtI4:
    case ole::kVtUI4:
    case ole::kVtInt:
    case ole::kVtUInt:
    case ole::kVtR4:
    case ole::kVtError:
    case ole::kVtBstr:
    case ole::kVtDispatch:
    case ole::kVtUnknown:
      return 4;
    case ole::kVtR8:
    case ole::kVtCy:
    case ole::kVtDate:
    case ole::kVtI8:
    case ole::kVtUI8:
      return 8;
    case ole::kVtVariant:
      return sizeof(RawVariant);
    default:
      return 0;
  }
}

}  // namespace

RawVariant ArrayElementView(const ole::SafeArray& array, VarType elementType, uint32_t index) {
  // The descriptor comes from the host: an element size that is not the
  // type's would make every element but the first read the wrong bytes, and
  // an offset past the end of the address space would wrap around.
  const uint32_t size = ElementSizeOf(elementType);
  if (size == 0) throw EConvertError("Unsupported array element type");
  if (array.cbElements != size)
    throw EConvertError("The array's element size does not match its type");
  const uint64_t offset = uint64_t{index} * size;
  const auto base = reinterpret_cast<uintptr_t>(array.pvData);
  if (base == 0 || offset + size > uint64_t{std::numeric_limits<uintptr_t>::max()} - base)
    throw EConvertError("Array too large");
  const char* at = static_cast<const char*>(array.pvData) + static_cast<size_t>(offset);
  RawVariant view;
  ole::VariantInit(view);
  if (elementType == ole::kVtVariant) {
    std::memcpy(&view, at, sizeof view);
    return view;
  }
  view.vt = elementType;
  std::memcpy(&view.llVal, at, size);
  return view;
}

}  // namespace zonte::encoding
