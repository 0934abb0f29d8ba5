/*
 * Checks that ReadVariantValue hands each variant to exactly one event of a visitor and passes the
 * right payload with it. TEvents turns whatever single event it receives into a line of text, and
 * Read builds one visitor per variant and returns that line. The one test then compares the line
 * for each case with the event expected for that type. The cases include flag bits other than
 * array and by-reference, which change the event that is chosen.
 */
#include "ole/variant_number.h"

#include <gtest/gtest.h>

#include <string>

namespace zonte::ole {
namespace {

// What the reader hands a format, as text.
struct TEvents {
  // The visitor keeps a reference to the caller's string, so it can be passed as a temporary and
  // still report its event.
  std::string& out;
  void Empty() { out = "empty"; }
  void Signed(int64_t x) { out = "signed " + std::to_string(x); }
  void Unsigned(uint64_t x) { out = "unsigned " + std::to_string(x); }
  // Doubles and dates arrive as raw bit patterns, so the expectations compare exact bits; 1.0
  // shows up as its IEEE 754 pattern.
  void Double(uint64_t bits) { out = "double " + std::to_string(bits); }
  void Single(uint32_t bits) { out = "single " + std::to_string(bits); }
  void Currency(int64_t x) { out = "currency " + std::to_string(x); }
  void Date(uint64_t bits) { out = "date " + std::to_string(bits); }
  void Boolean(bool x) { out = x ? "true" : "false"; }
  void Wide(std::u16string_view x) { out = "wide " + std::to_string(x.size()); }
  void Ansi(std::string_view x) { out = "ansi " + std::string(x); }
  void Other() { out = "other"; }
};

// out outlives the temporary TEvents that refers to it, which ends before the return.
std::string Read(const RawVariant& v) {
  std::string out;
  ReadVariantValue(v, TEvents{out});
  return out;
}

// Each type once, to its one call; flags other than array and by-reference
// keep integers (as unsigned 64-bit), dates, Booleans, empty and null, and
// make the rest a value to convert.
TEST(ReadVariantValue, OneCallPerKind) {
  struct Case {
    Variant value;
    std::string read;
  };
  // An extra flag bit on a 32-bit integer makes the -1 read back zero-extended, as 4294967295.
  Variant flaggedInt = Variant::FromInt32(-1);
  flaggedInt.vt = static_cast<VarType>(kVtI4 | 0x1000);
  Variant flaggedDouble = Variant::FromDouble(1);
  flaggedDouble.vt = static_cast<VarType>(kVtR8 | 0x1000);
  Variant ustring;
  const char16_t text[] = u"u";
  ustring.vt = kVtUString;
  ustring.pwszVal = const_cast<char16_t*>(text);
  // Unsigned types up to 32 bits, and a 64-bit unsigned value below 2^63, all go to Signed. Only a
  // UI8 at or above 2^63 goes to Unsigned, and Null reads as empty.
  const Case cases[] = {
      {Variant(), "empty"},
      {Variant::Null(), "empty"},
      {Variant::FromInteger(kVtI1, -128), "signed -128"},
      {Variant::FromInteger(kVtUI1, 255), "signed 255"},
      {Variant::FromInteger(kVtI2, -32768), "signed -32768"},
      {Variant::FromInteger(kVtUI2, 65535), "signed 65535"},
      {Variant::FromInt32(INT32_MIN), "signed -2147483648"},
      {Variant::FromInteger(kVtUI4, 4294967295), "signed 4294967295"},
      {Variant::FromInt64(INT64_MIN), "signed -9223372036854775808"},
      {Variant::FromUInt64(uint64_t{1} << 63), "unsigned 9223372036854775808"},
      {Variant::FromUInt64(5), "signed 5"},
      {Variant::FromDouble(1), "double 4607182418800017408"},
      {Variant::FromSingle(1), "single 1065353216"},
      {Variant::FromCurrency(-15000), "currency -15000"},
      {Variant::FromDate(1), "date 4607182418800017408"},
      {Variant::FromBool(true), "true"},
      {Variant::FromWide(u"abc"), "wide 3"},
      {Variant::FromAnsi("x"), "ansi x"},
      {ustring, "other"},
      {flaggedInt, "signed 4294967295"},
      {flaggedDouble, "other"},
  };
  // Streaming vt names the failing case when an expectation misses.
  for (const Case& c : cases) EXPECT_EQ(Read(c.value), c.read) << "vt " << c.value.vt;
  ustring.vt = kVtEmpty;  // not the variant's to free
}

}  // namespace
}  // namespace zonte::ole
