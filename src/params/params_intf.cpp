// What every user of the params interfaces shares: failing HRESULTs raised
// as errors, the flavour asked of a list interface, and the rules for values
// that come through an interface.
#include "params/params_intf.h"

#include <cstdio>

#include "params/intf_methods.h"
#include "platform/platform.h"

namespace zonte {

void RaiseHResult(HResult hr, const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
  throw EParamsIntfError(std::string(what) + " failed with HRESULT 0x" + code, hr);
}

IntfRef<ItovParamsListA> ListFlavourA(ItovParamsList_* intf) {
  return intf::AskFlavour<ItovParamsListA>(AsUnknown(intf), kIidItovParamsListA);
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

}  // namespace zonte
