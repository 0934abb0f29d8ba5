// The params list interfaces through which host and plug-in exchange lists:
// fixed GUIDs and method tables of stdcall functions, the plug-in's list and
// item objects behind them, and the copies to and from a host's list.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/object.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/calling_convention.h"

namespace zonte {

using HResult = int32_t;
inline constexpr HResult kSOk = 0;
inline constexpr HResult kEUnexpected = static_cast<HResult>(0x8000FFFF);
inline constexpr HResult kENoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kEPointer = static_cast<HResult>(0x80004003);
inline constexpr bool Succeeded(HResult hr) {
  return hr >= 0;
}

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

inline constexpr Guid kIidIUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid kIidItovParamsListA = {
    0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB1}};
inline constexpr Guid kIidItovParamsListW = {
    0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB2}};
inline constexpr Guid kIidItovParamsListItemA = {
    0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB4}};
inline constexpr Guid kIidItovParamsListItemW = {
    0x33316D29, 0x0F86, 0x41C4, {0x8D, 0xB4, 0x3F, 0xE9, 0x75, 0x61, 0x58, 0xB6}};

// Booleans cross the boundary as one byte (0 false, anything else true).
using WireBool = uint8_t;

class TtovParamsListWrap;

// ---- Interfaces: each is a pointer to its method table. The W item
// interface extends the A one; both list flavours share slots 0 to 11.

struct IUnknownIntf;
struct IUnknownVtbl {
  HResult(ZONTE_STDCALL* QueryInterface)(IUnknownIntf* self, const Guid* iid, void** out);
  uint32_t(ZONTE_STDCALL* AddRef)(IUnknownIntf* self);
  uint32_t(ZONTE_STDCALL* Release)(IUnknownIntf* self);
};
struct IUnknownIntf {
  const IUnknownVtbl* vtbl;
};

struct ItovParamsListItemA;
struct ItovParamsListItemAVtbl {
  IUnknownVtbl unknown;                                                     // 0..2
  void(ZONTE_STDCALL* SetKey)(ItovParamsListItemA* self, const char* key);  // 3
  void(ZONTE_STDCALL* SetParamType)(ItovParamsListItemA* self, int32_t value);
  void(ZONTE_STDCALL* SetState)(ItovParamsListItemA* self, int32_t value);
  const char*(ZONTE_STDCALL* GetKey)(ItovParamsListItemA* self);  // 6
  int32_t(ZONTE_STDCALL* GetParamType)(ItovParamsListItemA* self);
  uint8_t(ZONTE_STDCALL* GetState)(ItovParamsListItemA* self);
  HResult(ZONTE_STDCALL* SetValue)(ItovParamsListItemA* self, const ole::RawVariant* value);  // 9
  HResult(ZONTE_STDCALL* GetValue)(ItovParamsListItemA* self, ole::RawVariant* result);
  void(ZONTE_STDCALL* SetName)(ItovParamsListItemA* self, const char* name);  // 11
  const char*(ZONTE_STDCALL* GetName)(ItovParamsListItemA* self);
  WireBool(ZONTE_STDCALL* IsRowMarker)(ItovParamsListItemA* self);  // 13
};
struct ItovParamsListItemA {
  const ItovParamsListItemAVtbl* vtbl;
};

struct ItovParamsListItemW;
struct ItovParamsListItemWVtbl {
  ItovParamsListItemAVtbl a;                                                       // 0..13
  void(ZONTE_STDCALL* SetNameW)(ItovParamsListItemW* self, const char16_t* name);  // 14
  const char16_t*(ZONTE_STDCALL* GetNameW)(ItovParamsListItemW* self);
  HResult(ZONTE_STDCALL* SetValueW)(ItovParamsListItemW* self, const ole::RawVariant* value);
  HResult(ZONTE_STDCALL* GetValueW)(ItovParamsListItemW* self, ole::RawVariant* result);  // 17
};
struct ItovParamsListItemW {
  const ItovParamsListItemWVtbl* vtbl;
};

