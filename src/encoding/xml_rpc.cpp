#include "encoding/xml_rpc.h"

#include <cstring>

#include "base/ascii.h"
#include "encoding/json_document.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "platform/platform.h"
#include "platform/utf8_put.h"

namespace zonte::encoding {

namespace {

// The value lines, around the value's text.
constexpr char kIntOpen[] = "<value><int>";
constexpr char kIntClose[] = "</int></value>";
constexpr char kDoubleOpen[] = "<value><double>";
constexpr char kDoubleClose[] = "</double></value>";
constexpr char kStringOpen[] = "<value><string>";
constexpr char kStringClose[] = "</string></value>";
constexpr char kDateOpen[] = "<value><dateTime.iso8601>";
constexpr char kDateClose[] = "</dateTime.iso8601></value>";
constexpr char kBase64Open[] = "<value><base64>";
constexpr char kBase64Close[] = "</base64></value>";
constexpr char kTrueValue[] = "<value><boolean>1</boolean></value>";
constexpr char kFalseValue[] = "<value><boolean>0</boolean></value>";
constexpr size_t kIsoDateSize = 17;  // yyyymmddThh:mm:ss

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64Line = 76;

// The MIME form: a CR LF after every 76 characters but the last line's.
void AppendBase64(std::string& text, std::string_view bytes) {
  size_t lineLength = 0;
  auto put = [&](char c) {
    if (lineLength == kBase64Line) {
      text.append("\r\n");
      lineLength = 0;
    }
    text.push_back(c);
    ++lineLength;
  };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    put(kBase64Alphabet[n >> 18]);
    put(kBase64Alphabet[(n >> 12) & 63]);
    put(kBase64Alphabet[(n >> 6) & 63]);
    put(kBase64Alphabet[n & 63]);
  }
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    put(kBase64Alphabet[n >> 18]);
    put(kBase64Alphabet[(n >> 12) & 63]);
    put(i + 1 < bytes.size() ? kBase64Alphabet[(n >> 6) & 63] : '=');
    put('=');
  }
}

// Escaped UTF-8 into out.
void WriteXmlEscaped(TTextBuffer& out, std::string_view utf8) {
  out.CommitTo(PutXmlText(out.Reserve(kMaxXmlPerByte * utf8.size()), utf8));
}

// UTF-16 to UTF-8, escaped, in one pass; unpaired surrogates, U+FFFE and
// U+FFFF become U+FFFD.
void WriteXmlEscaped(TTextBuffer& out, std::u16string_view wide) {
  char* p = out.Reserve(kMaxXmlPerByte * wide.size());
  const char16_t* w = wide.data();
  const char16_t* const end = w + wide.size();
  while (w < end) {
    const uint32_t c = *w++;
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
      p = platform::PutUtf8NonAscii(p, c, w, end);
    }
  }
  out.CommitTo(p);
}

// A piece of text, without its CR and LF when strip is set.
void CopyText(TTextBuffer& out, const char* text, size_t n, bool strip) {
  if (!strip) {
    out.Append(text, n);
    return;
  }
  char* p = out.Reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    *p = c;
    p += (c != '\r' && c != '\n') ? 1 : 0;
  }
  out.CommitTo(p);
}

void WriteIndent(TTextBuffer& out, size_t blanks) {
  if (blanks == 0) return;
  std::memset(out.Reserve(blanks), ' ', blanks);
  out.CommitTo(out.Data() + out.Size() + blanks);
}

// yyyymmddThh:mm:ss, kIsoDateSize characters at p.
bool PutIsoDate(char* p, uint64_t oleDateBits) {
  ole::DateTimeParts t;
  if (!ole::DecodeOleDateBits(oleDateBits, t)) return false;
  p = ole::PutDateFields(p, t, '\0');
  *p = 'T';
  ole::PutTimeFields(p + 1, t);
  return true;
}

std::string Utf8Of(std::string_view ansi) {
  std::string buffer;
  return std::string(AnsiAsUtf8(ansi, buffer));
}

}  // namespace

