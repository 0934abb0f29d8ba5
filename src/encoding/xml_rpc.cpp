/*
 * Writes the texts declared in xml_rpc.h: XML escaping of UTF-8 and UTF-16 text, the value text of
 * each kind of member, and the PutData call around a finished struct. Each member adder asks the
 * struct's OpenMember for the most bytes its text can take, writes into that room, and hands the
 * end to CloseMember. A date is checked before its member is opened. WriteRpcCall comes last, once
 * every member has been added, and lays the call out compact or line by line.
 */
#include "encoding/xml_rpc.h"

#include <cstring>
#include <iterator>

#include "base/ascii.h"
#include "common/errors.h"
#include "encoding/neutral_value.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "platform/utf8_put.h"

namespace zonte::encoding {

namespace {

constexpr char kDateOpen[] = "<value><dateTime.iso8601>";
constexpr char kDateClose[] = "</dateTime.iso8601></value>";
constexpr size_t kIsoDateSize = 17;  // yyyymmddThh:mm:ss

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// yyyymmddThh:mm:ss, kIsoDateSize characters at p.
bool PutIsoDate(char* p, uint64_t oleDateBits) {
  ole::DateTimeParts t;
  if (!ole::DecodeOleDateBits(oleDateBits, t)) return false;
  p = ole::PutDateFields(p, t, '\0');
  *p = 'T';
  // The time follows the 'T' directly; the result of PutTimeFields is not needed because the
  // layout has a fixed length of kIsoDateSize.
  ole::PutTimeFields(p + 1, t);
  return true;
}

}  // namespace

char* PutXmlSpecial(char* p, const unsigned char*& s, const unsigned char* end) {
  const unsigned char c = *s;
  const uint8_t kind = kXmlBytes.e[c];
  // Kinds 1 to 7 index kXmlReferences, and plain bytes never reach this function. For example, '<'
  // has kind 2 and becomes "&lt;", one byte read and four written.
  if (kind < kXmlInvalid) {
    ++s;
    const std::string_view reference = kXmlReferences[kind];
    std::memcpy(p, reference.data(), reference.size());
    return p + reference.size();
  }
  // A control character other than tab, CR and LF takes one byte of input and three of output.
  if (kind == kXmlInvalid) {
    ++s;
    return PutLiteral(p, kReplacement);
  }
  // A sequence of UTF-8: the lead byte gives its length and the range of
  // its second byte (which excludes overlong forms, surrogates and values
  // beyond U+10FFFF); the others are 80 to BF. A sequence broken off is one
  // U+FFFD, as far as it went.
  int length = 0;
  // These are the bounds for the second byte; only E0, ED, F0 and F4 narrow them below.
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  }
  int n = 1;
  if (length > 0) {
    // The loop stops at end, so a sequence cut off at the end of the text is never read past; n
    // counts the lead byte plus the continuation bytes that fit.
    for (; n < length && s + n < end; ++n) {
      const unsigned char next = s[n];
      if (n == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
    }
  }
  // U+FFFE and U+FFFF are no characters of XML either.
  const bool nonCharacter = n == 3 && c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE;
  // length 0 covers a continuation byte on its own, C0, C1 and F5 to FF. For example, ED A0 80 (a
  // surrogate) stops at n = 1, so ED becomes U+FFFD; A0 and 80 then come back one at a time as
  // lone bytes, and each becomes U+FFFD.
  if (length == 0 || n < length || nonCharacter) {
    s += n;
    return PutLiteral(p, kReplacement);
  }
  // The sequence is well formed and allowed in XML, so its bytes are copied unchanged.
  std::memcpy(p, s, static_cast<size_t>(length));
  s += length;
  return p + length;
}

char* PutXmlText(char* p, std::u16string_view wide) {
  const char16_t* w = wide.data();
  const char16_t* const end = w + wide.size();
  while (w < end) {
    const uint32_t c = *w++;
    // ASCII goes through the same byte table as UTF-8, so references and U+FFFD come out the same
    // from either width.
    if (c < 0x80) {
      if (kXmlBytes.e[c] == kXmlPlain) {
        *p++ = static_cast<char>(c);
      } else {
        const unsigned char byte = static_cast<unsigned char>(c);
        const unsigned char* s = &byte;
        p = PutXmlSpecial(p, s, s + 1);
      }
    } else if (c >= 0xFFFE) {
      p = PutLiteral(p, kReplacement);
    } else {
      // The function is given w and end so that it can take a second unit when the first begins a
      // surrogate pair.
      p = platform::PutUtf8NonAscii(p, c, w, end);
    }
  }
  return p;
}

// ---- The struct's texts

std::string_view TRpcForm::KeyOf(std::string_view utf8Name, TTextBuffer& scratch) {
  bool plain = true;
  for (unsigned char c : utf8Name) plain = plain && kXmlBytes.e[c] == kXmlPlain;
  // A name made only of plain bytes is its own key, and no copy is made. Otherwise the key lives
  // in scratch until scratch is cleared again.
  if (plain) return utf8Name;
  scratch.Clear();
  // RoomFor fails with std::bad_alloc when length times six would overflow.
  char* p = scratch.Reserve(TTextBuffer::RoomFor(utf8Name.size(), kMaxXmlPerByte));
  scratch.CommitTo(PutXmlText(p, utf8Name));
  return scratch.View();
}

// ---- Members

void AddRpcDigits(TRpcStruct& target, std::string_view utf8Name, const ole::DecimalDigits& digits) {
  char* p = target.OpenMember(
      utf8Name, LiteralSize(kRpcDoubleOpen) + ole::kMaxNumberText + LiteralSize(kRpcDoubleClose));
  p = PutLiteral(p, kRpcDoubleOpen);
  p += ole::WriteNumberText(p, digits, '.');
  target.CloseMember(PutLiteral(p, kRpcDoubleClose));
}

void AddRpcSingle(TRpcStruct& target, std::string_view utf8Name, uint32_t bits) {
  char* p = target.OpenMember(
      utf8Name, LiteralSize(kRpcDoubleOpen) + ole::kMaxNumberText + LiteralSize(kRpcDoubleClose));
  p = PutLiteral(p, kRpcDoubleOpen);
  p += ole::WriteSingleText(p, bits, '.');
  target.CloseMember(PutLiteral(p, kRpcDoubleClose));
}

void AddRpcWideInteger(TRpcStruct& target, std::string_view utf8Name, uint64_t magnitude,
                       bool negative) {
  AddRpcDigits(target, utf8Name,
               ole::DoubleTo15Digits(ole::DoubleBitsOfInteger(magnitude, negative)));
}

void AddRpcCurrency(TRpcStruct& target, std::string_view utf8Name, int64_t scaledBy10000) {
  // The quotient is taken in long double and rounded to double once; 15000 gives 1.5.
  const double x = static_cast<double>(static_cast<long double>(scaledBy10000) / 10000);
  AddRpcDigits(target, utf8Name, ole::DoubleTo15Digits(ole::BitsOfDouble(x)));
}

void AddRpcDate(TRpcStruct& target, std::string_view utf8Name, uint64_t oleDateBits) {
  // Checked before the member is begun, so that a value that is no date
  // costs this member only.
  char date[kIsoDateSize];
  if (!PutIsoDate(date, oleDateBits)) throw EConvertError("Invalid date-time value");
  char* p =
      target.OpenMember(utf8Name, LiteralSize(kDateOpen) + kIsoDateSize + LiteralSize(kDateClose));
  p = PutLiteral(p, kDateOpen);
  std::memcpy(p, date, kIsoDateSize);
  target.CloseMember(PutLiteral(p + kIsoDateSize, kDateClose));
}

namespace {

// A string member of either width: the text escaped as XML between its tags.
template <class Text>
void AddRpcStringOf(TRpcStruct& target, std::string_view utf8Name, Text text) {
  char* p = target.OpenMember(
      utf8Name, TTextBuffer::RoomFor(text.size(), kMaxXmlPerByte,
                                     LiteralSize(kRpcStringOpen) + LiteralSize(kRpcStringClose)));
  p = PutXmlText(PutLiteral(p, kRpcStringOpen), text);
  target.CloseMember(PutLiteral(p, kRpcStringClose));
}

}  // namespace

void AddRpcString(TRpcStruct& target, std::string_view utf8Name, std::string_view utf8) {
  AddRpcStringOf(target, utf8Name, utf8);
}

void AddRpcString(TRpcStruct& target, std::string_view utf8Name, std::u16string_view wide) {
  AddRpcStringOf(target, utf8Name, wide);
}

void AddRpcAnsi(TRpcStruct& target, std::string_view utf8Name, std::string_view ansi) {
  std::string buffer;
  // buffer outlives the call because the UTF-8 view it passes on may point into it.
  AddRpcString(target, utf8Name, AnsiAsUtf8(ansi, buffer));
}

void AddRpcText(TRpcStruct& target, std::string_view utf8Name, const ole::RawVariant& value) {
  std::u16string text;
  // A value with no text fails here, before any member is opened.
  if (!ole::ToWide(value, text)) ThrowCannotConvert(value.vt, "String");
  AddRpcString(target, utf8Name, text);
}

// ---- The call

namespace {

// Each entry of the call's text, and the level it stands at when indented.
struct TCallEntry {
  std::string_view text;
  int level;
};
// With indentation, each entry is indented its level times two blanks; for example, "<params>" at
// level 2 gets four.
constexpr TCallEntry kCallHead[] = {{"<?xml version=\"1.0\"?>", 0},
                                    {"<methodCall>", 0},
                                    {"<methodName>PutData</methodName>", 1},
                                    {"<params>", 2},
                                    {"<param>", 3}};
constexpr TCallEntry kCallTail[] = {{"</param>", 3}, {"</params>", 2}, {"</methodCall>", 0}};
constexpr int kBlanksPerLevel = 2;

void WriteEntries(TTextBuffer& out, const TCallEntry* entries, size_t n, bool indented) {
  for (size_t i = 0; i < n; ++i) {
    const size_t blanks = indented ? size_t(entries[i].level) * kBlanksPerLevel : 0;
    if (blanks > 0) {
      std::memset(out.Reserve(blanks), ' ', blanks);
      // Reserve only makes room, so the blanks count as text only once they are committed.
      out.CommitTo(out.Data() + out.Size() + blanks);
    }
    out.Append(entries[i].text);
    out.AppendLiteral("\r\n");
  }
}

}  // namespace

void WriteRpcCall(TTextBuffer& out, const TRpcStruct& parameter, bool compact, bool indented) {
  // The compact form writes no line breaks; the struct is written without them as well.
  if (compact) {
    out.AppendLiteral(
        "<?xml version=\"1.0\"?><methodCall><methodName>PutData</methodName><params><param>");
    parameter.WriteCompact(out);
    out.AppendLiteral("</param></params></methodCall>");
    return;
  }
  WriteEntries(out, kCallHead, std::size(kCallHead), indented);
  // The struct is one entry, which ends with its own line break.
  parameter.WriteReadable(out, 0);
  out.AppendLiteral("\r\n");
  WriteEntries(out, kCallTail, std::size(kCallTail), indented);
}

}  // namespace zonte::encoding
