// The plug-in's list object behind ItovParamsListA and ItovParamsListW: the
// method tables of both flavours (slots 0 to 11 shared, 12 to 22 once per
// flavour), their slot layout, and TtovParamsListWrap with the field layout
// the host reads.
#include <type_traits>

#include "common/errors.h"
#include "params/intf_methods.h"
#include "params/params_intf.h"
#include "platform/platform.h"

namespace zonte {

namespace {

using intf::AskFlavour;
using intf::ClearOut;
using intf::MoveOut;
using intf::NameFrom;
using intf::Protect;
using intf::Swallow;
using intf::TakeValue;

// Logged when a kept-alive wrap is destroyed while references are still counted.
constexpr char kWrapDestroyMessage[] =
    "TtovParamsListWrap.Destroy. Reference counter should be zero!";

template <class Char>
constexpr IntfFlavour FlavourOf() {
  return std::is_same_v<Char, char> ? IntfFlavour::kA : IntfFlavour::kW;
}

// A zero-filled variant that stands in when the caller passes no default.
const ole::RawVariant& EmptyVariant() {
  static const ole::RawVariant empty{};
  return empty;
}

// ---- Slots 0 to 11, the same in both flavours.

TtovParamsListWrap* WrapOf(IUnknownIntf* self) {
  // Both flavours reach the wrap through FromBase, which tells A from W by the method table.
  return TtovParamsListWrap::FromBase(reinterpret_cast<ItovParamsList_*>(self));
}
TtovParamsList* ListOf(ItovParamsList_* self) {
  return TtovParamsListWrap::FromBase(self)->List();
}

// The A and W IIDs return different fields of the same wrap. Each takes a reference, so one
// release per successful query is owed.
HResult ZONTE_STDCALL ListQueryInterface(IUnknownIntf* self, const Guid* iid, void** out) {
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  if (iid == nullptr) return kENoInterface;
  TtovParamsListWrap* wrap = WrapOf(self);
  if (*iid == kIidItovParamsListA) {
    wrap->AddRef();
    *out = wrap->IntfA();
    return kSOk;
  }
  if (*iid == kIidItovParamsListW) {
    wrap->AddRef();
    *out = wrap->IntfW();
    return kSOk;
  }
  return kENoInterface;
}

uint32_t ZONTE_STDCALL ListAddRef(IUnknownIntf* self) {
  return WrapOf(self)->AddRef();
}
uint32_t ZONTE_STDCALL ListRelease(IUnknownIntf* self) {
  return WrapOf(self)->Release();
}

int32_t ZONTE_STDCALL ListGetCount(ItovParamsList_* self) {
  return ListOf(self)->Count();
}
int32_t ZONTE_STDCALL ListGetSignature(ItovParamsList_* self) {
  return ListOf(self)->Signature();
}
int32_t ZONTE_STDCALL ListGetTag(ItovParamsList_* self) {
  return ListOf(self)->Tag();
}
void ZONTE_STDCALL ListSetTag(ItovParamsList_* self, int32_t value) {
  ListOf(self)->SetTag(value);
}
// Clear and the other void methods cannot report a failure; Swallow keeps exceptions from crossing
// to the host.
void ZONTE_STDCALL ListClear(ItovParamsList_* self) {
  Swallow([&] { ListOf(self)->Clear(); });
}
// A negative index is the caller's fault; the failure stays on this side.
void ZONTE_STDCALL ListDelete(ItovParamsList_* self, int32_t index) {
  Swallow([&] { ListOf(self)->Delete(index); });
}
WireBool ZONTE_STDCALL ListNextPacket(ItovParamsList_* self, int32_t start, int32_t* last,
                                      WireBool* endsWithMarker) {
  int32_t packetLast = 0;
  bool marker = false;
  // When there is no further packet, neither out parameter is written. Each out pointer is
  // optional.
  if (!ListOf(self)->NextPacket(start, packetLast, marker)) return 0;
  if (last) *last = packetLast;
  if (endsWithMarker) *endsWithMarker = marker ? 1 : 0;
  return 1;
}
void ZONTE_STDCALL ListAddRowMarker(ItovParamsList_* self) {
  Swallow([&] { ListOf(self)->AddRowMarker(); });
}
// The method has no result to tell a failure by: a packet that cannot be
// appended whole leaves the list as it was, and the debugger output says so
// (no instance is known here to log it).
void ZONTE_STDCALL ListAppendPacket(ItovParamsList_* self, TtovParamsListWrap* source) {
  // The count before the append is the rollback point: if 5 items stand and the append adds 3 and
  // then throws, items 7, 6 and 5 are deleted again.
  TtovParamsList* list = ListOf(self);
  const int32_t count = list->Count();
  try {
    list->AppendPacket(source ? source->List() : nullptr);
  } catch (...) {
    Swallow([&] {
      while (list->Count() > count) list->Delete(list->Count() - 1);
      platform::DebugOutput("ItovParamsList.AppendPacket: a packet was not appended: " +
                            CurrentFailure());
    });
  }
}

// ---- Slots 12 to 22, once per flavour.

template <class Self, class Char, class Source, class Item>
struct ListFlavour {
  // Decides how names and values arriving through this flavour are converted.
  static constexpr IntfFlavour kFlavour = FlavourOf<Char>();