char* PutXmlSpecial(char* p, const unsigned char*& s, const unsigned char* end) {
  const unsigned char c = *s;
  const uint8_t kind = kXmlBytes.e[c];
  if (kind < kXmlInvalid) {
    ++s;
    const std::string_view reference = kXmlReferences[kind];
    std::memcpy(p, reference.data(), reference.size());
    return p + reference.size();
  }
  if (kind == kXmlInvalid) {
    ++s;
    return PutLiteral(p, kReplacement);
  }
  // A sequence of UTF-8: the lead byte gives its length and the range of
  // its second byte (which excludes overlong forms, surrogates and values
  // beyond U+10FFFF); the others are 80 to BF. A sequence broken off is one
  // U+FFFD, as far as it went.
  int length = 0;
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
    for (; n < length && s + n < end; ++n) {
      const unsigned char next = s[n];
      if (n == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
    }
  }
  // U+FFFE and U+FFFF are no characters of XML either.
  const bool nonCharacter = n == 3 && c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE;
  if (length == 0 || n < length || nonCharacter) {
    s += n;
    return PutLiteral(p, kReplacement);
  }
  std::memcpy(p, s, static_cast<size_t>(length));
  s += length;
  return p + length;
}

// ---- TRpcCustomItem

TRpcCustomItem::TRpcCustomItem() = default;
TRpcCustomItem::TRpcCustomItem(TRpcCustomItem&&) noexcept = default;
TRpcCustomItem& TRpcCustomItem::operator=(TRpcCustomItem&&) noexcept = default;
TRpcCustomItem::~TRpcCustomItem() = default;

void TRpcCustomItem::Reset(TRpcValueKind kind) {
  text_.clear();
  struct_.reset();
  kind_ = kind;
}

void TRpcCustomItem::SetString(std::string_view utf8) {
  Reset(TRpcValueKind::kString);
  text_.assign(utf8);
}

void TRpcCustomItem::SetInteger(int32_t value) {
  Reset(TRpcValueKind::kInteger);
  integer_ = value;
}

void TRpcCustomItem::SetDouble(double value) {
  Reset(TRpcValueKind::kDouble);
  number_ = value;
}

void TRpcCustomItem::SetBoolean(bool value) {
  Reset(TRpcValueKind::kBoolean);
  boolean_ = value;
}

void TRpcCustomItem::SetDateTime(double oleDate) {
  Reset(TRpcValueKind::kDateTime);
  number_ = oleDate;
}

void TRpcCustomItem::SetBase64(std::string_view bytes) {
  Reset(TRpcValueKind::kBase64);
  AppendBase64(text_, bytes);
}

void TRpcCustomItem::SetStruct(std::unique_ptr<TRpcStruct> value) {
  Reset(TRpcValueKind::kStruct);
  struct_ = std::move(value);
}

namespace {

[[noreturn]] void NotOfKind(const char* kindName) {
  throw EXmlRpcError(std::string("Item is not a ") + kindName + " type");
}

}  // namespace

const std::string& TRpcCustomItem::AsString() const {
  if (kind_ != TRpcValueKind::kString) NotOfKind("string");
  return text_;
}

int32_t TRpcCustomItem::AsInteger() const {
  if (kind_ != TRpcValueKind::kInteger) NotOfKind("integer");
  return integer_;
}

double TRpcCustomItem::AsDouble() const {
  if (kind_ != TRpcValueKind::kDouble) NotOfKind("double");
  return number_;
}

bool TRpcCustomItem::AsBoolean() const {
  if (kind_ != TRpcValueKind::kBoolean) NotOfKind("boolean");
  return boolean_;
}

double TRpcCustomItem::AsDateTime() const {
  if (kind_ != TRpcValueKind::kDateTime) NotOfKind("date");
  return number_;
}

const std::string& TRpcCustomItem::AsBase64Text() const {
  if (kind_ != TRpcValueKind::kBase64) NotOfKind("base64");
  return text_;
}

TRpcStruct& TRpcCustomItem::AsStruct() const {
  if (kind_ != TRpcValueKind::kStruct || !struct_) NotOfKind("struct");
  return *struct_;
}

// ---- TRpcStruct

TRpcStruct::TRpcStruct() = default;
TRpcStruct::~TRpcStruct() = default;

void TRpcStruct::GrowMembers() {
  members_.resize(members_.size() * 2 + 16);
  room_ = members_.size();
}

void TRpcStruct::AddInteger(std::string_view utf8Name, int32_t value) {
  constexpr size_t kDigits = 11;  // -2147483648
  char* p = OpenMember(utf8Name, LiteralSize(kIntOpen) + kDigits + LiteralSize(kIntClose));
  p = ole::WriteSignedDecimal(PutLiteral(p, kIntOpen), value);
  CloseMember(PutLiteral(p, kIntClose));
}

