/*
 * Test doubles for the host's parameter lists. THostList keeps a vector of THostItem and exposes
 * it through two vtable objects, an A flavour taking char names and a W flavour taking char16_t
 * names. Their stdcall entry points record each call in `calls`, and the optional hook, or record
 * entries the tests do not expect in `unexpected`. Each call that hands out an item builds a
 * reference-counted item object that refers to its item by index. TRawHostList instead lays out a
 * list in memory with fixed offsets and length-prefixed strings, for code that reads the list
 * directly.
 */
#include "test_host_list.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace zonte::abi {

namespace {

// Returned by the entries the double does not implement: AddItems, AddItemsRange, Insert and
// AddItem.
constexpr HResult kENotImpl = static_cast<HResult>(0x80004001);

// A null name becomes the empty string, so Called records only the method name and IndexOf matches
// only an item whose key is empty.
std::string NameOf(const char* name) {
  return name != nullptr ? name : "";
}
std::string NameOf(const char16_t* name) {
  // Wide names are turned into ANSI text, so both flavours search the same ANSI keys.
  return name != nullptr ? platform::WideToAnsi(name) : "";
}

// Only the ASCII letters A to Z are lowered and every other byte is kept, so "Data Source" becomes
// "data source". That is the key IndexOf compares against.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// A value handed in: VT 0x0100 carries ANSI text in the A flavour and UTF-16
// in the W flavour, 0x0102 UTF-16 in both; the list keeps OLE strings.
ole::Variant ValueIn(const ole::RawVariant* value, bool wide) {
  // A null value is stored as an empty Variant.
  if (value == nullptr) return ole::Variant();
  // A string VT whose pointer is null is not converted here; it falls through to the plain copy at
  // the end.
  if (value->vt == ole::kVtString && value->pszVal != nullptr) {
    if (wide) return ole::Variant::FromWide(value->pwszVal);
    return ole::Variant::FromWide(platform::AnsiToWide(value->pszVal));
  }
  if (value->vt == ole::kVtUString && value->pwszVal != nullptr)
    return ole::Variant::FromWide(value->pwszVal);
  // Every other type is copied as it stands.
  return ole::Variant(*value);
}

// Out VARIANTs are overwritten without being cleared first.
void ValueOut(const ole::RawVariant& value, ole::RawVariant* out) {
  // Initialising first gives VariantCopy an empty destination rather than whatever the caller left
  // there.
  ole::VariantInit(*out);
  ole::VariantCopy(*out, value);
}

// The A and W objects both lead back, through their owner field, to the same THostList.
THostList::TListObject* ListOf(void* self) {
  return static_cast<THostList::TListObject*>(self);
}

}  // namespace

// One item object per call that hands out an item; it refers to its item by
// index and keeps copies of the names it reports.
struct THostList::TItemObject {
  // Must stay the first field: callers reach the methods through the object's first pointer.
  const void* vtbl;
  THostList* owner;
  // Not adjusted when Clear or Delete changes the list. Item() then uses at(), which throws
  // std::out_of_range once the index runs past the end.
  size_t index;
  // Starts at 1 for the caller's reference; the object is freed when this reaches 0.
  int refs;
  // Copies taken when the object is made. Pointers returned by GetKey and GetName therefore come
  // from this object, not from the list item.
  std::string name, key;
  std::u16string nameW;

  THostItem& Item() { return owner->items.at(index); }
  static TItemObject* Of(void* self) { return static_cast<TItemObject*>(self); }
};

