// The host's list and item objects behind the interface tables (host_list.h).
#include "support/host_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace zonte::testing {

namespace {

// The host's own conversions (Latin-1, which code page 1252 matches for the
// letters these tests use), independent of the library's.
std::u16string Widen(const std::string& text) {
  // Each byte becomes the UTF-16 unit of the same value; for example, byte 0xE9 becomes U+00E9.
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(c);
  return wide;
}

std::string Narrow(const char16_t* text) {
  std::string narrow;
  // Stops at the first zero unit, or at once for null. A unit above 0xFF becomes '?', so U+0416
  // comes back as '?'.
  for (; text && *text; ++text) narrow.push_back(*text < 0x100 ? static_cast<char>(*text) : '?');
  return narrow;
}

// A null name reads as empty. The wide overload goes through Narrow, which also maps null to
// empty.
std::string NameOf(const char* name) {
  return name != nullptr ? name : "";
}
std::string NameOf(const char16_t* name) {
  return Narrow(name);
}

// ASCII capitals are lowered, and each byte at or above 0x80 is written as two UTF-8 bytes of its
// Latin-1 letter, so 0xC4 becomes 0xC3 0x84. Only ASCII is case-folded, so 0xC4 and 0xE4 (which
// gives 0xC3 0xA4) stay distinct keys.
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

// An empty name, or one made only of spaces and control characters, counts as blank; Add ignores
// such names.
bool IsBlank(const std::string& name) {
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// A value handed in: VT 0x0100 carries ANSI text through the A flavour and
// UTF-16 through the W flavour, 0x0102 UTF-16 in both; the list keeps OLE
// strings.
ole::Variant ValueIn(const ole::RawVariant* value, bool wide) {
  // A missing value becomes an empty Variant.
  if (value == nullptr) return ole::Variant();
  // Whatever text type comes in, the list stores a UTF-16 OLE string. A-flavour text is widened
  // byte by byte.
  if (value->vt == ole::kVtString && value->pszVal != nullptr)
    return ole::Variant::FromWide(wide ? std::u16string(value->pwszVal) : Widen(value->pszVal));
  if (value->vt == ole::kVtUString && value->pwszVal != nullptr)
    return ole::Variant::FromWide(value->pwszVal);
  // Any other type, or a text type with a null pointer, is copied as it stands.
  return ole::Variant(*value);
}

// Out VARIANTs are overwritten without being cleared first.
void ValueOut(const ole::RawVariant& value, ole::RawVariant* out) {
  ole::VariantInit(*out);
  ole::VariantCopy(*out, value);
}

// The param type that makes an item a row marker: AddRowMarker sets it and IsRowMarker tests for
// it.
constexpr int32_t kRowMarkerType = 0xFF01;

// A single observer for every host list in the program, null when none is set.
THostCallObserver* gObserver = nullptr;

// One method call of the host's objects as the observer sees it.
class TObservedCall {
 public:
  // Enter runs on every observed call, with canFail telling the observer whether failure is
  // possible. fails_ is true only when the observer asks for failure and the method can report
  // one. observed_ makes the destructor call Leave once for each Enter, at the end of the method's
  // scope.
  TObservedCall(const char* method, bool canFail)
      : fails_(gObserver != nullptr && gObserver->Enter(method, canFail) && canFail),
        observed_(gObserver != nullptr) {}
  ~TObservedCall() {
    if (observed_) gObserver->Leave();
  }
  TObservedCall(const TObservedCall&) = delete;
  TObservedCall& operator=(const TObservedCall&) = delete;
  bool Fails() const { return fails_; }

 private:
  bool fails_;
  bool observed_;
};

}  // namespace

void SetHostCallObserver(THostCallObserver* observer) {
  // TObservedCall reads this pointer when each host method starts; null ends observation.
  gObserver = observer;
}

// One item object per call that hands out an item; it refers to its item by
// index and keeps the texts it reported alive until its next call.
struct HostList::ItemObject {
  // Must stay the first member. The library calls through the object's first word as its interface
  // table, and Obj casts the interface pointer back to this object.
  const ItovParamsListItemWVtbl* vtbl;
  // The item holds no reference on its list, so the list must outlive its item objects. The list's
  // destructor checks this through liveItemObjects.
  HostList* owner;
  // A position, not a pointer: after Delete or Clear this index names a shifted item, and Item()
  // throws std::out_of_range once it is past the end.
  size_t index;
  // Starts at 1 for the reference handed out; the object frees itself when the count reaches 0.
  int refs;
  // Copies of the texts last returned by GetName, GetKey and GetNameW, so each returned pointer
  // stays valid until the next such call on this object.
  std::string name, key;
  std::u16string nameW;

