#include "params/params_intf.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/platform.h"

namespace zonte {

namespace {

constexpr char kWrapDestroyMessage[] =
    "TtovParamsListWrap.Destroy. Reference counter should be zero!";

// Every method catches what the library raises: nothing but HRESULTs and
// plain results may reach the other module.
template <class F>
HResult Protect(F&& work) noexcept {
  try {
    work();
    return kSOk;
  } catch (...) {
    return kEUnexpected;
  }
}

template <class F>
void Swallow(F&& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

// Out parameters are overwritten without releasing what they held: the
// caller hands in empty storage.
void ClearOut(ole::RawVariant* out) {
  std::memset(out, 0, sizeof *out);
}

void MoveOut(ole::Variant&& value, ole::RawVariant* out) {
  std::memcpy(out, static_cast<ole::RawVariant*>(&value), sizeof *out);
  ole::VariantInit(value);
}

std::string NameFrom(const char* name) {
  return name ? std::string(name) : std::string();
}
std::string NameFrom(const char16_t* name) {
  return name ? platform::WideToAnsi(name) : std::string();
}

template <class Char>
constexpr IntfFlavour FlavourOf() {
  return std::is_same_v<Char, char> ? IntfFlavour::kA : IntfFlavour::kW;
}

const ole::RawVariant& EmptyVariant() {
  static const ole::RawVariant empty{};
  return empty;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Asks for the flavour; an object that does not know the GUID is taken as
// the caller says it is.
template <class I>
IntfRef<I> AskFlavour(IUnknownIntf* intf, const Guid& iid) {
  if (intf == nullptr) return IntfRef<I>();
  void* asked = nullptr;
  HResult hr = intf->vtbl->QueryInterface(intf, &iid, &asked);
  if (Succeeded(hr) && asked != nullptr) return IntfRef<I>(static_cast<I*>(asked));
  if (hr == kENoInterface) return IntfRef<I>::Counted(reinterpret_cast<I*>(intf));
  CheckHResult(Succeeded(hr) ? kEUnexpected : hr, "QueryInterface");
  return IntfRef<I>();
}

// Takes over a VARIANT that the other side filled, or leaves nothing behind
// when the call failed (its content is then not ours to free).
ole::Variant TakeValue(HResult hr, ole::RawVariant& raw, const char* what) {
  if (!Succeeded(hr)) {
    ole::VariantInit(raw);
    CheckHResult(hr, what);
  }
  ole::Variant value;
  std::memcpy(static_cast<ole::RawVariant*>(&value), &raw, sizeof raw);
  ole::VariantInit(raw);
  return value;
}

// ---- Item interface methods. A and W share one table; the A entries take
// the interface as ItovParamsListItemA, the W ones as ItovParamsListItemW.

TtovParamsListItemWrap* ItemOf(ItovParamsListItemA* self) {
  return TtovParamsListItemWrap::FromIntf(self);
}
TtovParamsListItemWrap* ItemOf(ItovParamsListItemW* self) {
  return TtovParamsListItemWrap::FromIntf(self);
}

HResult ZONTE_STDCALL ItemQueryInterface(IUnknownIntf* self, const Guid* iid, void** out) {
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  if (iid == nullptr) return kENoInterface;
  if (*iid == kIidItovParamsListItemA || *iid == kIidItovParamsListItemW) {
    TtovParamsListItemWrap* wrap = ItemOf(reinterpret_cast<ItovParamsListItemW*>(self));
    wrap->AddRef();
    *out = wrap->IntfW();
    return kSOk;
  }
  return kENoInterface;
}

uint32_t ZONTE_STDCALL ItemAddRef(IUnknownIntf* self) {
  return ItemOf(reinterpret_cast<ItovParamsListItemW*>(self))->AddRef();
}

uint32_t ZONTE_STDCALL ItemRelease(IUnknownIntf* self) {
  return ItemOf(reinterpret_cast<ItovParamsListItemW*>(self))->Release();
}

void ZONTE_STDCALL ItemSetKey(ItovParamsListItemA* self, const char* key) {
  Swallow([&] { ItemOf(self)->SetReportedKey(key ? key : ""); });
}

void ZONTE_STDCALL ItemSetParamType(ItovParamsListItemA* self, int32_t value) {
  ItemOf(self)->Item()->SetParamType(value);
}

void ZONTE_STDCALL ItemSetState(ItovParamsListItemA* self, int32_t value) {
  ItemOf(self)->Item()->SetState(static_cast<uint8_t>(value & 0xFF));
}

const char* ZONTE_STDCALL ItemGetKey(ItovParamsListItemA* self) {
  const std::string& key = ItemOf(self)->ReportedKey();
  return key.empty() ? nullptr : key.c_str();
}

int32_t ZONTE_STDCALL ItemGetParamType(ItovParamsListItemA* self) {
  return ItemOf(self)->Item()->ParamType();
}

uint8_t ZONTE_STDCALL ItemGetState(ItovParamsListItemA* self) {
  return ItemOf(self)->Item()->State();
}

HResult ItemSetValueOf(TtovParamsListItemWrap* wrap, const ole::RawVariant* value,
                       IntfFlavour flavour) {
  return Protect([&] { wrap->Item()->SetValue(ValueFromIntf(value, flavour)); });
}

HResult ItemGetValueOf(TtovParamsListItemWrap* wrap, ole::RawVariant* result) {
  if (result == nullptr) return kEUnexpected;
  ClearOut(result);
  return Protect([&] { MoveOut(wrap->Item()->GetValue(), result); });
}

HResult ZONTE_STDCALL ItemSetValue(ItovParamsListItemA* self, const ole::RawVariant* value) {
  return ItemSetValueOf(ItemOf(self), value, IntfFlavour::kA);
}

HResult ZONTE_STDCALL ItemGetValue(ItovParamsListItemA* self, ole::RawVariant* result) {
  return ItemGetValueOf(ItemOf(self), result);
}

void ZONTE_STDCALL ItemSetName(ItovParamsListItemA* self, const char* name) {
  Swallow([&] { ItemOf(self)->SetName(NameFrom(name)); });
}

const char* ZONTE_STDCALL ItemGetName(ItovParamsListItemA* self) {
  const std::string& name = ItemOf(self)->NameA();
  return name.empty() ? nullptr : name.c_str();
}

WireBool ZONTE_STDCALL ItemIsRowMarker(ItovParamsListItemA* self) {
  return ItemOf(self)->Item()->IsRowMarker() ? 1 : 0;
}

void ZONTE_STDCALL ItemSetNameW(ItovParamsListItemW* self, const char16_t* name) {
  Swallow([&] { ItemOf(self)->SetName(NameFrom(name)); });
}

const char16_t* ZONTE_STDCALL ItemGetNameW(ItovParamsListItemW* self) {
  const std::u16string& name = ItemOf(self)->NameW();
  return name.empty() ? nullptr : name.c_str();
}

HResult ZONTE_STDCALL ItemSetValueW(ItovParamsListItemW* self, const ole::RawVariant* value) {
  return ItemSetValueOf(ItemOf(self), value, IntfFlavour::kW);
}

HResult ZONTE_STDCALL ItemGetValueW(ItovParamsListItemW* self, ole::RawVariant* result) {
  return ItemGetValueOf(ItemOf(self), result);
}

const ItovParamsListItemWVtbl kItemVtbl = {
    {
        {ItemQueryInterface, ItemAddRef, ItemRelease},
        ItemSetKey,
        ItemSetParamType,
        ItemSetState,
        ItemGetKey,
        ItemGetParamType,
        ItemGetState,
        ItemSetValue,
        ItemGetValue,
        ItemSetName,
        ItemGetName,
        ItemIsRowMarker,
    },
    ItemSetNameW,
    ItemGetNameW,
    ItemSetValueW,
    ItemGetValueW,
};

// ---- List interface methods, slots 0 to 11 (both flavours).

TtovParamsListWrap* WrapOf(IUnknownIntf* self) {
  return TtovParamsListWrap::FromBase(reinterpret_cast<ItovParamsList_*>(self));
}
TtovParamsList* ListOf(ItovParamsList_* self) {
  return TtovParamsListWrap::FromBase(self)->List();
}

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
  if (!ListOf(self)->NextPacket(start, packetLast, marker)) return 0;
  if (last) *last = packetLast;
  if (endsWithMarker) *endsWithMarker = marker ? 1 : 0;
  return 1;
}
void ZONTE_STDCALL ListAddRowMarker(ItovParamsList_* self) {
  Swallow([&] { ListOf(self)->AddRowMarker(); });
}
void ZONTE_STDCALL ListAppendPacket(ItovParamsList_* self, TtovParamsListWrap* source) {
  Swallow([&] { ListOf(self)->AppendPacket(source ? source->List() : nullptr); });
}

// ---- Slots 12 to 22, once per flavour.

template <class Self, class Char, class Source, class Item>
struct ListFlavour {
  static constexpr IntfFlavour kFlavour = FlavourOf<Char>();

  static TtovParamsList* List(Self* self) { return ListOf(AsListBase(self)); }

  static const TtovParamsList* SourceList(Source* source) {
    if constexpr (std::is_same_v<Source, TtovParamsList>)
      return source;
    else
      return source ? source->List() : nullptr;
  }

  static Item* NewItem(TtovParamsListItem* item) {
    if constexpr (std::is_same_v<Item, ItovParamsListItemA>)
      return TtovParamsListItemWrap::NewIntfA(item);
    else
      return TtovParamsListItemWrap::NewIntfW(item);
  }

  // Out interface pointers: null first, filled only on success.
  template <class F>
  static HResult ReturnItem(Item** result, F&& find) {
    if (result == nullptr) return kEUnexpected;
    *result = nullptr;
    return Protect([&] { *result = NewItem(find()); });
  }

  template <class T, class F>
  static HResult ReturnPlain(T* result, F&& compute) {
    if (result == nullptr) return kEUnexpected;
    return Protect([&] { *result = compute(); });
  }

  template <class F>
  static HResult ReturnVariant(ole::RawVariant* result, F&& compute) {
    if (result == nullptr) return kEUnexpected;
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
      return List(self)->GetValueDef(NameFrom(name), defaultValue ? *defaultValue : EmptyVariant(),
                                     first, last);
    });
  }

