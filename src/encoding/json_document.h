// The JSON document the encoder fills: objects with named members in insertion
// order (names may repeat), and number, string and Boolean leaves; written out
// compactly or readably as UTF-8 text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zonte::encoding {

class TlkJSONobject;

// Kind numbers and names as the document model reports them.
enum class TJsonKind : uint8_t { kBase = 0, kNumber = 1, kString = 2, kBoolean = 3, kObject = 6 };
const char* JsonKindName(TJsonKind kind);

// One value node. Leaves live inside their member so that the values of a
// packet cost no allocation of their own; only objects are separate.
class TlkJSONbase {
 public:
  // How a number is held: a floating-point value, or an exact integer (64-bit
  // values keep all their digits, which the 15-digit number text would not).
  enum class NumberForm : uint8_t { kFloat, kSigned, kUnsigned };

  TJsonKind Kind() const { return kind_; }
  const char* KindName() const { return JsonKindName(kind_); }

  NumberForm Form() const { return form_; }
  long double Float() const { return number_; }
  int64_t Signed() const { return signed_; }
  uint64_t Unsigned() const { return unsigned_; }
  bool Boolean() const { return boolean_; }
  const std::string& Utf8() const { return text_; }  // the text of a string node
  TlkJSONobject* Object() const { return object_.get(); }

  void SetFloat(long double value);
  void SetSigned(int64_t value);
  void SetUnsigned(uint64_t value);
  void SetBoolean(bool value);
  void SetUtf8(std::string_view utf8);
  void TakeUtf8(std::string&& utf8);
  // Makes the value an empty text and hands out its storage to be filled.
  std::string& MakeText();
  void SetObject(std::unique_ptr<TlkJSONobject> object);
  // Makes the value an empty object without name index, reusing the storage
  // of an object this node held before.
  TlkJSONobject& MakeObject();
  // Back to no value; the storage stays for reuse.
  void Reset() { kind_ = TJsonKind::kBase; }

 private:
  TJsonKind kind_ = TJsonKind::kBase;
  NumberForm form_ = NumberForm::kFloat;
  bool boolean_ = false;
  union {
    long double number_ = 0;
    int64_t signed_;
    uint64_t unsigned_;
  };
  std::string text_;
  std::unique_ptr<TlkJSONobject> object_;
};

// One member of an object: its name (UTF-8) and its value.
struct TlkJSONobjectmethod {
  std::string name;
  TlkJSONbase value;
};

class TlkJSONobject {
 public:
  explicit TlkJSONobject(bool useNameIndex = false) : useNameIndex_(useNameIndex) {}
  TlkJSONobject(const TlkJSONobject&) = delete;
  TlkJSONobject& operator=(const TlkJSONobject&) = delete;

  bool UseNameIndex() const { return useNameIndex_; }
  void SetUseNameIndex(bool value);

  // Appends a member with an empty value and returns it; names may repeat.
  TlkJSONbase& AddMember(std::string_view utf8Name);
  // Texts given in the host code page are converted to UTF-8.
  int Add(std::string_view ansiName, std::string_view ansiText);
  int Add(std::string_view ansiName, int32_t value);
  int Add(std::string_view ansiName, double value);
  int Add(std::string_view ansiName, bool value);
  // A missing object adds nothing and gives -1.
  int Add(std::string_view ansiName, std::unique_ptr<TlkJSONobject> object);

  // Position of the first member with exactly this UTF-8 name, or -1.
  int IndexOfName(std::string_view utf8Name) const;
  // The value of that member, or nullptr.
  TlkJSONbase* FieldByName(std::string_view utf8Name);

  int Count() const { return static_cast<int>(count_); }
  const TlkJSONobjectmethod& Child(int index) const { return members_[index]; }
  TlkJSONobjectmethod& Child(int index) { return members_[index]; }

  // Removes all members; their storage stays for the next packet.
  void Clear();

 private:
  int IndexedLookup(std::string_view utf8Name) const;

  bool useNameIndex_;
  // Members from count_ on are left over from before Clear and are reused,
  // strings and nested objects with their storage, by the next members.
  std::vector<TlkJSONobjectmethod> members_;
  size_t count_ = 0;
  // First-occurrence name index (open addressing over member positions), filled
  // lazily up to indexedCount_ when a lookup needs it.
  mutable std::vector<int32_t> slots_;
  mutable size_t indexedCount_ = 0;
};

// Compact text: no blanks, no line breaks.
std::string CompactJsonText(const TlkJSONobject& object);
void AppendCompactJsonText(std::string& out, const TlkJSONobject& object);
// Readable text: two blanks per level, CR LF line ends, no line break at the end.
std::string ReadableJsonText(const TlkJSONobject& object, int level = 0);
void AppendReadableJsonText(std::string& out, const TlkJSONobject& object, int level = 0);

// A JSON string: quotes around the UTF-8 text with the escapes of the format
// ("\/" for the slash, \u00XX in upper case for the other control bytes).
void AppendJsonString(std::string& out, std::string_view utf8);

// Host code page text to UTF-8; ASCII texts are copied as they stand.
void AppendAnsiAsUtf8(std::string& out, std::string_view ansi);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
void AppendWideAsUtf8(std::string& out, std::u16string_view wide);

}  // namespace zonte::encoding