  HostItem& Item() { return owner->items.at(index); }
};

struct HostListMethods {
  using ItemObject = HostList::ItemObject;
  using ListObject = HostList::ListObject;

  // Valid because every item interface pointer handed out is the address of an ItemObject, whose
  // first field is the table.
  template <class I>
  static ItemObject* Obj(I* self) {
    return reinterpret_cast<ItemObject*>(self);
  }
  template <class L>
  static ListObject* List(L* self) {
    return reinterpret_cast<ListObject*>(self);
  }
  template <class L>
  static HostList* Owner(L* self) {
    return List(self)->owner;
  }

  // ---- items
  static HResult ZONTE_STDCALL ItemQuery(IUnknownIntf* self, const Guid* iid, void** out) {
    *out = nullptr;
    // *out is already null before the observer is asked, so a failure leaves it null. Both item
    // IIDs return the same object, since the W table extends the A one. Each success adds a
    // reference.
    TObservedCall call("Item.QueryInterface", true);
    if (call.Fails()) return HostList::kEFail;
    if (*iid == kIidItovParamsListItemA || *iid == kIidItovParamsListItemW) {
      ++Obj(self)->refs;
      *out = self;
      return kSOk;
    }
    return kENoInterface;
  }
  static uint32_t ZONTE_STDCALL ItemAddRef(IUnknownIntf* self) {
    TObservedCall call("Item.AddRef", false);
    return ++Obj(self)->refs;
  }
  static uint32_t ZONTE_STDCALL ItemRelease(IUnknownIntf* self) {
    TObservedCall call("Item.Release", false);
    ItemObject* item = Obj(self);
    // After the last Release the object is freed and the owner's live count drops, so the pointer
    // must not be used again.
    int refs = --item->refs;
    if (refs == 0) {
      --item->owner->liveItemObjects;
      HighDelete(item);
    }
    return static_cast<uint32_t>(refs);
  }
  static void ZONTE_STDCALL SetKey(ItovParamsListItemA* self, const char* key) {
    TObservedCall call("SetKey", false);
    // Item setters log bare method names, without the "A." or "W." prefix that list calls get from
    // Called.
    Obj(self)->owner->calls.push_back("SetKey");
    // Stored as given, not through HostKey, while IndexOf compares keys with HostKey of the
    // looked-up name.
    Obj(self)->Item().key = NameOf(key);
  }
  static void ZONTE_STDCALL SetParamType(ItovParamsListItemA* self, int32_t value) {
    TObservedCall call("SetParamType", false);
    Obj(self)->owner->calls.push_back("SetParamType");
    Obj(self)->Item().paramType = value;
  }
  static void ZONTE_STDCALL SetState(ItovParamsListItemA* self, int32_t value) {
    TObservedCall call("SetState", false);
    Obj(self)->owner->calls.push_back("SetState");
    // Only the low byte of the value is kept.
    Obj(self)->Item().state = static_cast<uint8_t>(value);
  }
  static const char* ZONTE_STDCALL GetKey(ItovParamsListItemA* self) {
    TObservedCall call("GetKey", false);  // null is an empty text, not a failure
    ItemObject* item = Obj(self);
    // Copied into the item object so the pointer outlives this call; an empty key returns null.
    item->key = item->Item().key;
    return item->key.empty() ? nullptr : item->key.c_str();
  }
  static int32_t ZONTE_STDCALL GetParamType(ItovParamsListItemA* self) {
    TObservedCall call("GetParamType", false);
    return Obj(self)->Item().paramType;
  }
  static uint8_t ZONTE_STDCALL GetState(ItovParamsListItemA* self) {
    TObservedCall call("GetState", false);
    return Obj(self)->Item().state;
  }
  static HResult SetValueOf(ItemObject* item, const ole::RawVariant* value, bool wide) {
    // Both slots share this. The flavour of the slot called, not the list's, decides how ValueIn
    // reads ANSI-typed text.
    TObservedCall call(wide ? "Item.SetValueW" : "Item.SetValue", true);
    if (call.Fails()) return HostList::kEFail;
    item->owner->calls.push_back(wide ? "SetValueW" : "SetValue");
    item->Item().value = ValueIn(value, wide);
    return kSOk;
  }
  static HResult ZONTE_STDCALL SetValue(ItovParamsListItemA* self, const ole::RawVariant* value) {
    return SetValueOf(Obj(self), value, false);
  }
  static HResult ZONTE_STDCALL SetValueW(ItovParamsListItemW* self, const ole::RawVariant* value) {
    return SetValueOf(Obj(self), value, true);
  }
  static HResult GetValueOf(ItemObject* item, ole::RawVariant* out, bool wide) {
    // out is zeroed first, so even a failure leaves an empty VARIANT behind.
    std::memset(out, 0, sizeof *out);
    TObservedCall call(wide ? "Item.GetValueW" : "Item.GetValue", true);
    // Shares the "GetValue" counter with the list's GetValue, so a test's failAt counts calls
    // through both. The counter is not reached when the observer already fails the call.
    if (call.Fails() || item->owner->ShouldFail("GetValue")) return HostList::kEFail;
    ValueOut(item->Item().value, out);
    return kSOk;
  }
  static HResult ZONTE_STDCALL GetValue(ItovParamsListItemA* self, ole::RawVariant* out) {
    return GetValueOf(Obj(self), out, false);
  }
  static HResult ZONTE_STDCALL GetValueW(ItovParamsListItemW* self, ole::RawVariant* out) {
    return GetValueOf(Obj(self), out, true);
  }
  static const char* ZONTE_STDCALL GetName(ItovParamsListItemA* self) {
    TObservedCall call("GetName", false);  // null is an empty text, not a failure
    ItemObject* item = Obj(self);
    item->name = item->Item().name;
    return item->name.empty() ? nullptr : item->name.c_str();
  }
  static const char16_t* ZONTE_STDCALL GetNameW(ItovParamsListItemW* self) {
    TObservedCall call("GetNameW", false);  // null is an empty text, not a failure
    ItemObject* item = Obj(self);
    // Widened anew on each call and kept in the object until the next GetNameW.
    item->nameW = Widen(item->Item().name);
    return item->nameW.empty() ? nullptr : item->nameW.c_str();
  }
  static WireBool ZONTE_STDCALL IsRowMarker(ItovParamsListItemA* self) {
    TObservedCall call("IsRowMarker", false);
    // Row markers are known only by their param type, so an item given that type through
    // SetParamType counts as one too.
    return Obj(self)->Item().paramType == kRowMarkerType;
  }
  // A host's item keeps the name it was added with.
  static void ZONTE_STDCALL SetName(ItovParamsListItemA* self, const char*) {
    TObservedCall call("Item.SetName", false);
    // Reported as a test failure; the item's name stays unchanged.
    Obj(self)->owner->Unexpected("Item.SetName");
  }
  static void ZONTE_STDCALL SetNameW(ItovParamsListItemW* self, const char16_t*) {
    TObservedCall call("Item.SetNameW", false);
    Obj(self)->owner->Unexpected("Item.SetNameW");
  }

