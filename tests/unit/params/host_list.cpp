/*
 * Implements a test host's params list as hand-built method tables over plain vectors. HostList
 * owns two list objects, one per flavour, and each is a {table, owner} pair whose methods reach
 * the shared items, call log, failure counters and reference counts through owner. GetItem and Add
 * hand out item objects that record an index into items and delete themselves on their last
 * Release, keeping liveItemObjects current. The destructor then checks that every list and item
 * reference came back. Slots the library is not meant to call record a test failure.
 */
#include "host_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace zonte::testing {

namespace {

// The host's own conversions (Latin-1, which code page 1252 matches for the
// letters these tests use), independent of the library's.
std::u16string Widen(const std::string& text) {
  std::u16string wide;
  // Each byte becomes the char16_t of the same value, so Latin-1 text maps unchanged.
  for (unsigned char c : text) wide.push_back(c);
  return wide;
}

std::string Narrow(const char16_t* text) {
  std::string narrow;
  // A null pointer gives an empty string, and characters at or above 0x100 become '?'.
  for (; text && *text; ++text) narrow.push_back(*text < 0x100 ? static_cast<char>(*text) : '?');
  return narrow;
}

// Only ASCII A to Z are lowered; each byte is then written as UTF-8. Example: 0xF6 gives 0xC0|3 =
// 0xC3, then 0x80|0x36 = 0xB6. A non-ASCII capital byte such as 0xD6 is encoded but not lowered.
std::string HostKey(const std::string& name) {
  std::string key;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c < 0x80) {
      key.push_back(static_cast<char>(c));
    } else {
      key.push_back(static_cast<char>(0xC0 | (c >> 6)));
      key.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return key;
}

// True when every byte is 32 or below, and also true for an empty name.
bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

}  // namespace

// vtbl comes first, so the object pointer is a usable interface pointer. The object keeps an index
// rather than a pointer, so pushing to items cannot leave it dangling.
struct HostList::ItemObject {
  const ItovParamsListItemWVtbl* vtbl;
  HostList* owner;
  size_t index;
  int refs;
  std::u16string nameW;

  // at() turns an index made stale by Clear into an out_of_range exception instead of a read of
  // freed memory.
  HostItem& Item() { return owner->items.at(index); }
};

struct HostListMethods {
  using ItemObject = HostList::ItemObject;

  static ItemObject* Obj(void* self) { return static_cast<ItemObject*>(self); }
  // Works for both flavours only because ListA and ListW share the {table, owner} layout.
  template <class L>
  static HostList* Owner(L* self) {
    // Both list objects are {table, owner}.
    return reinterpret_cast<HostList::ListA*>(self)->owner;
  }

