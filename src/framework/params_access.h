// Named values of the host's params list, read and answered through its
// interface (either flavour). A value counts as absent when it is Empty or
// Null; answers go only into items the host already put into the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ole/variant.h"
#include "params/params_intf.h"

namespace zonte {

class TParamsAccess {
 public:
  // params may be null: every name then reads as absent.
  explicit TParamsAccess(ItovParamsList_* params);

  bool Exists() const { return a_ || w_; }
  // Empty when there is no such item. A failing host method raises.
  ole::Variant GetValue(std::string_view name) const;
  ole::Variant GetValueDef(std::string_view name, const ole::Variant& defaultValue) const;
  // Sets the value of an existing item; false when there is none.
  bool SetExisting(std::string_view name, const ole::Variant& value) const;
  bool HasItem(std::string_view name) const;

 private:
  IntfRef<ItovParamsListA> a_;
  IntfRef<ItovParamsListW> w_;
};

// Conversions of argument values; each raises EConvertError on a value that
// does not convert.
std::string VariantText(const ole::RawVariant& value);
int32_t VariantInt(const ole::RawVariant& value);
// A 32-bit handle (module or window). Hosts hand them over as signed 32-bit
// integers (a handle above 2 GB then reads negative), as unsigned or 64-bit
// integers, or as decimal text: every value from -2^31 to 2^32 - 1 is taken,
// a negative one by its 32-bit pattern.
uint32_t VariantHandle(const ole::RawVariant& value);
bool VariantBool(const ole::RawVariant& value);
bool VariantIsString(const ole::RawVariant& value);

}  // namespace zonte