  // Each slot by its name: the table's order is the interface's.
  static constexpr ItovParamsListItemWVtbl kItemVtbl = {
      .a = {.unknown = {.QueryInterface = ItemQuery, .AddRef = ItemAddRef, .Release = ItemRelease},
            .SetKey = SetKey,
            .SetParamType = SetParamType,
            .SetState = SetState,
            .GetKey = GetKey,
            .GetParamType = GetParamType,
            .GetState = GetState,
            .SetValue = SetValue,
            .GetValue = GetValue,
            .SetName = SetName,
            .GetName = GetName,
            .IsRowMarker = IsRowMarker},
      .SetNameW = SetNameW,
      .GetNameW = GetNameW,
      .SetValueW = SetValueW,
      .GetValueW = GetValueW,
  };

  template <class Item>
  static Item* NewItem(HostList* owner, size_t index) {
    // Every call makes a fresh object, even for an index already handed out, so each one needs its
    // own Release. The count rises here and falls in ItemRelease.
    ++owner->liveItemObjects;
    return reinterpret_cast<Item*>(
        HighNew<ItemObject>(ItemObject{&kItemVtbl, owner, index, 1, {}, {}, {}}));
  }

  // ---- both flavours: slots 0 to 11
  static HResult ZONTE_STDCALL ListQuery(IUnknownIntf* self, const Guid* iid, void** out) {
    *out = nullptr;
    // *out is cleared before the observer runs. answers decides which IIDs succeed. For example,
    // with kOnlyW, asking the A object for the W IID gives owner->W(), but asking for the A IID
    // gives kENoInterface. kOwnFlavour answers only the flavour of the object asked, and kFailing
    // fails every query.
    TObservedCall call("QueryInterface", true);
    if (call.Fails()) return HostList::kEFail;
    HostList* owner = Owner(self);
    const bool wide = List(self)->wide;
    using A = HostList::Answers;
    const A answers = owner->answers;
    if (answers == A::kFailing) return HostList::kEFail;
    const bool answersA =
        answers == A::kBoth || answers == A::kOnlyA || (answers == A::kOwnFlavour && !wide);
    const bool answersW =
        answers == A::kBoth || answers == A::kOnlyW || (answers == A::kOwnFlavour && wide);
    if (*iid == kIidItovParamsListA && answersA) *out = owner->A();
    if (*iid == kIidItovParamsListW && answersW) *out = owner->W();
    if (*out == nullptr) return kENoInterface;
    // One count serves both flavours; each successful query adds to it.
    ++owner->listRefs;
    return kSOk;
  }
  static uint32_t ZONTE_STDCALL ListAddRef(IUnknownIntf* self) {
    TObservedCall call("AddRef", false);
    return ++Owner(self)->listRefs;
  }
  static uint32_t ZONTE_STDCALL ListRelease(IUnknownIntf* self) {
    TObservedCall call("Release", false);
    // List references are only counted. The list is never freed here, and its destructor expects
    // the count back at 0.
    return --Owner(self)->listRefs;
  }
  static int32_t ZONTE_STDCALL GetCount(ItovParamsList_* self) {
    TObservedCall call("GetCount", false);
    Owner(self)->Called(List(self), "GetCount");
    // Row markers are ordinary items, so they are counted too.
    return static_cast<int32_t>(Owner(self)->items.size());
  }
  // A host's list carries no signature of the library's.
  static int32_t ZONTE_STDCALL GetSignature(ItovParamsList_* self) {
    TObservedCall call("GetSignature", false);
    Owner(self)->Called(List(self), "GetSignature");
    return 0;
  }
  static int32_t ZONTE_STDCALL GetTag(ItovParamsList_* self) {
    TObservedCall call("GetTag", false);
    Owner(self)->Unexpected("GetTag");
    return 0;
  }
  static void ZONTE_STDCALL SetTag(ItovParamsList_* self, int32_t) {
    TObservedCall call("SetTag", false);
    Owner(self)->Unexpected("SetTag");
  }
  static void ZONTE_STDCALL Clear(ItovParamsList_* self) {
    TObservedCall call("Clear", false);
    Owner(self)->Called(List(self), "Clear");
    // Item objects still held keep their indexes, which now name nothing.
    Owner(self)->items.clear();
  }
  static void ZONTE_STDCALL Delete(ItovParamsList_* self, int32_t index) {
    TObservedCall call("Delete", false);
    HostList* owner = Owner(self);
    owner->Called(List(self), "Delete", std::to_string(index));
    // Out-of-range indexes are logged and otherwise ignored.
    if (index >= 0 && static_cast<size_t>(index) < owner->items.size())
      owner->items.erase(owner->items.begin() + index);
  }
  static WireBool ZONTE_STDCALL NextPacket(ItovParamsList_* self, int32_t, int32_t*, WireBool*) {
    TObservedCall call("NextPacket", false);
    Owner(self)->Unexpected("NextPacket");
    return 0;
  }
  static void ZONTE_STDCALL AddRowMarker(ItovParamsList_* self) {
    TObservedCall call("AddRowMarker", false);
    HostList* owner = Owner(self);
    owner->Called(List(self), "AddRowMarker");
    // A marker directly after another is not added again. With items [A, marker] nothing happens,
    // while an empty list gets one marker.
    if (!owner->items.empty() && owner->items.back().paramType == kRowMarkerType) return;
    HostItem marker;
    marker.name = "$NEW_ROW$";
    marker.key = "$new_row$";
    marker.paramType = kRowMarkerType;
    marker.value = ole::Variant::Null();
    owner->items.push_back(std::move(marker));
  }
  static void ZONTE_STDCALL AppendPacket(ItovParamsList_* self, TtovParamsListWrap*) {
    TObservedCall call("AppendPacket", false);
    Owner(self)->Unexpected("AppendPacket");
  }

