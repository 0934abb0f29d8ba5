// The items of one ProcessData call in one compact table: read once from the
// host's list, walked packet by packet, given the packets' texts, and handed
// back. Names, keys and texts lie in an arena of large blocks, values inline;
// the table is kept from call to call, so a call like the last allocates
// nothing of its own. What the host sees is what a params list loaded with
// LoadFromIntf and handed back with MoveToIntf shows it: the same calls on
// its lists, in the same order, with the same names, keys, values, types and
// states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ole/variant.h"
#include "params/params_list.h"

namespace zonte {

struct ItovParamsList_;

// Blocks of memory that stay where they are until Reset, which keeps them
// for the next use (those of ordinary size, up to a bound).
class TArena {
 public:
  TArena() = default;
  TArena(const TArena&) = delete;
  TArena& operator=(const TArena&) = delete;

  // n bytes (at least 1) at an address that is a multiple of align (a power
  // of two, at most 8).
  char* Allocate(size_t n, size_t align) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(next_) + align - 1) & ~(uintptr_t{align} - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(end_);
    if (next_ != nullptr && at <= end && n <= end - at) {
      next_ = reinterpret_cast<char*>(at + n);
      return reinterpret_cast<char*>(at);
    }
    return AllocateInNextBlock(n, align);
  }
  void Reset();

  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kKeptBlocks = 16;

 private:
  struct TBlock {
    std::unique_ptr<char[]> data;
    size_t size;
  };
  char* AllocateInNextBlock(size_t n, size_t align);

  std::vector<TBlock> blocks_;
  size_t block_ = 0;      // the block being filled
  char* next_ = nullptr;  // its first free byte; null when no block is ready
  char* end_ = nullptr;   // its end
};

class TPacketTable {
 public:
  TPacketTable() = default;
  ~TPacketTable() { Clear(); }
  TPacketTable(const TPacketTable&) = delete;
  TPacketTable& operator=(const TPacketTable&) = delete;

  // Appends the items of a list interface of either flavour, as
  // TtovParamsList::LoadFromIntf appends them to a list: names through the
  // host's wide form, the host's keys, types and states, values in list form
  // (a value that cannot be had in that form as an error value). False when
  // there is no interface. A failing method raises EParamsIntfError; the
  // items read until then stay.
  bool Load(ItovParamsList_* source);

  int32_t Count() const { return static_cast<int32_t>(entries_.Size()); }
  std::string_view Name(int32_t i) const { return {entries_[i].name, entries_[i].nameSize}; }
  const ole::RawVariant& Value(int32_t i) const { return entries_[i].value; }
  bool IsRowMarker(int32_t i) const { return entries_[i].paramType == kRowMarkerParamType; }

  // As TtovParamsList::NextPacket and IndexOf / IndexOfKey (key: the name's
  // lower-case form), over the items loaded.
  bool NextPacket(int32_t start, int32_t& last, bool& endsWithMarker) const;
  // The same, and at: IndexOfKey(key, start, last) for that packet, found on
  // the same walk.
  bool NextPacket(int32_t start, int32_t& last, bool& endsWithMarker, std::string_view key,
                  int32_t& at) const;
  int32_t IndexOf(std::string_view name, int32_t first, int32_t last) const;
  int32_t IndexOfKey(std::string_view key, int32_t first, int32_t last) const;

  // visit(name, value) for each item from start to last (both loaded) that
  // is not a row marker, in order.
  template <class Visit>
  void EachValue(int32_t start, int32_t last, Visit&& visit) const;

  // The value of item i becomes text + trailing as an OLE string.
  void SetText(int32_t i, std::string_view text, std::string_view trailing);
  // The name and key of the items that InsertText adds from here until the
  // next call of this or Clear. For a blank name false, and InsertText adds
  // nothing.
  bool SetInsertName(std::string_view name, std::string_view key);
  // A new item (ParamType 0, State 2) of the name set with that text, handed
  // back in front of the loaded item `before`; the loaded items keep their
  // indices. Calls come in ascending order of `before`.
  void InsertText(int32_t before, std::string_view text, std::string_view trailing);
  // The two in one.
  void InsertText(int32_t before, std::string_view name, std::string_view key,
                  std::string_view text, std::string_view trailing) {
    if (SetInsertName(name, key)) InsertText(before, text, trailing);
  }

