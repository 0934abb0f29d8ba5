// The JSON document the encoder fills: objects with named members in insertion
// order (names may repeat), and number, string and Boolean leaves; written out
// compactly or readably as UTF-8 text. Each member's text ("name":value) is
// written into its object as the member is added, so that generating the
// document only copies those texts, with nested objects spliced in.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/text_buffer.h"
#include "ole/number_digits.h"

namespace zonte::encoding {

class TlkJSONobject;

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

// One byte as a JSON string holds it, at p; at most 6 characters.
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

// A double's text as JSON holds it, at p (room for ole::kMaxNumberText):
// the number text, or null for NaN and the infinities, which JSON cannot
// write (as JSON.stringify does).
inline char* PutJsonDouble(char* p, uint64_t bits) {
  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    std::memcpy(p, "null", 4);
    return p + 4;
  }
  return p + ole::WriteDoubleText(p, bits, '.');
}

// The quoted, escaped UTF-8 text at p; at most 6 * size + 2 characters.
inline char* PutJsonString(char* p, std::string_view utf8) {
  *p++ = '"';
  for (unsigned char c : utf8) p = PutJsonEscaped(p, c);
  *p++ = '"';
  return p;
}

// Kind numbers and names as the document model reports them.
enum class TJsonKind : uint8_t { kBase = 0, kNumber = 1, kString = 2, kBoolean = 3, kObject = 6 };
const char* JsonKindName(TJsonKind kind);

// What the value of a member is; its text lives in the object.
class TlkJSONbase {
 public:
  // How a number was given: a floating-point value, or an exact integer
  // (64-bit values keep all their digits, which the 15-digit text would not).
  enum class NumberForm : uint8_t { kFloat, kSigned, kUnsigned };

  TJsonKind Kind() const { return kind_; }
  const char* KindName() const { return JsonKindName(kind_); }
  NumberForm Form() const { return form_; }
  int64_t Signed() const { return static_cast<int64_t>(number_); }
  uint64_t Unsigned() const { return number_; }
  bool Boolean() const { return number_ != 0; }
  TlkJSONobject* Object() const { return object_; }

 private:
  friend class TlkJSONobject;

  TJsonKind kind_ = TJsonKind::kBase;
  NumberForm form_ = NumberForm::kFloat;
  uint64_t number_ = 0;  // the integer, or the Boolean
  TlkJSONobject* object_ = nullptr;
};

// One member: where its text lies in the object's text, and its value.
struct TlkJSONobjectmethod {
  uint32_t begin;    // the opening quote of the name
  uint32_t nameEnd;  // the colon after the name
  uint32_t end;      // after the value; an object member's object goes here
  TlkJSONbase value;
};

class TlkJSONobject {
 public:
  explicit TlkJSONobject(bool useNameIndex = false);  // empty
  ~TlkJSONobject();
  TlkJSONobject(const TlkJSONobject&) = delete;
  TlkJSONobject& operator=(const TlkJSONobject&) = delete;

  bool UseNameIndex() const { return useNameIndex_; }
  void SetUseNameIndex(bool value);

  // Members from values in the host code page; texts become UTF-8. Each
  // returns the member's position; a missing object adds nothing and gives -1.
  int Add(std::string_view ansiName, std::string_view ansiText);
  int Add(std::string_view ansiName, int32_t value);
  int Add(std::string_view ansiName, double value);
  int Add(std::string_view ansiName, bool value);
  int Add(std::string_view ansiName, std::unique_ptr<TlkJSONobject> object);

  // Members with UTF-8 names, their values' texts written at once. Names may
  // repeat.
  void AddSigned(std::string_view utf8Name, int64_t value);
  void AddUnsigned(std::string_view utf8Name, uint64_t value);
  // NaN and the infinities are written as null.
  void AddNumber(std::string_view utf8Name, const ole::DecimalDigits& digits);
  void AddBoolean(std::string_view utf8Name, bool value);
  void AddUtf8(std::string_view utf8Name, std::string_view utf8);
  void AddWide(std::string_view utf8Name, std::u16string_view wide);
  // Texts in the host code page.
  void AddAnsi(std::string_view utf8Name, std::string_view ansi);
  // A string whose characters need no escape (a date, say).
  void AddPlain(std::string_view utf8Name, std::string_view text);
  // An empty object without name index, reusing the storage of one this
  // object held before.
  TlkJSONobject& AddObject(std::string_view utf8Name);