  // ---- one flavour: slots 12 to 22
  template <class Self, class Char, class Source, class Item>
  struct Flavour {
    // The observer's failure and ShouldFail("GetItem") are separate ways to fail. ShouldFail lets
    // a test fail calls from a chosen one onward. An index out of range succeeds with a null
    // result.
    static HResult ZONTE_STDCALL GetItem(Self* self, int32_t index, Item** result) {
      TObservedCall call("GetItem", true);
      *result = nullptr;
      if (call.Fails()) return HostList::kEFail;
      *result = nullptr;
      HostList* owner = Owner(self);
      owner->Called(List(self), "GetItem", std::to_string(index));
      if (owner->ShouldFail("GetItem")) return HostList::kEFail;
      if (index >= 0 && static_cast<size_t>(index) < owner->items.size())
        *result = NewItem<Item>(owner, static_cast<size_t>(index));
      return kSOk;
    }
    static HResult ZONTE_STDCALL AddItems(Self* self, Source*, WireBool* result) {
      // Reported as a test failure and answered with kEFail; *result is cleared first.
      TObservedCall call("AddItems", true);
      *result = 0;
      Owner(self)->Unexpected("AddItems");
      return HostList::kEFail;
    }
    static HResult ZONTE_STDCALL AddItemsRange(Self* self, Source*, int32_t, int32_t,
                                               WireBool* result) {
      TObservedCall call("AddItemsRange", true);
      *result = 0;
      Owner(self)->Unexpected("AddItemsRange");
      return HostList::kEFail;
    }
    static HResult ZONTE_STDCALL FindItem(Self* self, const Char* name, int32_t, int32_t,
                                          Item** result) {
      // The two int arguments are ignored. The lookup is HostList::IndexOf over all items, and a
      // miss succeeds with null.
      TObservedCall call("FindItem", true);
      *result = nullptr;
      if (call.Fails()) return HostList::kEFail;
      *result = nullptr;
      HostList* owner = Owner(self);
      owner->Called(List(self), "FindItem", NameOf(name));
      const int index = owner->IndexOf(NameOf(name));
      if (index >= 0) *result = NewItem<Item>(owner, static_cast<size_t>(index));
      return kSOk;
    }
    static HResult ZONTE_STDCALL IndexOf(Self* self, const Char* name, int32_t, int32_t,
                                         int32_t* result) {
      // The result is -1 both when the name is not found and when the observer fails the call.
      TObservedCall call("IndexOf", true);
      *result = -1;
      if (call.Fails()) return HostList::kEFail;
      HostList* owner = Owner(self);
      owner->Called(List(self), "IndexOf", NameOf(name));
      *result = owner->IndexOf(NameOf(name));
      return kSOk;
    }
    static HResult ZONTE_STDCALL GetValue(Self* self, const Char* name, int32_t, int32_t,
                                          ole::RawVariant* result) {
      // A missing name succeeds with an empty VARIANT. A ShouldFail hit returns after the call has
      // been logged.
      TObservedCall call("GetValue", true);
      std::memset(result, 0, sizeof *result);
      if (call.Fails()) return HostList::kEFail;
      std::memset(result, 0, sizeof *result);
      HostList* owner = Owner(self);
      owner->Called(List(self), "GetValue", NameOf(name));
      if (owner->ShouldFail("GetValue")) return HostList::kEFail;
      const int index = owner->IndexOf(NameOf(name));
      if (index >= 0) ValueOut(owner->items[static_cast<size_t>(index)].value, result);
      return kSOk;
    }
    static HResult ZONTE_STDCALL GetValueDef(Self* self, const Char* name,
                                             const ole::RawVariant* defaultValue, int32_t, int32_t,
                                             ole::RawVariant* result) {
      // When the name is missing, the default is copied, so defaultValue must be non-null in that
      // case, since it is dereferenced.
      TObservedCall call("GetValueDef", true);
      std::memset(result, 0, sizeof *result);
      if (call.Fails()) return HostList::kEFail;
      std::memset(result, 0, sizeof *result);
      HostList* owner = Owner(self);
      owner->Called(List(self), "GetValueDef", NameOf(name));
      const int index = owner->IndexOf(NameOf(name));
      ValueOut(index >= 0 ? static_cast<const ole::RawVariant&>(
                                owner->items[static_cast<size_t>(index)].value)
                          : *defaultValue,
               result);
      return kSOk;
    }
    static HResult ZONTE_STDCALL Add(Self* self, const Char* name, const ole::RawVariant* value,
                                     Item** result) {
      // Names may repeat: a second Add of a name appends another item, while IndexOf, FindItem and
      // GetValue still reach the first one. A blank name succeeds with null and adds nothing.
      TObservedCall call("Add", true);
      *result = nullptr;
      if (call.Fails()) return HostList::kEFail;
      *result = nullptr;
      HostList* owner = Owner(self);
      const std::string text = NameOf(name);
      owner->Called(List(self), "Add", text);
      if (owner->ShouldFail("Add")) return HostList::kEFail;
      if (IsBlank(text)) return kSOk;
      HostItem item;
      item.name = text;
      item.key = HostKey(text);
      // The list object's flavour, not a parameter, decides how ValueIn reads text.
      item.value = ValueIn(value, List(self)->wide);
      owner->items.push_back(std::move(item));
      *result = NewItem<Item>(owner, owner->items.size() - 1);
      return kSOk;
    }
    static HResult ZONTE_STDCALL Insert(Self* self, int32_t, const Char*, const ole::RawVariant*,
                                        Item** result) {
      TObservedCall call("Insert", true);
      *result = nullptr;
      Owner(self)->Unexpected("Insert");
      return HostList::kEFail;
    }
    static HResult ZONTE_STDCALL SetValue(Self* self, const Char* name,
                                          const ole::RawVariant* value, WireBool create,
                                          Item** result) {
      // Updates the first item with the name. When the name is missing, create false succeeds with
      // null and leaves the list unchanged; create true appends a new item with the value. Either
      // way, a found or created item comes back as a new item object.
      TObservedCall call("SetValue", true);
      *result = nullptr;
      if (call.Fails()) return HostList::kEFail;
      *result = nullptr;
      HostList* owner = Owner(self);
      const std::string text = NameOf(name);
      owner->Called(List(self), create ? "SetValue+create" : "SetValue", text);
      int index = owner->IndexOf(text);
      if (index < 0 && !create) return kSOk;
      if (index < 0) {
        HostItem item;
        item.name = text;
        item.key = HostKey(text);
        owner->items.push_back(std::move(item));
        index = static_cast<int>(owner->items.size() - 1);
      }
      owner->items[static_cast<size_t>(index)].value = ValueIn(value, List(self)->wide);
      *result = NewItem<Item>(owner, static_cast<size_t>(index));
      return kSOk;
    }
    static HResult ZONTE_STDCALL AddItem(Self* self, Item*, Item** result) {
      TObservedCall call("AddItem", true);
      *result = nullptr;
      Owner(self)->Unexpected("AddItem");
      return HostList::kEFail;
    }