namespace {

// A <double> member whose text write(out) puts at out, returning its length.
template <class Write>
void AddDoubleMember(TRpcStruct& rpc, std::string_view utf8Name, Write write) {
  char* p = rpc.OpenMember(
      utf8Name, LiteralSize(kDoubleOpen) + ole::kMaxNumberText + LiteralSize(kDoubleClose));
  p = PutLiteral(p, kDoubleOpen);
  p += write(p);
  rpc.CloseMember(PutLiteral(p, kDoubleClose));
}

}  // namespace

void TRpcStruct::AddNumber(std::string_view utf8Name, const ole::DecimalDigits& digits) {
  AddDoubleMember(*this, utf8Name,
                  [&](char* out) { return ole::WriteNumberText(out, digits, '.'); });
}

void TRpcStruct::AddDouble(std::string_view utf8Name, uint64_t doubleBits) {
  AddDoubleMember(*this, utf8Name,
                  [&](char* out) { return ole::WriteDoubleText(out, doubleBits, '.'); });
}

void TRpcStruct::AddBoolean(std::string_view utf8Name, bool value) {
  static_assert(LiteralSize(kTrueValue) == LiteralSize(kFalseValue));
  char* p = OpenMember(utf8Name, LiteralSize(kTrueValue));
  CloseMember(value ? PutLiteral(p, kTrueValue) : PutLiteral(p, kFalseValue));
}

void TRpcStruct::AddDateTime(std::string_view utf8Name, uint64_t oleDateBits) {
  char date[kIsoDateSize];
  if (!PutIsoDate(date, oleDateBits)) throw EConvertError("Invalid date-time value");
  char* p = OpenMember(utf8Name, LiteralSize(kDateOpen) + kIsoDateSize + LiteralSize(kDateClose));
  p = PutLiteral(p, kDateOpen);
  std::memcpy(p, date, kIsoDateSize);
  CloseMember(PutLiteral(p + kIsoDateSize, kDateClose));
}

void TRpcStruct::AddUtf8(std::string_view utf8Name, std::string_view utf8) {
  char* p = OpenMember(utf8Name, LiteralSize(kStringOpen) + kMaxXmlPerByte * utf8.size() +
                                     LiteralSize(kStringClose));
  p = PutXmlText(PutLiteral(p, kStringOpen), utf8);
  CloseMember(PutLiteral(p, kStringClose));
}

void TRpcStruct::AddWide(std::string_view utf8Name, std::u16string_view wide) {
  text_.CommitTo(PutLiteral(OpenMember(utf8Name, LiteralSize(kStringOpen)), kStringOpen));
  WriteXmlEscaped(text_, wide);
  char* p = text_.Reserve(LiteralSize(kStringClose) + LiteralSize(kMemberClose));
  CloseMember(PutLiteral(p, kStringClose));
}

void TRpcStruct::AddAnsi(std::string_view utf8Name, std::string_view ansi) {
  std::string buffer;
  AddUtf8(utf8Name, AnsiAsUtf8(ansi, buffer));
}

void TRpcStruct::AddBase64(std::string_view utf8Name, std::string_view bytes) {
  std::string encoded;
  AppendBase64(encoded, bytes);
  char* p =
      OpenMember(utf8Name, LiteralSize(kBase64Open) + encoded.size() + LiteralSize(kBase64Close));
  p = PutLiteral(p, kBase64Open);
  std::memcpy(p, encoded.data(), encoded.size());
  p += encoded.size();
  if (encoded.size() > kBase64Line) hasLineBreaks_ = true;
  CloseMember(PutLiteral(p, kBase64Close));
}

TRpcStruct& TRpcStruct::AddStruct(std::string_view utf8Name) {
  char* p = OpenMember(utf8Name, 0);
  if (structCount_ == structs_.size()) structs_.push_back(std::make_unique<TRpcStruct>());
  TRpcStruct& child = *structs_[structCount_++];
  child.Clear();
  child.LineBreakText.clear();
  CloseMember(p, &child);
  return child;
}

void TRpcStruct::AddItem(std::string_view ansiName, std::string_view ansiText) {
  AddAnsi(Utf8Of(ansiName), ansiText);
}