  // ---- items
  static HResult ZONTE_STDCALL ItemQuery(IUnknownIntf* self, const Guid* iid, void** out) {
    *out = nullptr;
    // Both item GUIDs return the same object, because its table begins with the ANSI part; a
    // successful query takes a reference.
    if (*iid == kIidItovParamsListItemA || *iid == kIidItovParamsListItemW) {
      ++Obj(self)->refs;
      *out = self;
      return kSOk;
    }
    return kENoInterface;
  }
  static uint32_t ZONTE_STDCALL ItemAddRef(IUnknownIntf* self) { return ++Obj(self)->refs; }
  static uint32_t ZONTE_STDCALL ItemRelease(IUnknownIntf* self) {
    ItemObject* item = Obj(self);
    // At zero the object deletes itself and leaves the live count; the new count is returned
    // either way.
    int refs = --item->refs;
    if (refs == 0) {
      --item->owner->liveItemObjects;
      HighDelete(item);
    }
    return static_cast<uint32_t>(refs);
  }
  static void ZONTE_STDCALL SetKey(ItovParamsListItemA* self, const char* key) {
    Obj(self)->owner->calls.push_back("SetKey");
    // A null key is stored as empty, and GetKey reports an empty key back as null.
    Obj(self)->Item().key = key ? key : "";
  }
  static void ZONTE_STDCALL SetParamType(ItovParamsListItemA* self, int32_t value) {
    Obj(self)->owner->calls.push_back("SetParamType");
    Obj(self)->Item().paramType = value;
  }
  static void ZONTE_STDCALL SetState(ItovParamsListItemA* self, int32_t value) {
    Obj(self)->owner->calls.push_back("SetState");
    // The state is truncated to 8 bits.
    Obj(self)->Item().state = static_cast<uint8_t>(value);
  }
  static const char* ZONTE_STDCALL GetKey(ItovParamsListItemA* self) {
    const std::string& key = Obj(self)->Item().key;
    return key.empty() ? nullptr : key.c_str();
  }
  static int32_t ZONTE_STDCALL GetParamType(ItovParamsListItemA* self) {
    return Obj(self)->Item().paramType;
  }
  static uint8_t ZONTE_STDCALL GetState(ItovParamsListItemA* self) {
    return Obj(self)->Item().state;
  }
  static HResult ZONTE_STDCALL GetValue(ItovParamsListItemA* self, ole::RawVariant* out) {
    // The output is zeroed first, so a failing call still leaves an empty variant for the caller
    // to clear.
    std::memset(out, 0, sizeof *out);
    // ShouldFail counts every call of this method, including the ones that succeed.
    if (Obj(self)->owner->ShouldFail("GetValue")) return HostList::kEFail;
    ole::VariantCopy(*out, Obj(self)->Item().value);
    return kSOk;
  }
  static const char* ZONTE_STDCALL GetName(ItovParamsListItemA* self) {
    const std::string& name = Obj(self)->Item().name;
    return name.empty() ? nullptr : name.c_str();
  }
  static WireBool ZONTE_STDCALL IsRowMarker(ItovParamsListItemA* self) {
    return Obj(self)->Item().paramType == 0xFF01;
  }
  static const char16_t* ZONTE_STDCALL GetNameW(ItovParamsListItemW* self) {
    // The name is widened again on each call; nameW holds the result, so the returned pointer
    // stays valid until the next call or the final Release.
    Obj(self)->nameW = Widen(Obj(self)->Item().name);
    return Obj(self)->nameW.empty() ? nullptr : Obj(self)->nameW.c_str();
  }
  static HResult ZONTE_STDCALL GetValueW(ItovParamsListItemW* self, ole::RawVariant* out) {
    // The same object serves both flavours, so the wide getter just reuses the ANSI one.
    return GetValue(reinterpret_cast<ItovParamsListItemA*>(self), out);
  }
  static void ZONTE_STDCALL UnexpectedSetName(ItovParamsListItemA*, const char*) {
    ADD_FAILURE() << "unexpected call of the host item's SetName";
  }
  static HResult ZONTE_STDCALL UnexpectedSetValue(ItovParamsListItemA*, const ole::RawVariant*) {
    ADD_FAILURE() << "unexpected call of the host item's SetValue";
    return HostList::kEFail;
  }
  static void ZONTE_STDCALL UnexpectedSetNameW(ItovParamsListItemW*, const char16_t*) {
    ADD_FAILURE() << "unexpected call of the host item's SetNameW";
  }
  static HResult ZONTE_STDCALL UnexpectedSetValueW(ItovParamsListItemW*, const ole::RawVariant*) {
    ADD_FAILURE() << "unexpected call of the host item's SetValueW";
    return HostList::kEFail;
  }

  // The order must match ItovParamsListItemWVtbl: the ANSI table nested first, with IUnknown's
  // three slots and then the item methods, followed by the wide-only slots. Every name and value
  // setter fails the test.
  static constexpr ItovParamsListItemWVtbl kItemVtbl = {
      {{ItemQuery, ItemAddRef, ItemRelease},
       SetKey,
       SetParamType,
       SetState,
       GetKey,
       GetParamType,
       GetState,
       UnexpectedSetValue,
       GetValue,
       UnexpectedSetName,
       GetName,
       IsRowMarker},
      UnexpectedSetNameW,
      GetNameW,
      UnexpectedSetValueW,
      GetValueW,
  };

  static ItemObject* NewItem(HostList* owner, size_t index) {
    ++owner->liveItemObjects;
    // refs starts at 1 for the reference handed to the caller, and liveItemObjects counts it so
    // the destructor can detect an item that was never released.
    return HighNew<ItemObject>(ItemObject{&kItemVtbl, owner, index, 1, {}});
  }

  // ---- lists
  static HResult ZONTE_STDCALL ListQuery(IUnknownIntf* self, const Guid* iid, void** out) {
    *out = nullptr;
    HostList* owner = Owner(self);
    using A = HostList::Answers;
    // kFailing fails before any GUID is compared; otherwise answers_ decides which list GUIDs are
    // honoured.
    if (owner->answers_ == A::kFailing) return HostList::kEFail;
    if (*iid == kIidItovParamsListA &&
        (owner->answers_ == A::kBoth || owner->answers_ == A::kOnlyA))
      *out = owner->A();
    if (*iid == kIidItovParamsListW &&
        (owner->answers_ == A::kBoth || owner->answers_ == A::kOnlyW))
      *out = owner->W();
    // A GUID that matches nothing returns no interface and takes no reference.
    if (*out == nullptr) return kENoInterface;
    ++owner->listRefs;
    return kSOk;
  }
  static uint32_t ZONTE_STDCALL ListAddRef(IUnknownIntf* self) { return ++Owner(self)->listRefs; }
  // Release never frees anything: the list objects live as long as HostList, and listRefs only
  // counts.
  static uint32_t ZONTE_STDCALL ListRelease(IUnknownIntf* self) { return --Owner(self)->listRefs; }
  static int32_t ZONTE_STDCALL GetCount(ItovParamsList_* self) {
    return static_cast<int32_t>(Owner(self)->items.size());
  }
  static void ZONTE_STDCALL Clear(ItovParamsList_* self) {
    Owner(self)->calls.push_back("Clear");
    // Item objects still alive keep their indexes after this, and Item() will then throw for them.
    Owner(self)->items.clear();
  }