namespace {

using TItemObject = THostList::TItemObject;

// Answers only the two item interface IDs, returning this same object for both and counting one
// more reference.
HResult __attribute__((stdcall)) ItemQuery(void* self, const Guid* iid, void** out) {
  *out = nullptr;
  if (*iid == kIidItovParamsListItemA || *iid == kIidItovParamsListItemW) {
    *out = self;
    ++TItemObject::Of(self)->refs;
    return kSOk;
  }
  return kENoInterface;
}
uint32_t __attribute__((stdcall)) ItemAddRef(void* self) {
  return ++TItemObject::Of(self)->refs;
}
// Lowering liveItems on each free lets a test check that every item handed out was released.
uint32_t __attribute__((stdcall)) ItemRelease(void* self) {
  TItemObject* item = TItemObject::Of(self);
  int left = --item->refs;
  if (left == 0) {
    --item->owner->liveItems;
    testing::HighDelete(item);
  }
  return uint32_t(left);
}
// The key is set both on this object's copy and on the list item, so GetKey and later lookups
// agree.
void __attribute__((stdcall)) ItemSetKey(void* self, const char* key) {
  TItemObject* item = TItemObject::Of(self);
  item->key = NameOf(key);
  item->Item().key = item->key;
}
void __attribute__((stdcall)) ItemSetParamType(void* self, int32_t value) {
  TItemObject::Of(self)->Item().paramType = value;
}
void __attribute__((stdcall)) ItemSetState(void* self, int32_t value) {
  // Only the low byte of the value is kept.
  TItemObject::Of(self)->Item().state = uint8_t(value);
}
const char* __attribute__((stdcall)) ItemGetKey(void* self) {
  TItemObject* item = TItemObject::Of(self);
  // An empty key is reported as a null pointer, not as "".
  return item->key.empty() ? nullptr : item->key.c_str();
}
int32_t __attribute__((stdcall)) ItemGetParamType(void* self) {
  return TItemObject::Of(self)->Item().paramType;
}
uint8_t __attribute__((stdcall)) ItemGetState(void* self) {
  return TItemObject::Of(self)->Item().state;
}
// The A flavour converts ANSI text to a wide OLE string.
HResult __attribute__((stdcall)) ItemSetValue(void* self, const ole::RawVariant* value) {
  TItemObject::Of(self)->Item().value = ValueIn(value, false);
  return kSOk;
}
// The W flavour reads the pointer as UTF-16.
HResult __attribute__((stdcall)) ItemSetValueW(void* self, const ole::RawVariant* value) {
  TItemObject::Of(self)->Item().value = ValueIn(value, true);
  return kSOk;
}
HResult __attribute__((stdcall)) ItemGetValue(void* self, ole::RawVariant* result) {
  ValueOut(TItemObject::Of(self)->Item().value, result);
  return kSOk;
}
// Recorded as unexpected but still applied to the list item. This object's name copy is left as it
// was, so GetName keeps reporting the old name.
void __attribute__((stdcall)) ItemSetName(void* self, const char* name) {
  TItemObject* item = TItemObject::Of(self);
  item->owner->unexpected.push_back("Item.SetName");
  item->Item().name = NameOf(name);
}
const char* __attribute__((stdcall)) ItemGetName(void* self) {
  TItemObject* item = TItemObject::Of(self);
  return item->name.empty() ? nullptr : item->name.c_str();
}
// 0xFF01 is the paramType ListAddRowMarker gives its marker items.
uint8_t __attribute__((stdcall)) ItemIsRowMarker(void* self) {
  return TItemObject::Of(self)->Item().paramType == 0xFF01;
}
void __attribute__((stdcall)) ItemSetNameW(void* self, const char16_t* name) {
  TItemObject* item = TItemObject::Of(self);
  item->owner->unexpected.push_back("Item.SetNameW");
  item->Item().name = NameOf(name);
}
const char16_t* __attribute__((stdcall)) ItemGetNameW(void* self) {
  TItemObject* item = TItemObject::Of(self);
  return item->nameW.empty() ? nullptr : item->nameW.c_str();
}

// Slot order must match the interface the caller uses; moving an entry shifts every later call.
// ItemGetValue fills two slots, because the list stores OLE strings for both flavours.
const void* const kItemTable[] = {
    reinterpret_cast<const void*>(&ItemQuery),
    reinterpret_cast<const void*>(&ItemAddRef),
    reinterpret_cast<const void*>(&ItemRelease),
    reinterpret_cast<const void*>(&ItemSetKey),
    reinterpret_cast<const void*>(&ItemSetParamType),
    reinterpret_cast<const void*>(&ItemSetState),
    reinterpret_cast<const void*>(&ItemGetKey),
    reinterpret_cast<const void*>(&ItemGetParamType),
    reinterpret_cast<const void*>(&ItemGetState),
    reinterpret_cast<const void*>(&ItemSetValue),
    reinterpret_cast<const void*>(&ItemGetValue),
    reinterpret_cast<const void*>(&ItemSetName),
    reinterpret_cast<const void*>(&ItemGetName),
    reinterpret_cast<const void*>(&ItemIsRowMarker),
    reinterpret_cast<const void*>(&ItemSetNameW),
    reinterpret_cast<const void*>(&ItemGetNameW),
    reinterpret_cast<const void*>(&ItemSetValueW),
    reinterpret_cast<const void*>(&ItemGetValue),
};

// The caller receives the single reference. nameW is converted from the ANSI name copied here.
void* NewItemObject(THostList* owner, size_t index) {
  auto* item = testing::HighNew<TItemObject>(TItemObject{kItemTable, owner, index, 1, {}, {}, {}});
  item->name = owner->items[index].name;
  item->key = owner->items[index].key;
  item->nameW = platform::AnsiToWide(item->name);
  ++owner->liveItems;
  return item;
}

// ---- List methods, shared by both flavours where the types allow.

HResult __attribute__((stdcall)) ListQuery(void* self, const Guid* iid, void** out) {
  *out = nullptr;
  // A flavour hands out only its own interface unless bothFlavours is set; otherwise the other ID
  // gets kENoInterface.
  THostList* owner = ListOf(self)->owner;
  const bool wide = ListOf(self)->wide;
  if (*iid == kIidItovParamsListA && (owner->bothFlavours || !wide)) *out = owner->A();
  if (*iid == kIidItovParamsListW && (owner->bothFlavours || wide)) *out = owner->W();
  if (*out == nullptr) return kENoInterface;
  // The count is kept once on the owner for both objects. ListRelease never frees anything, since
  // the objects live as long as THostList.
  ++owner->refs;
  return kSOk;
}
uint32_t __attribute__((stdcall)) ListAddRef(void* self) {
  return ++ListOf(self)->owner->refs;
}
uint32_t __attribute__((stdcall)) ListRelease(void* self) {
  return --ListOf(self)->owner->refs;
}
int32_t __attribute__((stdcall)) ListGetCount(void* self) {
  THostList* owner = ListOf(self)->owner;
  // Recorded with no name part, so the entry reads just "GetCount".
  owner->Called("GetCount", "");
  return int32_t(owner->items.size());
}
int32_t __attribute__((stdcall)) ListGetSignature(void*) {
  return 0;
}
int32_t __attribute__((stdcall)) ListGetTag(void* self) {
  ListOf(self)->owner->unexpected.push_back("GetTag");
  return 0;
}
void __attribute__((stdcall)) ListSetTag(void* self, int32_t) {
  ListOf(self)->owner->unexpected.push_back("SetTag");
}
void __attribute__((stdcall)) ListClear(void* self) {
  THostList* owner = ListOf(self)->owner;
  owner->Called("Clear", "");
  // Item objects handed out earlier keep their now stale indices.
  owner->items.clear();
}
void __attribute__((stdcall)) ListDelete(void* self, int32_t index) {
  THostList* owner = ListOf(self)->owner;
  owner->Called("Delete", "");
  // An out-of-range index is ignored, though the call is still recorded.
  if (index >= 0 && size_t(index) < owner->items.size())
    owner->items.erase(owner->items.begin() + index);
}
uint8_t __attribute__((stdcall)) ListNextPacket(void* self, int32_t, int32_t*, uint8_t*) {
  ListOf(self)->owner->unexpected.push_back("NextPacket");
  return 0;
}
void __attribute__((stdcall)) ListAddRowMarker(void* self) {
  THostList* owner = ListOf(self)->owner;
  owner->Called("AddRowMarker", "");
  // Consecutive markers collapse: calling twice in a row adds only one.
  if (!owner->items.empty() && owner->items.back().paramType == 0xFF01) return;
  THostItem marker;
  marker.name = "$NEW_ROW$";
  marker.key = "$new_row$";
  marker.paramType = 0xFF01;
  marker.value = ole::Variant::Null();
  owner->items.push_back(std::move(marker));
}
void __attribute__((stdcall)) ListAppendPacket(void* self, void*) {
  ListOf(self)->owner->unexpected.push_back("AppendPacket");
}
HResult __attribute__((stdcall)) ListGetItem(void* self, int32_t index, void** result) {
  *result = nullptr;
  THostList* owner = ListOf(self)->owner;
  // The index goes into the record, e.g. "GetItem:3". An index out of range still returns kSOk,
  // with a null result.
  owner->Called("GetItem", std::to_string(index));
  if (index >= 0 && size_t(index) < owner->items.size())
    *result = NewItemObject(owner, size_t(index));
  return kSOk;
}
HResult __attribute__((stdcall)) ListAddItems(void* self, void*, uint8_t* result) {
  *result = 0;
  ListOf(self)->owner->unexpected.push_back("AddItems");
  return kENotImpl;
}
HResult __attribute__((stdcall))
ListAddItemsRange(void* self, void*, int32_t, int32_t, uint8_t* result) {
  *result = 0;
  ListOf(self)->owner->unexpected.push_back("AddItemsRange");
  return kENotImpl;
}

// Char is char for the A table and char16_t for the W table; the matching NameOf overload converts
// the name.
template <class Char>
HResult __attribute__((stdcall))
ListFindItem(void* self, const Char* name, int32_t, int32_t, void** result) {
  *result = nullptr;
  THostList* owner = ListOf(self)->owner;
  owner->Called("FindItem", NameOf(name));
  // The lookup ignores ASCII case. A missing name gives a null result but still kSOk.
  int index = owner->IndexOf(NameOf(name));
  if (index >= 0) *result = NewItemObject(owner, size_t(index));
  return kSOk;
}
template <class Char>
HResult __attribute__((stdcall))
ListIndexOf(void* self, const Char* name, int32_t, int32_t, int32_t* result) {
  *result = -1;
  THostList* owner = ListOf(self)->owner;
  owner->Called("IndexOf", NameOf(name));
  *result = owner->IndexOf(NameOf(name));
  return kSOk;
}
template <class Char>
HResult __attribute__((stdcall))
ListGetValue(void* self, const Char* name, int32_t, int32_t, ole::RawVariant* result) {
  // Zeroed first, so the result is empty when the call fails or the name is missing.
  std::memset(result, 0, sizeof(*result));
  THostList* owner = ListOf(self)->owner;
  owner->Called("GetValue", NameOf(name));
  // failGetValue lets a test simulate a failing host; the call is still recorded.
  if (owner->failGetValue) return kEUnexpected;
  int index = owner->IndexOf(NameOf(name));
  if (index >= 0) ValueOut(owner->items[size_t(index)].value, result);
  return kSOk;
}
template <class Char>
HResult __attribute__((stdcall))
ListGetValueDef(void* self, const Char* name, const ole::RawVariant* def, int32_t, int32_t,
                ole::RawVariant* result) {
  std::memset(result, 0, sizeof(*result));
  THostList* owner = ListOf(self)->owner;
  owner->Called("GetValueDef", NameOf(name));
  int index = owner->IndexOf(NameOf(name));
  // When the name is missing, the caller's default is copied, so def must then be non-null.
  ValueOut(
      index >= 0 ? static_cast<const ole::RawVariant&>(owner->items[size_t(index)].value) : *def,
      result);
  return kSOk;
}
template <class Char>
HResult __attribute__((stdcall))
ListAdd(void* self, const Char* name, const ole::RawVariant* value, void** result) {
  *result = nullptr;
  THostList* owner = ListOf(self)->owner;
  std::string text = NameOf(name);
  owner->Called("Add", text);
  // A name made only of bytes 0 to 31 and spaces, or an empty one, adds nothing and returns a null
  // result. The explicit length of 33 keeps the leading \0 inside the set.
  if (text.find_first_not_of(std::string_view("\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20\21\22\23"
                                              "\24\25\26\27\30\31\32\33\34\35\36\37 ",
                                              33)) == std::string::npos)
    return kSOk;
  // No duplicate check: a repeated name is appended again, and IndexOf then finds the first one.
  THostItem item;
  item.name = text;
  item.key = AsciiLower(text);
  item.value = ValueIn(value, ListOf(self)->wide);
  owner->items.push_back(std::move(item));
  *result = NewItemObject(owner, owner->items.size() - 1);
  return kSOk;
}
template <class Char>
HResult __attribute__((stdcall))
ListInsert(void* self, int32_t, const Char*, const ole::RawVariant*, void** result) {
  *result = nullptr;
  ListOf(self)->owner->unexpected.push_back("Insert");
  return kENotImpl;
}
template <class Char>
HResult __attribute__((stdcall))
ListSetValue(void* self, const Char* name, const ole::RawVariant* value, uint8_t create,
             void** result) {
  *result = nullptr;
  THostList* owner = ListOf(self)->owner;
  std::string text = NameOf(name);
  // Recorded as "SetValue+create:Name" or "SetValue:Name".
  owner->Called(create ? "SetValue+create" : "SetValue", text);
  int index = owner->IndexOf(text);
  // A missing name without create changes nothing and returns kSOk with a null result.
  if (index < 0 && !create) return kSOk;
  if (index < 0) {
    THostItem item;
    item.name = text;
    item.key = AsciiLower(text);
    owner->items.push_back(std::move(item));
    index = int(owner->items.size() - 1);
  }
  owner->items[size_t(index)].value = ValueIn(value, ListOf(self)->wide);
  *result = NewItemObject(owner, size_t(index));
  return kSOk;
}
HResult __attribute__((stdcall)) ListAddItem(void* self, void*, void** result) {
  *result = nullptr;
  ListOf(self)->owner->unexpected.push_back("AddItem");
  return kENotImpl;
}

// One table per flavour; the slot order must match the list interface just as kItemTable does for
// items.
template <class Char>
struct TListTable {
  static inline const void* const kTable[] = {
      reinterpret_cast<const void*>(&ListQuery),
      reinterpret_cast<const void*>(&ListAddRef),
      reinterpret_cast<const void*>(&ListRelease),
      reinterpret_cast<const void*>(&ListGetCount),
      reinterpret_cast<const void*>(&ListGetSignature),
      reinterpret_cast<const void*>(&ListGetTag),
      reinterpret_cast<const void*>(&ListSetTag),
      reinterpret_cast<const void*>(&ListClear),
      reinterpret_cast<const void*>(&ListDelete),
      reinterpret_cast<const void*>(&ListNextPacket),
      reinterpret_cast<const void*>(&ListAddRowMarker),
      reinterpret_cast<const void*>(&ListAppendPacket),
      reinterpret_cast<const void*>(&ListGetItem),
      reinterpret_cast<const void*>(&ListAddItems),
      reinterpret_cast<const void*>(&ListAddItemsRange),
      reinterpret_cast<const void*>(&ListFindItem<Char>),
      reinterpret_cast<const void*>(&ListIndexOf<Char>),
      reinterpret_cast<const void*>(&ListGetValue<Char>),
      reinterpret_cast<const void*>(&ListGetValueDef<Char>),
      reinterpret_cast<const void*>(&ListAdd<Char>),
      reinterpret_cast<const void*>(&ListInsert<Char>),
      reinterpret_cast<const void*>(&ListSetValue<Char>),
      reinterpret_cast<const void*>(&ListAddItem),
  };
};

}  // namespace