void TRpcStruct::AddItem(std::string_view ansiName, int32_t value) {
  AddInteger(Utf8Of(ansiName), value);
}

void TRpcStruct::AddItem(std::string_view ansiName, double value) {
  AddDouble(Utf8Of(ansiName), ole::BitsOfDouble(value));
}

void TRpcStruct::AddItemDateTime(std::string_view ansiName, double oleDate) {
  AddDateTime(Utf8Of(ansiName), ole::BitsOfDouble(oleDate));
}

void TRpcStruct::AddItem(std::string_view ansiName, bool value) {
  AddBoolean(Utf8Of(ansiName), value);
}

TRpcStruct& TRpcStruct::AddItem(std::string_view ansiName, std::unique_ptr<TRpcStruct> value) {
  TRpcStruct& added = *value;
  char* p = OpenMember(Utf8Of(ansiName), 0);
  // The adopted struct takes the next place of the owned ones.
  structs_.insert(structs_.begin() + static_cast<ptrdiff_t>(structCount_), std::move(value));
  ++structCount_;
  CloseMember(p, &added);
  return added;
}

void TRpcStruct::Clear() {
  text_.Clear();
  count_ = 0;
  nameBits_ = 0;
  structCount_ = 0;
  hasLineBreaks_ = false;
}

int TRpcStruct::IndexOf(std::string_view utf8Name) const {
  if ((nameBits_ & NameBit(utf8Name)) == 0) return -1;
  // Escaping keeps letters and makes lower-case entities, so names equal
  // without regard to case exactly when their escaped forms are (names that
  // differ only in characters XML cannot hold are written, and found, as one).
  scratch_.Clear();
  WriteXmlEscaped(scratch_, utf8Name);
  const std::string_view key = scratch_.View();
  for (size_t i = 0; i < count_; ++i)
    if (SameIgnoringAsciiCase(NameText(static_cast<int>(i)), key)) return static_cast<int>(i);
  return -1;
}

void TRpcStruct::Write(TTextBuffer& out, bool strip) const {
  if (!strip || !LineBreakText.empty()) {
    WriteEntries(out, strip);
    return;
  }
  // Compact: the members' texts as they stand, the structs spliced in; only
  // base64 texts hold line breaks.
  const bool cut = hasLineBreaks_;
  out.AppendLiteral("<value><struct>");
  size_t from = 0;
  if (structCount_ > 0) {
    for (size_t i = 0; i < count_; ++i) {
      const Member& member = members_[i];
      if (member.child == nullptr) continue;
      CopyText(out, text_.Data() + from, member.ValueBegin() - from, cut);
      member.child->Write(out, true);
      from = member.ValueBegin();
    }
  }
  CopyText(out, text_.Data() + from, text_.Size() - from, cut);
  out.AppendLiteral("</struct></value>");
}

void TRpcStruct::WriteEntries(TTextBuffer& out, bool strip) const {
  const size_t step = LineBreakText.empty() ? 0 : 1;
  auto end = [&] {
    if (!strip) out.AppendLiteral("\r\n");
  };
  out.AppendLiteral("<value>");
  end();
  WriteIndent(out, step);
  out.AppendLiteral("<struct>");
  end();
  for (size_t i = 0; i < count_; ++i) {
    const Member& member = members_[i];
    WriteIndent(out, 2 * step);
    out.AppendLiteral("<member>");
    end();
    WriteIndent(out, 3 * step);
    out.AppendLiteral("<name>");
    out.Append(NameText(static_cast<int>(i)));  // no line break in it: CR and LF are references
    out.AppendLiteral(kNameClose);
    end();
    // A nested struct is one entry of its own that already ends with a
    // line break, hence the empty line after it.
    if (member.child != nullptr) {
      member.child->Write(out, strip);
    } else {
      WriteIndent(out, 3 * step);
      CopyText(out, text_.Data() + member.ValueBegin(), member.valueEnd - member.ValueBegin(),
               strip);
    }
    end();
    WriteIndent(out, 2 * step);
    out.AppendLiteral("</member>");
    end();
  }
  WriteIndent(out, step);
  out.AppendLiteral("</struct>");
  end();
  out.AppendLiteral("</value>");
  end();
}

std::string TRpcStruct::XmlText() const {
  TTextBuffer out;
  Write(out, false);
  return std::string(out.View());
}

// ---- The call

