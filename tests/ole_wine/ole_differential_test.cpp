// Our variant conversions against oleaut32's VariantChangeTypeEx on a table
// of cases. A difference fails the test unless its row records why we differ
// on purpose. Also checks that BSTRs and arrays pass freely between our code
// and oleaut32, as they do between the library and the host.
#include <gtest/gtest.h>
#include <windows.h>
// oleauto.h needs the types of windows.h.
#include <oleauto.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ole/variant.h"

namespace zonte::ole {
namespace {

// The casts in this file give our RawVariant and SafeArray straight to oleaut32, which reads them
// as VARIANT and SAFEARRAY. These asserts keep the sizes equal, so a size change on our side stops
// the build. They check sizes only, not the offset of each field.
static_assert(sizeof(VARIANT) == sizeof(RawVariant));
static_assert(sizeof(SAFEARRAY) == sizeof(SafeArray));

// Reinterprets in place without a copy, so whatever oleaut32 writes through the result lands in
// our variant and is read back by our code.
VARIANT* AsVariant(RawVariant& v) {
  return reinterpret_cast<VARIANT*>(&v);
}

// One conversion to run on both sides. The line field is set from __LINE__ at the push_back, so
// all rows made by one loop share that loop's line. A row with knownDifference set is printed
// instead of failing.
struct Row {
  int line;
  Variant in;
  VarType target;
  const char* knownDifference;  // why we differ on purpose, or nullptr
};

Variant Text(const char16_t* s) {
  return Variant::FromWide(s);
}

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Prints the type number and, for the listed types only, the value; any other type prints just "vt
// N". Doubles and dates use 17 significant digits and floats 9, enough to tell any two distinct
// values apart, so 0.30000000000000004 does not print as 0.3.
std::string Show(const RawVariant& v) {
  std::ostringstream out;
  out << "vt " << v.vt;
  switch (v.vt) {
    case kVtBstr:
      out << " \""
          << Narrow(v.bstrVal ? std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)) : u"")
          << "\"";
      break;
    case kVtR8:
    case kVtDate:
      out.precision(17);
      out << " " << v.dblVal;
      break;
    case kVtR4:
      out.precision(9);
      out << " " << v.fltVal;
      break;
    // Currency prints as its raw 64-bit integer, not as a scaled decimal.
    case kVtCy:
    case kVtI8:
      out << " " << v.llVal;
      break;
    case kVtUI8:
      out << " " << v.ullVal;
      break;
    case kVtI4:
    case kVtInt:
      out << " " << v.lVal;
      break;
    case kVtUI4:
    case kVtUInt:
      out << " " << v.ulVal;
      break;
    // A Boolean prints as its 16-bit integer.
    case kVtI2:
    case kVtBool:
      out << " " << v.iVal;
      break;
    case kVtUI2:
      out << " " << v.uiVal;
      break;
    case kVtI1:
      out << " " << static_cast<int>(v.cVal);
      break;
    case kVtUI1:
      out << " " << static_cast<int>(v.bVal);
      break;
    default:
      break;
  }
  return out.str();
}

// Equal only when both the type and the value match; 1 as I4 against 1 as I2 counts as a
// difference.
bool SameValue(const RawVariant& a, const RawVariant& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case kVtEmpty:
    case kVtNull:
      return true;
    case kVtBstr: {
      // A null bstrVal is read through an empty literal, so a null text and an empty text can
      // compare equal.
      const std::u16string_view x(a.bstrVal ? a.bstrVal : u"", SysStringLen(a.bstrVal));
      const std::u16string_view y(b.bstrVal ? b.bstrVal : u"", SysStringLen(b.bstrVal));
      return x == y;
    }
    case kVtR8:
    case kVtDate:
      // NaN never equals itself under ==, so two NaNs are matched separately. Since -0.0 == 0.0, a
      // result that differs only in the sign of zero still counts as the same.
      return a.dblVal == b.dblVal || (std::isnan(a.dblVal) && std::isnan(b.dblVal));
    case kVtR4:
      return a.fltVal == b.fltVal || (std::isnan(a.fltVal) && std::isnan(b.fltVal));
    // The signed and unsigned members of one width read the same bytes, so one unsigned comparison
    // serves both types.
    case kVtI1:
    case kVtUI1:
      return a.bVal == b.bVal;
    case kVtI2:
    case kVtUI2:
    case kVtBool:
      return a.uiVal == b.uiVal;
    case kVtI4:
    case kVtUI4:
    case kVtInt:
    case kVtUInt:
      return a.ulVal == b.ulVal;
    // Currency, I8, UI8 and any unlisted type fall through to here and compare all 64 bits.
    default:
      return a.ullVal == b.ullVal;
  }
}