  template <class Item>
  static HResult GetItemOf(HostList* owner, int32_t index, Item** out) {
    *out = nullptr;
    // The call is logged before the failure check, so a failing call still appears in calls.
    owner->calls.push_back("GetItem");
    if (owner->ShouldFail("GetItem")) return HostList::kEFail;
    // An index out of range returns success with a null out.
    if (index < 0 || index >= static_cast<int32_t>(owner->items.size())) return kSOk;
    *out = reinterpret_cast<Item*>(NewItem(owner, static_cast<size_t>(index)));
    return kSOk;
  }
  template <class Item>
  static HResult AddOf(HostList* owner, const std::string& flavour, const std::string& name,
                       const ole::RawVariant* value, Item** out) {
    *out = nullptr;
    // The log entry has the form "A.Add:name", or "W.Add:name", and is written before the failure
    // check.
    owner->calls.push_back(flavour + ".Add:" + name);
    if (owner->ShouldFail("Add")) return HostList::kEFail;
    // Blank names succeed but add nothing and hand back null.
    if (IsBlank(name)) return kSOk;
    HostItem item;
    item.name = name;
    item.key = HostKey(name);
    // A new item gets state 2 and a key built by HostKey, as Put does by default.
    item.state = 2;
    item.value = ole::Variant(*value);
    owner->items.push_back(std::move(item));
    *out = reinterpret_cast<Item*>(NewItem(owner, owner->items.size() - 1));
    return kSOk;
  }
  static HResult ZONTE_STDCALL GetItemA(ItovParamsListA* self, int32_t index,
                                        ItovParamsListItemA** out) {
    return GetItemOf(Owner(self), index, out);
  }
  static HResult ZONTE_STDCALL GetItemW(ItovParamsListW* self, int32_t index,
                                        ItovParamsListItemW** out) {
    return GetItemOf(Owner(self), index, out);
  }
  static HResult ZONTE_STDCALL AddA(ItovParamsListA* self, const char* name,
                                    const ole::RawVariant* value, ItovParamsListItemA** out) {
    // A null name becomes empty, which IsBlank then rejects.
    return AddOf(Owner(self), "A", name ? name : "", value, out);
  }
  static HResult ZONTE_STDCALL AddW(ItovParamsListW* self, const char16_t* name,
                                    const ole::RawVariant* value, ItovParamsListItemW** out) {
    // Wide names are narrowed to Latin-1 bytes, with '?' for anything wider, and then take the
    // same path as ANSI names.
    return AddOf(Owner(self), "W", Narrow(name), value, out);
  }
};

// Slots the library must not call on a host list: each fails the test.
#define HOST_UNEXPECTED(Name, R, ...)                             \
  R ZONTE_STDCALL Name(__VA_ARGS__) {                             \
    ADD_FAILURE() << "unexpected call of the host list's " #Name; \
    return R();                                                   \
  }