TRpcArrayItem& TRpcCustomArray::AddItem() {
  return items_.emplace_back();
}

TRpcStruct& TRpcFunction::AddItem(std::unique_ptr<TRpcStruct> value) {
  TRpcStruct& added = *value;
  TRpcCustomArray::AddItem().SetStruct(std::move(value));
  return added;
}

namespace {

// A parameter's value line; a struct's text is one entry.
void WriteValue(TTextBuffer& out, const TRpcCustomItem& item, bool strip) {
  switch (item.ValueKind()) {
    case TRpcValueKind::kDouble: {
      out.AppendLiteral(kDoubleOpen);
      char* p = out.Reserve(ole::kMaxNumberText);
      out.CommitTo(p + ole::WriteDoubleText(p, ole::BitsOfDouble(item.AsDouble()), '.'));
      out.AppendLiteral(kDoubleClose);
      break;
    }
    case TRpcValueKind::kInteger:
      out.AppendLiteral(kIntOpen);
      out.CommitTo(ole::WriteSignedDecimal(out.Reserve(12), item.AsInteger()));
      out.AppendLiteral(kIntClose);
      break;
    case TRpcValueKind::kString:
      out.AppendLiteral(kStringOpen);
      WriteXmlEscaped(out, item.AsString());
      out.AppendLiteral(kStringClose);
      break;
    case TRpcValueKind::kBoolean:
      if (item.AsBoolean())
        out.AppendLiteral(kTrueValue);
      else
        out.AppendLiteral(kFalseValue);
      break;
    case TRpcValueKind::kDateTime: {
      char date[kIsoDateSize];
      if (!PutIsoDate(date, ole::BitsOfDouble(item.AsDateTime())))
        throw EConvertError("Invalid date-time value");
      out.AppendLiteral(kDateOpen);
      out.Append(date, kIsoDateSize);
      out.AppendLiteral(kDateClose);
      break;
    }
    case TRpcValueKind::kBase64:
      out.AppendLiteral(kBase64Open);
      CopyText(out, item.AsBase64Text().data(), item.AsBase64Text().size(), strip);
      out.AppendLiteral(kBase64Close);
      break;
    case TRpcValueKind::kStruct:
      item.AsStruct().Write(out, strip);
      break;
    case TRpcValueKind::kArray:
    case TRpcValueKind::kNone:
      break;
  }
}

}  // namespace

void TRpcFunction::Write(TTextBuffer& out, bool strip) const {
  const size_t step = LineBreakText.empty() ? 0 : 2;
  if (strip && step == 0) {
    // Compact: the entries one after another.
    out.AppendLiteral("<?xml version=\"1.0\"?><methodCall><methodName>");
    WriteXmlEscaped(out, MethodName);
    out.AppendLiteral("</methodName><params>");
    for (const TRpcArrayItem& param : items_) {
      out.AppendLiteral("<param>");
      WriteValue(out, param, true);
      out.AppendLiteral("</param>");
    }
    out.AppendLiteral("</params></methodCall>");
    return;
  }
  auto end = [&] {
    if (!strip) out.AppendLiteral("\r\n");
  };
  out.AppendLiteral("<?xml version=\"1.0\"?>");
  end();
  out.AppendLiteral("<methodCall>");
  end();
  WriteIndent(out, step);
  out.AppendLiteral("<methodName>");
  WriteXmlEscaped(out, MethodName);
  out.AppendLiteral("</methodName>");
  end();
  WriteIndent(out, 2 * step);
  out.AppendLiteral("<params>");
  end();
  for (const TRpcArrayItem& param : items_) {
    WriteIndent(out, 3 * step);
    out.AppendLiteral("<param>");
    end();
    WriteValue(out, param, strip);
    end();
    WriteIndent(out, 3 * step);
    out.AppendLiteral("</param>");
    end();
  }
  WriteIndent(out, 2 * step);
  out.AppendLiteral("</params>");
  end();
  out.AppendLiteral("</methodCall>");
  end();
}

void TRpcFunction::AppendXmlText(std::string& out, bool stripLineBreaks) const {
  TTextBuffer text;
  Write(text, stripLineBreaks);
  out.append(text.Data(), text.Size());
}

std::string TRpcFunction::XmlText() const {
  std::string out;
  AppendXmlText(out, false);
  return out;
}

}  // namespace zonte::encoding