    using Vtbl = ItovParamsListFlavourVtbl<Self, Char, Source, Item>;
    // Both flavours share slots 0 to 11. These shared functions learn the flavour from the list
    // object's wide flag.
    static constexpr Vtbl kVtbl = {
        .base = {.unknown = {.QueryInterface = ListQuery,
                             .AddRef = ListAddRef,
                             .Release = ListRelease},
                 .GetCount = GetCount,
                 .GetSignature = GetSignature,
                 .GetTag = GetTag,
                 .SetTag = SetTag,
                 .Clear = Clear,
                 .Delete = Delete,
                 .NextPacket = NextPacket,
                 .AddRowMarker = AddRowMarker,
                 .AppendPacket = AppendPacket},
        .GetItem = GetItem,
        .AddItems = AddItems,
        .AddItemsRange = AddItemsRange,
        .FindItem = FindItem,
        .IndexOf = IndexOf,
        .GetValue = GetValue,
        .GetValueDef = GetValueDef,
        .Add = Add,
        .Insert = Insert,
        .SetValue = SetValue,
        .AddItem = AddItem,
    };
  };
  using FlavourA = Flavour<ItovParamsListA, char, TtovParamsList, ItovParamsListItemA>;
  using FlavourW = Flavour<ItovParamsListW, char16_t, TtovParamsListWrap, ItovParamsListItemW>;
};

// Both list objects live above 2 GB and point back at this HostList, so it must keep its address
// while the library uses them.
HostList::HostList(Answers answers)
    : answers(answers),
      aObject_(MakeHigh<ListObject>(ListObject{&HostListMethods::FlavourA::kVtbl, this, false})),
      wObject_(MakeHigh<ListObject>(ListObject{&HostListMethods::FlavourW::kVtbl, this, true})) {}

HostList::~HostList() {
  // EXPECT, since a destructor cannot stop early; a leak shows as a failed test once the list goes
  // away.
  EXPECT_EQ(listRefs, 0) << "the library kept references on the host's list";
  EXPECT_EQ(liveItemObjects, 0) << "the library did not release host item objects";
}

// Logs "A." or "W." plus the method, with ":name" when a name is given (for example "A.Delete:3"),
// then passes the bare method and name to the test's hook.
void HostList::Called(const ListObject* list, const std::string& method, const std::string& name) {
  const std::string flavour = list->wide ? "W." : "A.";
  calls.push_back(flavour + (name.empty() ? method : method + ":" + name));
  if (hook) hook(method, name);
}

void HostList::Unexpected(const std::string& method) {
  // Kept as well as reported, so a test can check which calls occurred.
  unexpected.push_back(method);
  ADD_FAILURE() << "unexpected call of the host list's " << method;
}

// Every call is counted under its method name, starting at 0, whatever failMethod is. Only
// failMethod fails, from its failAt-th call on (counting from 0). With failMethod "Add" and failAt
// 1, the first Add succeeds and every later one fails.
bool HostList::ShouldFail(const std::string& method) {
  auto it = std::find_if(callCounts_.begin(), callCounts_.end(),
                         [&](const auto& entry) { return entry.first == method; });
  if (it == callCounts_.end()) it = callCounts_.insert(callCounts_.end(), {method, 0});
  const int number = it->second++;
  return method == failMethod && number >= failAt;
}

int HostList::IndexOf(const std::string& name) const {
  // A linear search for the first item whose key equals HostKey of the name; -1 when none matches.
  const std::string key = HostKey(name);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].key == key) return static_cast<int>(i);
  return -1;
}