// Builds the table in order: numbers against number targets, texts against text targets, date
// texts to dates, dates, currencies, Booleans, Empty and Null, then single rows at sign and width
// edges.
std::vector<Row> Cases() {
  constexpr const char* kDateText =
      "oleaut32 writes dates in the user's locale format; ours is the fixed MM/DD/YYYY HH:NN:SS";
  std::vector<Row> rows;
  // 25 numbers against these 9 targets give 225 rows.
  const VarType numberTargets[] = {kVtI4,   kVtI2,   kVtUI1,  kVtI8, kVtCy,
                                   kVtBool, kVtBstr, kVtDate, kVtR4};
  // Halves such as 0.5, 1.5, 2.5 and 12.5 probe how ties round to integers. 2147483647.5,
  // -2147483648.5, 255.5, 1e20 and 1e300 sit past integer limits. 0.1 + 0.2, 1.0 / 3 and 0.1 probe
  // the shortest text of a double, and -0.0 probes the sign of zero.
  const double numbers[] = {
      0.5,     1.5,  2.5,          -0.5,          -1.5,    -2.5,
      12.6,    12.5, 2147483647.5, -2147483648.5, 255.5,   -0.6,
      1e300,   1e20, 1e-5,         0.1 + 0.2,     1.0 / 3, 123456789012345678.0,
      45293.5, 3e6,  -657435.5,    0.00015,       1e15,    -0.0,
      0.1};
  for (double x : numbers) {
    for (VarType t : numberTargets) rows.push_back({__LINE__, Variant::FromDouble(x), t, nullptr});
  }
  // Spaces, trailing and parenthesised signs, a thousands separator, &H and &O prefixes, Boolean
  // words and malformed numbers. Each text goes to all 7 text targets, 34 texts giving 238 rows.
  const char16_t* texts[] = {u" 12.5 ",
                             u"12.5",
                             u"13.5",
                             u"1e3",
                             u"abc",
                             u"",
                             u"TRUE",
                             u"False",
                             u"true",
                             u"#TRUE#",
                             u" True ",
                             u"1,000",
                             u"7-",
                             u"(7)",
                             u"&H10",
                             u"&HFFFF",
                             u"&O17",
                             u"&HFFFFFFFF",
                             u"&H7FFFFFFF",
                             u"&H80000000",
                             u"&H8000",
                             u"-&H10",
                             u"2147483648",
                             u"-.5",
                             u"1e400",
                             u"0.00015",
                             u"922337203685477.5807",
                             u"922337203685477.5808",
                             u"1.5000000001",
                             u"0",
                             u"yes",
                             u"1 2",
                             u"1e",
                             u"."};
  const VarType textTargets[] = {kVtI4, kVtI2, kVtR8, kVtBool, kVtCy, kVtUI1, kVtI8};
  for (const char16_t* s : texts) {
    for (VarType t : textTargets) rows.push_back({__LINE__, Text(s), t, nullptr});
  }
  // These texts mix ISO and slash forms, month names, times alone, and dates and times that cannot
  // exist. All of them target kVtDate, so both sides must accept and reject the same texts.
  const char16_t* dateTexts[] = {u"2024-01-02",
                                 u"2024-01-02 03:04:05",
                                 u"2024-01-02T03:04:05",
                                 u"1/2/2024",
                                 u"13/1/2024",
                                 u"1/2/24",
                                 u"Jan 2, 2024",
                                 u"2 January 2024",
                                 u"2-jan-2024",
                                 u"03:04:05",
                                 u"3:04:05 PM",
                                 u"12:00 AM",
                                 u"12:30 PM",
                                 u"2024-02-30",
                                 u"25:00",
                                 u"13:00 PM",
                                 u"0:30 PM",
                                 u"12:00 PM",
                                 u"abc",
                                 u""};
  for (const char16_t* s : dateTexts) rows.push_back({__LINE__, Text(s), kVtDate, nullptr});

  // 1.0 / 86400 is one second as a fraction of a day, so the last value carries a seconds part.
  const double dates[] = {45293.0, 45293.5, 0.25, -1.25, 45293.0 + 1.0 / 86400};
  for (double d : dates) {
    // Only the text row of each date is marked as known; the R8 and I4 rows of the same value must
    // match exactly.
    rows.push_back({__LINE__, Variant::FromDate(d), kVtBstr, kDateText});
    rows.push_back({__LINE__, Variant::FromDate(d), kVtR8, nullptr});
    rows.push_back({__LINE__, Variant::FromDate(d), kVtI4, nullptr});
  }
  // 7 currencies against 4 targets give 28 rows.
  const int64_t currencies[] = {25000, 35000, -25000, -25001, 125000, 10000, -1};
  for (int64_t c : currencies) {
    for (VarType t : {kVtI4, kVtBstr, kVtR8, kVtBool}) {
      rows.push_back({__LINE__, Variant::FromCurrency(c), t, nullptr});
    }
  }
  constexpr const char* kBoolText =
      "Booleans read True and False as text, as everywhere the library writes a Boolean as text "
      "(the settings store keeps the names True and False); oleaut32 without VARIANT_ALPHABOOL "
      "writes -1 and 0";
  // Each Boolean goes unmarked to 9 number types and, marked, to text: 20 rows.
  for (bool b : {true, false}) {
    for (VarType t : {kVtI4, kVtR8, kVtCy, kVtDate, kVtUI1, kVtUI2, kVtUI4, kVtI8, kVtUI8}) {
      rows.push_back({__LINE__, Variant::FromBool(b), t, nullptr});
    }
    rows.push_back({__LINE__, Variant::FromBool(b), kVtBstr, kBoolText});
  }
  // Empty and Null each go to 6 targets, kVtNull among them: 12 rows.
  for (VarType t : {kVtI4, kVtBstr, kVtBool, kVtNull, kVtR8, kVtDate}) {
    rows.push_back({__LINE__, Variant(), t, nullptr});
    rows.push_back({__LINE__, Variant::Null(), t, nullptr});
  }
  rows.push_back({__LINE__, Variant::FromSingle(0.1f), kVtBstr, nullptr});
  rows.push_back({__LINE__, Variant::FromSingle(2.5f), kVtI4, nullptr});
  // From here on, single rows hold values that fit their source type but not their target, such as
  // UI4 0xFFFFFFFF to I4, -1 to unsigned types and 300 to UI1. Both sides must then agree on
  // failure or on the resulting bits.
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI4, 0xFFFFFFFFu), kVtI4, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI4, 0xFFFFFFFFu), kVtBstr, nullptr});
  rows.push_back({__LINE__, Variant::FromInt64(-1), kVtUI8, nullptr});
  rows.push_back({__LINE__, Variant::FromInt64(-2147483649LL), kVtI4, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI8, -1), kVtBstr, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI8, -1), kVtR8, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtI1, -128), kVtUI1, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI1, 200), kVtI1, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtI2, -2), kVtUI2, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI2, 65535), kVtI2, nullptr});
  rows.push_back({__LINE__, Variant::FromInt32(-1), kVtUI4, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtUI8, -1), kVtI8, nullptr});
  rows.push_back({__LINE__, Variant::FromInt32(-1), kVtUI2, nullptr});
  rows.push_back({__LINE__, Variant::FromInteger(kVtI2, -1), kVtUI4, nullptr});
  rows.push_back({__LINE__, Variant::FromInt32(300), kVtUI1, nullptr});
  rows.push_back({__LINE__, Variant::FromInt32(-5), kVtBstr, nullptr});
  rows.push_back({__LINE__, Variant::FromInt32(5), kVtDate, nullptr});
  return rows;
}

