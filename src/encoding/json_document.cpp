#include "encoding/json_document.h"

#include <cstring>

#include "common/text.h"
#include "encoding/integer_text.h"
#include "platform/platform.h"

namespace zonte::encoding {

const char* JsonKindName(TJsonKind kind) {
  switch (kind) {
    case TJsonKind::kNumber:
      return "jsNumber";
    case TJsonKind::kString:
      return "jsString";
    case TJsonKind::kBoolean:
      return "jsBoolean";
    case TJsonKind::kObject:
      return "jsObject";
    case TJsonKind::kBase:
      break;
  }
  return "jsBase";
}

void TlkJSONbase::SetFloat(long double value) {
  kind_ = TJsonKind::kNumber;
  form_ = NumberForm::kFloat;
  number_ = value;
}

void TlkJSONbase::SetSigned(int64_t value) {
  kind_ = TJsonKind::kNumber;
  form_ = NumberForm::kSigned;
  signed_ = value;
}

void TlkJSONbase::SetUnsigned(uint64_t value) {
  kind_ = TJsonKind::kNumber;
  form_ = NumberForm::kUnsigned;
  unsigned_ = value;
}

void TlkJSONbase::SetBoolean(bool value) {
  kind_ = TJsonKind::kBoolean;
  boolean_ = value;
}

void TlkJSONbase::SetUtf8(std::string_view utf8) {
  kind_ = TJsonKind::kString;
  text_.assign(utf8);
}

std::string& TlkJSONbase::MakeText() {
  kind_ = TJsonKind::kString;
  text_.clear();
  return text_;
}

void TlkJSONbase::TakeUtf8(std::string&& utf8) {
  kind_ = TJsonKind::kString;
  text_ = std::move(utf8);
}

TlkJSONobject& TlkJSONbase::MakeObject() {
  if (object_) {
    object_->Clear();
    object_->SetUseNameIndex(false);
  } else {
    object_ = std::make_unique<TlkJSONobject>(false);
  }
  kind_ = TJsonKind::kObject;
  return *object_;
}

void TlkJSONbase::SetObject(std::unique_ptr<TlkJSONobject> object) {
  kind_ = TJsonKind::kObject;
  object_ = std::move(object);
}

namespace {

// Objects with fewer members are searched from the first; the index would
// cost more than it saves.
constexpr size_t kIndexThreshold = 16;

uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

void TlkJSONobject::SetUseNameIndex(bool value) {
  useNameIndex_ = value;
  indexedCount_ = 0;
  slots_.clear();
}

TlkJSONbase& TlkJSONobject::AddMember(std::string_view utf8Name) {
  // Room for a typical packet at once: growing one member at a time moves
  // every member's strings each time, which a fresh encoder would pay per call.
  constexpr size_t kFirstRoom = 16;
  if (members_.capacity() == 0) members_.reserve(kFirstRoom);
  TlkJSONobjectmethod& member =
      count_ < members_.size() ? members_[count_] : members_.emplace_back();
  ++count_;
  member.name.assign(utf8Name);
  member.value.Reset();
  return member.value;
}

namespace {

std::string Utf8Of(std::string_view ansi) {
  std::string out;
  AppendAnsiAsUtf8(out, ansi);
  return out;
}

}  // namespace

int TlkJSONobject::Add(std::string_view ansiName, std::string_view ansiText) {
  TlkJSONbase& value = AddMember(Utf8Of(ansiName));
  value.SetUtf8(Utf8Of(ansiText));
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, int32_t value) {
  AddMember(Utf8Of(ansiName)).SetSigned(value);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, double value) {
  AddMember(Utf8Of(ansiName)).SetFloat(value);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, bool value) {
  AddMember(Utf8Of(ansiName)).SetBoolean(value);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, std::unique_ptr<TlkJSONobject> object) {
  if (!object) return -1;
  AddMember(Utf8Of(ansiName)).SetObject(std::move(object));
  return Count() - 1;
}

int TlkJSONobject::IndexOfName(std::string_view utf8Name) const {
  if (useNameIndex_ && count_ >= kIndexThreshold) return IndexedLookup(utf8Name);
  for (size_t i = 0; i < count_; ++i)
    if (members_[i].name == utf8Name) return static_cast<int>(i);
  return -1;
}

int TlkJSONobject::IndexedLookup(std::string_view utf8Name) const {
  // Keep the table at most half full; on growth rebuild it from the first
  // member so that every name maps to its first occurrence.
  if (slots_.size() < count_ * 2) {
    size_t size = 64;
    while (size < count_ * 4) size *= 2;
    slots_.assign(size, -1);
    indexedCount_ = 0;
  }
  const size_t mask = slots_.size() - 1;
  for (; indexedCount_ < count_; ++indexedCount_) {
    const std::string& name = members_[indexedCount_].name;
    for (size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
      if (slots_[s] < 0) {
        slots_[s] = static_cast<int32_t>(indexedCount_);
        break;
      }
      if (members_[slots_[s]].name == name) break;  // an earlier member keeps the name
    }
  }
  for (size_t s = NameHash(utf8Name) & mask;; s = (s + 1) & mask) {
    if (slots_[s] < 0) return -1;
    if (members_[slots_[s]].name == utf8Name) return slots_[s];
  }
}

TlkJSONbase* TlkJSONobject::FieldByName(std::string_view utf8Name) {
  int index = IndexOfName(utf8Name);
  return index < 0 ? nullptr : &members_[index].value;
}

void TlkJSONobject::Clear() {
  count_ = 0;
  if (indexedCount_ > 0) {
    std::fill(slots_.begin(), slots_.end(), -1);
    indexedCount_ = 0;
  }
}

// ---- Text generation

namespace {

// 0: the byte as it stands; otherwise the letter after the backslash, or 'u'
// for the \u00XX form.
constexpr auto kEscapes = [] {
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

void AppendNumber(std::string& out, const TlkJSONbase& value) {
  switch (value.Form()) {
    case TlkJSONbase::NumberForm::kSigned:
      AppendInteger(out, value.Signed());
      break;
    case TlkJSONbase::NumberForm::kUnsigned:
      AppendUnsigned(out, value.Unsigned());
      break;
    case TlkJSONbase::NumberForm::kFloat:
      AppendNumberText(out, value.Float(), '.');
      break;
  }
}

void AppendCompactValue(std::string& out, const TlkJSONbase& value) {
  switch (value.Kind()) {
    case TJsonKind::kNumber:
      AppendNumber(out, value);
      break;
    case TJsonKind::kString:
      AppendJsonString(out, value.Utf8());
      break;
    case TJsonKind::kBoolean:
      out.append(value.Boolean() ? "true" : "false");
      break;
    case TJsonKind::kObject:
      AppendCompactJsonText(out, *value.Object());
      break;
    case TJsonKind::kBase:
      break;
  }
}

void AppendIndent(std::string& out, int depth) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

// An object at the given depth: members two blanks deeper than its closing brace.
void AppendReadableObject(std::string& out, const TlkJSONobject& object, int depth) {
  if (object.Count() == 0) {
    out.append("{}");
    return;
  }
  out.append("{\r\n");
  for (int i = 0; i < object.Count(); ++i) {
    if (i > 0) out.append(",\r\n");
    const TlkJSONobjectmethod& member = object.Child(i);
    AppendIndent(out, depth + 1);
    AppendJsonString(out, member.name);
    out.push_back(':');
    if (member.value.Kind() == TJsonKind::kObject)
      AppendReadableObject(out, *member.value.Object(), depth + 1);
    else
      AppendCompactValue(out, member.value);
  }
  out.append("\r\n");
  AppendIndent(out, depth);
  out.push_back('}');
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  const char* p = utf8.data();
  const char* end = p + utf8.size();
  while (p < end) {
    const char* run = p;
    while (p < end && kEscapes.e[static_cast<unsigned char>(*p)] == 0) ++p;
    out.append(run, p);
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    char e = kEscapes.e[c];
    if (e == 'u') {
      const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(u, 6);
    } else {
      const char u[2] = {'\\', e};
      out.append(u, 2);
    }
  }
  out.push_back('"');
}

void AppendCompactJsonText(std::string& out, const TlkJSONobject& object) {
  out.push_back('{');
  for (int i = 0; i < object.Count(); ++i) {
    if (i > 0) out.push_back(',');
    const TlkJSONobjectmethod& member = object.Child(i);
    AppendJsonString(out, member.name);
    out.push_back(':');
    AppendCompactValue(out, member.value);
  }
  out.push_back('}');
}

std::string CompactJsonText(const TlkJSONobject& object) {
  std::string out;
  AppendCompactJsonText(out, object);
  return out;
}

void AppendReadableJsonText(std::string& out, const TlkJSONobject& object, int level) {
  AppendReadableObject(out, object, level);
}

std::string ReadableJsonText(const TlkJSONobject& object, int level) {
  std::string out;
  AppendReadableJsonText(out, object, level);
  return out;
}

void AppendAnsiAsUtf8(std::string& out, std::string_view ansi) {
  if (IsAscii(ansi))
    out.append(ansi);
  else
    out.append(platform::AnsiToUtf8(ansi));
}

void AppendWideAsUtf8(std::string& out, std::u16string_view wide) {
  size_t n = wide.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = wide[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    }
    char buf[4];
    size_t len;
    if (c < 0x800) {
      buf[0] = static_cast<char>(0xC0 | (c >> 6));
      buf[1] = static_cast<char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (c >> 12));
      buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (c >> 18));
      buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[3] = static_cast<char>(0x80 | (c & 0x3F));
      len = 4;
    }
    out.append(buf, len);
  }
}

}  // namespace zonte::encoding
