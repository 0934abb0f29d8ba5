// OLE automation values: the 16-byte VARIANT, BSTR and one-dimensional
// SAFEARRAY with their real layouts, and the type conversions the library
// needs. One implementation for both targets; on Windows BSTRs and
// SAFEARRAYs come from oleaut32 so that the host can free what we hand out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zonte::ole {

using VarType = uint16_t;
enum : VarType {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtI2 = 2,
  kVtI4 = 3,
  kVtR4 = 4,
  kVtR8 = 5,
  kVtCy = 6,
  kVtDate = 7,
  kVtBstr = 8,
  kVtDispatch = 9,
  kVtError = 10,
  kVtBool = 11,
  kVtVariant = 12,
  kVtUnknown = 13,
  kVtDecimal = 14,
  kVtI1 = 16,
  kVtUI1 = 17,
  kVtUI2 = 18,
  kVtUI4 = 19,
  kVtI8 = 20,
  kVtUI8 = 21,
  kVtInt = 22,
  kVtUInt = 23,
  kVtString = 0x0100,   // 8-bit text: payload points to zero-terminated ANSI characters
  kVtUString = 0x0102,  // payload points to zero-terminated UTF-16 characters
  kVtTypeMask = 0x0FFF,
  kVtArray = 0x2000,
  kVtByRef = 0x4000,
};

// A BSTR points to UTF-16 characters preceded by a 4-byte byte length and
// followed by a zero character. nullptr is the empty string.
using Bstr = char16_t*;
Bstr SysAllocStringLen(const char16_t* text, uint32_t length);
Bstr SysAllocString(std::u16string_view text);
void SysFreeString(Bstr text);
uint32_t SysStringLen(const char16_t* text);

struct SafeArrayBound {
  uint32_t cElements;
  int32_t lLbound;
};
struct SafeArray {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  SafeArrayBound rgsabound[1];
};
static_assert(sizeof(SafeArray) == 24);

struct Variant;
// One-dimensional arrays of the given element type (not by-reference).
SafeArray* SafeArrayCreateVector(VarType elementType, int32_t lowerBound, uint32_t count);
void SafeArrayDestroy(SafeArray* array);  // frees the elements too
VarType SafeArrayElementType(const SafeArray* array, VarType arrayVt);

// The raw VARIANT, exactly as it crosses the boundary.
struct RawVariant {
  VarType vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int64_t llVal;
    uint64_t ullVal;
    int32_t lVal;
    uint32_t ulVal;
    int16_t iVal;
    uint16_t uiVal;
    int8_t cVal;
    uint8_t bVal;
    float fltVal;
    double dblVal;
    int64_t cyVal;  // currency: value * 10000
    double date;
    int16_t boolVal;  // -1 true, 0 false
    Bstr bstrVal;
    SafeArray* parray;
    void* byref;
    char* pszVal;       // kVtString
    char16_t* pwszVal;  // kVtUString
    int32_t scode;
  };
};
static_assert(sizeof(RawVariant) == 16);
static_assert(offsetof(RawVariant, llVal) == 8);

// Initialises to Empty without reading the old content.
inline void VariantInit(RawVariant& v) {
  v.vt = kVtEmpty;
  v.wReserved1 = v.wReserved2 = v.wReserved3 = 0;
  v.llVal = 0;
}
// True when the variant owns memory or a reference that clearing gives up.
// By-reference values own nothing.
inline bool OwnsContent(VarType vt) {
  if (vt & kVtByRef) return false;
  return (vt & kVtArray) != 0 || vt == kVtBstr || vt == kVtString || vt == kVtUnknown ||
         vt == kVtDispatch;
}
// Gives up what the variant owns, leaving the fields as they are.
void VariantFreeContent(RawVariant& v);
// Frees what the variant owns (BSTR, array, kVtString text) and sets it Empty.
// Most values own nothing: those are only reset, in place.
inline void VariantClear(RawVariant& v) {
  if (OwnsContent(v.vt)) VariantFreeContent(v);
  VariantInit(v);
}
// Deep copy; dest is cleared first.
void VariantCopy(RawVariant& dest, const RawVariant& source);
// Copy with one level of by-reference resolved.
void VariantCopyInd(RawVariant& dest, const RawVariant& source);

// Owning value type used inside the library.
struct Variant : RawVariant {
  Variant() { VariantInit(*this); }
  Variant(const Variant& o) {
    VariantInit(*this);
    VariantCopy(*this, o);
  }
  explicit Variant(const RawVariant& o) {
    VariantInit(*this);
    VariantCopy(*this, o);
  }
  Variant(Variant&& o) noexcept : RawVariant(o) { VariantInit(o); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(*this, o);
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept;
  ~Variant() { VariantClear(*this); }

  static Variant Null();
  static Variant FromInt32(int32_t x);
  static Variant FromDouble(double x);
  static Variant FromSingle(float x);
  static Variant FromBool(bool x);
  static Variant FromDate(double oleDate);
  static Variant FromCurrency(int64_t scaledBy10000);
  static Variant FromInt64(int64_t x);
  static Variant FromUInt64(uint64_t x);
  static Variant FromWide(std::u16string_view text);  // kVtBstr
  static Variant FromAnsi(std::string_view text);     // kVtString, owned copy
  // Generic integer of any width: vt must be one of 2, 3, 16..23.
  static Variant FromInteger(VarType vt, int64_t x);

  bool IsEmptyOrNull() const { return vt == kVtEmpty || vt == kVtNull; }
};

// ---- Conversions. Each returns false (type mismatch, overflow, bad text)
// and leaves the output untouched when it fails. By-reference sources are
// read through their pointer. Arrays convert to nothing but themselves.
// Rules follow oleaut32's VariantChangeType with the invariant locale unless
// noted: floats to integers round half to even; Boolean true is -1;
// text is trimmed of blanks, accepts "1e3", "True"/"False" for Booleans,
// and dates in ISO and the usual local forms.
bool ToInt32(const RawVariant& v, int32_t& out);
bool ToInt64(const RawVariant& v, int64_t& out);
bool ToDouble(const RawVariant& v, double& out);
bool ToDate(const RawVariant& v, double& out);
bool ToBool(const RawVariant& v, bool& out);
bool ToWide(const RawVariant& v, std::u16string& out);
bool ToAnsi(const RawVariant& v, std::string& out);
// VariantChangeType: dest gets v converted to type vt (2..23, 256, 8, 7, 11, 5...).
bool ChangeType(const RawVariant& v, VarType vt, Variant& dest);

// Text to dates with the same rules as the conversions above.
bool TextToDate(std::u16string_view text, double& out);

// OLE date (days since 1899-12-30, time as fraction) <-> calendar parts.
struct DateTimeParts {
  int year, month, day, hour, minute, second, millisecond;
};
// Time of day from the absolute fraction, to the nearest millisecond.
bool DecodeOleDate(double date, DateTimeParts& parts);
bool EncodeOleDate(const DateTimeParts& parts, double& date);

}  // namespace zonte::ole