// Both list objects hold this pointer, which ties them to this instance.
THostList::THostList()
    : a_(testing::MakeHigh<TListObject>(TListObject{TListTable<char>::kTable, this, false})),
      w_(testing::MakeHigh<TListObject>(TListObject{TListTable<char16_t>::kTable, this, true})) {}

THostList::~THostList() = default;

// Entries read "method" or "method:name"; the hook gets the two parts separately.
void THostList::Called(const std::string& method, const std::string& name) {
  calls.push_back(name.empty() ? method : method + ":" + name);
  if (hook) hook(method, name);
}

// The first item with a matching key wins, so duplicates after it are never found.
int THostList::IndexOf(const std::string& name) const {
  const std::string key = AsciiLower(name);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].key == key) return int(i);
  return -1;
}

// Appends without checking for an existing name, like ListAdd.
void THostList::Put(const std::string& name, const ole::RawVariant& value) {
  THostItem item;
  item.name = name;
  item.key = AsciiLower(name);
  item.value = ole::Variant(value);
  items.push_back(std::move(item));
}

void THostList::PutText(const std::string& name, const std::string& text) {
  // Text is stored as a wide OLE string, the same form ListAdd and SetValue store.
  Put(name, ole::Variant::FromWide(platform::AnsiToWide(text)));
}

