// What the method tables of the list and item objects and the copies across
// the boundary share: no exception leaves a method, the rules for out
// parameters, names and values that come from the other side, and the check
// of a method table's slots. Used inside params/ only.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/platform.h"

// Slot n of a method table lies at byte 4 n.
#define ZONTE_CHECK_SLOT(Table, member, slot) static_assert(offsetof(Table, member) == 4 * (slot))

namespace zonte::intf {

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
inline void ClearOut(ole::RawVariant* out) {
  std::memset(out, 0, sizeof *out);
}

inline void MoveOut(ole::Variant&& value, ole::RawVariant* out) {
  std::memcpy(out, static_cast<ole::RawVariant*>(&value), sizeof *out);
  ole::VariantInit(value);
}

inline std::string NameFrom(const char* name) {
  return name ? std::string(name) : std::string();
}
inline std::string NameFrom(const char16_t* name) {
  return name ? platform::WideToAnsi(name) : std::string();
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
inline ole::Variant TakeValue(HResult hr, ole::RawVariant& raw, const char* what) {
  if (!Succeeded(hr)) {
    ole::VariantInit(raw);
    CheckHResult(hr, what);
  }
  ole::Variant value;
  std::memcpy(static_cast<ole::RawVariant*>(&value), &raw, sizeof raw);
  ole::VariantInit(raw);
  return value;
}

// What an item interface of ours reports for an item's name: GetName hands
// out a C string, so the name ends at a zero byte; GetKey reports the ASCII
// lower-case form of that, as UTF-8.
std::string_view ReportedName(std::string_view name);
std::string ReportedKey(std::string_view name);

// A name read from the host takes the way through a wide string, as names do
// on the host; ASCII comes back unchanged from that in every code page.
std::string HostNameForm(std::string_view name);

// A value read from the host in list form. One the list cannot take over (a
// reference it cannot read through) is kept as an error value: it has no
// text, so the encoders leave it out, and the rest of the host's list is
// copied as usual.
ole::Variant HostValueInListForm(ole::Variant&& value);

// The key that an item interface of ours reports for a name, as a C string
// (null for an empty name), valid until the next call. reportedName is
// ReportedName(name).
class TReportedKey {
 public:
  const char* Of(std::string_view reportedName, std::string_view name) {
    if (reportedName.empty()) return nullptr;
    if (reportedName.size() < sizeof short_) {
      // ASCII is lowered here, in one pass that also finds other bytes.
      unsigned bytes = 0;
      for (size_t i = 0; i < reportedName.size(); ++i) {
        const auto c = static_cast<unsigned char>(reportedName[i]);
        bytes |= c;
        short_[i] = static_cast<char>(c + (static_cast<unsigned>(c - 'A') < 26u ? 32 : 0));
      }
      short_[reportedName.size()] = '\0';
      if (bytes < 0x80) return short_;
    }
    long_ = ReportedKey(name);
    return long_.empty() ? nullptr : long_.c_str();
  }

 private:
  char short_[64];
  std::string long_;
};

// A copy of the item's value as GetValue hands it out.
inline ole::Variant ReportedValue(const TtovParamsListItem& item) {
  try {
    return item.Value();
  } catch (...) {
    CheckHResult(kEUnexpected, "GetValue");
    throw;
  }
}

// An item of a list through its A interface.
class THostItem {
 public:
  explicit THostItem(ItovParamsListItemA* item) : item_(item) {}
  const char* Name() { return item_->vtbl->GetName(item_); }
  ole::Variant Value() {
    ole::RawVariant raw;
    ole::VariantInit(raw);
    return TakeValue(item_->vtbl->GetValue(item_, &raw), raw, "GetValue");
  }
  const char* Key() { return item_->vtbl->GetKey(item_); }
  int32_t ParamType() { return item_->vtbl->GetParamType(item_); }
  uint8_t State() { return item_->vtbl->GetState(item_); }

 private:
  ItovParamsListItemA* item_;
};

// An item of a list of ours, read in place.
class TOwnItem {
 public:
  explicit TOwnItem(const TtovParamsListItem& item)
      : item_(item), name_(ReportedName(item.Name())) {}
  // The list keeps a zero byte after every name, so the reported name, which
  // ends at the first zero, is a C string where it stands.
  const char* Name() { return name_.empty() ? nullptr : name_.data(); }
  ole::Variant Value() { return ReportedValue(item_); }
  // The value itself, for a host that copies what it is handed.
  const ole::RawVariant& OwnValue() const { return item_.Value(); }
  const char* Key() { return key_.Of(name_, item_.Name()); }
  int32_t ParamType() { return item_.ParamType(); }
  uint8_t State() { return item_.State(); }

 private:
  const TtovParamsListItem& item_;
  const std::string_view name_;
  TReportedKey key_;
};

}  // namespace zonte::intf
