// The XML-RPC "PutData" call the encoder fills: one struct parameter of
// named members (names may repeat), nested structs for groups, and int,
// double, string, Boolean and dateTime values, written out as the exact text
// of the call (UTF-8). The members' texts are written as they are added
// (TMemberWriter); this file holds XML-RPC's own texts: the escapes, the
// value lines, the layout and the call around the struct.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "encoding/member_writer.h"
#include "encoding/text_buffer.h"
#include "ole/number_digits.h"
#include "ole/variant_number.h"

namespace zonte::encoding {

// What each byte of UTF-8 text is in XML text: kXmlPlain the byte itself;
// kXmlInvalid a character that XML 1.0 cannot hold (the control characters
// but tab, CR and LF), written as U+FFFD; kXmlMultiByte a byte of a
// multi-byte sequence, checked before it is copied; otherwise the number of
// the entity or character reference written instead (CR and LF as
// references, so that neither the compact form nor the line-end
// normalisation of XML parsers can touch them).
enum : uint8_t { kXmlPlain = 0, kXmlInvalid = 8, kXmlMultiByte = 9 };
inline constexpr std::string_view kXmlReferences[] = {{},       "&amp;",  "&lt;",  "&gt;",
                                                      "&quot;", "&apos;", "&#13;", "&#10;"};
inline constexpr size_t kMaxXmlPerByte = 6;  // "&quot;" for one byte, at most
inline constexpr auto kXmlBytes = [] {
  struct Table {
    uint8_t e[256];
  } t{};
  for (int c = 0; c < 32; ++c) t.e[c] = kXmlInvalid;
  t.e[static_cast<unsigned char>('\t')] = kXmlPlain;
  const char escaped[] = "&<>\"'\r\n";
  for (size_t i = 0; i + 1 < sizeof escaped; ++i)
    t.e[static_cast<unsigned char>(escaped[i])] = static_cast<uint8_t>(i + 1);
  for (int c = 0x80; c < 0x100; ++c) t.e[c] = kXmlMultiByte;
  return t;
}();

// The character at s (a byte that is not kXmlPlain) as XML text at p; s is
// advanced past what was written. Invalid UTF-8, U+FFFE and U+FFFF become
// U+FFFD.
char* PutXmlSpecial(char* p, const unsigned char*& s, const unsigned char* end);

// UTF-8 text as XML character data at p: at most kMaxXmlPerByte characters
// per byte; returns the end.
inline char* PutXmlText(char* p, std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = s + utf8.size();
  while (s < end) {
    if (kXmlBytes.e[*s] == kXmlPlain)
      *p++ = static_cast<char>(*s++);
    else
      p = PutXmlSpecial(p, s, end);
  }
  return p;
}
// The same from UTF-16, converted in one pass; unpaired surrogates, U+FFFE
// and U+FFFF become U+FFFD. At most kMaxXmlPerByte characters per unit.
char* PutXmlText(char* p, std::u16string_view wide);

// What XML-RPC writes around and between the members of a struct.
struct TRpcForm {
  static constexpr char kOpen[] = "<value><struct>";
  static constexpr char kClose[] = "</struct></value>";
  static constexpr char kSeparator[] = "";
  static constexpr char kNameOpen[] = "<member><name>";
  static constexpr char kNameClose[] = "</name>";
  static constexpr char kMemberClose[] = "</member>";
  static constexpr size_t kMaxPerNameByte = kMaxXmlPerByte;
  static char* PutName(char* p, std::string_view utf8) { return PutXmlText(p, utf8); }
  // Names are compared as they are written, ASCII letter case ignored:
  // escaping keeps letters and makes lower-case entities, so two names are
  // equal without regard to case exactly when their written forms are, and
  // names that differ only in characters XML cannot hold are one.
  static unsigned Fold(unsigned char c) { return static_cast<unsigned char>(AsciiLower(char(c))); }
  static bool SameName(std::string_view written, std::string_view key) {
    return SameIgnoringAsciiCase(written, key);
  }
  static constexpr bool kNamesWrittenOneToOne = false;
  static std::string_view KeyOf(std::string_view utf8Name, TTextBuffer& scratch);