void THostList::PutInt(const std::string& name, int32_t value) {
  Put(name, ole::Variant::FromInt32(value));
}

const THostItem* THostList::Find(const std::string& name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : &items[size_t(index)];
}

std::string THostList::TextOf(const std::string& name) const {
  const THostItem* item = Find(name);
  if (item == nullptr) return "<none>";
  std::string text;
  if (!ole::ToAnsi(item->value, text)) return "<not text>";
  return text;
}

// ---- The raw list object.

TRawHostList::TRawHostList() : layout_(testing::MakeHigh<TLayout>()) {
  layout_->signature = 0x0FDE2E4B;
  // Pins the field offsets, so any change to the structs that would move the layout code reads
  // fails the build.
  static_assert(offsetof(TLayout, items) == 4 && offsetof(TLayout, count) == 8 &&
                offsetof(TLayout, signature) == 16);
  static_assert(offsetof(TRawItem, name) == 4 && offsetof(TRawItem, key) == 8 &&
                offsetof(TRawItem, paramType) == 12 && offsetof(TRawItem, state) == 16 &&
                offsetof(TRawItem, value) == 24);
}

TRawHostList::~TRawHostList() {
  // Each item's two strings, its variant and then the item itself are released.
  for (TRawItem* item : storage_) {
    FreeString(item->name);
    FreeString(item->key);
    ole::VariantClear(item->value);
    testing::HighDelete(item);
  }
}

