/*
 * Wraps the host's params list behind whichever interface flavour it answers. The constructor
 * queries A, then W, and keeps one reference. Every accessor branches on the reference that is set
 * and widens names for W. Values the host returns pass through TakeReturnedValue, so the result
 * owns its data. The free Variant functions convert single argument values and raise EConvertError
 * when a conversion fails.
 */
#include "framework/params_access.h"

#include "common/errors.h"
#include "platform/platform.h"

namespace zonte {

namespace {

// The host owns whatever raw text pointer it put into a value it returns; the
// copy is ours and the raw value must not be freed by us.
ole::Variant TakeReturnedValue(ole::RawVariant& raw, IntfFlavour flavour) {
  // String kinds are copied by flavour and the raw value is reset, so nothing of ours refers to
  // the host's text; any other kind is taken over by copying the raw struct into an owned Variant.
  if (raw.vt == ole::kVtString || raw.vt == ole::kVtUString) {
    ole::Variant copy = ValueFromIntf(&raw, flavour);
    ole::VariantInit(raw);
    return copy;
  }
  ole::Variant owned;
  static_cast<ole::RawVariant&>(owned) = raw;
  return owned;
}

HResult QueryFlavour(ItovParamsList_* intf, const Guid& iid, void** out) {
  *out = nullptr;
  return intf->vtbl->unknown.QueryInterface(AsUnknown(intf), &iid, out);
}

}  // namespace

TParamsAccess::TParamsAccess(ItovParamsList_* params) {
  if (params == nullptr) return;
  void* out = nullptr;
  // A wins: an object answering both flavours is used only through A.
  if (Succeeded(QueryFlavour(params, kIidItovParamsListA, &out)) && out != nullptr) {
    a_ = IntfRef<ItovParamsListA>(static_cast<ItovParamsListA*>(out));
    return;
  }
  out = nullptr;
  if (Succeeded(QueryFlavour(params, kIidItovParamsListW, &out)) && out != nullptr) {
    w_ = IntfRef<ItovParamsListW>(static_cast<ItovParamsListW*>(out));
    return;
  }
  // An object that answers neither is taken as the A flavour it was declared as.
  a_ = IntfRef<ItovParamsListA>::Counted(reinterpret_cast<ItovParamsListA*>(params));
}

ole::Variant TParamsAccess::GetValue(std::string_view name) const {
  ole::RawVariant raw;
  ole::VariantInit(raw);
  if (a_) {
    std::string n(name);
    // CheckHResult raises on a failing call, so the raw value is taken over only after success.
    CheckHResult(a_->vtbl->GetValue(a_.Get(), n.c_str(), 0, -1, &raw), "GetValue");
    return TakeReturnedValue(raw, IntfFlavour::kA);
  }
  if (w_) {
    // Names arrive as ANSI text and are widened for the W flavour.
    std::u16string n = platform::AnsiToWide(name);
    CheckHResult(w_->vtbl->GetValue(w_.Get(), n.c_str(), 0, -1, &raw), "GetValue");
    return TakeReturnedValue(raw, IntfFlavour::kW);
  }
  return ole::Variant();
}

ole::Variant TParamsAccess::GetValueDef(std::string_view name,
                                        const ole::Variant& defaultValue) const {
  // Without an interface or an item the default is returned; an existing item is returned even
  // when its value is Empty.
  if (!Exists()) return defaultValue;
  if (!HasItem(name)) return defaultValue;
  return GetValue(name);
}

bool TParamsAccess::HasItem(std::string_view name) const {
  int32_t index = -1;
  if (a_) {
    std::string n(name);
    CheckHResult(a_->vtbl->IndexOf(a_.Get(), n.c_str(), 0, -1, &index), "IndexOf");
  } else if (w_) {
    std::u16string n = platform::AnsiToWide(name);
    CheckHResult(w_->vtbl->IndexOf(w_.Get(), n.c_str(), 0, -1, &index), "IndexOf");
  }
  // index stays -1 without an interface, so the answer is false.
  return index >= 0;
}

bool TParamsAccess::SetExisting(std::string_view name, const ole::Variant& value) const {
  if (a_) {
    std::string n(name);
    IntfRef<ItovParamsListItemA> item;
    // The host hands back the changed item; a null item means there was no such name, which gives
    // false.
    CheckHResult(a_->vtbl->SetValue(a_.Get(), n.c_str(), &value, 0, item.Put()), "SetValue");
    return bool(item);
  }
  if (w_) {
    std::u16string n = platform::AnsiToWide(name);
    IntfRef<ItovParamsListItemW> item;
    CheckHResult(w_->vtbl->SetValue(w_.Get(), n.c_str(), &value, 0, item.Put()), "SetValue");
    return bool(item);
  }
  return false;
}

std::string VariantText(const ole::RawVariant& value) {
  // Empty and Null read as empty text instead of raising.
  if (value.vt == ole::kVtEmpty || value.vt == ole::kVtNull) return {};
  std::string text;
  if (!ole::ToAnsi(value, text)) throw EConvertError("Could not convert variant to string");
  return text;
}

int32_t VariantInt(const ole::RawVariant& value) {
  int32_t result = 0;
  if (!ole::ToInt32(value, result)) throw EConvertError("Could not convert variant to integer");
  return result;
}

uint32_t VariantHandle(const ole::RawVariant& value) {
  int64_t wide = 0;
  // -2^31 through 2^32 - 1 pass: -1 becomes 0xFFFFFFFF through the cast, and 4294967296 raises.
  if (!ole::ToInt64(value, wide) || wide < INT32_MIN || wide > int64_t{UINT32_MAX})
    throw EConvertError("Could not convert variant to a 32-bit handle");
  return static_cast<uint32_t>(wide);
}

bool VariantBool(const ole::RawVariant& value) {
  bool result = false;
  if (!ole::ToBool(value, result)) throw EConvertError("Could not convert variant to Boolean");
  return result;
}

bool VariantIsString(const ole::RawVariant& value) {
  // BSTR and the two other string kinds count; text held in another kind does not.
  return value.vt == ole::kVtBstr || value.vt == ole::kVtString || value.vt == ole::kVtUString;
}

}  // namespace zonte