// A row agrees when both sides fail, or when both succeed with the same type and value.
TEST(OleDifferential, ConversionsAgreeWithOleaut32) {
  std::vector<Row> rows = Cases();
  std::vector<std::string> unexplained;
  // Differences are gathered first and reported at the end, so one run lists every disagreeing row
  // instead of stopping at the first.
  for (Row& row : rows) {
    Variant ours;
    const bool oursOk = ChangeType(row.in, row.target, ours);
    Variant theirs;
    // Passes LOCALE_USER_DEFAULT and no flags, so oleaut32 uses the user's text formats and writes
    // Booleans as -1 and 0. The known-difference notes are written against this setting.
    const HRESULT hr = VariantChangeTypeEx(AsVariant(theirs), AsVariant(row.in),
                                           LOCALE_USER_DEFAULT, 0, row.target);
    const bool theirsOk = SUCCEEDED(hr);
    const bool same = oursOk == theirsOk && (!oursOk || SameValue(ours, theirs));
    if (same) continue;
    std::ostringstream text;
    text << "row of line " << row.line << ": " << Show(row.in) << " to vt " << row.target
         << ": ours " << (oursOk ? Show(ours) : "fails") << ", oleaut32 "
         << (theirsOk ? Show(theirs) : "fails");
    // When oleaut32 fails, its HRESULT is printed in hex alongside the row.
    if (!theirsOk) text << " (hr 0x" << std::hex << static_cast<unsigned long>(hr) << ")";
    // A row with a stated reason goes to stdout and does not fail the test.
    if (row.knownDifference != nullptr) {
      std::printf("known difference, %s: %s\n", row.knownDifference, text.str().c_str());
    } else {
      unexplained.push_back(text.str());
    }
  }
  for (const std::string& line : unexplained) ADD_FAILURE() << line;
}

