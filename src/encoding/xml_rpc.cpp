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

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The MIME form: a CR LF after every 76 characters but the last line's.
void AppendBase64(std::string& text, std::string_view bytes) {
  size_t lineLength = 0;
  auto put = [&](char c) {
    if (lineLength == 76) {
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

// Escaped UTF-8 into out; true when it holds CR or LF.
bool WriteXmlEscaped(TTextBuffer& out, std::string_view utf8) {
  bool lineBreak = false;
  char* p = out.Reserve(6 * utf8.size());
  for (unsigned char c : utf8) p = PutXmlEscaped(p, c, lineBreak);
  out.CommitTo(p);
  return lineBreak;
}

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD), escaped, in one pass.
bool WriteXmlEscaped(TTextBuffer& out, std::u16string_view wide) {
  bool lineBreak = false;
  char* p = out.Reserve(6 * wide.size());
  const char16_t* w = wide.data();
  const char16_t* const end = w + wide.size();
  while (w < end) {
    const uint32_t c = *w++;
    if (c < 0x80)
      p = PutXmlEscaped(p, static_cast<unsigned char>(c), lineBreak);
    else
      p = platform::PutUtf8NonAscii(p, c, w, end);
  }
  out.CommitTo(p);
  return lineBreak;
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

// yyyymmddThh:mm:ss, 17 characters at p.
bool PutIsoDate(char* p, uint64_t oleDateBits) {
  ole::DateTimeParts t;
  if (!ole::DecodeOleDateBits(oleDateBits, t)) return false;
  auto two = [](char* at, int v) { std::memcpy(at, ole::kDecimalPairs + 2 * v, 2); };
  two(p, t.year / 100);
  two(p + 2, t.year % 100);
  two(p + 4, t.month);
  two(p + 6, t.day);
  p[8] = 'T';
  two(p + 9, t.hour);
  p[11] = ':';
  two(p + 12, t.minute);
  p[14] = ':';
  two(p + 15, t.second);
  return true;
}

std::string Utf8Of(std::string_view ansi) {
  std::string out;
  AppendAnsiAsUtf8(out, ansi);
  return out;
}

}  // namespace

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

// ---- TRpcMemberValue

TRpcMemberValue::~TRpcMemberValue() {
  if (target_ != nullptr) target_->AddUtf8(name_, {});
}

void TRpcMemberValue::SetString(std::string_view utf8) {
  std::exchange(target_, nullptr)->AddUtf8(name_, utf8);
}

void TRpcMemberValue::SetInteger(int32_t value) {
  std::exchange(target_, nullptr)->AddInteger(name_, value);
}

void TRpcMemberValue::SetBase64(std::string_view bytes) {
  std::exchange(target_, nullptr)->AddBase64(name_, bytes);
}

// ---- TRpcStruct

TRpcStruct::TRpcStruct() = default;
TRpcStruct::~TRpcStruct() = default;

void TRpcStruct::GrowMembers() {
  members_.resize(members_.size() * 2 + 16);
  room_ = members_.size();
}

void TRpcStruct::AddInteger(std::string_view utf8Name, int32_t value) {
  char* p = OpenMember(utf8Name, 12 + 11 + 14);
  std::memcpy(p, "<value><int>", 12);
  p = ole::WriteSignedDecimal(p + 12, value);
  std::memcpy(p, "</int></value>", 14);
  CloseMember(p + 14);
}

namespace {

// A <double> member whose text write(out) puts at out, returning its length.
template <class Write>
void AddDoubleMember(TRpcStruct& rpc, std::string_view utf8Name, Write write) {
  char* p = rpc.OpenMember(utf8Name, 15 + ole::kMaxNumberText + 17);
  std::memcpy(p, "<value><double>", 15);
  p += 15;
  p += write(p);
  std::memcpy(p, "</double></value>", 17);
  rpc.CloseMember(p + 17);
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
  char* p = OpenMember(utf8Name, 35);
  std::memcpy(
      p, value ? "<value><boolean>1</boolean></value>" : "<value><boolean>0</boolean></value>", 35);
  CloseMember(p + 35);
}

void TRpcStruct::AddDateTime(std::string_view utf8Name, uint64_t oleDateBits) {
  char date[17];
  if (!PutIsoDate(date, oleDateBits)) throw EConvertError("Invalid date-time value");
  char* p = OpenMember(utf8Name, 25 + 17 + 27);
  std::memcpy(p, "<value><dateTime.iso8601>", 25);
  std::memcpy(p + 25, date, 17);
  std::memcpy(p + 42, "</dateTime.iso8601></value>", 27);
  CloseMember(p + 69);
}

void TRpcStruct::AddUtf8(std::string_view utf8Name, std::string_view utf8) {
  char* p = OpenMember(utf8Name, 15 + 6 * utf8.size() + 17);
  std::memcpy(p, "<value><string>", 15);
  p += 15;
  bool lineBreak = false;
  for (unsigned char c : utf8) p = PutXmlEscaped(p, c, lineBreak);
  hasLineBreaks_ |= lineBreak;
  std::memcpy(p, "</string></value>", 17);
  CloseMember(p + 17);
}

void TRpcStruct::AddWide(std::string_view utf8Name, std::u16string_view wide) {
  char* p = OpenMember(utf8Name, 15);
  std::memcpy(p, "<value><string>", 15);
  text_.CommitTo(p + 15);
  if (WriteXmlEscaped(text_, wide)) hasLineBreaks_ = true;
  p = text_.Reserve(17 + 9);
  std::memcpy(p, "</string></value>", 17);
  CloseMember(p + 17);
}

void TRpcStruct::AddAnsi(std::string_view utf8Name, std::string_view ansi) {
  if (IsAscii(ansi)) {
    AddUtf8(utf8Name, ansi);
  } else {
    const std::string utf8 = platform::AnsiToUtf8(ansi);
    AddUtf8(utf8Name, utf8);
  }
}

void TRpcStruct::AddBase64(std::string_view utf8Name, std::string_view bytes) {
  std::string encoded;
  AppendBase64(encoded, bytes);
  char* p = OpenMember(utf8Name, 15 + encoded.size() + 17);
  std::memcpy(p, "<value><base64>", 15);
  std::memcpy(p + 15, encoded.data(), encoded.size());
  p += 15 + encoded.size();
  std::memcpy(p, "</base64></value>", 17);
  if (encoded.size() > 76) hasLineBreaks_ = true;
  CloseMember(p + 17);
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
  // without regard to case exactly when their escaped forms are.
  scratch_.Clear();
  WriteXmlEscaped(scratch_, utf8Name);
  const std::string_view key = scratch_.View();
  for (size_t i = 0; i < count_; ++i)
    if (SameIgnoringAsciiCase(NameText(static_cast<int>(i)), key)) return static_cast<int>(i);
  return -1;
}

int TRpcStruct::KeyIndex(std::string_view utf8Name) const {
  int index = IndexOf(utf8Name);
  if (index < 0) throw EXmlRpcError("Key [" + std::string(utf8Name) + "] not found");
  return index;
}

void TRpcStruct::Write(TTextBuffer& out, bool strip) const {
  if (!strip || !LineBreakText.empty()) {
    WriteEntries(out, strip);
    return;
  }
  // Compact: the members' texts as they stand, the structs spliced in.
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
    CopyText(out, text_.Data() + member.NameBegin(), member.nameEnd - member.NameBegin(), strip);
    out.AppendLiteral("</name>");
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
      out.AppendLiteral("<value><double>");
      char* p = out.Reserve(ole::kMaxNumberText);
      out.CommitTo(p + ole::WriteNumberText(
                           p, ole::DoubleTo15Digits(ole::BitsOfDouble(item.AsDouble())), '.'));
      out.AppendLiteral("</double></value>");
      break;
    }
    case TRpcValueKind::kInteger:
      out.AppendLiteral("<value><int>");
      out.CommitTo(ole::WriteSignedDecimal(out.Reserve(12), item.AsInteger()));
      out.AppendLiteral("</int></value>");
      break;
    case TRpcValueKind::kString: {
      out.AppendLiteral("<value><string>");
      TTextBuffer escaped;
      WriteXmlEscaped(escaped, item.AsString());
      CopyText(out, escaped.Data(), escaped.Size(), strip);
      out.AppendLiteral("</string></value>");
      break;
    }
    case TRpcValueKind::kBoolean:
      if (item.AsBoolean())
        out.AppendLiteral("<value><boolean>1</boolean></value>");
      else
        out.AppendLiteral("<value><boolean>0</boolean></value>");
      break;
    case TRpcValueKind::kDateTime: {
      char date[17];
      if (!PutIsoDate(date, ole::BitsOfDouble(item.AsDateTime())))
        throw EConvertError("Invalid date-time value");
      out.AppendLiteral("<value><dateTime.iso8601>");
      out.Append(date, 17);
      out.AppendLiteral("</dateTime.iso8601></value>");
      break;
    }
    case TRpcValueKind::kBase64:
      out.AppendLiteral("<value><base64>");
      CopyText(out, item.AsBase64Text().data(), item.AsBase64Text().size(), strip);
      out.AppendLiteral("</base64></value>");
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
    const size_t at = out.Size();
    if (WriteXmlEscaped(out, MethodName)) {
      std::string name(out.View(at, out.Size()));
      out.Truncate(at);
      CopyText(out, name.data(), name.size(), true);
    }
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
  const size_t at = out.Size();
  if (WriteXmlEscaped(out, MethodName) && strip) {
    std::string name(out.View(at, out.Size()));
    out.Truncate(at);
    CopyText(out, name.data(), name.size(), true);
  }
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

std::string XmlEscape(std::string_view text) {
  // Line breaks stay: only the five entity characters are replaced.
  TTextBuffer out;
  WriteXmlEscaped(out, text);
  return std::string(out.View());
}

void AppendIsoDateText(std::string& out, double oleDate) {
  char date[17];
  if (!PutIsoDate(date, ole::BitsOfDouble(oleDate))) throw EConvertError("Invalid date-time value");
  out.append(date, 17);
}

std::string IsoDateText(double oleDate) {
  std::string out;
  AppendIsoDateText(out, oleDate);
  return out;
}

}  // namespace zonte::encoding