  static HResult ZONTE_STDCALL Add(Self* self, const Char* name, const ole::RawVariant* value,
                                   Item** result) {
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
      return List(self)->SetValue(NameFrom(name), ValueFromIntf(value, kFlavour),
                                  createIfMissing != 0);
    });
  }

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
      ole::Variant value = TakeValue(hr, raw, "GetValue");
      return List(self)->Add(name, value);
    });
  }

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

const ItovParamsListAVtbl& kListAVtbl = ListMethodsA::kVtbl;
const ItovParamsListWVtbl& kListWVtbl = ListMethodsW::kVtbl;

// Slot n of a method table lies at byte 4 n.
#define ZONTE_CHECK_SLOT(Table, member, slot) static_assert(offsetof(Table, member) == 4 * (slot))
ZONTE_CHECK_SLOT(IUnknownVtbl, Release, 2);
ZONTE_CHECK_SLOT(ItovParamsListItemAVtbl, SetKey, 3);
ZONTE_CHECK_SLOT(ItovParamsListItemAVtbl, GetKey, 6);
ZONTE_CHECK_SLOT(ItovParamsListItemAVtbl, SetValue, 9);
ZONTE_CHECK_SLOT(ItovParamsListItemAVtbl, GetName, 12);
ZONTE_CHECK_SLOT(ItovParamsListItemAVtbl, IsRowMarker, 13);
static_assert(sizeof(ItovParamsListItemAVtbl) == 4 * 14);
ZONTE_CHECK_SLOT(ItovParamsListItemWVtbl, SetNameW, 14);
ZONTE_CHECK_SLOT(ItovParamsListItemWVtbl, GetValueW, 17);
static_assert(sizeof(ItovParamsListItemWVtbl) == 4 * 18);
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
#undef ZONTE_CHECK_SLOT

}  // namespace

