/*
 * Writes JSON's own texts for the member writer: strings escaped and converted to UTF-8, the
 * readable layout's braces, line breaks and indentation, and the text of each kind of leaf value.
 * Each Add function reserves room with OpenMember, writes the value's text straight into that room
 * and ends it with CloseMember. Conversions that can throw (dates, variant text) run before
 * OpenMember, so a failure leaves the object as it was.
 */
#include "encoding/json_document.h"

#include <cstring>

#include "base/ascii.h"
#include "common/errors.h"
#include "encoding/neutral_value.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "platform/platform.h"
#include "platform/utf8_put.h"

namespace zonte::encoding {

char* PutJsonText(char* p, std::u16string_view wide) {
  const char16_t* w = wide.data();
  const char16_t* const end = w + wide.size();
  while (w < end) {
    const uint32_t c = *w++;
    // ASCII units go through the same escape table as UTF-8 bytes; any other unit, with w passed
    // along so a surrogate pair can be read as one code point, goes to the platform's UTF-8
    // writer.
    if (c < 0x80)
      p = PutJsonEscaped(p, static_cast<unsigned char>(c));
    else
      p = platform::PutUtf8NonAscii(p, c, w, end);
  }
  return p;
}

// ---- The object's texts

std::string_view TJsonForm::KeyOf(std::string_view utf8Name, TTextBuffer& scratch) {
  // A name with no byte to escape is its own written form and is returned without a copy;
  // otherwise the view points into scratch and lasts only until scratch is next cleared.
  bool plain = true;
  for (unsigned char c : utf8Name) plain = plain && kJsonEscapes.e[c] == 0;
  if (plain) return utf8Name;
  scratch.Clear();
  char* p = scratch.Reserve(TTextBuffer::RoomFor(utf8Name.size(), kMaxJsonPerUnit));
  scratch.CommitTo(PutJsonText(p, utf8Name));
  return scratch.View();
}

namespace {

void PutIndent(TTextBuffer& out, int level) {
  // Two blanks per level, so level 2 gives 4 blanks; level 0 returns before reserving anything.
  const size_t n = static_cast<size_t>(level) * 2;
  if (n == 0) return;
  std::memset(out.Reserve(n), ' ', n);
  out.CommitTo(out.Data() + out.Size() + n);
}

}  // namespace

void TJsonForm::ReadableOpen(TTextBuffer& out, int, bool empty) {
  // An empty object stays "{}" on one line, since ReadableClose then adds no line break either.
  if (empty)
    out.Push('{');
  else
    out.AppendLiteral("{\r\n");
}

void TJsonForm::ReadableBeforeMember(TTextBuffer& out, int level, bool first) {
  // The comma ends the previous member's line, so no separator follows the last member.
  if (!first) out.AppendLiteral(",\r\n");
  PutIndent(out, level + 1);
}

void TJsonForm::ReadableClose(TTextBuffer& out, int level, bool empty) {
  if (!empty) {
    out.AppendLiteral("\r\n");
    PutIndent(out, level);
  }
  out.Push('}');
}

// ---- Members

void AddJsonDigits(TlkJSONobject& object, std::string_view utf8Name,
                   const ole::DecimalDigits& digits) {
  char* p = object.OpenMember(utf8Name, ole::kMaxNumberText);
  using Kind = ole::DecimalDigits::Kind;
  // JSON has no text for NaN or infinity, so these become null, as doubles do.
  if (digits.kind == Kind::kNaN || digits.kind == Kind::kInfinity) {
    p = PutLiteral(p, kJsonNull);
  } else {
    p += ole::WriteNumberText(p, digits, '.');
  }
  object.CloseMember(p);
}

void AddJsonUnsigned(TlkJSONobject& object, std::string_view utf8Name, uint64_t value) {
  constexpr size_t kRoom = 20;  // 18446744073709551615
  char* p = object.OpenMember(utf8Name, kRoom);
  object.CloseMember(ole::WriteDecimal64(p, value));
}

void AddJsonSingle(TlkJSONobject& object, std::string_view utf8Name, uint32_t bits) {
  char* p = object.OpenMember(utf8Name, ole::kMaxNumberText);
  if (((bits >> 23) & 0xFF) == 0xFF)  // NaN and the infinities, as for doubles
    p = PutLiteral(p, kJsonNull);
  else
    p += ole::WriteSingleText(p, bits, '.');
  object.CloseMember(p);
}

void AddJsonDate(TlkJSONobject& object, std::string_view utf8Name, uint64_t oleDateBits) {
  char date[kJsonDateSize];
  JsonDateTextInto(date, oleDateBits);                       // fails before the member is begun
  char* p = object.OpenMember(utf8Name, kJsonDateSize + 2);  // and its quotes
  *p++ = '"';
  std::memcpy(p, date, kJsonDateSize);
  p += kJsonDateSize;
  *p++ = '"';
  object.CloseMember(p);
}

void AddJsonString(TlkJSONobject& object, std::string_view utf8Name, std::string_view utf8) {
  char* p = object.OpenMember(utf8Name, TTextBuffer::RoomFor(utf8.size(), kMaxJsonPerUnit, 2));
  *p++ = '"';
  p = PutJsonText(p, utf8);
  *p++ = '"';
  object.CloseMember(p);
}

void AddJsonString(TlkJSONobject& object, std::string_view utf8Name, std::u16string_view wide) {
  // At most 6 bytes per unit: an escaped control, or 3 of UTF-8 (4 per pair).
  char* p = object.OpenMember(utf8Name, TTextBuffer::RoomFor(wide.size(), kMaxJsonPerUnit, 2));
  *p++ = '"';
  p = PutJsonText(p, wide);
  *p++ = '"';
  object.CloseMember(p);
}

void AddJsonAnsi(TlkJSONobject& object, std::string_view utf8Name, std::string_view ansi) {
  // buffer must outlive the AddJsonString call, because the returned view may point into it.
  std::string buffer;
  AddJsonString(object, utf8Name, AnsiAsUtf8(ansi, buffer));
}

void AddJsonText(TlkJSONobject& object, std::string_view utf8Name, const ole::RawVariant& value) {
  std::u16string text;
  // Values without a wide text fail here, before any member is opened.
  if (!ole::ToWide(value, text)) ThrowCannotConvert(value.vt, "String");
  AddJsonString(object, utf8Name, text);
}

std::string_view JsonDateTextInto(char (&buf)[kJsonDateSize], uint64_t oleDateBits) {
  ole::DateTimeParts p;
  if (!ole::DecodeOleDateBits(oleDateBits, p)) throw EConvertError("Invalid date-time value");
  // Dates below 1.0 (the sign bit set, or an exponent below 0) have no date part.
  const bool belowOne = (oleDateBits >> 63) != 0 || ((oleDateBits >> 52) & 0x7FF) < 1023;
  if (!belowOne) {
    ole::PutDateFields(buf, p, '-');
  } else {
    static constexpr char kNoDate[] = "0000-00-00";
    PutLiteral(buf, kNoDate);
  }
  // Fixed layout: date in bytes 0–9, 'T' at 10, time in 11–18, '.' at 19, milliseconds in 20–22,
  // 'Z' at 23, so 24 bytes with no terminator.
  buf[10] = 'T';
  ole::PutTimeFields(buf + 11, p);
  buf[19] = '.';
  // The hundreds digit, then the last two digits from the pair table: millisecond 45 gives "0" and
  // "45", written as ".045".
  buf[20] = static_cast<char>('0' + p.millisecond / 100);
  std::memcpy(buf + 21, ole::kDecimalPairs + 2 * (p.millisecond % 100), 2);
  buf[23] = 'Z';
  return std::string_view(buf, kJsonDateSize);
}

}  // namespace zonte::encoding