  // Adds every item, the inserted ones where they belong, to the target as
  // MoveToIntf adds a list's items: through the A interface's Add with the
  // key that an item interface of ours would report, ParamType and State;
  // into a list of ours in place. A failing method raises EParamsIntfError;
  // the items not yet handed over are not.
  void HandBack(ItovParamsList_* target);

  // Empty, keeping the storage (up to a bound) for the next call.
  void Clear();

 private:
  struct TEntry {
    ole::RawVariant value;
    const char* name;  // zero-terminated, in the arena
    const char* key;
    uint32_t nameSize;
    uint32_t keySize;
    uint32_t reportedSize;    // of the name up to its first zero byte
    const char* reportedKey;  // what an item interface of ours reports as the
                              // key: null for an empty name
    int32_t paramType;
    uint8_t state;
    bool ownsValue;  // else the value is plain or its text lies in the arena
  };

  // A copy in the arena, zero-terminated.
  const char* Keep(std::string_view text);
  // The text as an OLE string in the arena: the byte length in front, a
  // zero character after. It is handed to the host as an in-parameter,
  // which the host copies; nobody frees it.
  ole::RawVariant ArenaText(std::u16string_view wide);
  // A copy in the arena of the host's string (null stays null).
  ole::RawVariant HostText(ole::Bstr text);
  ole::RawVariant TextValue(std::string_view text, std::string_view trailing);
  void SetValue(TEntry& entry, const ole::RawVariant& value, bool owns);

  template <class Item>
  void LoadItem(Item& source);
  template <class Emit>
  void EachInOrder(Emit&& emit);

  // The loaded entries: plain data, appended without a call.
  class TEntries {
   public:
    TEntries() = default;
    ~TEntries() { std::free(data_); }
    TEntries(const TEntries&) = delete;
    TEntries& operator=(const TEntries&) = delete;
    size_t Size() const { return size_; }
    TEntry* Data() { return data_; }
    const TEntry* Data() const { return data_; }
    TEntry& operator[](size_t i) { return data_[i]; }
    const TEntry& operator[](size_t i) const { return data_[i]; }
    // A new last entry, its fields unset.
    TEntry& Push() {
      if (size_ == capacity_) Grow();
      return data_[size_++];
    }
    void Pop() { --size_; }
    // Empty; the storage goes when it holds more than keep entries.
    void Clear(size_t keep);

   private:
    void Grow();
    TEntry* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  // The entry's name and key, and what an item interface of ours reports for
  // the name: the size up to its first zero byte, and the key (none for an
  // empty name). keep(text) gives a zero-terminated copy that lasts as long as
  // the entry; it is called for the name, the key and the reported key, in
  // this order.
  template <class KeepText>
  static void SetNames(TEntry& entry, std::string_view name, std::string_view key, KeepText&& keep);
  void SetNamesInArena(TEntry& entry, std::string_view name, std::string_view key);
  // An inserted item's entry (ParamType 0, State 2) without its names.
  static TEntry InsertedEntry(const ole::RawVariant& value);
  // A name read from the host in its host form, kept in the arena.
  std::string_view KeepHostNameForm(std::string_view name);
  // The value in list form (a text of the host's by reference copied into
  // the arena); true when `out` owns what it holds.
  bool ListValue(ole::Variant&& value, ole::RawVariant& out);

  TEntries entries_;
  bool anyOwned_ = false;  // some entry owns its value
  std::vector<std::pair<int32_t, TEntry>> inserted_;
  // The name and keys of the items inserted last, kept from call to call.
  struct TInserting {
    bool valid = false;
    std::string name;
    std::string key;
    std::string reportedKey;
    TEntry entry;  // points into the three, no value
  } inserting_;
  // What InsertText adds: inserting_.entry, or one whose names lie in the
  // arena; none when insertReady_ is false.
  TEntry insertEntry_{};
  bool insertReady_ = false;
  TArena arena_;
};

template <class Visit>
void TPacketTable::EachValue(int32_t start, int32_t last, Visit&& visit) const {
  if (start > last) return;
  for (const TEntry *at = &entries_[start], *end = at + (last - start + 1); at != end; ++at)
    if (at->paramType != kRowMarkerParamType)
      visit(std::string_view(at->name, at->nameSize), at->value);
}

}  // namespace zonte