struct ItovParamsList_;
struct ItovParamsList_Vtbl {
  IUnknownVtbl unknown;                                     // 0..2
  int32_t(ZONTE_STDCALL* GetCount)(ItovParamsList_* self);  // 3
  int32_t(ZONTE_STDCALL* GetSignature)(ItovParamsList_* self);
  int32_t(ZONTE_STDCALL* GetTag)(ItovParamsList_* self);
  void(ZONTE_STDCALL* SetTag)(ItovParamsList_* self, int32_t value);
  void(ZONTE_STDCALL* Clear)(ItovParamsList_* self);  // 7
  void(ZONTE_STDCALL* Delete)(ItovParamsList_* self, int32_t index);
  WireBool(ZONTE_STDCALL* NextPacket)(ItovParamsList_* self, int32_t start, int32_t* last,
                                      WireBool* endsWithMarker);  // 9
  void(ZONTE_STDCALL* AddRowMarker)(ItovParamsList_* self);
  void(ZONTE_STDCALL* AppendPacket)(ItovParamsList_* self, TtovParamsListWrap* source);  // 11
};
struct ItovParamsList_ {
  const ItovParamsList_Vtbl* vtbl;
};

// Slots 12 to 22 in one flavour: Char is the name's character type, Source
// what slots 13 and 14 receive, Item the item interface handed out.
template <class Self, class Char, class Source, class Item>
struct ItovParamsListFlavourVtbl {
  ItovParamsList_Vtbl base;                                                   // 0..11
  HResult(ZONTE_STDCALL* GetItem)(Self* self, int32_t index, Item** result);  // 12
  HResult(ZONTE_STDCALL* AddItems)(Self* self, Source* source, WireBool* result);
  HResult(ZONTE_STDCALL* AddItemsRange)(Self* self, Source* source, int32_t first, int32_t last,
                                        WireBool* result);
  HResult(ZONTE_STDCALL* FindItem)(Self* self, const Char* name, int32_t first, int32_t last,
                                   Item** result);  // 15
  HResult(ZONTE_STDCALL* IndexOf)(Self* self, const Char* name, int32_t first, int32_t last,
                                  int32_t* result);
  HResult(ZONTE_STDCALL* GetValue)(Self* self, const Char* name, int32_t first, int32_t last,
                                   ole::RawVariant* result);
  HResult(ZONTE_STDCALL* GetValueDef)(Self* self, const Char* name,
                                      const ole::RawVariant* defaultValue, int32_t first,
                                      int32_t last, ole::RawVariant* result);  // 18
  HResult(ZONTE_STDCALL* Add)(Self* self, const Char* name, const ole::RawVariant* value,
                              Item** result);
  HResult(ZONTE_STDCALL* Insert)(Self* self, int32_t index, const Char* name,
                                 const ole::RawVariant* value, Item** result);
  HResult(ZONTE_STDCALL* SetValue)(Self* self, const Char* name, const ole::RawVariant* value,
                                   WireBool createIfMissing, Item** result);  // 21
  HResult(ZONTE_STDCALL* AddItem)(Self* self, Item* item, Item** result);
};

struct ItovParamsListA;
struct ItovParamsListW;
using ItovParamsListAVtbl =
    ItovParamsListFlavourVtbl<ItovParamsListA, char, TtovParamsList, ItovParamsListItemA>;
using ItovParamsListWVtbl =
    ItovParamsListFlavourVtbl<ItovParamsListW, char16_t, TtovParamsListWrap, ItovParamsListItemW>;
struct ItovParamsListA {
  const ItovParamsListAVtbl* vtbl;
};
struct ItovParamsListW {
  const ItovParamsListWVtbl* vtbl;
};

// The shared part of any interface above.
template <class I>
IUnknownIntf* AsUnknown(I* intf) {
  return reinterpret_cast<IUnknownIntf*>(intf);
}
template <class I>
ItovParamsList_* AsListBase(I* intf) {
  return reinterpret_cast<ItovParamsList_*>(intf);
}
inline ItovParamsListItemA* AsItemA(ItovParamsListItemW* intf) {
  return reinterpret_cast<ItovParamsListItemA*>(intf);
}

