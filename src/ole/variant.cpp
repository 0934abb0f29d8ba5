// VARIANT memory: initialise, clear, copy, BSTRs and one-dimensional arrays.
// The blocks themselves come from the platform (oleaut32 on Windows), so a
// host can free what we hand out.
#include "ole/variant.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/calling_convention.h"
#include "platform/ole_memory.h"

namespace zonte::ole {

namespace {

// IUnknown's AddRef and Release: slots 1 and 2 of the method table.
using UnknownMethod = uint32_t(ZONTE_STDCALL*)(void*);

// Reads the method table pointer from the object's first word and calls the slot with the object
// as its argument; the returned count is dropped and a null object is skipped.
void CallUnknown(void* object, int slot) {
  if (object == nullptr) return;
  auto* table = *static_cast<UnknownMethod**>(object);
  table[slot](object);
}

// The bound entries lie at rgsabound's offset inside the descriptor, one per dimension.
const SafeArrayBound* Bounds(const SafeArray* array) {
  return reinterpret_cast<const SafeArrayBound*>(reinterpret_cast<const char*>(array) +
                                                 offsetof(SafeArray, rgsabound));
}

// The product of the element counts of all dimensions. A descriptor with no dimensions gives 0
// rather than the empty product 1, and any zero-length dimension also gives 0.
size_t ElementCount(const SafeArray* array) {
  size_t total = 1;
  for (uint16_t i = 0; i < array->cDims; ++i) total *= Bounds(array)[i].cElements;
  return array->cDims == 0 ? 0 : total;
}

// Frees what the elements own but not the data block itself. The feature flags are tested in order
// BSTR, VARIANT, then interface, and freed pointers are set to null.
void ReleaseElements(SafeArray* array) {
  if (array->pvData == nullptr) return;
  const size_t count = ElementCount(array);
  if (array->fFeatures & platform::kFeatureBstr) {
    auto* items = static_cast<Bstr*>(array->pvData);
    for (size_t i = 0; i < count; ++i) {
      SysFreeString(items[i]);
      items[i] = nullptr;
    }
  } else if (array->fFeatures & platform::kFeatureVariant) {
    auto* items = static_cast<RawVariant*>(array->pvData);
    for (size_t i = 0; i < count; ++i) VariantClear(items[i]);
  } else if (array->fFeatures & (platform::kFeatureUnknown | platform::kFeatureDispatch)) {
    auto* items = static_cast<void**>(array->pvData);
    for (size_t i = 0; i < count; ++i) {
      CallUnknown(items[i], 2);
      items[i] = nullptr;
    }
  }
}

// A copy of the array with its own elements; the element type comes from the
// descriptor, or from the variant's type when the descriptor has none.
SafeArray* CopyArray(const SafeArray* source, VarType arrayVt) {
  // A null array copies to null.
  if (source == nullptr) return nullptr;
  const VarType elementType = SafeArrayElementType(source, arrayVt);
  std::vector<platform::OleArrayBound> bounds(source->cDims);
  // The descriptor lists the rightmost dimension first.
  for (uint16_t i = 0; i < source->cDims; ++i) {
    // Fills bounds in reverse order of rgsabound: with two dimensions, bounds[0] takes
    // rgsabound[1].
    const SafeArrayBound& b = Bounds(source)[source->cDims - 1 - i];
    bounds[i] = {b.cElements, b.lLbound};
  }
  auto* copy =
      static_cast<SafeArray*>(platform::OleCreateArray(elementType, source->cDims, bounds.data()));
  const size_t count = ElementCount(source);
  // An empty source, or one without data, returns the new array as OleCreateArray built it.
  if (count == 0 || source->pvData == nullptr) return copy;
  try {
    if (elementType == kVtBstr) {
      const auto* from = static_cast<const Bstr*>(source->pvData);
      auto* to = static_cast<Bstr*>(copy->pvData);
      for (size_t i = 0; i < count; ++i) {
        // Null BSTR elements are skipped and keep whatever value the new array holds.
        if (from[i] != nullptr) to[i] = SysAllocStringLen(from[i], SysStringLen(from[i]));
      }
    } else if (elementType == kVtVariant) {
      const auto* from = static_cast<const RawVariant*>(source->pvData);
      auto* to = static_cast<RawVariant*>(copy->pvData);
      for (size_t i = 0; i < count; ++i) VariantCopy(to[i], from[i]);
    } else {
      // Fixed-size elements are copied byte for byte. Interface pointers are then shared by both
      // arrays, so each one gets an AddRef to match the Release each array's destruction makes.
      std::memcpy(copy->pvData, source->pvData, count * copy->cbElements);
      if (elementType == kVtUnknown || elementType == kVtDispatch) {
        auto* items = static_cast<void**>(copy->pvData);
        for (size_t i = 0; i < count; ++i) CallUnknown(items[i], 1);
      }
    }
  } catch (...) {
    // The partial copy is destroyed, which releases the elements already copied, and then the
    // exception goes on to the caller.
    SafeArrayDestroy(copy);
    throw;
  }
  return copy;
}

// A null text copies to an empty string. The block comes from malloc, matching the std::free in
// VariantFreeContent.
char* CopyAnsi(const char* text) {
  const size_t n = text != nullptr ? std::strlen(text) : 0;
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) throw std::bad_alloc();
  if (n > 0) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

}  // namespace

Bstr SysAllocStringLen(const char16_t* text, uint32_t length) {
  return platform::OleAllocString(text, length);
}

Bstr SysAllocString(std::u16string_view text) {
  return platform::OleAllocString(text.data(), static_cast<uint32_t>(text.size()));
}

void SysFreeString(Bstr text) {
  platform::OleFreeString(text);
}

uint32_t SysStringLen(const char16_t* text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  // A BSTR stores its length in bytes in the four bytes before the text; halving it gives char16_t
  // units.
  std::memcpy(&bytes, reinterpret_cast<const char*>(text) - 4, 4);
  return bytes / 2;
}

SafeArray* SafeArrayCreateVector(VarType elementType, int32_t lowerBound, uint32_t count) {
  const platform::OleArrayBound bound{count, lowerBound};
  return static_cast<SafeArray*>(platform::OleCreateArray(elementType, 1, &bound));
}

void SafeArrayDestroy(SafeArray* array) {
  if (array == nullptr) return;
  ReleaseElements(array);
  platform::OleDestroyArray(array);
}

VarType SafeArrayElementType(const SafeArray* array, VarType arrayVt) {
  if (array != nullptr && (array->fFeatures & platform::kHaveVarType)) {
    uint32_t vt;
    // With kHaveVarType set, the element type sits in the four bytes before the descriptor.
    std::memcpy(&vt, reinterpret_cast<const char*>(array) - 4, 4);
    return static_cast<VarType>(vt);
  }
  if (array != nullptr && (array->fFeatures & platform::kFeatureBstr)) return kVtBstr;
  if (array != nullptr && (array->fFeatures & platform::kFeatureVariant)) return kVtVariant;
  // Interface arrays carry an interface id instead of a type.
  if (array != nullptr && (array->fFeatures & platform::kFeatureDispatch)) return kVtDispatch;
  if (array != nullptr && (array->fFeatures & platform::kFeatureUnknown)) return kVtUnknown;
  // Without any type flag, the element type is the array variant's type with its flag bits masked
  // off.
  return arrayVt & kVtTypeMask;
}

// Frees what the variant owns but leaves vt and the freed pointer as they were.
void VariantFreeContent(RawVariant& v) {
  if (v.vt & kVtArray) {
    SafeArrayDestroy(v.parray);
    return;
  }
  switch (v.vt) {
    case kVtBstr:
      SysFreeString(v.bstrVal);
      break;
    case kVtString:
      std::free(v.pszVal);
      break;
    case kVtUnknown:
    case kVtDispatch:
      CallUnknown(v.byref, 2);
      break;
    default:
      break;
  }
}

// The copy is made before dest is cleared, so a throw from CopyArray or CopyAnsi leaves dest as it
// was. The self check matters because clearing dest would free source.
void VariantCopy(RawVariant& dest, const RawVariant& source) {
  if (&dest == &source) return;
  RawVariant copy;
  std::memcpy(static_cast<void*>(&copy), &source, sizeof copy);
  // A by-reference variant is copied as a bare pointer and takes no ownership.
  if ((source.vt & kVtByRef) == 0) {
    if (source.vt & kVtArray) {
      copy.parray = CopyArray(source.parray, source.vt);
    } else {
      switch (source.vt) {
        case kVtBstr:
          if (source.bstrVal != nullptr) {
            copy.bstrVal = SysAllocStringLen(source.bstrVal, SysStringLen(source.bstrVal));
          }
          break;
        case kVtString:
          copy.pszVal = CopyAnsi(source.pszVal);
          break;
        case kVtUnknown:
        case kVtDispatch:
          // The copy shares the object, so its count is raised instead.
          CallUnknown(source.byref, 1);
          break;
        default:
          break;
      }
    }
  }
  VariantClear(dest);
  std::memcpy(static_cast<void*>(&dest), &copy, sizeof copy);
}

void VariantCopyInd(RawVariant& dest, const RawVariant& source) {
  if ((source.vt & kVtByRef) == 0) {
    VariantCopy(dest, source);
    return;
  }
  const VarType base = source.vt & ~kVtByRef;
  // Dereferences one level: a null target throws before anything is read.
  if (source.byref == nullptr) throw std::invalid_argument("by-reference variant without a target");
  if (base == kVtVariant) {
    const auto& inner = *static_cast<const RawVariant*>(source.byref);
    // Only one level of indirection is followed; an inner by-reference variant throws.
    if (inner.vt & kVtByRef) throw std::invalid_argument("nested by-reference variant");
    VariantCopy(dest, inner);
    return;
  }
  RawVariant value;
  VariantInit(value);
  if (base == kVtDecimal) {
    // The decimal fills the whole variant, including its vt field, which the assignment of vt
    // below then overwrites.
    std::memcpy(static_cast<void*>(&value), source.byref, sizeof value);
  } else if (base & kVtArray) {
    // The target holds a SafeArray pointer; VariantCopy then deep-copies the array it points to.
    value.parray = *static_cast<SafeArray* const*>(source.byref);
  } else {
    size_t size = 0;
    switch (base) {
      case kVtI1:
      case kVtUI1:
        size = 1;
        break;
      case kVtI2:
      case kVtUI2:
      case kVtBool:
        size = 2;
        break;
      case kVtI4:
      case kVtUI4:
      case kVtInt:
      case kVtUInt:
      case kVtR4:
      case kVtError:
      case kVtBstr:
      case kVtUnknown:
      case kVtDispatch:
      case kVtString:
      case kVtUString:
        size = 4;
        break;
      case kVtR8:
      case kVtCy:
      case kVtDate:
      case kVtI8:
      case kVtUI8:
        size = 8;
        break;
      default:
        throw std::invalid_argument("unsupported by-reference variant type");
    }
    // Copies size bytes from the target into the start of the value union.
    std::memcpy(&value.llVal, source.byref, size);
  }
  value.vt = base;
  // value does not own what it points to; VariantCopy gives dest its own BSTR, array or reference,
  // so value is not cleared.
  VariantCopy(dest, value);
}

// Takes o's bits after freeing its own content, then resets o so it no longer owns them.
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    VariantClear(*this);
    std::memcpy(static_cast<void*>(static_cast<RawVariant*>(this)), static_cast<RawVariant*>(&o),
                sizeof(RawVariant));
    VariantInit(o);
  }
  return *this;
}

