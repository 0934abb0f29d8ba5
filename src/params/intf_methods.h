// What the method tables of the list and item objects and the copies across
// the boundary share: no exception leaves a method, the rules for out
// parameters, names and values that come from the other side, and the check
// of a method table's slots. Used inside params/ only.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "params/params_intf.h"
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

}  // namespace zonte::intf