// Counted references; null: 0.
inline uint32_t IntfAddRef(void* intf) {
  if (intf == nullptr) return 0;
  auto* unknown = static_cast<IUnknownIntf*>(intf);
  return unknown->vtbl->AddRef(unknown);
}
inline uint32_t IntfRelease(void* intf) {
  if (intf == nullptr) return 0;
  auto* unknown = static_cast<IUnknownIntf*>(intf);
  return unknown->vtbl->Release(unknown);
}

// A failing HRESULT from the other side of the boundary.
class EParamsIntfError : public Exception {
 public:
  EParamsIntfError(const std::string& message, HResult code) : Exception(message), code_(code) {}
  HResult Code() const { return code_; }

 private:
  HResult code_;
};
// Raises EParamsIntfError for a failing HRESULT.
[[noreturn]] void RaiseHResult(HResult hr, const char* what);
inline void CheckHResult(HResult hr, const char* what) {
  if (!Succeeded(hr)) RaiseHResult(hr, what);
}

// One counted reference to an interface; released when the holder goes.
template <class I>
class IntfRef {
 public:
  IntfRef() = default;
  // Takes over a reference the caller already counted.
  explicit IntfRef(I* intf) : intf_(intf) {}
  IntfRef(const IntfRef& other) : intf_(other.intf_) { IntfAddRef(intf_); }
  IntfRef(IntfRef&& other) noexcept : intf_(std::exchange(other.intf_, nullptr)) {}
  IntfRef& operator=(IntfRef other) noexcept {
    std::swap(intf_, other.intf_);
    return *this;
  }
  ~IntfRef() { IntfRelease(intf_); }

  static IntfRef Counted(I* intf) {  // adds a reference of its own
    IntfAddRef(intf);
    return IntfRef(intf);
  }
  I* Get() const { return intf_; }
  I* operator->() const { return intf_; }
  explicit operator bool() const { return intf_ != nullptr; }
  I* Detach() { return std::exchange(intf_, nullptr); }
  // For out parameters: releases what is held and hands out the slot.
  I** Put() {
    IntfRelease(std::exchange(intf_, nullptr));
    return &intf_;
  }

 private:
  I* intf_ = nullptr;
};

// Asks the object behind any list interface for the given flavour. The result
// is counted. An object that answers E_NOINTERFACE is taken as it stands
// (the caller's declared flavour); any other failure raises EParamsIntfError.
IntfRef<ItovParamsListA> ListFlavourA(ItovParamsList_* intf);

// ---- The plug-in's list object. Layout shared with the host (slots 11, 13
// and 14 of the W flavour receive its address and read the list at +16).
class TtovParamsListWrap : public TObject {
 public:
  // With no list it creates one of its own and clears listNotOwned.
  explicit TtovParamsListWrap(TtovParamsList* list = nullptr, bool listNotOwned = false);
  ~TtovParamsListWrap() override;

  TtovParamsList* List() const { return list_; }
  bool ListNotOwned() const { return listNotOwned_ != 0; }
  // While set, a Release to zero does not free the object; its owner does.
  void SetKeepAlive(bool value) { keepAlive_ = value ? 1 : 0; }
  int32_t RefCount() const { return refCount_.load(); }

  // Interface pointers into this object, not counted.
  ItovParamsListA* IntfA() { return &intfA_; }
  ItovParamsListW* IntfW() { return &intfW_; }

  // A new wrapper handed out as a counted interface (count 1).
  static ItovParamsListA* NewIntfA(TtovParamsList* list, bool listNotOwned);
  static ItovParamsListW* NewIntfW(TtovParamsList* list, bool listNotOwned);

  // The wrapper behind an interface of ours; null for anything else.
  static TtovParamsListWrap* FromIntf(const ItovParamsList_* intf);

  static void CheckLayout();

