// Value conversion of the settings storage: property kinds, INI number
// texts, properties and OLE values to and from the stored form.
#include "settings/wreg_values.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/ascii.h"
#include "common/errors.h"
#include "common/text.h"
#include "ole/number_digits.h"
#include "settings/setting_text.h"

namespace zonte::wreg {

namespace {

// The marker text that a string list refuses on load.
constexpr std::string_view kNullText = "[[Null]]";

bool IsStringKind(TTypeKind kind) {
  return kind == TTypeKind::tkChar || kind == TTypeKind::tkString || kind == TTypeKind::tkWChar ||
         kind == TTypeKind::tkLString || kind == TTypeKind::tkWString;
}

// Every line gets CRLF, the last one too: {"a","b"} gives "a\r\nb\r\n", and an empty list gives
// "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

bool IsIntegerKind(TTypeKind kind) {
  return kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64;
}

// Any kind not listed, for example a set or a method, gives false.
bool IsStoredKind(TTypeKind kind) {
  return IsIntegerKind(kind) || IsStringKind(kind) || kind == TTypeKind::tkFloat ||
         kind == TTypeKind::tkEnumeration || kind == TTypeKind::tkClass ||
         kind == TTypeKind::tkVariant;
}

// Any malformed or out-of-range text gives 0, so a result of 0 does not tell "0" from bad text;
// ValueInteger tells them apart.
int64_t ParseIniInteger(std::string_view text, bool wide) {
  bool negative = false;
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  int base = 10;
  // A sign may come before a "$" or "0x" prefix, as in "-$10", which is -16.
  if (!digits.empty() && digits.front() == '$') {
    base = 16;
    digits.remove_prefix(1);
  } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  if (digits.empty()) return 0;
  uint64_t value = 0;
  // Decimal reaches one further below zero than above it.
  const uint64_t limit = base == 16 ? (wide ? UINT64_MAX : 0xFFFFFFFFull)
                                    : (wide ? uint64_t(INT64_MAX) + 1 : uint64_t(INT32_MAX) + 1);
  for (char c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0 || d >= base) return 0;
    // Checks before multiplying that value * base + d stays within the limit, so the
    // multiplication cannot overflow.
    if (value > (limit - uint64_t(d)) / uint64_t(base)) return 0;  // out of range
    value = value * uint64_t(base) + uint64_t(d);
  }
  if (base == 16) {
    // Hexadecimal gives the bit pattern of the integer, as "$FFFFFFFF" is -1;
    // a sign negates it in two's complement, where -$8000000000000000 is itself.
    int64_t bits = wide ? int64_t(value) : int64_t(int32_t(uint32_t(value)));
    return negative ? int64_t(0 - uint64_t(bits)) : bits;
  }
  // Unsigned "2147483648" gives 0 for 32 bits, while "-2147483648" is accepted.
  if (!negative && value > (wide ? uint64_t(INT64_MAX) : uint64_t(INT32_MAX))) return 0;
  return negative ? int64_t(0 - value) : int64_t(value);
}

double ParseIniFloat(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    // A comma is accepted as the decimal separator, so "1,5" reads as 1.5, but "1,000.5" becomes
    // "1.000.5" and gives 0.
    if (c == ',') c = '.';
  }
  if (s.empty()) return 0;
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  // Text that strtod does not consume entirely gives 0, so "1.5 " reads as 0.
  if (end != s.c_str() + s.size()) return 0;
  return value;
}

// The number is written in the stored-setting form with '.' as the separator, so ParseIniFloat
// reads it back.
std::string FloatText(double value) {
  char buffer[ole::kMaxNumberText];
  return std::string(buffer, ole::WriteDoubleText(buffer, ole::BitsOfDouble(value),
                                                  ole::TNumberForm::kStoredSetting, '.'));
}

std::string ValueText(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return std::to_string(value.integer);
    case TSettingValue::kFloat:
      return FloatText(value.number);
    case TSettingValue::kText:
      return value.text;
    case TSettingValue::kNull:
      break;
  }
  // Null has no text, so writing Null as text raises.
  throw EConvertError("Null has no text");
}

int64_t ValueInteger(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return value.integer;
    case TSettingValue::kFloat:
      // Only values in the int32 range are accepted, truncated toward zero: 3.9 gives 3. NaN fails
      // both comparisons and raises.
      if (!(value.number >= -2147483648.0 && value.number <= 2147483647.0)) break;
      return int64_t(value.number);
    case TSettingValue::kText: {
      std::string t = Trim(value.text);
      int64_t v = ParseIniInteger(t, true);
      // A result of 0 is accepted only for the literal "0", "$0" or "0x0", so "abc" raises while "
      // 0 " trims to "0" and gives 0.
      if (v == 0 && t != "0" && t != "$0" && t != "0x0") break;
      return v;
    }
    case TSettingValue::kNull:
      break;
  }
  throw EConvertError("Cannot convert the value to an integer");
}