  static TtovParamsList* List(Self* self) { return ListOf(AsListBase(self)); }

  // The A flavour is handed the list itself and the W flavour a wrap; a null source stays null for
  // the list method to judge.
  static const TtovParamsList* SourceList(Source* source) {
    if constexpr (std::is_same_v<Source, TtovParamsList>)
      return source;
    else
      return source ? source->List() : nullptr;
  }

  // Each call makes a new item wrap holding one reference for the caller. A null item, such as one
  // not found, yields a null interface and S_OK.
  static Item* NewItem(TtovParamsListItem* item) {
    if constexpr (std::is_same_v<Item, ItovParamsListItemA>)
      return TtovParamsListItemWrap::NewIntfA(item);
    else
      return TtovParamsListItemWrap::NewIntfW(item);
  }

  // Out interface pointers: null first, filled only on success.
  template <class F>
  static HResult ReturnItem(Item** result, F&& find) {
    // The out pointer is nulled before the work, so a failure caught by Protect leaves null, not
    // stale memory.
    if (result == nullptr) return kEUnexpected;
    *result = nullptr;
    return Protect([&] { *result = NewItem(find()); });
  }

  template <class T, class F>
  static HResult ReturnPlain(T* result, F&& compute) {
    // On an exception the plain result is left unwritten and kEUnexpected is returned.
    if (result == nullptr) return kEUnexpected;
    return Protect([&] { *result = compute(); });
  }

  template <class F>
  static HResult ReturnVariant(ole::RawVariant* result, F&& compute) {
    if (result == nullptr) return kEUnexpected;
    // As with items, the variant is cleared first, so it is empty when compute throws.
    ClearOut(result);
    return Protect([&] { MoveOut(compute(), result); });
  }

  static HResult ZONTE_STDCALL GetItem(Self* self, int32_t index, Item** result) {
    return ReturnItem(result, [&] { return List(self)->Items(index); });
  }

  static HResult ZONTE_STDCALL AddItems(Self* self, Source* source, WireBool* result) {
    return ReturnPlain(
        result, [&]() -> WireBool { return List(self)->AddItems(SourceList(source)) ? 1 : 0; });
  }

  static HResult ZONTE_STDCALL AddItemsRange(Self* self, Source* source, int32_t first,
                                             int32_t last, WireBool* result) {
    return ReturnPlain(result, [&]() -> WireBool {
      return List(self)->AddItemsRange(SourceList(source), first, last) ? 1 : 0;
    });
  }

  static HResult ZONTE_STDCALL FindItem(Self* self, const Char* name, int32_t first, int32_t last,
                                        Item** result) {
    // A W name is turned into ANSI by NameFrom before the search.
    return ReturnItem(result, [&] { return List(self)->FindItem(NameFrom(name), first, last); });
  }

  static HResult ZONTE_STDCALL IndexOf(Self* self, const Char* name, int32_t first, int32_t last,
                                       int32_t* result) {
    return ReturnPlain(result, [&] { return List(self)->IndexOf(NameFrom(name), first, last); });
  }

  static HResult ZONTE_STDCALL GetValue(Self* self, const Char* name, int32_t first, int32_t last,
                                        ole::RawVariant* result) {
    return ReturnVariant(result, [&] { return List(self)->GetValue(NameFrom(name), first, last); });
  }

  static HResult ZONTE_STDCALL GetValueDef(Self* self, const Char* name,
                                           const ole::RawVariant* defaultValue, int32_t first,
                                           int32_t last, ole::RawVariant* result) {
    return ReturnVariant(result, [&] {
      // A null default is read as the empty variant.
      return List(self)->GetValueDef(NameFrom(name), defaultValue ? *defaultValue : EmptyVariant(),
                                     first, last);
    });
  }

  static HResult ZONTE_STDCALL Add(Self* self, const Char* name, const ole::RawVariant* value,
                                   Item** result) {
    // The incoming value goes through ValueFromIntf by this flavour before the list stores it.
    return ReturnItem(
        result, [&] { return List(self)->Add(NameFrom(name), ValueFromIntf(value, kFlavour)); });
  }