char* TRawHostList::NewString(const std::string& text) {
  // Empty text is stored as a null pointer, which FreeString skips.
  if (text.empty()) return nullptr;
  // Reference count, length, characters, zero: the host's string layout.
  auto* block = static_cast<char*>(testing::HighAlloc(8 + text.size() + 1));
  // For "abc" the block is 12 bytes: 8 header bytes, the characters and the zero. The pointer
  // returned is block + 8.
  int32_t refCount = -1, length = int32_t(text.size());
  std::memcpy(block, &refCount, 4);
  std::memcpy(block + 4, &length, 4);
  std::memcpy(block + 8, text.data(), text.size());
  block[8 + text.size()] = 0;
  return block + 8;
}

void TRawHostList::FreeString(char* chars) {
  // Steps back over the 8 header bytes, so it takes only pointers made by NewString.
  if (chars != nullptr) testing::HighFree(chars - 8);
}

void TRawHostList::AddText(const std::string& name, const std::string& text) {
  auto* item = testing::HighNew<TRawItem>();
  item->name = NewString(name);
  item->key = NewString(AsciiLower(name));
  item->state = 2;
  ole::VariantInit(item->value);
  ole::Variant value = ole::Variant::FromWide(platform::AnsiToWide(text));
  ole::VariantCopy(item->value, value);
  storage_.push_back(item);
  // The pointer array is rebuilt on every call, copying all items, so capacity always equals
  // count.
  testing::HighPtr<TRawItem*> array(
      static_cast<TRawItem**>(testing::HighAlloc(storage_.size() * sizeof(TRawItem*))));
  std::copy(storage_.begin(), storage_.end(), array.get());
  // layout_ is repointed to the new array before the move releases the old one held in array_.
  layout_->items = array.get();
  layout_->count = int32_t(storage_.size());
  layout_->capacity = layout_->count;
  array_ = std::move(array);
}

// Returns the layout's address cut to 32 bits, matching the 4-byte fields pinned by the
// static_asserts.
uint32_t TRawHostList::Address() const {
  return uint32_t(reinterpret_cast<uintptr_t>(layout_.get()));
}

}  // namespace zonte::abi