// ---- Shared helpers

uint32_t IntfAddRef(void* intf) {
  if (intf == nullptr) return 0;
  auto* unknown = static_cast<IUnknownIntf*>(intf);
  return unknown->vtbl->AddRef(unknown);
}

uint32_t IntfRelease(void* intf) {
  if (intf == nullptr) return 0;
  auto* unknown = static_cast<IUnknownIntf*>(intf);
  return unknown->vtbl->Release(unknown);
}

void RaiseHResult(HResult hr, const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
  throw EParamsIntfError(std::string(what) + " failed with HRESULT 0x" + code, hr);
}

IntfRef<ItovParamsListA> ListFlavourA(ItovParamsList_* intf) {
  return AskFlavour<ItovParamsListA>(AsUnknown(intf), kIidItovParamsListA);
}

IntfRef<ItovParamsListW> ListFlavourW(ItovParamsList_* intf) {
  return AskFlavour<ItovParamsListW>(AsUnknown(intf), kIidItovParamsListW);
}

ole::Variant ValueFromIntf(ole::Variant&& value, IntfFlavour flavour) {
  if ((value.vt == ole::kVtString && value.pszVal != nullptr) ||
      (value.vt == ole::kVtUString && value.pwszVal != nullptr))
    return ValueFromIntf(&value, flavour);
  return ToListValue(std::move(value));
}