Variant Variant::Null() {
  Variant v;
  v.vt = kVtNull;
  return v;
}

Variant Variant::FromInt32(int32_t x) {
  Variant v;
  v.vt = kVtI4;
  v.lVal = x;
  return v;
}

Variant Variant::FromDouble(double x) {
  Variant v;
  v.vt = kVtR8;
  v.dblVal = x;
  return v;
}

Variant Variant::FromSingle(float x) {
  Variant v;
  v.vt = kVtR4;
  v.fltVal = x;
  return v;
}

Variant Variant::FromBool(bool x) {
  Variant v;
  v.vt = kVtBool;
  // A true boolean variant is stored as -1, with all bits set.
  v.boolVal = x ? -1 : 0;
  return v;
}

Variant Variant::FromDate(double oleDate) {
  Variant v;
  v.vt = kVtDate;
  v.date = oleDate;
  return v;
}

Variant Variant::FromCurrency(int64_t scaledBy10000) {
  Variant v;
  v.vt = kVtCy;
  // The amount is scaled by 10000, so 1.5 is passed as 15000.
  v.cyVal = scaledBy10000;
  return v;
}

Variant Variant::FromInt64(int64_t x) {
  Variant v;
  v.vt = kVtI8;
  v.llVal = x;
  return v;
}