  static HResult ZONTE_STDCALL Insert(Self* self, int32_t index, const Char* name,
                                      const ole::RawVariant* value, Item** result) {
    return ReturnItem(result, [&] {
      return List(self)->Insert(index, NameFrom(name), ValueFromIntf(value, kFlavour));
    });
  }

  static HResult ZONTE_STDCALL SetValue(Self* self, const Char* name, const ole::RawVariant* value,
                                        WireBool createIfMissing, Item** result) {
    return ReturnItem(result, [&] {
      // createIfMissing crosses as a WireBool; any nonzero value asks the list to add the name
      // when it finds none.
      return List(self)->SetValue(NameFrom(name), ValueFromIntf(value, kFlavour),
                                  createIfMissing != 0);
    });
  }

  // The name and value are read through the given item's own table, so a host item works as well
  // as one of ours. A null item adds nothing and returns null with S_OK.
  static HResult ZONTE_STDCALL AddItem(Self* self, Item* item, Item** result) {
    return ReturnItem(result, [&]() -> TtovParamsListItem* {
      if (item == nullptr) return nullptr;
      std::string name;
      ole::RawVariant raw;
      ole::VariantInit(raw);
      HResult hr;
      if constexpr (kFlavour == IntfFlavour::kA) {
        name = NameFrom(item->vtbl->GetName(item));
        hr = item->vtbl->GetValue(item, &raw);
      } else {
        // A host item handed in as W may implement only the A table; ask.
        IntfRef<ItovParamsListItemW> w =
            AskFlavour<ItovParamsListItemW>(AsUnknown(item), kIidItovParamsListItemW);
        name = NameFrom(w->vtbl->GetNameW(w.Get()));
        hr = w->vtbl->GetValueW(w.Get(), &raw);
      }
      // A failed GetValue clears raw and throws through CheckHResult, and Protect reports it as
      // kEUnexpected with nothing added.
      ole::Variant value = TakeValue(hr, raw, "GetValue");
      return List(self)->Add(name, value);
    });
  }