namespace {
using V = ole::RawVariant;
using IA = ItovParamsListItemA;
using IW = ItovParamsListItemW;
// Each generated stub records a failure and returns a value-initialised R.
HOST_UNEXPECTED(GetSignature, int32_t, ItovParamsList_*)
HOST_UNEXPECTED(GetTag, int32_t, ItovParamsList_*)
void ZONTE_STDCALL SetTag(ItovParamsList_*, int32_t) {
  ADD_FAILURE() << "unexpected SetTag";
}
void ZONTE_STDCALL Delete(ItovParamsList_*, int32_t) {
  ADD_FAILURE() << "unexpected Delete";
}
HOST_UNEXPECTED(NextPacket, WireBool, ItovParamsList_*, int32_t, int32_t*, WireBool*)
void ZONTE_STDCALL AddRowMarker(ItovParamsList_*) {
  ADD_FAILURE() << "unexpected AddRowMarker";
}
void ZONTE_STDCALL AppendPacket(ItovParamsList_*, TtovParamsListWrap*) {
  ADD_FAILURE() << "unexpected AppendPacket";
}
HOST_UNEXPECTED(AddItemsA, HResult, ItovParamsListA*, TtovParamsList*, WireBool*)
HOST_UNEXPECTED(AddItemsRangeA, HResult, ItovParamsListA*, TtovParamsList*, int32_t, int32_t,
                WireBool*)
HOST_UNEXPECTED(FindItemA, HResult, ItovParamsListA*, const char*, int32_t, int32_t, IA**)
HOST_UNEXPECTED(IndexOfA, HResult, ItovParamsListA*, const char*, int32_t, int32_t, int32_t*)
HOST_UNEXPECTED(GetValueA, HResult, ItovParamsListA*, const char*, int32_t, int32_t, V*)
HOST_UNEXPECTED(GetValueDefA, HResult, ItovParamsListA*, const char*, const V*, int32_t, int32_t,
                V*)
HOST_UNEXPECTED(InsertA, HResult, ItovParamsListA*, int32_t, const char*, const V*, IA**)
HOST_UNEXPECTED(SetValueA, HResult, ItovParamsListA*, const char*, const V*, WireBool, IA**)
HOST_UNEXPECTED(AddItemA, HResult, ItovParamsListA*, IA*, IA**)
HOST_UNEXPECTED(AddItemsW, HResult, ItovParamsListW*, TtovParamsListWrap*, WireBool*)
HOST_UNEXPECTED(AddItemsRangeW, HResult, ItovParamsListW*, TtovParamsListWrap*, int32_t, int32_t,
                WireBool*)
HOST_UNEXPECTED(FindItemW, HResult, ItovParamsListW*, const char16_t*, int32_t, int32_t, IW**)
HOST_UNEXPECTED(IndexOfW, HResult, ItovParamsListW*, const char16_t*, int32_t, int32_t, int32_t*)
HOST_UNEXPECTED(GetValueW, HResult, ItovParamsListW*, const char16_t*, int32_t, int32_t, V*)
HOST_UNEXPECTED(GetValueDefW, HResult, ItovParamsListW*, const char16_t*, const V*, int32_t,
                int32_t, V*)
HOST_UNEXPECTED(InsertW, HResult, ItovParamsListW*, int32_t, const char16_t*, const V*, IW**)
HOST_UNEXPECTED(SetValueW, HResult, ItovParamsListW*, const char16_t*, const V*, WireBool, IW**)
HOST_UNEXPECTED(AddItemW, HResult, ItovParamsListW*, IW*, IW**)
#undef HOST_UNEXPECTED

using M = HostListMethods;
// This base table is shared by both flavours and must follow ItovParamsList_Vtbl's slot order.
constexpr ItovParamsList_Vtbl kBase = {
    {M::ListQuery, M::ListAddRef, M::ListRelease},
    M::GetCount,
    GetSignature,
    GetTag,
    SetTag,
    M::Clear,
    Delete,
    NextPacket,
    AddRowMarker,
    AppendPacket,
};
// Only GetItem and Add are real in the flavour tables; every other slot fails the test.
constexpr ItovParamsListAVtbl kListA = {
    kBase,     M::GetItemA,  AddItemsA, AddItemsRangeA, FindItemA, IndexOfA,
    GetValueA, GetValueDefA, M::AddA,   InsertA,        SetValueA, AddItemA,
};
constexpr ItovParamsListWVtbl kListW = {
    kBase,     M::GetItemW,  AddItemsW, AddItemsRangeW, FindItemW, IndexOfW,
    GetValueW, GetValueDefW, M::AddW,   InsertW,        SetValueW, AddItemW,
};
}  // namespace

// Both list objects hold this, so HostList must stay where it is, which is why copying is deleted.
HostList::HostList(Answers answers)
    : answers_(answers),
      aObject_(MakeHigh<ListA>(ListA{&kListA, this})),
      wObject_(MakeHigh<ListW>(ListW{&kListW, this})) {}

HostList::~HostList() {
  // These checks run as expectations, so a reference still outstanding fails the test that owns
  // this HostList.
  EXPECT_EQ(listRefs, 0) << "the library kept references on the host's list";
  EXPECT_EQ(liveItemObjects, 0) << "the library did not release host item objects";
}

// Builds an item as AddOf does, but without logging or a failure check, and with the caller's type
// and state.
void HostList::Put(const std::string& name, const ole::RawVariant& value, int32_t paramType,
                   uint8_t state) {
  HostItem item;
  item.name = name;
  item.key = HostKey(name);
  item.paramType = paramType;
  item.state = state;
  item.value = ole::Variant(value);
  items.push_back(std::move(item));
}

bool HostList::ShouldFail(const std::string& method) {
  // The counter for each method is found by a linear search and starts at 0 the first time the
  // method is seen.
  auto it = std::find_if(callCounts_.begin(), callCounts_.end(),
                         [&](const auto& entry) { return entry.first == method; });
  if (it == callCounts_.end()) it = callCounts_.insert(callCounts_.end(), {method, 0});
  const int number = it->second++;
  // Every method passed in is counted, but only failMethod fails. Example: with failAt 2, calls 0
  // and 1 succeed and call 2 onward fails.
  return method == failMethod && number >= failAt;
}

}  // namespace zonte::testing
