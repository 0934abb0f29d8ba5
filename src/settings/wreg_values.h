// How a setting's value travels between a property (or a hook) and the store:
// which property kinds have a stored form, the INI texts of numbers, and the
// conversions to and from properties and OLE values. Used by the settings
// storage only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/component.h"
#include "ole/variant.h"
#include "settings/wreg.h"

namespace zonte::wreg {

bool IsIntegerKind(TTypeKind kind);
// Kinds that have a stored form at all.
bool IsStoredKind(TTypeKind kind);

// Integer text of the INI file: decimal, or hexadecimal after "$" or "0x";
// anything else (including text after the digits) reads as 0. wide: 64 bits.
int64_t ParseIniInteger(std::string_view text, bool wide);
// "." or "," as the decimal separator; anything else reads as 0.
double ParseIniFloat(std::string_view text);
std::string FloatText(double value);

// The value as the store writes it; each raises EConvertError for a value
// that has no such form (Null has none).
std::string ValueText(const TSettingValue& value);
int64_t ValueInteger(const TSettingValue& value);
double ValueFloat(const TSettingValue& value);

// A text value of either string type, not an array.
bool IsTextVariant(const ole::RawVariant& v);
// Virtual entries: what the hooks are handed and what they hand back.
ole::Variant ToVariant(const TSettingValue& value);
TSettingValue FromVariant(const ole::Variant& v);

// A published property's value in stored form (texts encoded), Null for a
// kind without one; and the other way round (texts decoded). A property
// without a setter keeps its value, except a string list.
TSettingValue ReadProperty(const TPersistent& target, const PropertyInfo& p);
void ApplyProperty(TPersistent& target, const PropertyInfo& p, const TSettingValue& value);

}  // namespace zonte::wreg