ole::Variant ValueFromIntf(const ole::RawVariant* value, IntfFlavour flavour) {
  if (value == nullptr) return ole::Variant();
  if (value->vt == ole::kVtString && value->pszVal != nullptr) {
    if (flavour == IntfFlavour::kA)
      return ole::Variant::FromWide(platform::AnsiToWide(value->pszVal));
    return ole::Variant::FromWide(value->pwszVal);
  }
  if (value->vt == ole::kVtUString && value->pwszVal != nullptr)
    return ole::Variant::FromWide(value->pwszVal);
  return ToListValue(*value);
}

// ---- TtovParamsListWrap

TtovParamsListWrap::TtovParamsListWrap(TtovParamsList* list, bool listNotOwned)
    : listNotOwned_(list != nullptr && listNotOwned ? 1 : 0),
      list_(list != nullptr ? list : new TtovParamsList),
      intfW_{&kListWVtbl},
      intfA_{&kListAVtbl} {}

TtovParamsListWrap::~TtovParamsListWrap() {
  if (keepAlive_ != 0 && refCount_.load() > 0) platform::DebugOutput(kWrapDestroyMessage);
  IntfRelease(std::exchange(reserved_, nullptr));
  if (!listNotOwned_) delete list_;
}

ItovParamsListA* TtovParamsListWrap::NewIntfA(TtovParamsList* list, bool listNotOwned) {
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
  const int32_t count = --refCount_;
  if (count == 0 && keepAlive_ == 0) delete this;
  return static_cast<uint32_t>(count);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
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

TtovParamsListWrap* TtovParamsListWrap::FromA(ItovParamsListA* intf) {
  return reinterpret_cast<TtovParamsListWrap*>(reinterpret_cast<char*>(intf) -
                                               offsetof(TtovParamsListWrap, intfA_));
}

TtovParamsListWrap* TtovParamsListWrap::FromW(ItovParamsListW* intf) {
  return reinterpret_cast<TtovParamsListWrap*>(reinterpret_cast<char*>(intf) -
                                               offsetof(TtovParamsListWrap, intfW_));
}
#pragma GCC diagnostic pop

TtovParamsListWrap* TtovParamsListWrap::FromBase(ItovParamsList_* intf) {
  // Both flavours share slots 0 to 11; the table tells which field this is.
  if (intf->vtbl == &kListWVtbl.base) return FromW(reinterpret_cast<ItovParamsListW*>(intf));
  return FromA(reinterpret_cast<ItovParamsListA*>(intf));
}

TtovParamsListWrap* TtovParamsListWrap::FromIntf(const ItovParamsList_* intf) {
  if (intf == nullptr) return nullptr;
  auto* base = const_cast<ItovParamsList_*>(intf);
  if (intf->vtbl == &kListWVtbl.base) return FromW(reinterpret_cast<ItovParamsListW*>(base));
  if (intf->vtbl == &kListAVtbl.base) return FromA(reinterpret_cast<ItovParamsListA*>(base));
  return nullptr;
}

// ---- TtovParamsListItemWrap

TtovParamsListItemWrap::TtovParamsListItemWrap(TtovParamsListItem* item)
    : item_(item), intf_{&kItemVtbl} {
  RefreshNames();
}

ItovParamsListItemA* TtovParamsListItemWrap::NewIntfA(TtovParamsListItem* item) {
  return item ? AsItemA(NewIntfW(item)) : nullptr;
}

ItovParamsListItemW* TtovParamsListItemWrap::NewIntfW(TtovParamsListItem* item) {
  if (item == nullptr) return nullptr;
  auto* wrap = new TtovParamsListItemWrap(item);
  wrap->AddRef();
  return wrap->IntfW();
}

uint32_t TtovParamsListItemWrap::Release() {
  const int32_t count = --refCount_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

void TtovParamsListItemWrap::SetName(std::string_view name) {
  item_->SetName(name);
  RefreshNames();
}

void TtovParamsListItemWrap::RefreshNames() {
  nameA_ = item_->Name();
  nameW_ = platform::AnsiToWide(nameA_);
  key_ = platform::AnsiToUtf8(AsciiLowerCase(nameA_));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TtovParamsListItemWrap* TtovParamsListItemWrap::FromIntf(ItovParamsListItemW* intf) {
  return reinterpret_cast<TtovParamsListItemWrap*>(reinterpret_cast<char*>(intf) -
                                                   offsetof(TtovParamsListItemWrap, intf_));
}
#pragma GCC diagnostic pop

TtovParamsListItemWrap* TtovParamsListItemWrap::FromIntf(ItovParamsListItemA* intf) {
  return FromIntf(reinterpret_cast<ItovParamsListItemW*>(intf));
}

// ---- Copies across the boundary

namespace {

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// What an item interface of ours reports for an item, read from the item
// itself: GetName and GetKey hand out C strings, so both end at a zero byte.
std::string_view ReportedName(const TtovParamsListItem& item) {
  const std::string_view name = item.Name();
  size_t n = 0;
  while (n < name.size() && name[n] != '\0') ++n;
  return name.substr(0, n);
}

std::string ReportedKey(const TtovParamsListItem& item) {
  std::string_view name = ReportedName(item);
  // ASCII stays ASCII in UTF-8, and lower case cannot make a zero byte.
  if (IsAscii(name)) return AsciiLowerCase(name);
  std::string key = platform::AnsiToUtf8(AsciiLowerCase(item.Name()));
  return key.substr(0, key.find('\0'));
}

// A copy of the item's value as GetValue hands it out.
ole::Variant ReportedValue(const TtovParamsListItem& item) {
  try {
    return item.Value();
  } catch (...) {
    CheckHResult(kEUnexpected, "GetValue");
    throw;
  }
}

// A name read from the host takes the way through a wide string, as names do
// on the host; ASCII comes back unchanged from that in every code page.
std::string HostNameForm(std::string_view name) {
  if (IsAscii(name)) return std::string(name);
  return platform::WideToAnsi(platform::AnsiToWide(name));
}

TtovParamsList* OwnList(ItovParamsList_* intf) {
  TtovParamsListWrap* wrap = TtovParamsListWrap::FromIntf(intf);
  return wrap ? wrap->List() : nullptr;
}

}  // namespace

namespace {

// A value the list cannot take over (a reference it cannot read through) is
// kept as an error value: it has no text, so the encoders leave it out, and
// the rest of the host's list is copied as usual. key null: the list's own
// key for the name.
TtovParamsListItem* AddHostValue(TtovParamsList& target, std::string_view name,
                                 const std::string_view* key, ole::Variant&& value) {
  auto add = [&](ole::Variant&& v) {
    return key ? target.Insert(target.Count(), name, *key, std::move(v))
               : target.Add(name, std::move(v));
  };
  try {
    return add(std::move(value));
  } catch (const EConvertError&) {
  } catch (const std::invalid_argument&) {
  }
  ole::Variant unreadable;
  unreadable.vt = ole::kVtError;
  unreadable.scode = static_cast<int32_t>(0x80020008u);  // DISP_E_BADVARTYPE
  return add(std::move(unreadable));
}

// A list of ours is read in place: the same items, names, keys and values
// that its interface would hand out, without an item object per item.
void LoadFromOwn(const TtovParamsList& source, TtovParamsList* target, int32_t first,
                 int32_t last) {
  if (last < 0) last = source.Count() - 1;
  for (int32_t i = first; i <= last; ++i) {
    const TtovParamsListItem* item = source.Items(i);
    if (item == nullptr) continue;
    ole::Variant value = ReportedValue(*item);
    TtovParamsListItem* added =
        AddHostValue(*target, HostNameForm(ReportedName(*item)), nullptr, std::move(value));
    if (added == nullptr) continue;
    std::string key = ReportedKey(*item);
    if (added->Key() != key) added->SetKey(key);
    added->SetParamType(item->ParamType());
    added->SetState(item->State());
  }
}

}  // namespace

bool LoadFromIntf(ItovParamsList_* source, TtovParamsList* target, int32_t first, int32_t last) {
  if (source == nullptr || target == nullptr) return false;
  if (TtovParamsList* own = OwnList(source)) {
    LoadFromOwn(*own, target, first, last);
    return true;
  }
  IntfRef<ItovParamsListA> list = ListFlavourA(source);
  if (last < 0) last = list->vtbl->base.GetCount(AsListBase(list.Get())) - 1;
  for (int32_t i = first; i <= last; ++i) {
    IntfRef<ItovParamsListItemA> item;
    CheckHResult(list->vtbl->GetItem(list.Get(), i, item.Put()), "GetItem");
    if (!item) continue;  // the host has no item there: nothing to copy
    const char* rawName = item->vtbl->GetName(item.Get());
    const std::string_view hostName = rawName ? rawName : "";
    // An ASCII name comes back from the way through a wide string as it went.
    std::string converted;
    if (!IsAscii(hostName)) converted = HostNameForm(hostName);
    const std::string_view name = converted.empty() ? hostName : converted;
    ole::RawVariant raw;
    ole::VariantInit(raw);
    ole::Variant value = TakeValue(item->vtbl->GetValue(item.Get(), &raw), raw, "GetValue");
    // A blank name adds nothing, and its key and attributes are not asked for.
    if (IsBlankName(name)) continue;
    // The item's key is the one the host reports: given at once, not made first.
    const char* key = item->vtbl->GetKey(item.Get());
    const std::string_view keyText = key ? key : "";
    TtovParamsListItem* added = AddHostValue(*target, name, &keyText, std::move(value));
    if (added == nullptr) continue;
    added->SetParamType(item->vtbl->GetParamType(item.Get()));
    added->SetState(item->vtbl->GetState(item.Get()));
  }
  return true;
}

bool TtovParamsList::LoadFromIntf(ItovParamsList_* source, int32_t first, int32_t last) {
  return zonte::LoadFromIntf(source, this, first, last);
}

namespace {

// From a list of ours the items are read in place; into a list of ours they
// are added in place, as its A interface would add them (SetKey through that
// interface changes only what the added item's interface object reports, so
// nothing of it stays in the list).
void CopyFromOwn(const TtovParamsList& source, ItovParamsList_* target, int32_t first,
                 int32_t last) {
  TtovParamsList* ownTarget = OwnList(target);
  IntfRef<ItovParamsListA> to;
  if (ownTarget == nullptr) to = ListFlavourA(target);
  if (last < 0) last = source.Count() - 1;
  for (int32_t i = first; i <= last; ++i) {
    const TtovParamsListItem* item = source.Items(i);
    if (item == nullptr) continue;
    const std::string_view name = ReportedName(*item);
    if (ownTarget != nullptr) {
      ole::Variant value = ReportedValue(*item);
      TtovParamsListItem* added = nullptr;
      try {
        added = ownTarget->Add(name, ValueFromIntf(std::move(value), IntfFlavour::kA));
      } catch (...) {
        CheckHResult(kEUnexpected, "Add");
      }
      if (added == nullptr) continue;
      added->SetParamType(item->ParamType());
      added->SetState(item->State());
      continue;
    }
    // The host copies the value it is handed: the item's own is handed, not a
    // copy of it. The name ends with a zero, as the list keeps its names.
    IntfRef<ItovParamsListItemA> added;
    CheckHResult(
        to->vtbl->Add(to.Get(), name.empty() ? nullptr : name.data(), &item->Value(), added.Put()),
        "Add");
    if (!added) continue;
    char shortKey[64];
    std::string longKey;
    const char* key = shortKey;
    if (name.size() < sizeof shortKey && IsAscii(name)) {
      for (size_t c = 0; c < name.size(); ++c)
        shortKey[c] = name[c] >= 'A' && name[c] <= 'Z' ? static_cast<char>(name[c] + 32) : name[c];
      shortKey[name.size()] = '\0';
    } else {
      longKey = ReportedKey(*item);
      key = longKey.c_str();
    }
    added->vtbl->SetKey(added.Get(), key[0] == '\0' ? nullptr : key);
    added->vtbl->SetParamType(added.Get(), item->ParamType());
    added->vtbl->SetState(added.Get(), item->State());
  }
}

}  // namespace

bool MoveToIntf(TtovParamsList& source, ItovParamsList_* target) {
  if (target == nullptr) return false;
  TtovParamsList* ownTarget = OwnList(target);
  bool movable = ownTarget != nullptr && ownTarget != &source;
  for (int32_t i = 0; movable && i < source.Count(); ++i)
    movable = typeid(*source.Items(i)) == typeid(TtovParamsListItem);
  if (!movable) {
    // The wrapper lives for this copy only: on the stack, kept alive by its
    // owner and not by a count, which any reference taken on the way brings
    // back to zero.
    TtovParamsListWrap wrap(&source, true);
    wrap.SetKeepAlive(true);
    CopyToIntf(AsListBase(wrap.IntfA()), target);
    source.Clear();
    return true;
  }
  // Each item becomes what the copy would make of it: the name as GetName
  // hands it out, the list's own key for that name, the value as the A
  // interface takes it. A blank name is not added.
  for (int32_t i = 0; i < source.Count(); ++i) {
    TtovParamsListItem* item = source.Items(i);
    const std::string_view name = ReportedName(*item);
    if (IsBlankName(name)) {
      source.Delete(i--);
      continue;
    }
    if (name.size() != item->Name().size()) item->SetName(name);
    const std::string key = platform::AnsiLowerCase(item->Name());
    if (item->Key() != key) item->SetKey(key);
    if (NeedsListConversion(item->Value().vt)) {
      try {
        item->SetValue(ValueFromIntf(&item->Value(), IntfFlavour::kA));
      } catch (...) {
        CheckHResult(kEUnexpected, "Add");
      }
    }
  }
  ownTarget->TakeItems(source);
  return true;
}

bool CopyToIntf(ItovParamsList_* source, ItovParamsList_* target, int32_t first, int32_t last) {
  if (source == nullptr || target == nullptr) return false;
  if (TtovParamsList* own = OwnList(source)) {
    CopyFromOwn(*own, target, first, last);
    return true;
  }
  IntfRef<ItovParamsListA> from = ListFlavourA(source);
  IntfRef<ItovParamsListA> to = ListFlavourA(target);
  if (last < 0) last = from->vtbl->base.GetCount(AsListBase(from.Get())) - 1;
  for (int32_t i = first; i <= last; ++i) {
    IntfRef<ItovParamsListItemA> item;
    CheckHResult(from->vtbl->GetItem(from.Get(), i, item.Put()), "GetItem");
    if (!item) continue;
    ole::RawVariant raw;
    ole::VariantInit(raw);
    ole::Variant value = TakeValue(item->vtbl->GetValue(item.Get(), &raw), raw, "GetValue");
    const char* name = item->vtbl->GetName(item.Get());
    IntfRef<ItovParamsListItemA> added;
    CheckHResult(to->vtbl->Add(to.Get(), name, &value, added.Put()), "Add");
    if (!added) continue;
    added->vtbl->SetKey(added.Get(), item->vtbl->GetKey(item.Get()));
    added->vtbl->SetParamType(added.Get(), item->vtbl->GetParamType(item.Get()));
    added->vtbl->SetState(added.Get(), item->vtbl->GetState(item.Get()));
  }
  return true;
}

}  // namespace zonte
