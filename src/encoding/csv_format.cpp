/*
 * Writes OPC values as CSV text into a caller's string. AppendValue picks the text by type code:
 * integers, floats and currency as numbers, dates through a date-time pattern, booleans through
 * the format's texts, and everything else as a quoted, optionally escaped string. AppendValueText
 * wraps it so that a failing value leaves out as it was and adds its message to errorText, while
 * an out-of-memory failure propagates. Arrays become "#{...}", and elements that fail are skipped.
 * The neutral forms map small, wide and string types onto host types and write "name[code]=value"
 * items.
 */
#include "encoding/csv_format.h"

#include <cstring>
#include <limits>
#include <new>

#include "base/ascii.h"
#include "common/errors.h"
#include "common/text.h"
#include "encoding/neutral_value.h"
#include "encoding/text_buffer.h"
#include "ole/date_text.h"
#include "ole/number_digits.h"
#include "ole/variant_number.h"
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

// The most characters of a decimal integer: a sign and 10 digits (32 bits)
// or 19 (64 bits, signed); and of a 16-bit type code.
constexpr size_t kMaxInt32Text = 11;
constexpr size_t kMaxInt64Text = 20;
constexpr size_t kMaxTypeCodeText = 5;

// Room for n more characters at the end of out, and the end of what was written.
char* Extend(std::string& out, size_t n) {
  const size_t at = out.size();
  // Resizing first and trimming later in EndAt lets the writers fill raw memory; until EndAt runs,
  // the string carries zero padding.
  out.resize(at + n);
  return out.data() + at;
}
void EndAt(std::string& out, const char* end) {
  // end must point into out's current buffer, so nothing may grow out between Extend and EndAt.
  out.resize(static_cast<size_t>(end - out.data()));
}

// The integer of a field of a 32-bit (or, wide, 64-bit) integer type: the
// value's own where it is an integer that fits, converted otherwise.
int64_t IntegerFor(const RawVariant& v, bool wide) {
  int64_t x;
  uint64_t beyond;
  // An integer without array or by-reference flags is taken directly when it fits; a 64-bit
  // 5,000,000,000 for a 32-bit field goes through ToInt32 instead.
  if (ole::IsIntegerType(v.vt) && (v.vt & ~ole::kVtTypeMask) == 0 && ole::IntegerOf(v, x, beyond) &&
      (wide || (x >= INT32_MIN && x <= INT32_MAX)))
    return x;
  if (wide) {
    if (!ole::ToInt64(v, x)) ThrowCannotConvert(v.vt, "Int64");
    return x;
  }
  int32_t n;
  if (!ole::ToInt32(v, n)) ThrowCannotConvert(v.vt, "Integer");
  return n;
}

// The date's bits, checked to be a date of the calendar.
uint64_t DateBitsOf(const RawVariant& v) {
  uint64_t bits;
  if (v.vt == ole::kVtDate) {
    // A date variant's payload is taken unchanged as the double's bits.
    bits = v.ullVal;
  } else {
    double x;
    if (!ole::ToDate(v, x)) ThrowCannotConvert(v.vt, "Date");
    bits = ole::BitsOfDouble(x);
  }
  ole::DateTimeParts parts;
  // Only a check: the parts are discarded, and the pattern writer decodes the bits again.
  if (!ole::DecodeOleDateBits(bits, parts)) throw EConvertError("Invalid argument to date encode");
  return bits;
}

bool BoolOf(const RawVariant& v) {
  if (v.vt == ole::kVtBool) return v.boolVal != 0;
  bool x;
  if (!ole::ToBool(v, x)) ThrowCannotConvert(v.vt, "Boolean");
  return x;
}

// The value's text in the host code page: in text, or (an ASCII wide string)
// as the view wide.
void AnsiTextOf(const RawVariant& v, std::string& text, std::u16string_view& wide) {
  if (v.vt == ole::kVtBstr) {
    // A null BSTR gives an empty view.
    std::u16string_view w(v.bstrVal ? v.bstrVal : u"", ole::SysStringLen(v.bstrVal));
    // Pure ASCII needs no code-page conversion, so the wide view is kept and narrowed one char at
    // a time later.
    if (IsAscii(w))
      wide = w;
    else
      text = platform::WideToAnsi(w);
    return;
  }
  if (v.vt == ole::kVtString) {
    text = v.pszVal ? v.pszVal : "";
    return;
  }
  if (!ole::ToAnsi(v, text)) ThrowCannotConvert(v.vt, "String");
}