// Appends without checking for an existing name, with the key built through HostKey just as Add
// does.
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

void HostList::PutText(const std::string& name, const std::string& text) {
  // Stored as a UTF-16 OLE string, widened byte by byte as Latin-1.
  Put(name, ole::Variant::FromWide(Widen(text)));
}

const HostItem* HostList::Find(const std::string& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : &items[static_cast<size_t>(index)];
}

std::string HostList::TextOf(const std::string& name) const {
  const HostItem* item = Find(name);
  if (item == nullptr) return "<none>";
  std::string text;
  if (!ole::ToAnsi(item->value, text)) return "<not text>";
  return text;
}

// ---- The raw list object.

RawHostList::RawHostList() : layout_(MakeHigh<Layout>()) {
  layout_->signature = 0x0FDE2E4B;
  // The static_asserts pin the layout offsets the library reads: items at 4, count at 8, the
  // signature at 16.
  static_assert(offsetof(Layout, items) == 4 && offsetof(Layout, count) == 8 &&
                offsetof(Layout, signature) == 16);
  static_assert(offsetof(RawItem, name) == 4 && offsetof(RawItem, key) == 8 &&
                offsetof(RawItem, paramType) == 12 && offsetof(RawItem, state) == 16 &&
                offsetof(RawItem, value) == 24);
}

