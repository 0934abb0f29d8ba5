#include "encoding/csv_format.h"

#include <cmath>

#include "common/errors.h"
#include "common/text.h"
#include "encoding/integer_text.h"
#include "encoding/neutral_value.h"
#include "platform/platform.h"

namespace zonte::encoding {

using ole::RawVariant;
using ole::VarType;

const TOpcCsvFormat& DefaultCsvFormat() {
  static const TOpcCsvFormat format{'"', {"FALSE", "TRUE"}, true, false, '\\'};
  return format;
}

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings settings{
      '.', 0, ':', "YYYY-MM-DD", "YYYY-MM-DD HH:NN:SS", "HH:NN:SS", "HH:NN:SS"};
  return settings;
}

namespace {

[[noreturn]] void CannotConvert(VarType from, const char* to) {
  throw EConvertError("Could not convert variant of type (" + std::to_string(from) +
                      ") into type (" + to + ")");
}

int32_t Int32Of(const RawVariant& v) {
  switch (v.vt) {
    case ole::kVtI4:
      return v.lVal;
    case ole::kVtI2:
      return v.iVal;
    case ole::kVtI1:
      return v.cVal;
    case ole::kVtUI1:
      return v.bVal;
    case ole::kVtUI2:
      return v.uiVal;
    default:
      break;
  }
  int32_t x;
  if (!ole::ToInt32(v, x)) CannotConvert(v.vt, "Integer");
  return x;
}

int64_t Int64Of(const RawVariant& v) {
  switch (v.vt) {
    case ole::kVtI8:
      return v.llVal;
    case ole::kVtUI4:
      return v.ulVal;
    case ole::kVtI4:
      return v.lVal;
    default:
      break;
  }
  int64_t x;
  if (!ole::ToInt64(v, x)) CannotConvert(v.vt, "Int64");
  return x;
}

long double FloatOf(const RawVariant& v) {
  switch (v.vt) {
    case ole::kVtR8:
      return v.dblVal;
    case ole::kVtR4:
      return v.fltVal;
    case ole::kVtCy:
      return static_cast<long double>(v.cyVal) / 10000;
    default:
      break;
  }
  double x;
  if (!ole::ToDouble(v, x)) CannotConvert(v.vt, "Double");
  return x;
}

double DateOf(const RawVariant& v) {
  double x;
  if (v.vt == ole::kVtDate)
    x = v.date;
  else if (!ole::ToDate(v, x))
    CannotConvert(v.vt, "Date");
  ole::DateTimeParts parts;
  if (!ole::DecodeOleDate(x, parts)) throw EConvertError("Invalid argument to date encode");
  return x;
}

bool BoolOf(const RawVariant& v) {
  if (v.vt == ole::kVtBool) return v.boolVal != 0;
  bool x;
  if (!ole::ToBool(v, x)) CannotConvert(v.vt, "Boolean");
  return x;
}

bool IsAscii(std::u16string_view text) {
  for (char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// The value's text in the host code page.
void AppendAnsiTextOf(std::string& out, const RawVariant& v) {
  if (v.vt == ole::kVtBstr) {
    std::u16string_view wide(v.bstrVal ? v.bstrVal : u"", ole::SysStringLen(v.bstrVal));
    if (IsAscii(wide)) {
      for (char16_t c : wide) out.push_back(static_cast<char>(c));
    } else {
      out.append(platform::WideToAnsi(wide));
    }
    return;
  }
  if (v.vt == ole::kVtString) {
    out.append(v.pszVal ? v.pszVal : "");
    return;
  }
  std::string text;
  if (!ole::ToAnsi(v, text)) CannotConvert(v.vt, "String");
  out.append(text);
}

void AppendValue(std::string& out, const RawVariant& value, VarType code,
                 const TFormatSettings& settings, const TOpcCsvFormat& format) {
  if (code == kOwnTypeCode) code = value.vt & ole::kVtTypeMask;
  switch (code) {
    case ole::kVtEmpty:
    case ole::kVtNull:
      out.append("*NULL*");
      return;
    case ole::kVtI2:
    case ole::kVtI4:
    case ole::kVtI1:
    case ole::kVtUI1:
    case ole::kVtUI2:
      AppendInteger(out, Int32Of(value));
      return;
    case ole::kVtUI4:
    case ole::kVtI8:
      AppendInteger(out, Int64Of(value));
      return;
    case ole::kVtR4:
    case ole::kVtR8:
    case ole::kVtCy:
      AppendNumberText(out, FloatOf(value), settings.DecimalSeparator);
      return;
    case ole::kVtDate: {
      const double x = DateOf(value);
      const std::string* pattern;
      if (format.FullDateTime)
        pattern = &settings.LongDatePattern;
      else if (x < 1.0)
        pattern = &settings.LongTimePattern;
      else if (x - std::trunc(x) > 0)
        pattern = &settings.LongDatePattern;
      else
        pattern = &settings.ShortDatePattern;
      AppendDateTimePatternText(out, *pattern, x, settings.TimeSeparator);
      return;
    }
    case ole::kVtBool:
      out.append(format.BoolText[BoolOf(value) ? 1 : 0]);
      return;
    default:
      break;
  }
  if (format.QuoteChar != 0) out.push_back(format.QuoteChar);
  if (format.EscapeStrings) {
    std::string text;
    AppendAnsiTextOf(text, value);
    AppendEscapedStringText(out, text, format.QuoteChar, format.EscapeChar);
  } else {
    AppendAnsiTextOf(out, value);
  }
  if (format.QuoteChar != 0) out.push_back(format.QuoteChar);
}

}  // namespace

bool AppendValueText(std::string& out, const RawVariant& value, VarType typeCode,
                     const TFormatSettings& settings, const TOpcCsvFormat& format,
                     std::string* errorText) {
  const size_t start = out.size();
  try {
    AppendValue(out, value, typeCode, settings, format);
    return true;
  } catch (const std::exception& e) {
    out.resize(start);
    if (errorText != nullptr) {
      if (!errorText->empty()) errorText->append("\r\n");
      errorText->append(e.what());
    }
    return false;
  }
}

bool FormatValueText(const RawVariant& value, VarType typeCode, std::string& text,
                     const TFormatSettings* settings, const TOpcCsvFormat* format,
                     std::string* errorText) {
  text.clear();
  return AppendValueText(text, value, typeCode, settings ? *settings : DefaultFormatSettings(),
                         format ? *format : DefaultCsvFormat(), errorText);
}

void AppendVariantText(std::string& out, const RawVariant& value, const TFormatSettings& settings,
                       const TOpcCsvFormat& format) {
  if (!(value.vt & ole::kVtArray)) {
    AppendValueText(out, value, value.vt, settings, format);
    return;
  }
  // The braces go on only when the whole walk succeeded.
  const size_t start = out.size();
  out.append("#{");
  const size_t first = out.size();
  try {
    const ole::SafeArray* array = value.parray;
    if (array == nullptr || (value.vt & ole::kVtByRef))
      throw EConvertError("Variant is not an array");
    const VarType elementType = ole::SafeArrayElementType(array, value.vt);
    const VarType code = value.vt & ole::kVtTypeMask;
    const uint32_t n = ArrayElementCount(*array);
    for (uint32_t i = 0; i < n; ++i) {
      const RawVariant element = ArrayElementView(*array, elementType, i);
      const size_t before = out.size();
      if (before > first) out.push_back(',');
      bool done;
      if (IsHostNeutral(element)) {
        done = AppendValueText(out, element, code, settings, format);
      } else {
        const ole::Variant neutral = HostNeutralCopy(element);
        done = AppendValueText(out, neutral, code, settings, format);
      }
      if (!done) out.resize(before);
    }
  } catch (const std::exception&) {
    out.erase(start, 2);
    return;
  }
  out.push_back('}');
}

std::string FormatVariantText(const RawVariant& value, const TFormatSettings* settings,
                              const TOpcCsvFormat* format) {
  std::string out;
  AppendVariantText(out, value, settings ? *settings : DefaultFormatSettings(),
                    format ? *format : DefaultCsvFormat());
  return out;
}

namespace {

constexpr bool IsReservedInName(char c) {
  return c == ' ' || c == '"' || c == ':' || c == ';' || c == '=' || c == '[' || c == ']';
}

}  // namespace

std::string SanitizeItemName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (IsReservedInName(c)) c = '_';
  return out;
}

void AppendProprietaryItem(std::string& out, std::string_view name, const RawVariant& value,
                           const TFormatSettings& settings, const TOpcCsvFormat& format) {
  for (char c : name) out.push_back(IsReservedInName(c) ? '_' : c);
  out.push_back('[');
  AppendUnsigned(out, value.vt);
  out.append("]=");
  AppendVariantText(out, value, settings, format);
}

std::string FormatProprietaryItem(std::string_view name, const RawVariant& value,
                                  const TFormatSettings* settings, const TOpcCsvFormat* format) {
  std::string out;
  AppendProprietaryItem(out, name, value, settings ? *settings : DefaultFormatSettings(),
                        format ? *format : DefaultCsvFormat());
  return out;
}

void AppendEscapedStringText(std::string& out, std::string_view text, char quoteChar,
                             char escapeChar) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out.append("\\\\");
    } else if (quoteChar != 0 && c == quoteChar && escapeChar != 0) {
      out.push_back(escapeChar);
      out.push_back(c);
    } else if (u < 32) {
      const char x[4] = {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
      out.append(x, 4);
    } else {
      out.push_back(c);
    }
  }
}

std::string EscapeStringText(std::string_view text, char quoteChar, char escapeChar) {
  std::string out;
  AppendEscapedStringText(out, text, quoteChar, escapeChar);
  return out;
}

}  // namespace zonte::encoding