double ValueFloat(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      return double(value.integer);
    case TSettingValue::kFloat:
      return value.number;
    // Text is never parsed as a number here; it raises like Null.
    case TSettingValue::kText:
    case TSettingValue::kNull:
      break;
  }
  throw EConvertError("Cannot convert the value to a number");
}

// Arrays of strings are not counted as text.
bool IsTextVariant(const ole::RawVariant& v) {
  ole::VarType type = v.vt & ole::kVtTypeMask;
  return !(v.vt & ole::kVtArray) && (type == ole::kVtString || type == ole::kVtBstr);
}

ole::Variant ToVariant(const TSettingValue& value) {
  switch (value.kind) {
    case TSettingValue::kInteger:
      // Values in the int32 range become 32-bit variants, and the rest 64-bit ones.
      if (value.integer >= INT32_MIN && value.integer <= INT32_MAX) {
        return ole::Variant::FromInt32(int32_t(value.integer));
      }
      return ole::Variant::FromInt64(value.integer);
    case TSettingValue::kFloat:
      return ole::Variant::FromDouble(value.number);
    case TSettingValue::kText:
      return ole::Variant::FromAnsi(value.text);
    case TSettingValue::kNull:
      break;
  }
  return ole::Variant::Null();
}

TSettingValue FromVariant(const ole::Variant& v) {
  // Empty and Null both become Null, which deletes the stored value on save.
  if (v.IsEmptyOrNull()) return TSettingValue::Null();
  std::string text;
  if (IsTextVariant(v)) {
    if (!ole::ToAnsi(v, text)) throw EConvertError("Cannot convert the value to a text");
    return TSettingValue::Text(std::move(text));
  }
  // Floating types, dates and currency become Float, and Boolean becomes its enumerator name.
  // Other types are tried as int64 and then as text; if every conversion fails, it raises.
  switch (v.vt & ole::kVtTypeMask) {
    case ole::kVtR4:
    case ole::kVtR8:
    case ole::kVtDate:
    case ole::kVtCy: {
      double x = 0;
      if (ole::ToDouble(v, x)) return TSettingValue::Float(x);
      break;
    }
    case ole::kVtBool: {
      bool b = false;
      // As the enumerator names a Boolean is stored by.
      if (ole::ToBool(v, b)) return TSettingValue::Text(b ? "True" : "False");
      break;
    }
    default: {
      int64_t x = 0;
      if (ole::ToInt64(v, x)) return TSettingValue::Integer(x);
    }
  }
  if (ole::ToAnsi(v, text)) return TSettingValue::Text(std::move(text));
  throw EConvertError("Cannot convert the value");
}

TSettingValue ReadProperty(const TPersistent& target, const PropertyInfo& p) {
  switch (p.kind) {
    case PropertyKind::kInteger:
      return TSettingValue::Integer(p.getOrdinal(target));
    case PropertyKind::kEnumeration:
    case PropertyKind::kBoolean: {
      int64_t ordinal = p.getOrdinal(target);
      // An ordinal without a name gives Null, so the stored value is deleted on save.
      if (ordinal < 0 || ordinal >= int64_t(p.valueNames.size())) return TSettingValue::Null();
      return TSettingValue::Text(p.valueNames[size_t(ordinal)]);
    }
    case PropertyKind::kFloat:
      return TSettingValue::Float(p.getFloat(target));
    case PropertyKind::kString:
      // Texts are stored through EncodeSettingText and read back through DecodeSettingText in
      // ApplyProperty.
      return TSettingValue::Text(EncodeSettingText(p.getString(target)));
    case PropertyKind::kStringList:
      return TSettingValue::Text(EncodeSettingText(JoinLines(p.getLines(target))));
    case PropertyKind::kClass:
      break;
  }
  return TSettingValue::Null();
}

void ApplyProperty(TPersistent& target, const PropertyInfo& p, const TSettingValue& value) {
  switch (p.kind) {
    case PropertyKind::kInteger:
      // Without a setter the value is not even converted, so a bad stored value raises nothing.
      if (p.setOrdinal) p.setOrdinal(target, ValueInteger(value));
      return;
    case PropertyKind::kFloat:
      if (p.setFloat) p.setFloat(target, ValueFloat(value));
      return;
    case PropertyKind::kEnumeration:
    case PropertyKind::kBoolean: {
      std::string name = ValueText(value);
      // An empty name leaves the property as it is, while an unknown name raises.
      if (name.empty() || !p.setOrdinal) return;
      int ordinal = p.ValueOrdinal(name);
      if (ordinal < 0) throw EConvertError("Invalid property element: " + name);
      p.setOrdinal(target, ordinal);
      return;
    }
    case PropertyKind::kString:
      if (p.setString) p.setString(target, DecodeSettingText(ValueText(value)));
      return;
    case PropertyKind::kStringList: {
      std::string text = ValueText(value);
      if (text == kNullText) throw EConvertError("Null has no text");
      // Even a read-only list takes its lines in place.
      if (p.setLines) p.setLines(target, SplitLines(DecodeSettingText(text)));
      return;
    }
    case PropertyKind::kClass:
      return;
  }
}

}  // namespace zonte::wreg
