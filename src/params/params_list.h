// The params list: an ordered list of named OLE variants that carries one or
// more data packets (separated by row markers) or serves as a name/value table.
// Its object layout is shared with the host, which reads and passes such lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/object.h"
#include "ole/variant.h"

namespace zonte {

struct ItovParamsList_;

// An owned 8-bit string laid out like the host's strings: the field is a
// pointer to the characters, preceded by a reference count and the length
// (4 bytes each, in that order) and followed by a zero byte. Empty is null.
// In front of those the block keeps its capacity, so that a new text that
// fits is written over the old one.
class AnsiStr {
 public:
  AnsiStr() = default;
  explicit AnsiStr(std::string_view text) { Assign(text); }
  AnsiStr(const AnsiStr& other) { Assign(other.View()); }
  AnsiStr& operator=(const AnsiStr& other);
  AnsiStr& operator=(std::string_view text) {
    // A text that fits the block is written over the old one. It may lie in
    // this very block, at its start or further on: a forward copy moves it
    // right. Names are short; a loop beats a call.
    const int32_t size = static_cast<int32_t>(text.size());
    int32_t capacity = 0;
    if (chars_ != nullptr) std::memcpy(&capacity, chars_ - 12, sizeof capacity);
    if (size == 0 || size > capacity) {
      Assign(text);
      return *this;
    }
    const char* from = text.data();
    for (int32_t i = 0; i < size; ++i) chars_[i] = from[i];
    chars_[size] = '\0';
    std::memcpy(chars_ - 4, &size, sizeof size);
    return *this;
  }
  ~AnsiStr() { Release(); }

  std::string_view View() const {
    return chars_ == nullptr ? std::string_view() : std::string_view(chars_, Length());
  }
  std::string Str() const { return std::string(View()); }
  const char* Chars() const { return chars_; }  // null when empty
  int32_t Length() const {
    int32_t length = 0;
    if (chars_ != nullptr) std::memcpy(&length, chars_ - 4, sizeof length);
    return length;
  }
  bool Empty() const { return chars_ == nullptr; }

 private:
  void Assign(std::string_view text);
  void Release();

  char* chars_ = nullptr;
};
static_assert(sizeof(AnsiStr) == 4);

inline constexpr int32_t kParamsListSignature = 0x0FDE2E4B;
inline constexpr int32_t kRowMarkerParamType = 0xFF01;
inline constexpr std::string_view kRowMarkerName = "$NEW_ROW$";
inline constexpr uint8_t kItemStateEmpty = 0;
inline constexpr uint8_t kItemStateValue = 2;

// Converts a value to the form in which lists hold it: 8-bit strings become
// OLE strings, a reference is resolved (a list outlives the referenced
// variable), and the elements of a variant array are converted the same way.
ole::Variant ToListValue(const ole::RawVariant& value);
// The same, taking over a value that is already in list form.
ole::Variant ToListValue(ole::Variant&& value);
// True for names that Add refuses: only characters up to 32.
inline bool IsBlankName(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) > 32) return false;
  return true;
}
// False when ToListValue gives an equal copy.
bool NeedsListConversion(ole::VarType vt);

// One named value. Offsets (shared with the host): name 4, key 8,
// ParamType 12, State 16, value 24.
class TtovParamsListItem : public TObject {
 public:
  TtovParamsListItem(std::string_view name, const ole::RawVariant& value);
  TtovParamsListItem(std::string_view name, ole::Variant&& value);
  ~TtovParamsListItem() override = default;

  std::string_view Name() const { return name_.View(); }
  // Changes the name only; the search key stays as it was.
  void SetName(std::string_view name) { name_ = name; }
  std::string_view Key() const { return key_.View(); }
  void SetKey(std::string_view key) { key_ = key; }
  int32_t ParamType() const { return paramType_; }
  void SetParamType(int32_t value) { paramType_ = value; }
  uint8_t State() const { return state_; }
  void SetState(uint8_t value) { state_ = value; }

  const ole::Variant& Value() const { return value_; }
  ole::Variant GetValue() const { return value_; }
  void SetValue(const ole::RawVariant& value);
  void SetValue(ole::Variant&& value);
  bool IsRowMarker() const { return paramType_ == kRowMarkerParamType; }

  // Name, key, ParamType and State of the source; not the value.
  virtual void AssignAttributes(const TtovParamsListItem& source);