  // A member written by hand: OpenMember writes the separator, the quoted
  // name and the colon, and returns where the value's text goes, with room
  // for valueRoom characters; CloseMember ends the value at end.
  [[gnu::always_inline]] char* OpenMember(std::string_view utf8Name, size_t valueRoom) {
    nameBits_ |= NameBit(utf8Name);
    char* p = text_.Reserve(6 * utf8Name.size() + 4 + valueRoom);
    if (count_ > 0) *p++ = ',';
    pendingBegin_ = static_cast<uint32_t>(p - text_.Data());
    p = PutJsonString(p, utf8Name);
    pendingNameEnd_ = static_cast<uint32_t>(p - text_.Data());
    *p++ = ':';
    return p;
  }
  [[gnu::always_inline]] TlkJSONbase& CloseMember(const char* end, TJsonKind kind) {
    text_.CommitTo(end);
    if (count_ == room_) GrowMembers();
    TlkJSONobjectmethod& member = members_[count_++];
    member.begin = pendingBegin_;
    member.nameEnd = pendingNameEnd_;
    member.end = static_cast<uint32_t>(text_.Size());
    member.value.kind_ = kind;
    member.value.object_ = nullptr;
    return member.value;
  }
  // For the writer: how a number was given, and the integer or Boolean.
  static void SetNumber(TlkJSONbase& value, TlkJSONbase::NumberForm form, uint64_t number) {
    value.form_ = form;
    value.number_ = number;
  }

  // Position of the first member with exactly this UTF-8 name, or -1.
  int IndexOfName(std::string_view utf8Name) const;

  int Count() const { return static_cast<int>(count_); }
  const TlkJSONobjectmethod& Child(int index) const { return members_[index]; }
  // The member's name as written: the escaped UTF-8 text between the quotes.
  std::string_view NameText(int index) const {
    const TlkJSONobjectmethod& m = members_[index];
    return text_.View(m.begin + 1, m.nameEnd - 1);
  }

  // Removes all members; the storage stays for the next packet.
  void Clear();

  // The texts: compact, or readable with members two blanks per level deeper
  // than the closing brace at the given level.
  void WriteCompact(TTextBuffer& out) const;
  void WriteReadable(TTextBuffer& out, int level) const;
  // The compact text, in the object's own storage when no object is nested
  // (else written into out). The object must be cleared before it takes
  // members again.
  std::string_view TakeCompactText(TTextBuffer& out);

 private:
  // One of 32 bits for a name, from its length and first character: a name
  // whose bit is clear in nameBits_ is no member's, and needs no search.
  static uint32_t NameBit(std::string_view name) {
    return uint32_t{1} << ((name.size() +
                            (name.empty() ? 0 : static_cast<unsigned char>(name[0]))) &
                           31);
  }
  // The escaped form of a name as its member would hold it.
  std::string_view KeyOf(std::string_view utf8Name) const;
  int IndexedLookup(std::string_view key) const;

  bool useNameIndex_;
  TTextBuffer text_;
  void GrowMembers();

  // The members are the first count_; the rest is room.
  std::vector<TlkJSONobjectmethod> members_;
  size_t count_ = 0;
  size_t room_ = 0;
  uint32_t nameBits_ = 0;  // NameBit of every member's name
  uint32_t pendingBegin_ = 0, pendingNameEnd_ = 0;
  // Nested objects, owned; those from objectCount_ on wait for reuse. The
  // text of the j-th goes where its member's text ends, at objectAt_[j].
  std::vector<std::unique_ptr<TlkJSONobject>> objects_;
  std::vector<uint32_t> objectAt_;
  size_t objectCount_ = 0;
  // First-occurrence name index (open addressing over member positions),
  // filled lazily up to indexedCount_ when a lookup needs it.
  mutable std::vector<int32_t> slots_;
  mutable size_t indexedCount_ = 0;
  mutable size_t lookups_ = 0;   // since the last Clear
  mutable TTextBuffer scratch_;  // a looked-up name, escaped
};

// A JSON string: quotes around the UTF-8 text with the escapes of the format
// ("\/" for the slash, \u00XX in upper case for the other control bytes).
void AppendJsonString(std::string& out, std::string_view utf8);
void WriteJsonString(TTextBuffer& out, std::string_view utf8);
// The same from UTF-16 (unpaired surrogates become U+FFFD), converted and
// escaped in one pass.
void WriteJsonString(TTextBuffer& out, std::u16string_view wide);

// Host code page text to UTF-8; ASCII texts are copied as they stand.
void AppendAnsiAsUtf8(std::string& out, std::string_view ansi);
// The same as a view: ansi itself when it is ASCII, else its conversion in
// buffer. The one conversion behind the texts of both documents.
std::string_view AnsiAsUtf8(std::string_view ansi, std::string& buffer);

}  // namespace zonte::encoding