constexpr char kHex[] = "0123456789ABCDEF";

// One character of a string text with its escape at p; at most 4
// characters: a backslash doubled, the quote character after the escape
// character, a control character as \xHH.
template <class Char>
inline char* PutEscaped(char* p, Char ch, char quoteChar, char escapeChar) {
  const char c = static_cast<char>(ch);
  const unsigned char u = static_cast<unsigned char>(c);
  // The backslash is doubled whatever the escape character is, so the \x sequences stay
  // unambiguous.
  if (c == '\\') {
    p[0] = '\\';
    p[1] = '\\';
    return p + 2;
  }
  if (quoteChar != 0 && c == quoteChar && escapeChar != 0) {
    p[0] = escapeChar;
    p[1] = c;
    return p + 2;
  }
  // The test is on the unsigned byte, so bytes at or above 128 are copied as they are; a tab (9)
  // becomes \x09.
  if (u < 32) {
    p[0] = '\\';
    p[1] = 'x';
    p[2] = kHex[u >> 4];
    p[3] = kHex[u & 15];
    return p + 4;
  }
  *p = c;
  return p + 1;
}

// The string form: quoted, escaped when the format says so.
template <class Char>
void AppendStringForm(std::string& out, std::basic_string_view<Char> text,
                      const TOpcCsvFormat& format) {
  // Reserves the worst case, four chars per input char plus two quotes, so PutEscaped never checks
  // for space; EndAt trims the excess.
  char* p = Extend(out, 4 * text.size() + 2);
  if (format.QuoteChar != 0) *p++ = format.QuoteChar;
  if (format.EscapeStrings) {
    for (Char c : text) p = PutEscaped(p, c, format.QuoteChar, format.EscapeChar);
  } else {
    // Without escaping, wide ASCII chars are narrowed by a plain cast.
    for (Char c : text) *p++ = static_cast<char>(c);
  }
  if (format.QuoteChar != 0) *p++ = format.QuoteChar;
  EndAt(out, p);
}

void AppendDigits(std::string& out, const ole::DecimalDigits& digits, char separator) {
  char* p = Extend(out, ole::kMaxNumberText);
  EndAt(out, p + ole::WriteNumberText(p, digits, separator));
}

void AppendValue(std::string& out, const RawVariant& value, VarType code,
                 const TFormatSettings& settings, const TOpcCsvFormat& format) {
  // kOwnTypeCode selects the value's own base type, without the array and by-reference flags.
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
      EndAt(out, ole::WriteSignedDecimal(
                     Extend(out, kMaxInt32Text),
                     value.vt == ole::kVtI4 ? value.lVal : IntegerFor(value, false)));
      return;
    case ole::kVtUI4:
    case ole::kVtI8:
      // UI4 takes the 64-bit path, since its maximum of 4,294,967,295 is above the signed 32-bit
      // range.
      EndAt(out, ole::WriteSignedDecimal(Extend(out, kMaxInt64Text), IntegerFor(value, true)));
      return;
    case ole::kVtR4:
    case ole::kVtR8:
    case ole::kVtCy: {
      // Doubles and singles are written from their bits; currency and other values of a float code
      // go through FloatDigitsOf.
      if (value.vt == ole::kVtR8) {
        char* p = Extend(out, ole::kMaxNumberText);
        EndAt(out, p + ole::WriteDoubleText(p, value.ullVal, settings.DecimalSeparator));
        return;
      }
      if (value.vt == ole::kVtR4) {
        char* p = Extend(out, ole::kMaxNumberText);
        const auto bits = static_cast<uint32_t>(value.ulVal);
        EndAt(out, p + ole::WriteSingleText(p, bits, settings.DecimalSeparator));
        return;
      }
      ole::DecimalDigits digits;
      if (!ole::FloatDigitsOf(value, digits)) ThrowCannotConvert(value.vt, "Double");
      AppendDigits(out, digits, settings.DecimalSeparator);
      return;
    }
    case ole::kVtDate: {
      const uint64_t bits = DateBitsOf(value);
      // Below 1.0: the sign bit, or an exponent below 0. A fraction: bits
      // below the binary point of a value of 1.0 or more.
      const int biased = static_cast<int>((bits >> 52) & 0x7FF);
      // For 1.5, the biased exponent is 1023, so 52 bits lie below the point and some are set: a
      // fraction. For 2.0 none are set, and 0.25 is below one.
      const bool belowOne = (bits >> 63) != 0 || biased < 1023;
      // Counts the mantissa bits below the binary point; at a biased exponent of 1075 or more
      // there are none.
      const int fractionBits = 1075 - biased;
      const bool hasFraction =
          !belowOne && fractionBits > 0 &&
          ((bits & 0xFFFFFFFFFFFFFull) & ((uint64_t{1} << fractionBits) - 1)) != 0;
      const std::string* pattern;
      // FullDateTime always takes the long date pattern. Otherwise a negative or sub-day value
      // takes the time pattern, a date with a time part the long pattern, and a whole day the
      // short one.
      if (format.FullDateTime)
        pattern = &settings.LongDatePattern;
      else if (belowOne)
        pattern = &settings.LongTimePattern;
      else if (hasFraction)
        pattern = &settings.LongDatePattern;
      else
        pattern = &settings.ShortDatePattern;
      AppendDateTimePatternTextOfBits(out, *pattern, bits, settings.TimeSeparator);
      return;
    }
    case ole::kVtBool:
      // BoolText[0] is the false text and [1] the true text.
      out.append(format.BoolText[BoolOf(value) ? 1 : 0]);
      return;
    default:
      break;
  }
  std::string text;
  std::u16string_view wide;
  AnsiTextOf(value, text, wide);
  // A default view has a null data pointer, so an empty but ASCII BSTR still takes the wide path.
  if (wide.data() != nullptr)
    AppendStringForm(out, wide, format);
  else
    AppendStringForm(out, std::string_view(text), format);
}

