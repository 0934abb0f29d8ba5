#include "params/packet_table.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/ascii.h"
#include "common/byte_widen.h"
#include "params/intf_methods.h"
#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/platform.h"

namespace zonte {

// ---- TArena

char* TArena::AllocateInNextBlock(size_t n, size_t align) {
  for (;;) {
    if (block_ < blocks_.size()) {
      TBlock& block = blocks_[block_];
      char* const base = block.data.get();
      const size_t used = next_ == nullptr ? 0 : static_cast<size_t>(next_ - base);
      const size_t at = (used + align - 1) & ~(align - 1);
      if (at <= block.size && block.size - at >= n) {
        next_ = base + at + n;
        end_ = base + block.size;
        return base + at;
      }
      next_ = end_ = nullptr;
      if (used == 0 && block.size < n) {
        // Too small even when empty: an oversized block of its own goes in here.
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(block_),
                       TBlock{std::make_unique<char[]>(n + align), n + align});
        continue;
      }
      ++block_;
      continue;
    }
    const size_t size = n + align > kBlockSize ? n + align : kBlockSize;
    blocks_.push_back(TBlock{std::make_unique<char[]>(size), size});
  }
}

void TArena::Reset() {
  // Oversized blocks go, and ordinary ones beyond the bound.
  size_t kept = 0;
  for (size_t i = 0; i < blocks_.size();) {
    if (blocks_[i].size != kBlockSize || kept == kKeptBlocks) {
      blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++kept;
      ++i;
    }
  }
  block_ = 0;
  next_ = end_ = nullptr;
  if (!blocks_.empty()) {
    next_ = blocks_[0].data.get();
    end_ = next_ + blocks_[0].size;
  }
}

// ---- TPacketTable

void TPacketTable::TEntries::Grow() {
  const size_t capacity = capacity_ < 64 ? 64 : 2 * capacity_;
  if (capacity > SIZE_MAX / sizeof(TEntry)) throw std::bad_alloc();
  void* grown = std::realloc(data_, capacity * sizeof(TEntry));
  if (grown == nullptr) throw std::bad_alloc();
  data_ = static_cast<TEntry*>(grown);
  capacity_ = capacity;
}

void TPacketTable::TEntries::Clear(size_t keep) {
  size_ = 0;
  if (capacity_ <= keep) return;
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
}

namespace {

// Entries beyond this many are not kept for the next call.
constexpr size_t kKeptEntries = 16 * 1024;

void ClearOwned(ole::RawVariant& value, bool owns) {
  if (owns) ole::VariantClear(value);
}

}  // namespace

const char* TPacketTable::Keep(std::string_view text) {
  char* at = arena_.Allocate(text.size() + 1, 1);
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return at;
}

ole::RawVariant TPacketTable::ArenaText(std::u16string_view wide) {
  const uint32_t bytes = static_cast<uint32_t>(wide.size() * sizeof(char16_t));
  char* block = arena_.Allocate(4 + bytes + sizeof(char16_t), 4);
  std::memcpy(block, &bytes, 4);
  auto* chars = reinterpret_cast<char16_t*>(block + 4);
  if (bytes > 0) std::memcpy(chars, wide.data(), bytes);
  chars[wide.size()] = u'\0';
  ole::RawVariant value;
  ole::VariantInit(value);
  value.vt = ole::kVtBstr;
  value.bstrVal = chars;
  return value;
}

ole::RawVariant TPacketTable::TextValue(std::string_view text, std::string_view trailing) {
  // The full length, also past a zero byte, which an XML-RPC text may hold.
  const size_t n = text.size() + trailing.size();
  const uint32_t bytes = static_cast<uint32_t>(n * sizeof(char16_t));
  char* block = arena_.Allocate(4 + bytes + sizeof(char16_t), 4);
  auto* chars = reinterpret_cast<char16_t*>(block + 4);
  // ASCII is the same character in every code page; anything else takes the
  // code page's way.
  unsigned trailingHigh = 0;  // the trailing text is a few bytes, if any
  for (size_t i = 0; i < trailing.size(); ++i) {
    const auto byte = static_cast<unsigned char>(trailing[i]);
    trailingHigh |= byte;
    chars[text.size() + i] = byte;
  }
  if (!WidenBytes(text, chars) || trailingHigh >= 0x80) {
    std::string whole(text);
    whole.append(trailing);
    return ArenaText(platform::AnsiToWide(whole));
  }
  std::memcpy(block, &bytes, 4);
  chars[n] = u'\0';
  ole::RawVariant value;
  ole::VariantInit(value);
  value.vt = ole::kVtBstr;
  value.bstrVal = chars;
  return value;
}

