#include "encoding/xml_rpc.h"

#include "common/text.h"
#include "encoding/integer_text.h"
#include "encoding/json_document.h"
#include "ole/variant.h"

namespace zonte::encoding {

TRpcCustomItem::TRpcCustomItem() = default;
TRpcCustomItem::TRpcCustomItem(TRpcCustomItem&&) noexcept = default;
TRpcCustomItem& TRpcCustomItem::operator=(TRpcCustomItem&&) noexcept = default;
TRpcCustomItem::~TRpcCustomItem() = default;

// The text's and the struct's storage stay for reuse; the kind says what holds.
void TRpcCustomItem::Reset(TRpcValueKind kind) {
  text_.clear();
  kind_ = kind;
}

void TRpcCustomItem::SetString(std::string_view utf8) {
  Reset(TRpcValueKind::kString);
  text_.assign(utf8);
}

std::string& TRpcCustomItem::MakeString() {
  Reset(TRpcValueKind::kString);
  return text_;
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
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Reset(TRpcValueKind::kBase64);
  size_t lineLength = 0;
  auto put = [&](char c) {
    if (lineLength == 76) {
      text_.append("\r\n");
      lineLength = 0;
    }
    text_.push_back(c);
    ++lineLength;
  };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(kAlphabet[(n >> 6) & 63]);
    put(kAlphabet[n & 63]);
  }
  if (i < bytes.size()) {
    uint32_t n = uint8_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= uint8_t(bytes[i + 1]) << 8;
    put(kAlphabet[n >> 18]);
    put(kAlphabet[(n >> 12) & 63]);
    put(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    put('=');
  }
}

TRpcStruct& TRpcCustomItem::MakeStruct() {
  Reset(TRpcValueKind::kStruct);
  if (struct_) {
    struct_->Clear();
    struct_->LineBreakText.clear();
  } else {
    struct_ = std::make_unique<TRpcStruct>();
  }
  return *struct_;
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

// ---- Struct and call

namespace {

std::string Utf8Of(std::string_view ansi) {
  std::string out;
  AppendAnsiAsUtf8(out, ansi);
  return out;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

TRpcStructItem& TRpcStruct::AddMember(std::string_view utf8Name) {
  Member& member = count_ < members_.size() ? members_[count_] : members_.emplace_back();
  ++count_;
  member.name.assign(utf8Name);
  member.item.SetString({});
  return member.item;
}

void TRpcStruct::AddItem(std::string_view ansiName, std::string_view ansiText) {
  AddMember(Utf8Of(ansiName)).SetString(Utf8Of(ansiText));
}

void TRpcStruct::AddItem(std::string_view ansiName, int32_t value) {
  AddMember(Utf8Of(ansiName)).SetInteger(value);
}

void TRpcStruct::AddItem(std::string_view ansiName, double value) {
  AddMember(Utf8Of(ansiName)).SetDouble(value);
}

void TRpcStruct::AddItemDateTime(std::string_view ansiName, double oleDate) {
  AddMember(Utf8Of(ansiName)).SetDateTime(oleDate);
}

void TRpcStruct::AddItem(std::string_view ansiName, bool value) {
  AddMember(Utf8Of(ansiName)).SetBoolean(value);
}

TRpcStruct& TRpcStruct::AddItem(std::string_view ansiName, std::unique_ptr<TRpcStruct> value) {
  TRpcStruct& added = *value;
  AddMember(Utf8Of(ansiName)).SetStruct(std::move(value));
  return added;
}

int TRpcStruct::IndexOf(std::string_view utf8Name) const {
  for (size_t i = 0; i < count_; ++i)
    if (SameIgnoringAsciiCase(members_[i].name, utf8Name)) return static_cast<int>(i);
  return -1;
}

int TRpcStruct::KeyIndex(std::string_view utf8Name) const {
  int index = IndexOf(utf8Name);
  if (index < 0) throw EXmlRpcError("Key [" + std::string(utf8Name) + "] not found");
  return index;
}

TRpcArrayItem& TRpcCustomArray::AddItem() {
  return items_.emplace_back();
}

TRpcStruct& TRpcFunction::AddItem(std::unique_ptr<TRpcStruct> value) {
  TRpcStruct& added = *value;
  TRpcCustomArray::AddItem().SetStruct(std::move(value));
  return added;
}

// ---- Text

namespace {

// Writes the entries of the call: each entry ends with CR LF unless the line
// breaks are stripped, in which case CR and LF inside texts go as well.
class XmlWriter {
 public:
  XmlWriter(std::string& out, bool strip) : out_(out), strip_(strip) {}

  void EndEntry() {
    if (!strip_) out_.append("\r\n");
  }
  void Indent(size_t blanks) { out_.append(blanks, ' '); }
  void Raw(std::string_view text) { out_.append(text); }

  // Escaped text: & < > " ' become entities.
  void Escaped(std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      const char* run = p;
      while (p < end && !NeedsWork(*p)) ++p;
      out_.append(run, p);
      if (p == end) break;
      switch (*p++) {
        case '&':
          out_.append("&amp;");
          break;
        case '<':
          out_.append("&lt;");
          break;
        case '>':
          out_.append("&gt;");
          break;
        case '"':
          out_.append("&quot;");
          break;
        case '\'':
          out_.append("&apos;");
          break;
        default:  // CR or LF
          if (!strip_) out_.push_back(p[-1]);
          break;
      }
    }
  }

  void Struct(const TRpcStruct& s) {
    const size_t step = s.LineBreakText.empty() ? 0 : 1;
    Raw("<value>");
    EndEntry();
    Indent(step);
    Raw("<struct>");
    EndEntry();
    for (int i = 0; i < s.Count(); ++i) {
      const TRpcStruct::Member& member = s.Items(i);
      Indent(2 * step);
      Raw("<member>");
      EndEntry();
      Indent(3 * step);
      Raw("<name>");
      Escaped(member.name);
      Raw("</name>");
      EndEntry();
      // A nested struct is one entry of its own that already ends with a
      // line break, hence the empty line after it.
      if (member.item.ValueKind() != TRpcValueKind::kStruct) Indent(3 * step);
      Value(member.item);
      EndEntry();
      Indent(2 * step);
      Raw("</member>");
      EndEntry();
    }
    Indent(step);
    Raw("</struct>");
    EndEntry();
    Raw("</value>");
    EndEntry();
  }

  void Value(const TRpcCustomItem& item) {
    switch (item.ValueKind()) {
      case TRpcValueKind::kDouble:
        Raw("<value><double>");
        AppendNumberText(out_, item.AsDouble(), '.');
        Raw("</double></value>");
        break;
      case TRpcValueKind::kInteger:
        Raw("<value><int>");
        AppendInteger(out_, item.AsInteger());
        Raw("</int></value>");
        break;
      case TRpcValueKind::kString:
        Raw("<value><string>");
        Escaped(item.AsString());
        Raw("</string></value>");
        break;
      case TRpcValueKind::kBoolean:
        Raw(item.AsBoolean() ? "<value><boolean>1</boolean></value>"
                             : "<value><boolean>0</boolean></value>");
        break;
      case TRpcValueKind::kDateTime:
        Raw("<value><dateTime.iso8601>");
        AppendIsoDateText(out_, item.AsDateTime());
        Raw("</dateTime.iso8601></value>");
        break;
      case TRpcValueKind::kBase64:
        Raw("<value><base64>");
        Escaped(item.AsBase64Text());  // only its CR LF can need work
        Raw("</base64></value>");
        break;
      case TRpcValueKind::kStruct:
        Struct(item.AsStruct());
        break;
      case TRpcValueKind::kArray:
      case TRpcValueKind::kNone:
        break;
    }
  }

 private:
  static bool NeedsWork(char c) {
    return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\r' || c == '\n';
  }

  std::string& out_;
  bool strip_;
};

}  // namespace

std::string TRpcStruct::XmlText() const {
  std::string out;
  XmlWriter(out, false).Struct(*this);
  return out;
}

void TRpcFunction::AppendXmlText(std::string& out, bool stripLineBreaks) const {
  XmlWriter w(out, stripLineBreaks);
  const size_t step = LineBreakText.empty() ? 0 : 2;
  w.Raw("<?xml version=\"1.0\"?>");
  w.EndEntry();
  w.Raw("<methodCall>");
  w.EndEntry();
  w.Indent(step);
  w.Raw("<methodName>");
  w.Escaped(MethodName);
  w.Raw("</methodName>");
  w.EndEntry();
  w.Indent(2 * step);
  w.Raw("<params>");
  w.EndEntry();
  for (const TRpcArrayItem& param : items_) {
    w.Indent(3 * step);
    w.Raw("<param>");
    w.EndEntry();
    w.Value(param);
    w.EndEntry();
    w.Indent(3 * step);
    w.Raw("</param>");
    w.EndEntry();
  }
  w.Indent(2 * step);
  w.Raw("</params>");
  w.EndEntry();
  w.Raw("</methodCall>");
  w.EndEntry();
}

std::string TRpcFunction::XmlText() const {
  std::string out;
  AppendXmlText(out, false);
  return out;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  // Line breaks stay: only the five entity characters are replaced.
  XmlWriter(out, false).Escaped(text);
  return out;
}

void AppendIsoDateText(std::string& out, double oleDate) {
  ole::DateTimeParts p;
  if (!ole::DecodeOleDate(oleDate, p)) throw EConvertError("Invalid date-time value");
  char buf[17];
  auto two = [](char* at, int v) {
    at[0] = static_cast<char>('0' + v / 10);
    at[1] = static_cast<char>('0' + v % 10);
  };
  two(buf, p.year / 100);
  two(buf + 2, p.year % 100);
  two(buf + 4, p.month);
  two(buf + 6, p.day);
  buf[8] = 'T';
  two(buf + 9, p.hour);
  buf[11] = ':';
  two(buf + 12, p.minute);
  buf[14] = ':';
  two(buf + 15, p.second);
  out.append(buf, 17);
}

std::string IsoDateText(double oleDate) {
  std::string out;
  AppendIsoDateText(out, oleDate);
  return out;
}

}  // namespace zonte::encoding