  // The readable form: every piece an entry of its own line. Structs are
  // never indented; a nested struct's text ends with its own line break,
  // hence the empty line after it.
  static constexpr char kReadableNameSkip[] = "<member>";
  static constexpr char kReadableAfterName[] = "\r\n";
  static constexpr char kReadableAfterValue[] = "\r\n</member>\r\n";
  static void ReadableOpen(TTextBuffer& out, int, bool) {
    out.AppendLiteral("<value>\r\n<struct>\r\n");
  }
  static void ReadableBeforeMember(TTextBuffer& out, int, bool) {
    out.AppendLiteral("<member>\r\n");
  }
  static void ReadableClose(TTextBuffer& out, int, bool) {
    out.AppendLiteral("</struct>\r\n</value>\r\n");
  }
};

using TRpcStruct = TMemberWriter<TRpcForm>;

// The value lines, around the value's text.
inline constexpr char kRpcIntOpen[] = "<value><int>";
inline constexpr char kRpcIntClose[] = "</int></value>";
inline constexpr char kRpcDoubleOpen[] = "<value><double>";
inline constexpr char kRpcDoubleClose[] = "</double></value>";
inline constexpr char kRpcStringOpen[] = "<value><string>";
inline constexpr char kRpcStringClose[] = "</string></value>";
inline constexpr char kRpcTrueValue[] = "<value><boolean>1</boolean></value>";
inline constexpr char kRpcFalseValue[] = "<value><boolean>0</boolean></value>";

// The members of the kinds that are not written inline below.
void AddRpcDigits(TRpcStruct& target, std::string_view utf8Name, const ole::DecimalDigits& digits);
void AddRpcSingle(TRpcStruct& target, std::string_view utf8Name, uint32_t bits);
void AddRpcDate(TRpcStruct& target, std::string_view utf8Name, uint64_t oleDateBits);
void AddRpcString(TRpcStruct& target, std::string_view utf8Name, std::string_view utf8);
void AddRpcString(TRpcStruct& target, std::string_view utf8Name, std::u16string_view wide);
// Beyond 32 bits the protocol has no integer; the double keeps the value to
// 15 digits instead of losing it.
void AddRpcWideInteger(TRpcStruct& target, std::string_view utf8Name, uint64_t magnitude,
                       bool negative);
// Currency in the protocol's double: the extended quotient rounded to a double.
void AddRpcCurrency(TRpcStruct& target, std::string_view utf8Name, int64_t scaledBy10000);

void AddRpcAnsi(TRpcStruct& target, std::string_view utf8Name, std::string_view ansi);
void AddRpcText(TRpcStruct& target, std::string_view utf8Name, const ole::RawVariant& value);

// One member at the end of the struct for the value it is given, as
// ole::ReadVariantValue reads it; the usual kinds are written straight into
// the member's text. A value without a text (or a date that is no date of
// the calendar) fails with EConvertError, and a failure leaves the struct as
// it was.
struct TRpcMember {
  TRpcStruct& target;
  std::string_view name;  // UTF-8
  const ole::RawVariant& value;

  [[gnu::always_inline]] void Signed(int64_t x) {
    if (x < INT32_MIN || x > INT32_MAX) {
      const uint64_t n = static_cast<uint64_t>(x);
      AddRpcWideInteger(target, name, x < 0 ? 0 - n : n, x < 0);
      return;
    }
    constexpr size_t kDigits = 11;  // -2147483648
    char* p =
        target.OpenMember(name, LiteralSize(kRpcIntOpen) + kDigits + LiteralSize(kRpcIntClose));
    p = ole::WriteSignedDecimal(PutLiteral(p, kRpcIntOpen), x);
    target.CloseMember(PutLiteral(p, kRpcIntClose));
  }
  [[gnu::always_inline]] void Double(uint64_t bits) {
    char* p = target.OpenMember(
        name, LiteralSize(kRpcDoubleOpen) + ole::kMaxNumberText + LiteralSize(kRpcDoubleClose));
    p = PutLiteral(p, kRpcDoubleOpen);
    p += ole::WriteDoubleText(p, bits, '.');
    target.CloseMember(PutLiteral(p, kRpcDoubleClose));
  }
  [[gnu::always_inline]] void Boolean(bool x) {
    static_assert(LiteralSize(kRpcTrueValue) == LiteralSize(kRpcFalseValue));
    char* p = target.OpenMember(name, LiteralSize(kRpcTrueValue));
    target.CloseMember(x ? PutLiteral(p, kRpcTrueValue) : PutLiteral(p, kRpcFalseValue));
  }
  void Empty() { AddRpcString(target, name, std::string_view()); }
  void Unsigned(uint64_t x) { AddRpcWideInteger(target, name, x, false); }
  void Single(uint32_t bits) { AddRpcSingle(target, name, bits); }
  void Currency(int64_t x) { AddRpcCurrency(target, name, x); }
  void Date(uint64_t bits) { AddRpcDate(target, name, bits); }
  void Wide(std::u16string_view text) { AddRpcString(target, name, text); }
  void Ansi(std::string_view text) { AddRpcAnsi(target, name, text); }
  void Other() { AddRpcText(target, name, value); }
};

// The "PutData" call with the struct as its one parameter. Indented, each
// entry ends with a line break and the call's lines are indented two blanks
// per level; compact, the entries follow one another without any.
void WriteRpcCall(TTextBuffer& out, const TRpcStruct& parameter, bool compact, bool indented);

}  // namespace zonte::encoding