  // Method-table entries reach the object through these.
  static TtovParamsListWrap* FromA(ItovParamsListA* intf);
  static TtovParamsListWrap* FromW(ItovParamsListW* intf);
  static TtovParamsListWrap* FromBase(ItovParamsList_* intf);
  uint32_t AddRef();
  uint32_t Release();

 private:
  [[maybe_unused]] IUnknownIntf* reserved_ = nullptr;
  int32_t keepAlive_ = 0;
  uint8_t listNotOwned_ = 0;
  [[maybe_unused]] uint8_t padding_[3] = {};
  TtovParamsList* list_;
  std::atomic<int32_t> refCount_{0};
  ItovParamsListW intfW_;
  ItovParamsListA intfA_;
};

// ---- The plug-in's item object; one table serves both item interfaces.
// It refers to its list item without owning it, and must be released before
// that item is deleted.
class TtovParamsListItemWrap {
 public:
  explicit TtovParamsListItemWrap(TtovParamsListItem* item);

  TtovParamsListItem* Item() const { return item_; }
  ItovParamsListItemA* IntfA() { return reinterpret_cast<ItovParamsListItemA*>(&intf_); }
  ItovParamsListItemW* IntfW() { return &intf_; }

  // A new object for the item, handed out as a counted interface (count 1);
  // null for no item.
  static ItovParamsListItemA* NewIntfA(TtovParamsListItem* item);
  static ItovParamsListItemW* NewIntfW(TtovParamsListItem* item);

  static TtovParamsListItemWrap* FromIntf(ItovParamsListItemA* intf);
  static TtovParamsListItemWrap* FromIntf(ItovParamsListItemW* intf);

  uint32_t AddRef() { return static_cast<uint32_t>(++refCount_); }
  uint32_t Release();

  // The names and key the interface reports: copies taken at creation and
  // whenever the name is set through the interface.
  const std::u16string& NameW() const { return nameW_; }
  const std::string& NameA() const { return nameA_; }
  const std::string& ReportedKey() const { return key_; }
  void SetName(std::string_view name);
  void SetReportedKey(std::string_view key) { key_ = key; }

 private:
  ~TtovParamsListItemWrap() = default;
  void RefreshNames();

  std::u16string nameW_;
  std::string nameA_;
  std::string key_;  // UTF-8, ASCII lower case unless set through the interface
  TtovParamsListItem* item_;
  [[maybe_unused]] IUnknownIntf* reserved_ = nullptr;
  std::atomic<int32_t> refCount_{0};
  ItovParamsListItemW intf_;
};

// Reads a value that came through a list or item interface: in the A flavour
// VT 0x0100 carries an ANSI text pointer, in the W flavour a UTF-16 one; VT
// 0x0102 carries UTF-16 in both. The result is in list form.
enum class IntfFlavour { kA, kW };
ole::Variant ValueFromIntf(const ole::RawVariant* value, IntfFlavour flavour);
// The same for a value of our own, taken over when it needs no conversion.
ole::Variant ValueFromIntf(ole::Variant&& value, IntfFlavour flavour);

// Writes the items first .. last of the source (last below 0: to the end) into
// the target list through its Add (ANSI name), then sets key, ParamType and
// State of each new item. Either interface may be of either flavour. False when
// one of them is missing. A failing method raises EParamsIntfError.
bool CopyToIntf(ItovParamsList_* source, ItovParamsList_* target, int32_t first = 0,
                int32_t last = -1);

// Leaves the target as CopyToIntf(source, target) would, and the source
// empty. Into a list of ours the items themselves move; into any other list
// they are copied. For a list that is thrown away after it is handed back.
// A failing method raises EParamsIntfError; items not yet handed over stay
// in the source.
bool MoveToIntf(TtovParamsList& source, ItovParamsList_* target);

// The same as TtovParamsList::LoadFromIntf.
bool LoadFromIntf(ItovParamsList_* source, TtovParamsList* target, int32_t first = 0,
                  int32_t last = -1);

}  // namespace zonte
