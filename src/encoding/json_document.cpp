#include "encoding/json_document.h"

#include <cstring>

#include "base/ascii.h"
#include "ole/number_digits.h"
#include "platform/platform.h"
#include "platform/utf8_put.h"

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

namespace {

bool NeedsEscape(std::string_view utf8) {
  for (unsigned char c : utf8)
    if (kJsonEscapes.e[c] != 0) return true;
  return false;
}

// Objects with fewer members are searched from the first; the index would
// cost more than it saves.
constexpr size_t kIndexThreshold = 16;

// Names are short: a loop beats a call to memcmp.
bool SameBytes(const char* a, std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

uint32_t NameHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

void WriteJsonString(TTextBuffer& out, std::string_view utf8) {
  out.CommitTo(PutJsonString(out.Reserve(6 * utf8.size() + 2), utf8));
}

void WriteJsonString(TTextBuffer& out, std::u16string_view wide) {
  // At most 6 bytes per unit: an escaped control, or 3 of UTF-8 (4 per pair).
  char* p = out.Reserve(6 * wide.size() + 2);
  *p++ = '"';
  const char16_t* w = wide.data();
  const char16_t* const end = w + wide.size();
  while (w < end) {
    const uint32_t c = *w++;
    if (c < 0x80) {
      const char e = kJsonEscapes.e[c];
      if (e == 0)
        *p++ = static_cast<char>(c);
      else
        p = PutJsonEscaped(p, static_cast<unsigned char>(c));
      continue;
    }
    p = platform::PutUtf8NonAscii(p, c, w, end);
  }
  *p++ = '"';
  out.CommitTo(p);
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  TTextBuffer text;
  WriteJsonString(text, utf8);
  out.append(text.Data(), text.Size());
}

// ---- TlkJSONobject

// The text starts with the opening brace, so that the compact text of an
// object without nested objects is its own text and a closing brace.
TlkJSONobject::TlkJSONobject(bool useNameIndex) : useNameIndex_(useNameIndex) {
  text_.Push('{');
}
TlkJSONobject::~TlkJSONobject() = default;

void TlkJSONobject::SetUseNameIndex(bool value) {
  useNameIndex_ = value;
  indexedCount_ = 0;
  slots_.clear();
}

void TlkJSONobject::GrowMembers() {
  members_.resize(members_.size() * 2 + 16);
  room_ = members_.size();
}

void TlkJSONobject::AddSigned(std::string_view utf8Name, int64_t value) {
  char* p = OpenMember(utf8Name, 21);
  SetNumber(CloseMember(ole::WriteSignedDecimal(p, value), TJsonKind::kNumber),
            TlkJSONbase::NumberForm::kSigned, static_cast<uint64_t>(value));
}

void TlkJSONobject::AddUnsigned(std::string_view utf8Name, uint64_t value) {
  char* p = OpenMember(utf8Name, 20);
  SetNumber(CloseMember(ole::WriteDecimal64(p, value), TJsonKind::kNumber),
            TlkJSONbase::NumberForm::kUnsigned, value);
}

void TlkJSONobject::AddNumber(std::string_view utf8Name, const ole::DecimalDigits& digits) {
  char* p = OpenMember(utf8Name, ole::kMaxNumberText);
  using Kind = ole::DecimalDigits::Kind;
  if (digits.kind == Kind::kNaN || digits.kind == Kind::kInfinity) {
    std::memcpy(p, "null", 4);
    p += 4;
  } else {
    p += ole::WriteNumberText(p, digits, '.');
  }
  SetNumber(CloseMember(p, TJsonKind::kNumber), TlkJSONbase::NumberForm::kFloat, 0);
}

void TlkJSONobject::AddBoolean(std::string_view utf8Name, bool value) {
  char* p = OpenMember(utf8Name, 5);
  if (value) {
    std::memcpy(p, "true", 4);
    p += 4;
  } else {
    std::memcpy(p, "false", 5);
    p += 5;
  }
  SetNumber(CloseMember(p, TJsonKind::kBoolean), TlkJSONbase::NumberForm::kFloat, value ? 1 : 0);
}

void TlkJSONobject::AddUtf8(std::string_view utf8Name, std::string_view utf8) {
  char* p = OpenMember(utf8Name, 6 * utf8.size() + 2);
  CloseMember(PutJsonString(p, utf8), TJsonKind::kString);
}

void TlkJSONobject::AddWide(std::string_view utf8Name, std::u16string_view wide) {
  text_.CommitTo(OpenMember(utf8Name, 0));
  WriteJsonString(text_, wide);
  CloseMember(text_.Data() + text_.Size(), TJsonKind::kString);
}

void TlkJSONobject::AddAnsi(std::string_view utf8Name, std::string_view ansi) {
  std::string buffer;
  AddUtf8(utf8Name, AnsiAsUtf8(ansi, buffer));
}

void TlkJSONobject::AddPlain(std::string_view utf8Name, std::string_view text) {
  char* p = OpenMember(utf8Name, text.size() + 2);
  *p++ = '"';
  std::memcpy(p, text.data(), text.size());
  p += text.size();
  *p++ = '"';
  CloseMember(p, TJsonKind::kString);
}

TlkJSONobject& TlkJSONobject::AddObject(std::string_view utf8Name) {
  char* p = OpenMember(utf8Name, 0);
  if (objectCount_ == objects_.size()) {
    objects_.push_back(std::make_unique<TlkJSONobject>(false));
    objectAt_.push_back(0);
  }
  objectAt_[objectCount_] = static_cast<uint32_t>(p - text_.Data());
  TlkJSONobject& object = *objects_[objectCount_++];
  object.Clear();
  if (object.useNameIndex_) object.SetUseNameIndex(false);
  CloseMember(p, TJsonKind::kObject).object_ = &object;
  return object;
}

namespace {

std::string Utf8Of(std::string_view ansi) {
  std::string buffer;
  return std::string(AnsiAsUtf8(ansi, buffer));
}

}  // namespace

int TlkJSONobject::Add(std::string_view ansiName, std::string_view ansiText) {
  AddAnsi(Utf8Of(ansiName), ansiText);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, int32_t value) {
  AddSigned(Utf8Of(ansiName), value);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, double value) {
  AddNumber(Utf8Of(ansiName), ole::DoubleTo15Digits(ole::BitsOfDouble(value)));
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, bool value) {
  AddBoolean(Utf8Of(ansiName), value);
  return Count() - 1;
}

int TlkJSONobject::Add(std::string_view ansiName, std::unique_ptr<TlkJSONobject> object) {
  if (!object) return -1;
  char* p = OpenMember(Utf8Of(ansiName), 0);
  // The adopted object takes the next place of the owned ones.
  objects_.insert(objects_.begin() + static_cast<ptrdiff_t>(objectCount_), std::move(object));
  objectAt_.insert(objectAt_.begin() + static_cast<ptrdiff_t>(objectCount_),
                   static_cast<uint32_t>(p - text_.Data()));
  CloseMember(p, TJsonKind::kObject).object_ = objects_[objectCount_++].get();
  return Count() - 1;
}

std::string_view TlkJSONobject::KeyOf(std::string_view utf8Name) const {
  if (!NeedsEscape(utf8Name)) return utf8Name;
  scratch_.Clear();
  WriteJsonString(scratch_, utf8Name);
  return scratch_.View(1, scratch_.Size() - 1);
}

int TlkJSONobject::IndexOfName(std::string_view utf8Name) const {
  if ((nameBits_ & NameBit(utf8Name)) == 0) return -1;
  const std::string_view key = KeyOf(utf8Name);
  // The index is built per packet: worth it from the second lookup on.
  if (useNameIndex_ && count_ >= kIndexThreshold && lookups_++ > 0) return IndexedLookup(key);
  const char* text = text_.Data();
  for (size_t i = 0; i < count_; ++i) {
    const TlkJSONobjectmethod& m = members_[i];
    if (m.nameEnd - m.begin - 2 == key.size() && SameBytes(text + m.begin + 1, key))
      return static_cast<int>(i);
  }
  return -1;
}

int TlkJSONobject::IndexedLookup(std::string_view key) const {
  // Keep the table at most half full; on growth rebuild it from the first
  // member so that every name maps to its first occurrence.
  const size_t count = count_;
  if (slots_.size() < count * 2) {
    size_t size = 64;
    while (size < count * 4) size *= 2;
    slots_.assign(size, -1);
    indexedCount_ = 0;
  }
  const size_t mask = slots_.size() - 1;
  for (; indexedCount_ < count; ++indexedCount_) {
    const std::string_view name = NameText(static_cast<int>(indexedCount_));
    for (size_t s = NameHash(name) & mask;; s = (s + 1) & mask) {
      if (slots_[s] < 0) {
        slots_[s] = static_cast<int32_t>(indexedCount_);
        break;
      }
      if (NameText(slots_[s]) == name) break;  // an earlier member keeps the name
    }
  }
  for (size_t s = NameHash(key) & mask;; s = (s + 1) & mask) {
    if (slots_[s] < 0) return -1;
    if (NameText(slots_[s]) == key) return slots_[s];
  }
}

void TlkJSONobject::Clear() {
  text_.Truncate(1);
  count_ = 0;
  nameBits_ = 0;
  lookups_ = 0;
  objectCount_ = 0;
  if (indexedCount_ > 0) {
    std::fill(slots_.begin(), slots_.end(), -1);
    indexedCount_ = 0;
  }
}

// ---- Text generation

void TlkJSONobject::WriteCompact(TTextBuffer& out) const {
  // The members' texts with the objects spliced in where their members end.
  size_t from = 0;
  for (size_t j = 0; j < objectCount_; ++j) {
    out.Append(text_.Data() + from, objectAt_[j] - from);
    objects_[j]->WriteCompact(out);
    from = objectAt_[j];
  }
  out.Append(text_.Data() + from, text_.Size() - from);
  out.Push('}');
}

std::string_view TlkJSONobject::TakeCompactText(TTextBuffer& out) {
  if (objectCount_ == 0) {
    text_.Push('}');
    return text_.View();
  }
  out.Clear();
  WriteCompact(out);
  return out.View();
}

void TlkJSONobject::WriteReadable(TTextBuffer& out, int level) const {
  if (count_ == 0) {
    out.AppendLiteral("{}");
    return;
  }
  auto indent = [&out](int depth) {
    const size_t n = static_cast<size_t>(depth) * 2;
    std::memset(out.Reserve(n), ' ', n);
    out.CommitTo(out.Data() + out.Size() + n);
  };
  out.AppendLiteral("{\r\n");
  for (size_t i = 0; i < count_; ++i) {
    const TlkJSONobjectmethod& member = members_[i];
    if (i > 0) out.AppendLiteral(",\r\n");
    indent(level + 1);
    out.Append(text_.Data() + member.begin, member.end - member.begin);
    if (member.value.kind_ == TJsonKind::kObject)
      member.value.object_->WriteReadable(out, level + 1);
  }
  out.AppendLiteral("\r\n");
  indent(level);
  out.Push('}');
}

std::string_view AnsiAsUtf8(std::string_view ansi, std::string& buffer) {
  if (IsAscii(ansi)) return ansi;
  buffer = platform::AnsiToUtf8(ansi);
  return buffer;
}

void AppendAnsiAsUtf8(std::string& out, std::string_view ansi) {
  std::string buffer;
  out.append(AnsiAsUtf8(ansi, buffer));
}

}  // namespace zonte::encoding