TEST(OleDifferential, StringsAndArraysPassBetweenUsAndOleaut32) {
  // Our BSTR freed by oleaut32 and read by it.
  Bstr ours = zonte::ole::SysAllocString(u"abc");
  // oleaut32 reads the length from our allocation, so our BSTR must be laid out where oleaut32
  // looks.
  EXPECT_EQ(::SysStringLen(reinterpret_cast<BSTR>(ours)), 3u);
  ::SysFreeString(reinterpret_cast<BSTR>(ours));
  // oleaut32's BSTR read and freed by us.
  BSTR theirs = ::SysAllocStringLen(L"de\0f", 4);
  // The expected 4 counts the embedded null, so our length must come from the stored length, not
  // from a scan for a terminator.
  EXPECT_EQ(zonte::ole::SysStringLen(reinterpret_cast<char16_t*>(theirs)), 4u);
  zonte::ole::SysFreeString(reinterpret_cast<char16_t*>(theirs));

  // A variant with our array cleared by oleaut32, which frees the strings in it.
  Variant v;
  v.vt = kVtArray | kVtBstr;
  // Lower bound 1 and 2 elements; only the first slot is filled.
  v.parray = SafeArrayCreateVector(kVtBstr, 1, 2);
  static_cast<Bstr*>(v.parray->pvData)[0] = zonte::ole::SysAllocString(u"x");
  VARTYPE vt = 0;
  // oleaut32 must find the element type recorded in our array.
  ASSERT_EQ(SafeArrayGetVartype(reinterpret_cast<SAFEARRAY*>(v.parray), &vt), S_OK);
  EXPECT_EQ(vt, VT_BSTR);
  LONG lower = 0;
  ASSERT_EQ(SafeArrayGetLBound(reinterpret_cast<SAFEARRAY*>(v.parray), 1, &lower), S_OK);
  EXPECT_EQ(lower, 1);
  // The copy is taken while v still holds the array, before oleaut32 clears v.
  Variant copy(v);
  EXPECT_EQ(::VariantClear(AsVariant(v)), S_OK);
  // After VariantClear the type must read as our kVtEmpty.
  EXPECT_EQ(v.vt, kVtEmpty);

  // An array of oleaut32 copied and cleared by us.
  SAFEARRAY* array = ::SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // Holds 2 VARIANT slots from index 0; only the first gets a BSTR.
  ASSERT_NE(array, nullptr);
  auto* items = static_cast<VARIANT*>(array->pvData);
  items[0].vt = VT_BSTR;
  items[0].bstrVal = ::SysAllocString(L"y");
  Variant fromThem;
  fromThem.vt = kVtArray | kVtVariant;
  fromThem.parray = reinterpret_cast<SafeArray*>(array);
  // The element type has to be found from an array that oleaut32 allocated.
  EXPECT_EQ(SafeArrayElementType(fromThem.parray, fromThem.vt), kVtVariant);
  // Copying runs our code over oleaut32's array, with one BSTR item and one untouched slot.
  Variant copied(fromThem);
  auto* copiedItems = static_cast<RawVariant*>(copied.parray->pvData);
  ASSERT_EQ(copiedItems[0].vt, kVtBstr);
  // The copied string is read through our RawVariant layout.
  EXPECT_EQ(std::u16string(copiedItems[0].bstrVal), u"y");
}

// Builds "12", the separator and "5", for example "12,5" when the user's separator is a comma. It
// then checks that this reads as 12.5 and that 12.5 writes back to the same text.
TEST(OleDifferential, NumberTextsUseTheUserDecimalSeparator) {
  // Texts follow the user's number format both ways, as in oleaut32.
  wchar_t decimal[8] = {};
  // GetLocaleInfoW counts the terminating null, so a result above 1 means at least one separator
  // character; only the first is used.
  ASSERT_GT(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8), 1);
  std::u16string text = u"12";
  text.push_back(static_cast<char16_t>(decimal[0]));
  text += u"5";
  double out = 0;
  ASSERT_TRUE(ToDouble(Variant::FromWide(text), out));
  EXPECT_EQ(out, 12.5);
  std::u16string back;
  ASSERT_TRUE(ToWide(Variant::FromDouble(12.5), back));
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace zonte::ole