  // The host's view of the object, for layout checks.
  static void CheckLayout();

 private:
  AnsiStr name_;
  AnsiStr key_;
  int32_t paramType_ = 0;
  uint8_t state_ = kItemStateEmpty;
  [[maybe_unused]] uint8_t padding_[7] = {};  // the value starts at offset 24 on both targets
  ole::Variant value_;
};

// The ordered list of items; it owns them. Offsets (shared with the host):
// item array 4, count 8, capacity 12, signature 16, Tag 20.
// Index ranges (first, last) are inclusive: first below 0 counts as 0, last
// below 0 or beyond the end as the last index; last = -2 in IndexOf stops the
// search at the end of the current packet.
class TtovParamsList : public TObject {
 public:
  TtovParamsList();
  ~TtovParamsList() override;

  int32_t Count() const { return count_; }
  int32_t Signature() const { return signature_; }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t value) { tag_ = value; }

  // None when the index is outside 0 .. Count - 1.
  TtovParamsListItem* Items(int32_t index) const {
    return index < 0 || index >= count_ ? nullptr : items_[index];
  }
  // Replaces the entry without freeing the previous item.
  void SetItem(int32_t index, TtovParamsListItem* item);

  int32_t IndexOf(std::string_view name, int32_t first = 0, int32_t last = -1) const;
  // The same with the search key given: the name's lower-case form.
  int32_t IndexOfKey(std::string_view key, int32_t first = 0, int32_t last = -1) const;
  TtovParamsListItem* FindItem(std::string_view name, int32_t first = 0, int32_t last = -1) const;
  ole::Variant GetValue(std::string_view name, int32_t first = 0, int32_t last = -1) const;
  ole::Variant GetValueDef(std::string_view name, const ole::RawVariant& defaultValue,
                           int32_t first = 0, int32_t last = -1) const;
  TtovParamsListItem* SetValue(std::string_view name, const ole::RawVariant& value,
                               bool CreateIfMissing);

  // None when the name is blank (only characters up to 32).
  TtovParamsListItem* Add(std::string_view name, const ole::RawVariant& value);
  TtovParamsListItem* Add(std::string_view name, ole::Variant&& value);
  TtovParamsListItem* Insert(int32_t index, std::string_view name, const ole::RawVariant& value);
  TtovParamsListItem* Insert(int32_t index, std::string_view name, ole::Variant&& value);
  // The same with the key given, which must be the name's lower-case form.
  TtovParamsListItem* Insert(int32_t index, std::string_view name, std::string_view key,
                             ole::Variant&& value);
  void Delete(int32_t index);
  // Appends the items of the source themselves, in their order, and leaves
  // the source empty. Nothing moves when the room for them cannot be had.
  void TakeItems(TtovParamsList& source);
  virtual void Clear();

  virtual TtovParamsListItem* AddCopy(const TtovParamsListItem* item);
  bool AddItems(const TtovParamsList* source);
  bool AddItemsRange(const TtovParamsList* source, int32_t first, int32_t last);
  void AppendPacket(const TtovParamsList* source);
  void AddRowMarker();
  // The packet that begins at start: false when start is beyond the end.
  bool NextPacket(int32_t start, int32_t& last, bool& EndsWithMarker) const;

  // Appends the items of a list interface of either flavour (first .. last,
  // last below 0 meaning to the end). False when there is no interface.
  // A failing interface method raises EParamsIntfError.
  bool LoadFromIntf(ItovParamsList_* source, int32_t first = 0, int32_t last = -1);

  static void CheckLayout();

 private:
  // Where the list's items come from and where they go. key null: the
  // name's lower-case form.
  TtovParamsListItem* NewItem(std::string_view name, const std::string_view* key,
                              ole::Variant&& value);
  void FreeItem(TtovParamsListItem* item);
  void CheckSignature(int line) const;
  void Grow();
  void InsertEntry(int32_t index, TtovParamsListItem* item);
  // False for a blank name; raises EListError for an index outside 0 .. Count.
  bool CanInsert(int32_t index, std::string_view name) const;
  TtovParamsListItem* InsertItem(int32_t index, TtovParamsListItem* item);

  TtovParamsListItem** items_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t signature_ = kParamsListSignature;
  int32_t tag_ = 0;
  const void* itemClass_;  // identifies the item class that Add creates
};

}  // namespace zonte
