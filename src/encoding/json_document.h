// The JSON document the encoder fills: an object of named members in
// insertion order (names may repeat), nested objects for groups, and number,
// string and Boolean leaves, written out compactly or readably as UTF-8
// text. The members' texts are written as they are added (TMemberWriter);
// this file holds JSON's own texts: the escapes, the layout, and each kind
// of value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "encoding/member_writer.h"
#include "encoding/text_buffer.h"
#include "ole/number_digits.h"
#include "ole/variant_number.h"

namespace zonte::encoding {

// 0: the byte as it stands in a JSON string; otherwise the letter after the
// backslash, or 'u' for the \u00XX form.
inline constexpr auto kJsonEscapes = [] {
  struct Table {
    char e[256];
  } t{};
  for (int c = 0; c < 32; ++c) t.e[c] = 'u';
  t.e[8] = 'b';
  t.e[9] = 't';
  t.e[10] = 'n';
  t.e[12] = 'f';
  t.e[13] = 'r';
  for (unsigned char c : {'"', '/', '\\'}) t.e[c] = char(c);
  return t;
}();
// The most characters one byte or UTF-16 unit takes in a JSON string: an
// escaped control byte (\u00XX), or three bytes of UTF-8.
inline constexpr size_t kMaxJsonPerUnit = 6;

// One byte as a JSON string holds it, at p.
inline char* PutJsonEscaped(char* p, unsigned char c) {
  const char e = kJsonEscapes.e[c];
  if (e == 0) {
    *p = static_cast<char>(c);
    return p + 1;
  }
  p[0] = '\\';
  if (e != 'u') {
    p[1] = e;
    return p + 2;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  p[1] = 'u';
  p[2] = '0';
  p[3] = '0';
  p[4] = kHex[c >> 4];
  p[5] = kHex[c & 15];
  return p + 6;
}

// The escaped UTF-8 text at p, without quotes.
inline char* PutJsonText(char* p, std::string_view utf8) {
  for (unsigned char c : utf8) p = PutJsonEscaped(p, c);
  return p;
}
// The same from UTF-16 (unpaired surrogates become U+FFFD), converted and
// escaped in one pass.
char* PutJsonText(char* p, std::u16string_view wide);

// A double's text as JSON holds it, at p (room for ole::kMaxNumberText):
// the number text, or null for NaN and the infinities, which JSON cannot
// write (as JSON.stringify does).
inline constexpr char kJsonNull[] = "null";
inline char* PutJsonDouble(char* p, uint64_t bits) {
  if (((bits >> 52) & 0x7FF) == 0x7FF) return PutLiteral(p, kJsonNull);
  return p + ole::WriteDoubleText(p, bits, '.');
}

// What JSON writes around and between the members of an object.
struct TJsonForm {
  static constexpr char kOpen[] = "{";
  static constexpr char kClose[] = "}";
  static constexpr char kSeparator[] = ",";
  static constexpr char kNameOpen[] = "\"";
  static constexpr char kNameClose[] = "\":";
  static constexpr char kMemberClose[] = "";
  static constexpr size_t kMaxPerNameByte = kMaxJsonPerUnit;
  static char* PutName(char* p, std::string_view utf8) { return PutJsonText(p, utf8); }
  // Every byte has an escape of its own: names are equal exactly when their
  // written forms are.
  static constexpr bool kNamesWrittenOneToOne = true;
  // Names are compared as they are written: byte for byte.
  static unsigned Fold(unsigned char c) { return c; }
  static bool SameName(std::string_view written, std::string_view key) {
    if (written.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)  // names are short: a loop beats memcmp
      if (written[i] != key[i]) return false;
    return true;
  }
  // The written form of a name; scratch holds it when it differs.
  static std::string_view KeyOf(std::string_view utf8Name, TTextBuffer& scratch);

  // The readable form: each member on a line of its own, two blanks per
  // level deeper than the closing brace; no line break at the end.
  static constexpr char kReadableNameSkip[] = "";
  static constexpr char kReadableAfterName[] = "";
  static constexpr char kReadableAfterValue[] = "";
  static void ReadableOpen(TTextBuffer& out, int level, bool empty);
  static void ReadableBeforeMember(TTextBuffer& out, int level, bool first);
  static void ReadableClose(TTextBuffer& out, int level, bool empty);
};

using TlkJSONobject = TMemberWriter<TJsonForm>;

// The JSON date text yyyy-mm-ddThh:nn:ss.zzzZ, with 0000-00-00 as the date of
// values below 1.0, written into buf from the date's bits. Fails with
// EConvertError for values that are no date.
inline constexpr size_t kJsonDateSize = 24;
std::string_view JsonDateTextInto(char (&buf)[kJsonDateSize], uint64_t oleDateBits);

// The members of the kinds that are not written inline below.
void AddJsonDigits(TlkJSONobject& object, std::string_view utf8Name,
                   const ole::DecimalDigits& digits);
void AddJsonUnsigned(TlkJSONobject& object, std::string_view utf8Name, uint64_t value);
void AddJsonSingle(TlkJSONobject& object, std::string_view utf8Name, uint32_t bits);
void AddJsonDate(TlkJSONobject& object, std::string_view utf8Name, uint64_t oleDateBits);
void AddJsonString(TlkJSONobject& object, std::string_view utf8Name, std::string_view utf8);
void AddJsonString(TlkJSONobject& object, std::string_view utf8Name, std::u16string_view wide);
void AddJsonAnsi(TlkJSONobject& object, std::string_view utf8Name, std::string_view ansi);
void AddJsonText(TlkJSONobject& object, std::string_view utf8Name, const ole::RawVariant& value);

// One member at the end of the object for the value it is given, as
// ole::ReadVariantValue reads it; the usual kinds are written straight into
// the member's text, inlined where the values come in. A value without a
// text (or a date that is no date of the calendar) fails with EConvertError,
// and a failure leaves the object as it was.
struct TJsonMember {
  TlkJSONobject& object;
  std::string_view name;  // UTF-8
  const ole::RawVariant& value;

  [[gnu::always_inline]] void Signed(int64_t x) {
    constexpr size_t kRoom = 20;  // -9223372036854775808
    object.CloseMember(ole::WriteSignedDecimal(object.OpenMember(name, kRoom), x));
  }
  [[gnu::always_inline]] void Double(uint64_t bits) {
    object.CloseMember(PutJsonDouble(object.OpenMember(name, ole::kMaxNumberText), bits));
  }
  [[gnu::always_inline]] void Boolean(bool x) {
    static constexpr char kTrue[] = "true";
    static constexpr char kFalse[] = "false";
    char* p = object.OpenMember(name, LiteralSize(kFalse));
    object.CloseMember(x ? PutLiteral(p, kTrue) : PutLiteral(p, kFalse));
  }
  [[gnu::always_inline]] void Empty() {
    static constexpr char kEmptyText[] = "\"\"";
    object.CloseMember(PutLiteral(object.OpenMember(name, LiteralSize(kEmptyText)), kEmptyText));
  }
  void Unsigned(uint64_t x) { AddJsonUnsigned(object, name, x); }
  void Single(uint32_t bits) { AddJsonSingle(object, name, bits); }
  void Currency(int64_t x) { AddJsonDigits(object, name, ole::CurrencyTo15Digits(x)); }
  void Date(uint64_t bits) { AddJsonDate(object, name, bits); }
  void Wide(std::u16string_view text) { AddJsonString(object, name, text); }
  void Ansi(std::string_view text) { AddJsonAnsi(object, name, text); }
  void Other() { AddJsonText(object, name, value); }
};

}  // namespace zonte::encoding
