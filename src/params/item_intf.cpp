// The plug-in's item object behind ItovParamsListItemA and
// ItovParamsListItemW: the method table both interfaces share, its slot
// layout, and the names and key the object reports.
#include "base/ascii.h"
#include "params/intf_methods.h"
#include "params/params_intf.h"
#include "platform/platform.h"

namespace zonte {

namespace {

using intf::ClearOut;
using intf::MoveOut;
using intf::NameFrom;
using intf::Protect;
using intf::Swallow;

// A and W share one table; the A entries take the interface as
// ItovParamsListItemA, the W ones as ItovParamsListItemW.

TtovParamsListItemWrap* ItemOf(ItovParamsListItemA* self) {
  // The A and W interfaces are the same pointer to the wrap's single intf_ field, so either view
  // finds the same wrap.
  return TtovParamsListItemWrap::FromIntf(self);
}
TtovParamsListItemWrap* ItemOf(ItovParamsListItemW* self) {
  return TtovParamsListItemWrap::FromIntf(self);
}

// Only the two item IIDs succeed, and both hand back the same W pointer: the A table is the prefix
// of the W table, so one pointer answers for both.
HResult ZONTE_STDCALL ItemQueryInterface(IUnknownIntf* self, const Guid* iid, void** out) {
  // The out pointer is cleared before the IID is looked at, so a failed query always leaves null
  // behind.
  if (out == nullptr) return kEPointer;
  *out = nullptr;
  if (iid == nullptr) return kENoInterface;
  if (*iid == kIidItovParamsListItemA || *iid == kIidItovParamsListItemW) {
    TtovParamsListItemWrap* wrap = ItemOf(reinterpret_cast<ItovParamsListItemW*>(self));
    // The reference is taken before the pointer is handed out; the caller releases it through
    // either flavour.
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

// A null key is taken as empty. The key goes to the wrap's reported key, not to the list item, and
// any exception stays on this side.
void ZONTE_STDCALL ItemSetKey(ItovParamsListItemA* self, const char* key) {
  Swallow([&] { ItemOf(self)->SetReportedKey(key ? key : ""); });
}

void ZONTE_STDCALL ItemSetParamType(ItovParamsListItemA* self, int32_t value) {
  ItemOf(self)->Item()->SetParamType(value);
}

void ZONTE_STDCALL ItemSetState(ItovParamsListItemA* self, int32_t value) {
  // Only the low byte is kept: 0x1FF stores 0xFF.
  ItemOf(self)->Item()->SetState(static_cast<uint8_t>(value & 0xFF));
}

// The pointer points into the wrap's cached string and stays valid only while the wrap lives and
// the key is not replaced. An empty key is reported as null.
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

// ValueFromIntf runs before SetValue, so a conversion that throws leaves the item's value as it
// was; Protect turns the exception into kEUnexpected.
HResult ItemSetValueOf(TtovParamsListItemWrap* wrap, const ole::RawVariant* value,
                       IntfFlavour flavour) {
  return Protect([&] { wrap->Item()->SetValue(ValueFromIntf(value, flavour)); });
}

// The result is zeroed first, so a failing GetValue still leaves an empty variant for the caller.
// MoveOut then hands ownership of the copy to the caller.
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

// Going through the wrap updates the item and refreshes the cached A, W and key strings, so the
// later GetName, GetNameW and GetKey results follow the new name.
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

// The wide name is turned into ANSI by NameFrom before it is stored, so both flavours keep one
// ANSI name.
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

// One table serves both flavours: the nested block is the A table and the four W entries extend
// it.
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

// The host calls by slot index, so each checked member must sit at 4 × slot bytes, and the tables
// must end at 14 and 18 slots. These checks hold only where a function pointer is 4 bytes.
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

}  // namespace

// The names are cached at construction, so the getters never convert on each call.
TtovParamsListItemWrap::TtovParamsListItemWrap(TtovParamsListItem* item)
    : item_(item), intf_{&kItemVtbl} {
  RefreshNames();
}

// The A interface is the W interface viewed as its prefix; both lead to the same wrap with one
// reference.
ItovParamsListItemA* TtovParamsListItemWrap::NewIntfA(TtovParamsListItem* item) {
  return item ? AsItemA(NewIntfW(item)) : nullptr;
}

ItovParamsListItemW* TtovParamsListItemWrap::NewIntfW(TtovParamsListItem* item) {
  if (item == nullptr) return nullptr;
  // The AddRef gives the caller the single reference it must release.
  auto* wrap = new TtovParamsListItemWrap(item);
  wrap->AddRef();
  return wrap->IntfW();
}

// Only the wrap is deleted at zero; item_ belongs to its list and is left alone. The count
// returned is the one after the decrement.
uint32_t TtovParamsListItemWrap::Release() {
  const int32_t count = --refCount_;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

void TtovParamsListItemWrap::SetName(std::string_view name) {
  item_->SetName(name);
  RefreshNames();
}

// The key is the ASCII lower case of the ANSI name, turned into UTF-8. For example, "Ab" gives
// "ab", while bytes above 0x7F keep their case and go through the code page.
void TtovParamsListItemWrap::RefreshNames() {
  nameA_ = item_->Name();
  nameW_ = platform::AnsiToWide(nameA_);
  key_ = platform::AnsiToUtf8(AsciiLower(nameA_));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The pointer must be this wrap's intf_ field: subtracting the field's offset gives back the wrap.
TtovParamsListItemWrap* TtovParamsListItemWrap::FromIntf(ItovParamsListItemW* intf) {
  return reinterpret_cast<TtovParamsListItemWrap*>(reinterpret_cast<char*>(intf) -
                                                   offsetof(TtovParamsListItemWrap, intf_));
}
#pragma GCC diagnostic pop

// The A and W views share one address, so the A pointer is read as the W one.
TtovParamsListItemWrap* TtovParamsListItemWrap::FromIntf(ItovParamsListItemA* intf) {
  return FromIntf(reinterpret_cast<ItovParamsListItemW*>(intf));
}

}  // namespace zonte
