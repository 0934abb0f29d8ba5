/*
 * Checks how variant values become CSV value text and proprietary items of the form name[type
 * code]=text. Two helpers wrap the Append functions and fill in default settings and format. Many
 * values first pass through HostNeutralCopy, which narrows integers and strings to 32-bit
 * integers, doubles and BSTRs. A later test checks that the neutral Append functions give the same
 * text without making that copy. Other tests cover dates, escapes, failure reporting and the
 * checks made on array descriptors.
 */
#include "encoding/csv_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/errors.h"
#include "encoding/neutral_value.h"
#include "test_values.h"

namespace zonte::encoding {
namespace {

using ole::Variant;
using testing::DateValue;

// The texts, as the encoders append them; null settings or format stand for the defaults.
std::string FormatVariantText(const ole::RawVariant& value,
                              const TFormatSettings* settings = nullptr,
                              const TOpcCsvFormat* format = nullptr) {
  std::string out;
  // A null pointer picks the default settings or format.
  AppendVariantText(out, value, settings ? *settings : DefaultFormatSettings(),
                    format ? *format : DefaultCsvFormat());
  return out;
}

std::string FormatProprietaryItem(std::string_view name, const ole::RawVariant& value) {
  std::string out;
  AppendProprietaryItem(out, name, value, DefaultFormatSettings(), DefaultCsvFormat());
  return out;
}

// The items, joined with ';', use standard VARTYPE codes: 3 is I4, 8 is BSTR, 11 is BOOL, 7 is
// DATE and 1 is NULL. 8197 is the array flag 8192 plus 5 for R8. Strings are quoted with backslash
// escapes, so a tab becomes \x09, and null is written *NULL*.
TEST(ProprietaryText, Example) {
  struct Item {
    const char* name;
    Variant value;
  };
  const Item items[] = {{"T", Variant::FromDouble(21.5)},      {"N", Variant::FromInt32(7)},
                        {"S", Variant::FromAnsi("a\"b\\c\t")}, {"B", Variant::FromBool(true)},
                        {"D", DateValue(2024, 1, 2, 3, 4, 5)}, {"E", Variant::Null()},
                        {"R", testing::DoubleArray({1.5, 2})}};
  std::string text;
  for (const Item& item : items) {
    if (!text.empty()) text += ";";
    // The neutral copy is what gives the Ansi string code 8.
    text += FormatProprietaryItem(item.name, HostNeutralCopy(item.value));
  }
  EXPECT_EQ(text, R"(T[5]=21.5;N[3]=7;S[8]="a\"b\\c\x09";B[11]=TRUE;D[7]=2024-01-02 03:04:05;)"
                  R"(E[1]=*NULL*;R[8197]=#{1.5,2})");
}

// Without FullDateTime, a date with no time shows only the date, and a value under one day shows
// only the time. With it, both parts always appear. A time of one second after midnight gives the
// full form under both.
TEST(ValueText, DatesWithAndWithoutFullDateTime) {
  TOpcCsvFormat full = DefaultCsvFormat();
  full.FullDateTime = true;
  struct Case {
    Variant value;
    const char* partial;
    const char* complete;
  };
  const Case cases[] = {
      {DateValue(2024, 1, 2), "2024-01-02", "2024-01-02 00:00:00"},
      {Variant::FromDate(0.5), "12:00:00", "1899-12-30 12:00:00"},
      {DateValue(2024, 1, 2, 0, 0, 1), "2024-01-02 00:00:01", "2024-01-02 00:00:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatVariantText(c.value), c.partial);
    EXPECT_EQ(FormatVariantText(c.value, nullptr, &full), c.complete);
  }
}

// Currency -15000 is held in ten-thousandths, so it prints as -1.5. The single 0.1f prints through
// its double value to 15 digits, and 1e20 uses exponent form. The wide string comes out with é as
// byte 0xE9, and each element of a variant array is quoted.
TEST(ValueText, ByTypeCode) {
  struct Case {
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {Variant(), "*NULL*"},
      {Variant::FromBool(false), "FALSE"},
      {Variant::FromInteger(ole::kVtI2, -32768), "-32768"},
      {Variant::FromInteger(ole::kVtUI4, 4294967295), "4294967295"},
      {Variant::FromInt64(INT64_MIN), "-9223372036854775808"},
      {Variant::FromCurrency(-15000), "-1.5"},
      {Variant::FromSingle(0.1f), "0.100000001490116"},
      {Variant::FromDouble(1e20), "1E20"},
      {Variant::FromAnsi("x;y"), R"("x;y")"},
      {Variant::FromWide(u"caf\u00e9"), "\"caf\xE9\""},
      {testing::VariantArray({Variant::FromInt32(1), Variant::FromAnsi("x")}), R"(#{"1","x"})"},
      {testing::DoubleArray({}), "#{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVariantText(c.value), c.text) << c.value.vt;
}

// On failure AppendValueText returns false and leaves text as it was. It adds the message to
// errors after a CR LF.
TEST(ValueText, FailureGivesEmptyTextAndMessage) {
  std::string text = "old";
  std::string errors = "earlier";
  EXPECT_FALSE(AppendValueText(text, Variant::FromDate(1e10), kOwnTypeCode, DefaultFormatSettings(),
                               DefaultCsvFormat(), &errors));
  EXPECT_EQ(text, "old");
  EXPECT_EQ(errors.rfind("earlier\r\n", 0), 0u);
  // More than the 9 bytes of "earlier\r\n" means a message was added.
  EXPECT_GT(errors.size(), 9u);
  text.clear();
  // The int 4, written under the R8 type code, prints as "4".
  EXPECT_TRUE(AppendValueText(text, Variant::FromInt32(4), ole::kVtR8, DefaultFormatSettings(),
                              DefaultCsvFormat()));
  EXPECT_EQ(text, "4");
  // An array leaves out the elements that fail.
  auto array = testing::VariantArray(
      {Variant::FromDate(1e10), Variant::FromInt32(1), Variant::FromDate(1e10)});
  TOpcCsvFormat plain = DefaultCsvFormat();
  EXPECT_EQ(FormatVariantText(array, nullptr, &plain), R"(#{"1"})");
}

TEST(ValueText, SettingsAndFormatApply) {
  TFormatSettings settings = DefaultFormatSettings();
  settings.DecimalSeparator = ',';
  settings.TimeSeparator = '.';
  // The first member is the quote character, the second the boolean texts and the last the escape
  // character.
  TOpcCsvFormat format{'\'', {"no", "yes"}, false, true, 0};
  EXPECT_EQ(FormatVariantText(Variant::FromDouble(-0.25), &settings, &format), "-0,25");
  EXPECT_EQ(FormatVariantText(DateValue(2024, 1, 2, 3, 4, 5), &settings, &format),
            "2024-01-02 03.04.05");
  EXPECT_EQ(FormatVariantText(Variant::FromBool(true), &settings, &format), "yes");
  // With escape 0, neither the backslash nor the inner quote is changed.
  EXPECT_EQ(FormatVariantText(Variant::FromAnsi("it's\\"), &settings, &format), "'it's\\'");
}

// With an escape character, the quote, the escape itself and bytes below 32 are escaped, the
// latter as \x with two hex digits. With quote 0 nothing encloses the text and the quote is not
// escaped. With escape 0 the quotes are added but nothing inside changes.
TEST(ValueText, StringEscapes) {
  auto text = [](std::string_view value, char quote, char escape) {
    const TOpcCsvFormat format{quote, {"FALSE", "TRUE"}, true, false, escape};
    // ASCII texts, zero bytes too: as wide strings.
    return FormatVariantText(Variant::FromWide(std::u16string(value.begin(), value.end())), nullptr,
                             &format);
  };
  EXPECT_EQ(text("a\"b\\c\t", '"', '\\'), R"("a\"b\\c\x09")");
  EXPECT_EQ(text("a\"b", 0, '\\'), "a\"b");
  EXPECT_EQ(text("a\"b", '"', 0), "\"a\"b\"");
  // Bytes 0x00 and 0x1F are escaped, while 0x7F is copied raw.
  EXPECT_EQ(text(std::string("\x00\x1F\x7F", 3), 0, '\\'), "\\x00\\x1F\x7F");
}

// In item names, spaces, brackets, quotes, ':', ';' and '=' each become '_'. The neutral copy
// turns I8 5 into code 3 and an Ansi string into code 8.
TEST(ProprietaryItem, NamesAndTypeCodes) {
  EXPECT_EQ(FormatProprietaryItem("Temp [C]", Variant::FromInt32(1)), "Temp__C_[3]=1");
  EXPECT_EQ(FormatProprietaryItem(" a\"b:c;d=e ", Variant::FromInt32(1)), "_a_b_c_d_e_[3]=1");
  EXPECT_EQ(FormatProprietaryItem("N", HostNeutralCopy(Variant::FromInt64(5))), "N[3]=5");
  EXPECT_EQ(FormatProprietaryItem("S", HostNeutralCopy(Variant::FromAnsi("x"))), R"(S[8]="x")");
  EXPECT_EQ(FormatProprietaryItem("a=b;c", Variant::FromBool(false)), "a_b_c[11]=FALSE");
}

// Integers go to I4 when they fit in 32 signed bits and to R8 when not, so unsigned 2147483648
// becomes R8. Ansi strings become BSTR. An integer array becomes an I4 array only if every element
// fits, else an R8 array. IsHostNeutral is true exactly when the copy keeps the type.
TEST(HostNeutral, Conversions) {
  struct Case {
    Variant value;
    ole::VarType vt;
  };
  const Case cases[] = {
      {Variant::FromInteger(ole::kVtI1, -1), ole::kVtI4},
      {Variant::FromInteger(ole::kVtUI2, 65535), ole::kVtI4},
      {Variant::FromInteger(ole::kVtUI4, 2147483647), ole::kVtI4},
      {Variant::FromInteger(ole::kVtUI4, 2147483648), ole::kVtR8},
      {Variant::FromInt64(-2147483648LL), ole::kVtI4},
      {Variant::FromInt64(-2147483649LL), ole::kVtR8},
      {Variant::FromAnsi("x"), ole::kVtBstr},
      {Variant::FromDouble(1), ole::kVtR8},
      {testing::Int64Array({1, -2}), ole::kVtArray | ole::kVtI4},
      {testing::Int64Array({1, int64_t{1} << 40}), ole::kVtArray | ole::kVtR8},
      {testing::DoubleArray({1}), ole::kVtArray | ole::kVtR8},
  };
  for (const Case& c : cases) {
    Variant n = HostNeutralCopy(c.value);
    EXPECT_EQ(n.vt, c.vt) << c.value.vt;
    EXPECT_EQ(IsHostNeutral(c.value), c.value.vt == c.vt) << c.value.vt;
  }
  // 2^40 in the R8 array prints in full as 1099511627776, without exponent form.
  EXPECT_EQ(FormatVariantText(HostNeutralCopy(testing::Int64Array({1, int64_t{1} << 40}))),
            "#{1,1099511627776}");
  EXPECT_EQ(FormatVariantText(HostNeutralCopy(
                testing::VariantArray({Variant::FromInt64(5), Variant::FromAnsi("x")}))),
            R"(#{"5","x"})");
}

}  // namespace
}  // namespace zonte::encoding

namespace zonte::encoding {
namespace {

// The text and the item of a value's host-neutral form, written without the
// form being made, are those of the form itself.
TEST(HostNeutral, TextAndItemWithoutTheCopyAreThoseOfTheCopy) {
  // A by-reference double and a UString variant that points at wide characters, two forms that the
  // neutral copy changes.
  double x = 2.5;
  Variant byRef;
  byRef.vt = ole::kVtR8 | ole::kVtByRef;
  byRef.byref = &x;
  Variant ustring;
  const char16_t wide[] = u"w\u00e9";
  ustring.vt = ole::kVtUString;
  ustring.pwszVal = const_cast<char16_t*>(wide);
  const Variant values[] = {
      Variant(),
      Variant::Null(),
      Variant::FromInteger(ole::kVtI1, -5),
      Variant::FromInteger(ole::kVtUI1, 200),
      Variant::FromInteger(ole::kVtI2, -32768),
      Variant::FromInteger(ole::kVtUI2, 65535),
      Variant::FromInt32(-7),
      Variant::FromInteger(ole::kVtUI4, 2147483647),
      Variant::FromInteger(ole::kVtUI4, 4294967295),
      Variant::FromInt64(-2147483649LL),
      Variant::FromInt64(int64_t{1} << 62),
      Variant::FromInt64(1234567890123456789LL),
      Variant::FromInt64(INT64_MIN),
      Variant::FromUInt64(UINT64_MAX),
      Variant::FromSingle(0.1f),
      Variant::FromDouble(-1013.2),
      Variant::FromCurrency(-15000),
      Variant::FromBool(true),
      DateValue(2024, 1, 2, 3, 4, 5),
      Variant::FromAnsi("a;\"b\"\t"),
      Variant::FromWide(u"x\u00e9"),
      ustring,
      byRef,
      testing::DoubleArray({1.5, 2}),
      testing::Int64Array({1, int64_t{1} << 40}),
      testing::VariantArray({Variant::FromInt64(5), Variant::FromAnsi("x")}),
  };
  // For each value, the directly written neutral text and item must match those of the copy.
  for (const Variant& v : values) {
    const Variant neutral = HostNeutralCopy(v);
    std::string text;
    AppendNeutralVariantText(text, v, DefaultFormatSettings(), DefaultCsvFormat());
    EXPECT_EQ(text, FormatVariantText(neutral)) << "vt " << v.vt;
    std::string item;
    AppendNeutralProprietaryItem(item, "N [1]", v, DefaultFormatSettings(), DefaultCsvFormat());
    EXPECT_EQ(item, FormatProprietaryItem("N [1]", neutral)) << "vt " << v.vt;
  }
}

}  // namespace
}  // namespace zonte::encoding

namespace zonte::encoding {
namespace {

// The host describes its arrays: an element size that is not the element
// type's, or an element beyond the end of the address space, is refused
// (the elements were read 16 bytes apart, or from where the offset wrapped
// around).
TEST(ArrayElements, TheDescriptorIsChecked) {
  // A one-dimensional descriptor over two doubles. Element 1 comes back as a raw variant whose 8
  // bytes hold 2.5.
  double data[2] = {1.5, 2.5};
  ole::SafeArray array{};
  array.cDims = 1;
  array.cbElements = sizeof(double);
  array.pvData = data;
  array.rgsabound[0].cElements = 2;
  ole::RawVariant element = ArrayElementView(array, ole::kVtR8, 1);
  double x;
  // The element's bytes lie in llVal, and memcpy reads them as a double.
  std::memcpy(&x, &element.llVal, sizeof x);
  EXPECT_EQ(x, 2.5);
  // 2^29 elements on: 2^32 bytes, which 32 bits take for 0.
  EXPECT_THROW(ArrayElementView(array, ole::kVtR8, uint32_t{1} << 29), EConvertError);
  // An element size of 4 matches neither R8 nor a variant, so both are refused.
  array.cbElements = 4;
  EXPECT_THROW(ArrayElementView(array, ole::kVtR8, 1), EConvertError);
  EXPECT_THROW(ArrayElementView(array, ole::kVtVariant, 1), EConvertError);
  // A null data pointer is refused even for element 0.
  array.pvData = nullptr;
  EXPECT_THROW(ArrayElementView(array, ole::kVtI4, 0), EConvertError);

  // An array of variants whose descriptor says 4 bytes an element: its text
  // stops where the walk failed, and nothing beyond its 8 bytes is read.
  Variant items = testing::VariantArray({Variant::FromInt32(1), Variant::FromInt32(2)});
  // A heap block with room for one variant only, copied from the first element of items.
  auto* variants = new ole::RawVariant[1];
  std::memcpy(variants, items.parray->pvData, sizeof(ole::RawVariant));
  ole::SafeArray small{};
  small.cDims = 1;
  small.cbElements = 4;
  // The feature flags are taken from the real variant array.
  small.fFeatures = items.parray->fFeatures;
  small.pvData = variants;
  small.rgsabound[0].cElements = 2;
  Variant view;
  view.vt = ole::kVtArray | ole::kVtVariant;
  view.parray = &small;
  std::string text;
  AppendVariantText(text, view, DefaultFormatSettings(), DefaultCsvFormat());
  EXPECT_EQ(text, "");
  view.vt = ole::kVtEmpty;  // the descriptor is not the variant's to free
  delete[] variants;
}

}  // namespace
}  // namespace zonte::encoding