  // The order of entries is the slot order the host calls by; the assertions below pin it.
  static constexpr ItovParamsListFlavourVtbl<Self, Char, Source, Item> kVtbl = {
      {
          {ListQueryInterface, ListAddRef, ListRelease},
          ListGetCount,
          ListGetSignature,
          ListGetTag,
          ListSetTag,
          ListClear,
          ListDelete,
          ListNextPacket,
          ListAddRowMarker,
          ListAppendPacket,
      },
      GetItem,
      AddItems,
      AddItemsRange,
      FindItem,
      IndexOf,
      GetValue,
      GetValueDef,
      Add,
      Insert,
      SetValue,
      AddItem,
  };
};

using ListMethodsA = ListFlavour<ItovParamsListA, char, TtovParamsList, ItovParamsListItemA>;
using ListMethodsW =
    ListFlavour<ItovParamsListW, char16_t, TtovParamsListWrap, ItovParamsListItemW>;

// The two tables are distinct objects, and FromBase and FromIntf tell the flavour apart by the
// address of their shared base.
const ItovParamsListAVtbl& kListAVtbl = ListMethodsA::kVtbl;
const ItovParamsListWVtbl& kListWVtbl = ListMethodsW::kVtbl;

// Slots 0 to 11 are shared and end at 12; each flavour's table ends at 23 slots of 4 bytes.
ZONTE_CHECK_SLOT(ItovParamsList_Vtbl, GetCount, 3);
ZONTE_CHECK_SLOT(ItovParamsList_Vtbl, Clear, 7);
ZONTE_CHECK_SLOT(ItovParamsList_Vtbl, NextPacket, 9);
ZONTE_CHECK_SLOT(ItovParamsList_Vtbl, AppendPacket, 11);
static_assert(sizeof(ItovParamsList_Vtbl) == 4 * 12);
ZONTE_CHECK_SLOT(ItovParamsListAVtbl, GetItem, 12);
ZONTE_CHECK_SLOT(ItovParamsListAVtbl, IndexOf, 16);
ZONTE_CHECK_SLOT(ItovParamsListAVtbl, Add, 19);
ZONTE_CHECK_SLOT(ItovParamsListAVtbl, AddItem, 22);
static_assert(sizeof(ItovParamsListAVtbl) == 4 * 23);
ZONTE_CHECK_SLOT(ItovParamsListWVtbl, GetItem, 12);
ZONTE_CHECK_SLOT(ItovParamsListWVtbl, Add, 19);
ZONTE_CHECK_SLOT(ItovParamsListWVtbl, AddItem, 22);
static_assert(sizeof(ItovParamsListWVtbl) == 4 * 23);

}  // namespace

// A null list makes the wrap create and own a new one, whatever listNotOwned says: (nullptr, true)
// still owns and later deletes its list.
TtovParamsListWrap::TtovParamsListWrap(TtovParamsList* list, bool listNotOwned)
    : listNotOwned_(list != nullptr && listNotOwned ? 1 : 0),
      list_(list != nullptr ? list : new TtovParamsList),
      intfW_{&kListWVtbl},
      intfA_{&kListAVtbl} {}

TtovParamsListWrap::~TtovParamsListWrap() {
  // The message fires only for a kept-alive wrap destroyed with references still counted.
  if (keepAlive_ != 0 && refCount_.load() > 0) platform::DebugOutput(kWrapDestroyMessage);
  IntfRelease(std::exchange(reserved_, nullptr));
  // The list is deleted only when the wrap owns it; a borrowed list outlives the wrap.
  if (!listNotOwned_) delete list_;
}

ItovParamsListA* TtovParamsListWrap::NewIntfA(TtovParamsList* list, bool listNotOwned) {
  // The AddRef gives the caller one reference to release.
  auto* wrap = new TtovParamsListWrap(list, listNotOwned);
  wrap->AddRef();
  return wrap->IntfA();
}

ItovParamsListW* TtovParamsListWrap::NewIntfW(TtovParamsList* list, bool listNotOwned) {
  auto* wrap = new TtovParamsListWrap(list, listNotOwned);
  wrap->AddRef();
  return wrap->IntfW();
}

uint32_t TtovParamsListWrap::AddRef() {
  return static_cast<uint32_t>(++refCount_);
}

uint32_t TtovParamsListWrap::Release() {
  // A kept-alive wrap is not deleted at zero; its owner, such as a stack-held wrap, ends its life
  // instead.
  const int32_t count = --refCount_;
  if (count == 0 && keepAlive_ == 0) delete this;
  return static_cast<uint32_t>(count);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The host reads these fields at fixed offsets, so this layout, with 4-byte pointers and a 4-byte
// atomic count, must not change.
void TtovParamsListWrap::CheckLayout() {
  static_assert(offsetof(TtovParamsListWrap, reserved_) == 4);
  static_assert(offsetof(TtovParamsListWrap, keepAlive_) == 8);
  static_assert(offsetof(TtovParamsListWrap, listNotOwned_) == 12);
  static_assert(offsetof(TtovParamsListWrap, list_) == 16);
  static_assert(offsetof(TtovParamsListWrap, refCount_) == 20);
  static_assert(offsetof(TtovParamsListWrap, intfW_) == 24);
  static_assert(offsetof(TtovParamsListWrap, intfA_) == 28);
  static_assert(sizeof(std::atomic<int32_t>) == 4);
}

// Subtracts intfA_'s offset to get back to the wrap; valid only for a pointer to that field of one
// of our wraps.
TtovParamsListWrap* TtovParamsListWrap::FromA(ItovParamsListA* intf) {
  return reinterpret_cast<TtovParamsListWrap*>(reinterpret_cast<char*>(intf) -
                                               offsetof(TtovParamsListWrap, intfA_));
}

TtovParamsListWrap* TtovParamsListWrap::FromW(ItovParamsListW* intf) {
  return reinterpret_cast<TtovParamsListWrap*>(reinterpret_cast<char*>(intf) -
                                               offsetof(TtovParamsListWrap, intfW_));
}
#pragma GCC diagnostic pop

// No null or foreign check is made: any table other than the W one is taken as A. The caller must
// pass one of our lists.
TtovParamsListWrap* TtovParamsListWrap::FromBase(ItovParamsList_* intf) {
  // Both flavours share slots 0 to 11; the table tells which field this is.
  if (intf->vtbl == &kListWVtbl.base) return FromW(reinterpret_cast<ItovParamsListW*>(intf));
  return FromA(reinterpret_cast<ItovParamsListA*>(intf));
}

// Returns null for null or for any table not ours, which is how a host list is told from one of
// ours.
TtovParamsListWrap* TtovParamsListWrap::FromIntf(const ItovParamsList_* intf) {
  if (intf == nullptr) return nullptr;
  auto* base = const_cast<ItovParamsList_*>(intf);
  if (intf->vtbl == &kListWVtbl.base) return FromW(reinterpret_cast<ItovParamsListW*>(base));
  if (intf->vtbl == &kListAVtbl.base) return FromA(reinterpret_cast<ItovParamsListA*>(base));
  return nullptr;
}

}  // namespace zonte