bool FitsInt32(int64_t x) {
  return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

}  // namespace

bool AppendValueText(std::string& out, const RawVariant& value, VarType typeCode,
                     const TFormatSettings& settings, const TOpcCsvFormat& format,
                     std::string* errorText) {
  // Whatever the value wrote is cut back on failure, so out never holds part of a value.
  const size_t start = out.size();
  try {
    AppendValue(out, value, typeCode, settings, format);
    return true;
  } catch (const std::bad_alloc&) {
    // Not the value's failure: the caller learns of it.
    out.resize(start);
    throw;
  } catch (const std::exception& e) {
    out.resize(start);
    if (errorText != nullptr) {
      // Across calls that share errorText, the messages build up one per line.
      if (!errorText->empty()) errorText->append("\r\n");
      errorText->append(e.what());
    }
    return false;
  }
}

void AppendVariantText(std::string& out, const RawVariant& value, const TFormatSettings& settings,
                       const TOpcCsvFormat& format) {
  if (!(value.vt & ole::kVtArray)) {
    AppendValueText(out, value, value.vt, settings, format);
    return;
  }
  // The braces go on only when the whole walk succeeded.
  const size_t start = out.size();
  // "#{" is written first and erased again if the array as a whole fails.
  out.append("#{");
  const size_t first = out.size();
  try {
    const ole::SafeArray* array = value.parray;
    if (array == nullptr || (value.vt & ole::kVtByRef))
      throw EConvertError("Variant is not an array");
    const VarType elementType = ole::SafeArrayElementType(array, value.vt);
    // Every element is written with the array's base type code, not with the element's own type.
    const VarType code = value.vt & ole::kVtTypeMask;
    const uint32_t n = ArrayElementCount(*array);
    for (uint32_t i = 0; i < n; ++i) {
      const RawVariant element = ArrayElementView(*array, elementType, i);
      const size_t before = out.size();
      // Every element but the first one written is preceded by a comma, and a skipped element
      // takes its comma with it: 1, bad, 3 gives #{1,3}.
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
  } catch (const std::bad_alloc&) {
    out.resize(start);
    throw;
  } catch (const std::exception&) {
    // A failure of the array as a whole removes only the "#{" opener; element text already written
    // stays, without braces.
    out.erase(start, 2);
    return;
  }
  out.push_back('}');
}

void AppendNeutralVariantText(std::string& out, const RawVariant& value,
                              const TFormatSettings& settings, const TOpcCsvFormat& format) {
  switch (value.vt) {
    case ole::kVtUI4:
    case ole::kVtI8: {
      // 32 bits: the integer; beyond, the double nearest to it.
      const int64_t x = value.vt == ole::kVtUI4 ? int64_t{value.ulVal} : value.llVal;
      if (FitsInt32(x)) {
        EndAt(out, ole::WriteSignedDecimal(Extend(out, kMaxInt32Text), x));
      } else {
        // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude has no signed
        // form.
        const uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        // A UI4 of 3,000,000,000, for example, is written as the 15-digit double text of that
        // integer.
        AppendDigits(out, ole::DoubleTo15Digits(ole::DoubleBitsOfInteger(magnitude, x < 0)),
                     settings.DecimalSeparator);
      }
      return;
    }
    default:
      break;
  }
  // Arrays that are not yet host-neutral, and 8-bit or UString strings, are written from a neutral
  // copy; everything else is written as it is.
  const bool copy = (value.vt & ole::kVtArray) != 0
                        ? !IsHostNeutral(value)
                        : value.vt == ole::kVtString || value.vt == ole::kVtUString;
  if (!copy) {
    // Small integers are written as the 32-bit integers they become.
    AppendVariantText(out, value, settings, format);
  } else {
    const ole::Variant neutral = HostNeutralCopy(value);
    AppendVariantText(out, neutral, settings, format);
  }
}

namespace {

constexpr bool IsReservedInName(char c) {
  return c == ' ' || c == '"' || c == ':' || c == ';' || c == '=' || c == '[' || c == ']';
}

}  // namespace

void AppendProprietaryItem(std::string& out, std::string_view name, const RawVariant& value,
                           const TFormatSettings& settings, const TOpcCsvFormat& format) {
  // Reserved characters become underscores so that the name cannot be read as item syntax: "a
  // b[1]" becomes "a_b_1_".
  for (char c : name) out.push_back(IsReservedInName(c) ? '_' : c);
  out.push_back('[');
  // The type code is the value's full vt, flag bits included.
  EndAt(out, ole::WriteDecimal(Extend(out, kMaxTypeCodeText), value.vt));
  out.append("]=");
  AppendVariantText(out, value, settings, format);
}

namespace {

[[gnu::always_inline]] inline void AppendNeutralItem(std::string& out, std::string_view name,
                                                     const RawVariant& value,
                                                     const TFormatSettings& settings,
                                                     const TOpcCsvFormat& format) {
  VarType code = value.vt;
  switch (value.vt) {
    case ole::kVtI1:
    case ole::kVtUI1:
    case ole::kVtI2:
    case ole::kVtUI2:
      code = ole::kVtI4;
      break;
    case ole::kVtUI4:
      // A UI4 above 2,147,483,647 is announced as R8, which matches the double text that
      // AppendNeutralVariantText writes for it.
      code = FitsInt32(value.ulVal) ? ole::kVtI4 : ole::kVtR8;
      break;
    case ole::kVtI8:
      code = FitsInt32(value.llVal) ? ole::kVtI4 : ole::kVtR8;
      break;
    case ole::kVtString:
    case ole::kVtUString:
      // 8-bit strings are announced as BSTR.
      code = ole::kVtBstr;
      break;
    default:
      // A non-neutral array takes the proprietary path with its neutral copy, announcing the
      // copy's own vt.
      if ((value.vt & ole::kVtArray) && !IsHostNeutral(value)) {
        const ole::Variant neutral = HostNeutralCopy(value);
        AppendProprietaryItem(out, name, neutral, settings, format);
        return;
      }
      break;
  }
  static constexpr char kTypeClose[] = "]=";
  // One reservation covers the name, '[', the code and "]=", so the header is written by plain
  // pointer stores.
  char* p = Extend(out, name.size() + 1 + kMaxTypeCodeText + LiteralSize(kTypeClose));
  for (char c : name) *p++ = IsReservedInName(c) ? '_' : c;
  *p++ = '[';
  p = ole::WriteDecimal(p, code);
  EndAt(out, PutLiteral(p, kTypeClose));
  AppendNeutralVariantText(out, value, settings, format);
}

}  // namespace

void AppendNeutralProprietaryItem(std::string& out, std::string_view name, const RawVariant& value,
                                  const TFormatSettings& settings, const TOpcCsvFormat& format) {
  // Whole or not at all: an item broken off would read as a value.
  const size_t start = out.size();
  try {
    AppendNeutralItem(out, name, value, settings, format);
  } catch (...) {
    // Cuts back whatever the header and the value wrote, then rethrows the same exception.
    out.resize(start);
    throw;
  }
}

}  // namespace zonte::encoding