void TPacketTable::SetValue(TEntry& entry, const ole::RawVariant& value, bool owns) {
  ClearOwned(entry.value, entry.ownsValue);
  entry.value = value;
  entry.ownsValue = owns;
}

namespace {

// The length of a C string (0 for none) and whether its bytes are ASCII.
size_t MeasureName(const char* text, bool& ascii) {
  unsigned high = 0;
  size_t n = 0;
  if (text != nullptr)
    for (; text[n] != '\0'; ++n) high |= static_cast<unsigned char>(text[n]);
  ascii = high < 0x80;
  return n;
}

// The ASCII lower case of every byte (the others stay).
constexpr struct TLowerBytes {
  unsigned char of[256];
  constexpr TLowerBytes() : of() {
    for (int c = 0; c < 256; ++c)
      of[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
} kLowerBytes;

// An ASCII name copied, and its lower case beside it; four bytes at a time.
inline void CopyAndLower(std::string_view name, char* copy, char* lowered) {
  const size_t n = name.size();
  size_t c = 0;
  for (; c + 4 <= n; c += 4) {
    uint32_t w;
    std::memcpy(&w, name.data() + c, 4);
    std::memcpy(copy + c, &w, 4);
    // The top bit of each byte from 'A' to 'Z' (no byte carries into the
    // next: all are below 0x80), moved to the case bit.
    const uint32_t upper = (w + 0x3F3F3F3Fu) & ~(w + 0x25252525u) & 0x80808080u;
    const uint32_t low = w | (upper >> 2);
    std::memcpy(lowered + c, &low, 4);
  }
  for (; c < n; ++c) {
    const auto byte = static_cast<unsigned char>(name[c]);
    copy[c] = static_cast<char>(byte);
    lowered[c] = static_cast<char>(kLowerBytes.of[byte]);
  }
}

// Values the list holds as the host hands them: nothing to convert, nothing owned.
bool IsPlainValue(ole::VarType vt) {
  return vt <= ole::kVtDate || vt == ole::kVtBool || (vt >= ole::kVtI1 && vt <= ole::kVtUI8);
}

}  // namespace

template <class KeepText>
void TPacketTable::SetNames(TEntry& entry, std::string_view name, std::string_view key,
                            KeepText&& keep) {
  entry.name = keep(name);
  entry.nameSize = static_cast<uint32_t>(name.size());
  entry.key = keep(key);
  entry.keySize = static_cast<uint32_t>(key.size());
  const std::string_view reported = intf::ReportedName(name);
  entry.reportedSize = static_cast<uint32_t>(reported.size());
  const std::string reportedKey = reported.empty() ? std::string() : intf::ReportedKey(name);
  entry.reportedKey = reportedKey.empty() ? nullptr : keep(reportedKey);
}

void TPacketTable::SetNamesInArena(TEntry& entry, std::string_view name, std::string_view key) {
  SetNames(entry, name, key, [this](std::string_view text) { return Keep(text); });
}

TPacketTable::TEntry TPacketTable::InsertedEntry(const ole::RawVariant& value) {
  TEntry entry;
  entry.paramType = 0;
  entry.state = kItemStateValue;
  entry.ownsValue = false;
  entry.value = value;
  return entry;
}

std::string_view TPacketTable::KeepHostNameForm(std::string_view name) {
  const std::string converted = intf::HostNameForm(name);
  return {Keep(converted), converted.size()};
}

ole::RawVariant TPacketTable::HostText(ole::Bstr text) {
  ole::RawVariant value;
  ole::VariantInit(value);
  value.vt = ole::kVtBstr;
  if (text == nullptr) return value;
  // The byte length in front of the characters comes with them.
  const char* const from = reinterpret_cast<const char*>(text) - 4;
  uint32_t bytes;
  std::memcpy(&bytes, from, 4);
  bytes &= ~uint32_t{1};  // whole characters
  char* block = arena_.Allocate(4 + bytes + sizeof(char16_t), 4);
  std::memcpy(block, from, 4 + bytes);
  std::memcpy(block, &bytes, 4);
  auto* chars = reinterpret_cast<char16_t*>(block + 4);
  chars[bytes / 2] = u'\0';
  value.bstrVal = chars;
  return value;
}

bool TPacketTable::ListValue(ole::Variant&& value, ole::RawVariant& out) {
  if (value.vt == (ole::kVtBstr | ole::kVtByRef) && value.byref != nullptr) {
    out = HostText(*static_cast<const ole::Bstr*>(value.byref));
    return false;
  }
  ole::Variant listForm = intf::HostValueInListForm(std::move(value));
  out = listForm;
  const bool owns = ole::OwnsContent(listForm.vt);
  ole::VariantInit(listForm);  // the entry owns it from here on
  return owns;
}

namespace {

// An item of a list of ours, read in place; its value a copy in the form an
// item interface of ours reports.
class TOwnSourceItem {
 public:
  explicit TOwnSourceItem(const TtovParamsListItem& item) : item_(item) {}
  const char* Name() { return item_.Name(); }
  // Fills a cleared variant; the caller owns what it holds.
  void Value(ole::RawVariant& out) {
    ole::Variant value = item_.Value();
    std::memcpy(&out, static_cast<const ole::RawVariant*>(&value), sizeof out);
    ole::VariantInit(value);
  }
  const char* Key() { return item_.Key(); }
  int32_t ParamType() { return item_.ParamType(); }
  uint8_t State() { return item_.State(); }

 private:
  intf::TOwnItem item_;
};

// An item of the host's, through its A interface; its methods looked up once.
class THostSourceItem {
 public:
  explicit THostSourceItem(ItovParamsListItemA* item) : item_(item), methods_(*item->vtbl) {}
  const char* Name() { return methods_.GetName(item_); }
  void Value(ole::RawVariant& out) {
    const HResult hr = methods_.GetValue(item_, &out);
    if (!Succeeded(hr)) [[unlikely]] {
      ole::VariantInit(out);  // what a failed call left there is not ours
      RaiseHResult(hr, "GetValue");
    }
  }
  const char* Key() { return methods_.GetKey(item_); }
  int32_t ParamType() { return methods_.GetParamType(item_); }
  uint8_t State() { return methods_.GetState(item_); }

 private:
  ItovParamsListItemA* item_;
  const ItovParamsListItemAVtbl& methods_;
};

}  // namespace

// The calls on a source item, in the order a copy into a params list makes
// them: the name, the value, and for a name that is not blank the key, then
// ParamType and State.
template <class Item>
void TPacketTable::LoadItem(Item& source) {
  const char* given = source.Name();
  bool ascii = true;
  std::string_view name(given ? given : "", MeasureName(given, ascii));
  if (!ascii) [[unlikely]]
    name = KeepHostNameForm(name);
  ole::RawVariant value;
  ole::VariantInit(value);
  source.Value(value);
  // Blank: only characters up to 32; a name rarely starts with one.
  if (name.empty() || (static_cast<unsigned char>(name[0]) <= 32 && IsBlankName(name)))
      [[unlikely]] {
    ole::VariantClear(value);
    return;
  }
  const char* key = source.Key();
  if (key == nullptr) key = "";
  TEntry* entry;
  try {
    entry = &entries_.Push();
  } catch (...) {
    ole::VariantClear(value);
    throw;
  }
  entry->ownsValue = false;
  try {
    if (IsPlainValue(value.vt)) [[likely]] {
      std::memcpy(&entry->value, &value, sizeof entry->value);
    } else if (value.vt == (ole::kVtBstr | ole::kVtByRef) && value.byref != nullptr) {
      // The host's own string: its characters are copied here, not into a
      // string of their own.
      entry->value = HostText(*static_cast<const ole::Bstr*>(value.byref));
    } else {
      ole::Variant taken;
      std::memcpy(static_cast<ole::RawVariant*>(&taken), &value, sizeof value);
      entry->ownsValue = ListValue(std::move(taken), entry->value);
      anyOwned_ = anyOwned_ || entry->ownsValue;
    }
    if (ascii) [[likely]] {
      // The name and the key an item interface of ours reports for it (its
      // ASCII lower case) side by side, each zero-terminated, in one pass.
      const size_t n = name.size();
      char* names = arena_.Allocate(2 * n + 2, 1);
      char* lowered = names + n + 1;
      CopyAndLower(name, names, lowered);
      names[n] = lowered[n] = '\0';
      entry->name = names;
      entry->nameSize = static_cast<uint32_t>(n);
      entry->reportedSize = static_cast<uint32_t>(n);  // a C string has no zero inside
      entry->reportedKey = lowered;
      // The host's key is mostly that lower case: then it is not copied.
      size_t k = 0;
      while (k < n && key[k] == lowered[k]) ++k;
      const bool same = k == n && key[n] == '\0';
      if (!same) k = std::strlen(key);
      entry->key = same ? lowered : Keep({key, k});
      entry->keySize = static_cast<uint32_t>(k);
    } else {
      SetNamesInArena(*entry, name, key);
    }
    entry->paramType = source.ParamType();
    entry->state = source.State();
  } catch (...) {
    ClearOwned(entry->value, entry->ownsValue);
    entries_.Pop();
    throw;
  }
}

namespace {

TtovParamsList* OwnList(ItovParamsList_* intf) {
  TtovParamsListWrap* wrap = TtovParamsListWrap::FromIntf(intf);
  return wrap ? wrap->List() : nullptr;
}

}  // namespace

bool TPacketTable::Load(ItovParamsList_* source) {
  if (source == nullptr) return false;
  if (TtovParamsList* own = OwnList(source)) {
    const int32_t count = own->Count();
    for (int32_t i = 0; i < count; ++i)
      if (const TtovParamsListItem* item = own->Items(i)) {
        TOwnSourceItem from(*item);
        LoadItem(from);
      }
    return true;
  }
  // Where the list has no item there is nothing to read; each item is let go
  // after its entry is made.
  IntfRef<ItovParamsListA> list = ListFlavourA(source);
  ItovParamsListA* const from = list.Get();
  const int32_t count = from->vtbl->base.GetCount(AsListBase(from));
  for (int32_t i = 0; i < count; ++i) {
    ItovParamsListItemA* got = nullptr;
    CheckHResult(from->vtbl->GetItem(from, i, &got), "GetItem");
    if (got == nullptr) continue;
    const IntfRef<ItovParamsListItemA> item(got);
    THostSourceItem host(got);
    LoadItem(host);
  }
  return true;
}

bool TPacketTable::NextPacket(int32_t start, int32_t& last, bool& endsWithMarker) const {
  const int32_t count = Count();
  if (start < 0) start = 0;
  if (start > count - 1) return false;
  const TEntry* const first = &entries_[0];
  const TEntry* const final = first + (count - 1);
  const TEntry* at = first + start;
  while (at->paramType != kRowMarkerParamType && at != final) ++at;
  endsWithMarker = at->paramType == kRowMarkerParamType;
  last = static_cast<int32_t>(at - first);
  return true;
}

bool TPacketTable::NextPacket(int32_t start, int32_t& last, bool& endsWithMarker,
                              std::string_view key, int32_t& at) const {
  const int32_t count = Count();
  if (start < 0) start = 0;
  if (start > count - 1) return false;
  const TEntry* const first = entries_.Data();
  const TEntry* const final = first + (count - 1);
  const size_t size = key.size();
  const TEntry* entry = first + start;
  const TEntry* found = nullptr;
  for (;; ++entry) {
    if (entry->keySize == size && (size == 0 || std::memcmp(entry->key, key.data(), size) == 0)) {
      found = entry;
      break;
    }
    if (entry->paramType == kRowMarkerParamType || entry == final) break;
  }
  // The rest of the packet after the item found.
  while (entry->paramType != kRowMarkerParamType && entry != final) ++entry;
  endsWithMarker = entry->paramType == kRowMarkerParamType;
  last = static_cast<int32_t>(entry - first);
  at = found == nullptr ? -1 : static_cast<int32_t>(found - first);
  return true;
}

int32_t TPacketTable::IndexOf(std::string_view name, int32_t first, int32_t last) const {
  if (Count() == 0) return -1;
  return IndexOfKey(platform::AnsiLowerCase(name), first, last);
}

int32_t TPacketTable::IndexOfKey(std::string_view key, int32_t first, int32_t last) const {
  const int32_t count = Count();
  if (count == 0) return -1;
  const bool toPacketEnd = last == -2;
  if (first < 0) first = 0;
  if (last < 0 || last >= count) last = count - 1;
  if (first > last) return -1;
  const TEntry* const entries = &entries_[0];
  const size_t size = key.size();
  for (const TEntry *at = entries + first, *end = entries + last + 1; at != end; ++at) {
    if (at->keySize == size && (size == 0 || std::memcmp(at->key, key.data(), size) == 0))
      return static_cast<int32_t>(at - entries);
    if (toPacketEnd && at->paramType == kRowMarkerParamType) return -1;
  }
  return -1;
}

void TPacketTable::SetText(int32_t i, std::string_view text, std::string_view trailing) {
  SetValue(entries_[i], TextValue(text, trailing), false);
}

bool TPacketTable::SetInsertName(std::string_view name, std::string_view key) {
  // Every call gives the same name and key: kept once, outside the arena
  // (never a blank name). Entries inserted before point into the kept
  // strings, so a different name then gets copies in the arena.
  insertReady_ = false;
  if (!(inserting_.valid && name == inserting_.name && key == inserting_.key)) {
    if (IsBlankName(name)) return false;
    ole::RawVariant none;
    ole::VariantInit(none);
    if (!inserted_.empty()) {
      insertEntry_ = InsertedEntry(none);
      SetNamesInArena(insertEntry_, name, key);
      insertReady_ = true;
      return true;
    }
    inserting_.valid = false;
    inserting_.entry = InsertedEntry(none);
    std::string* const into[] = {&inserting_.name, &inserting_.key, &inserting_.reportedKey};
    size_t kept = 0;
    SetNames(inserting_.entry, name, key, [&into, &kept](std::string_view text) {
      into[kept]->assign(text);
      return into[kept++]->c_str();
    });
    inserting_.valid = true;
  }
  insertEntry_ = inserting_.entry;
  insertReady_ = true;
  return true;
}

void TPacketTable::InsertText(int32_t before, std::string_view text, std::string_view trailing) {
  if (!insertReady_) return;
  const ole::RawVariant value = TextValue(text, trailing);
  inserted_.emplace_back(before, insertEntry_).second.value = value;
}

template <class Emit>
void TPacketTable::EachInOrder(Emit&& emit) {
  // Each inserted item goes in front of the loaded item it names, or after
  // the last.
  TEntry* const first = entries_.Data();
  const int32_t count = Count();
  TEntry* const end = first + count;
  TEntry* at = first;
  for (auto& [before, entry] : inserted_) {
    for (TEntry* const upTo = first + (before < count ? before : count); at < upTo; ++at) emit(*at);
    emit(entry);
  }
  for (; at != end; ++at) emit(*at);
}

void TPacketTable::HandBack(ItovParamsList_* target) {
  if (target == nullptr) return;
  if (TtovParamsList* own = OwnList(target)) {
    // In place, as the items of a list would move there: the name as GetName
    // hands it out, the list's own key for it; a blank name is not added.
    EachInOrder([own](TEntry& entry) {
      const std::string_view name(entry.name, entry.reportedSize);
      ole::Variant value;
      if (entry.ownsValue) {
        std::memcpy(static_cast<ole::RawVariant*>(&value), &entry.value, sizeof entry.value);
        ole::VariantInit(entry.value);
        entry.ownsValue = false;
      } else {
        ole::VariantCopy(value, entry.value);
      }
      TtovParamsListItem* item = own->Add(name, std::move(value));
      if (item == nullptr) return;
      item->SetParamType(entry.paramType);
      item->SetState(entry.state);
    });
    return;
  }
  // Through the A interface: Add copies the value it is handed.
  IntfRef<ItovParamsListA> to = ListFlavourA(target);
  ItovParamsListA* list = to.Get();
  const auto add = list->vtbl->Add;
  EachInOrder([list, add](TEntry& entry) {
    ItovParamsListItemA* added = nullptr;
    const HResult hr =
        add(list, entry.reportedSize == 0 ? nullptr : entry.name, &entry.value, &added);
    const IntfRef<ItovParamsListItemA> item(added);
    CheckHResult(hr, "Add");
    if (added == nullptr) return;
    const ItovParamsListItemAVtbl& methods = *added->vtbl;
    methods.SetKey(added, entry.reportedKey);
    methods.SetParamType(added, entry.paramType);
    methods.SetState(added, entry.state);
  });
}

void TPacketTable::Clear() {
  if (anyOwned_)
    for (int32_t i = 0; i < Count(); ++i) ClearOwned(entries_[i].value, entries_[i].ownsValue);
  anyOwned_ = false;
  entries_.Clear(kKeptEntries);
  inserted_.clear();
  insertReady_ = false;
  if (inserted_.capacity() > kKeptEntries)
    std::vector<std::pair<int32_t, TEntry>>().swap(inserted_);
  arena_.Reset();
}

}  // namespace zonte