RawHostList::~RawHostList() {
  // Frees each item's strings, VARIANT and block; the pointer array is freed by array_'s HighPtr.
  for (RawItem* item : storage_) {
    FreeString(item->name);
    FreeString(item->key);
    ole::VariantClear(item->value);
    HighDelete(item);
  }
}

char* RawHostList::NewString(const std::string& text) {
  // Empty text gives null, which FreeString skips. "ab" takes 11 bytes (count, length 2, 'a', 'b',
  // 0), and the pointer returned is 8 bytes in.
  if (text.empty()) return nullptr;
  // Reference count, length, characters, zero: the host's string layout.
  auto* block = static_cast<char*>(HighAlloc(8 + text.size() + 1));
  int32_t refCount = -1, length = static_cast<int32_t>(text.size());
  std::memcpy(block, &refCount, 4);
  std::memcpy(block + 4, &length, 4);
  std::memcpy(block + 8, text.data(), text.size());
  block[8 + text.size()] = 0;
  return block + 8;
}

void RawHostList::FreeString(char* chars) {
  // Steps back over the 8 header bytes to the block HighAlloc returned.
  if (chars != nullptr) HighFree(chars - 8);
}

// Each addition builds a new pointer array one entry longer. The layout points at it before the
// move into array_ frees the old array, so items, count and capacity agree after every call.
void RawHostList::AddText(const std::string& name, const std::string& text) {
  auto* item = HighNew<RawItem>();
  item->name = NewString(name);
  item->key = NewString(HostKey(name));
  item->state = 2;
  ole::VariantInit(item->value);
  ole::Variant value = ole::Variant::FromWide(Widen(text));
  ole::VariantCopy(item->value, value);
  storage_.push_back(item);
  HighPtr<RawItem*> array(static_cast<RawItem**>(HighAlloc(storage_.size() * sizeof(RawItem*))));
  std::copy(storage_.begin(), storage_.end(), array.get());
  layout_->items = array.get();
  layout_->count = static_cast<int32_t>(storage_.size());
  layout_->capacity = layout_->count;
  array_ = std::move(array);
}

uint32_t RawHostList::Address() const {
  // The layout's address cut to the 32 bits that record fields carry.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(layout_.get()));
}

}  // namespace zonte::testing