Variant Variant::FromUInt64(uint64_t x) {
  Variant v;
  v.vt = kVtUI8;
  v.ullVal = x;
  return v;
}

Variant Variant::FromWide(std::u16string_view text) {
  Variant v;
  v.bstrVal = SysAllocString(text);
  v.vt = kVtBstr;
  return v;
}

Variant Variant::FromAnsi(std::string_view text) {
  Variant v;
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  v.pszVal = copy;
  v.vt = kVtString;
  return v;
}

// x is truncated to the width of vt; kVtUI1 with 300 stores 44. An unlisted type throws before vt
// is set.
Variant Variant::FromInteger(VarType vt, int64_t x) {
  Variant v;
  switch (vt) {
    case kVtI1:
      v.cVal = static_cast<int8_t>(x);
      break;
    case kVtUI1:
      v.bVal = static_cast<uint8_t>(x);
      break;
    case kVtI2:
      v.iVal = static_cast<int16_t>(x);
      break;
    case kVtUI2:
      v.uiVal = static_cast<uint16_t>(x);
      break;
    case kVtI4:
    case kVtInt:
      v.lVal = static_cast<int32_t>(x);
      break;
    case kVtUI4:
    case kVtUInt:
      v.ulVal = static_cast<uint32_t>(x);
      break;
    case kVtI8:
      v.llVal = x;
      break;
    case kVtUI8:
      v.ullVal = static_cast<uint64_t>(x);
      break;
    default:
      throw std::invalid_argument("not an integer variant type");
  }
  v.vt = vt;
  return v;
}

}  // namespace zonte::ole
