// The OLE conversions that the pipeline applies to host values and to the
// export variables' types: text to numbers and dates, and ChangeType between
// every scalar type. Conversions agree with each other: integer widths give
// the same value or fail together, a number survives its own text, and text
// converts to text unchanged.
//
// Input: a mode byte; in text mode (bit 0 clear) the text follows, as
// UTF-16 (bit 1) or ANSI; in value mode a type byte, then the 16 bytes of a
// value (a decimal takes them all), read directly or through a reference
// (bit 1).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "ole/variant.h"
#include "platform/platform.h"

namespace {

using namespace zonte::ole;
using zonte::fuzz::Shown;

constexpr VarType kTargets[] = {kVtEmpty,  kVtNull,  kVtI1,     kVtI2,   kVtI4,   kVtInt,
                                kVtI8,     kVtUI1,   kVtUI2,    kVtUI4,  kVtUInt, kVtUI8,
                                kVtR4,     kVtR8,    kVtCy,     kVtDate, kVtBool, kVtBstr,
                                kVtString, kVtError, kVtDecimal};

constexpr VarType kScalarSources[] = {
    kVtEmpty, kVtNull, kVtI1, kVtI2, kVtI4, kVtInt,  kVtI8,   kVtUI1,     kVtUI2,  kVtUI4,
    kVtUInt,  kVtUI8,  kVtR4, kVtR8, kVtCy, kVtDate, kVtBool, kVtDecimal, kVtError};

std::string Describe(const RawVariant& v) {
  std::u16string text;
  std::string shown = "vt " + std::to_string(v.vt);
  if (ToWide(v, text)) shown += " " + Shown(zonte::platform::WideToUtf8(text));
  return shown;
}

bool SignedValue(const RawVariant& v, int64_t& x) {
  switch (v.vt) {
    case kVtI1:
      x = v.cVal;
      return true;
    case kVtI2:
      x = v.iVal;
      return true;
    case kVtI4:
    case kVtInt:
      x = v.lVal;
      return true;
    case kVtI8:
      x = v.llVal;
      return true;
    default:
      return false;
  }
}

bool UnsignedValue(const RawVariant& v, uint64_t& x) {
  switch (v.vt) {
    case kVtUI1:
      x = v.bVal;
      return true;
    case kVtUI2:
      x = v.uiVal;
      return true;
    case kVtUI4:
    case kVtUInt:
      x = v.ulVal;
      return true;
    case kVtUI8:
      x = v.ullVal;
      return true;
    default:
      return false;
  }
}

int64_t SignedMax(VarType vt) {
  return vt == kVtI1 ? INT8_MAX : vt == kVtI2 ? INT16_MAX : vt == kVtI8 ? INT64_MAX : INT32_MAX;
}
uint64_t UnsignedMax(VarType vt) {
  return vt == kVtUI1   ? UINT8_MAX
         : vt == kVtUI2 ? UINT16_MAX
         : vt == kVtUI8 ? UINT64_MAX
                        : UINT32_MAX;
}

// Every conversion of one value, checked against the others.
void CheckConversions(const RawVariant& source) {
  const std::string what = Describe(source);
  Variant results[std::size(kTargets)];
  bool ok[std::size(kTargets)];
  for (size_t i = 0; i < std::size(kTargets); ++i) {
    ok[i] = ChangeType(source, kTargets[i], results[i]);
    if (ok[i] && kTargets[i] != kVtError && kTargets[i] != kVtDecimal)
      FUZZ_CHECK(results[i].vt == kTargets[i], what + " to " + std::to_string(kTargets[i]));
  }
  auto find = [&](VarType vt) -> size_t {
    for (size_t i = 0; i < std::size(kTargets); ++i)
      if (kTargets[i] == vt) return i;
    return 0;
  };
  const size_t i8 = find(kVtI8), ui8 = find(kVtUI8), r8 = find(kVtR8);

  // Where oleaut32 reads bit patterns of the target's own width, the widest
  // result does not decide the narrower ones: integers that change their
  // signedness, True (all bits set) and hexadecimal or octal texts.
  const VarType base = source.vt & ~kVtByRef;
  bool hexText = false;
  const bool patterns = base == kVtBool || base == kVtI1 || base == kVtUI1 || base == kVtI2 ||
                        base == kVtUI2 || base == kVtI4 || base == kVtUI4 || base == kVtInt ||
                        base == kVtUInt || base == kVtI8 || base == kVtUI8;
  if (ok[find(kVtBstr)]) {
    const Variant& text = results[find(kVtBstr)];
    const std::u16string_view chars(text.bstrVal != nullptr ? text.bstrVal : u"",
                                    text.bstrVal != nullptr ? SysStringLen(text.bstrVal) : 0);
    hexText = chars.find(u'&') != std::u16string_view::npos;
  }

  // The widths of integers: the widest result decides the narrower ones.
  int64_t wide = 0;
  for (VarType vt : {kVtI1, kVtI2, kVtI4, kVtInt}) {
    if (patterns || hexText) break;
    const size_t i = find(vt);
    if (!ok[i8]) {
      FUZZ_CHECK(!ok[i], what + ": fits " + std::to_string(vt) + " but not 64 bits");
      continue;
    }
    wide = results[i8].llVal;
    const bool fits = wide >= -SignedMax(vt) - 1 && wide <= SignedMax(vt);
    int64_t x = 0;
    FUZZ_CHECK(ok[i] == fits && (!ok[i] || (SignedValue(results[i], x) && x == wide)),
               what + " as " + std::to_string(vt) + " against 64 bits " + std::to_string(wide));
  }
  for (VarType vt : {kVtUI1, kVtUI2, kVtUI4, kVtUInt}) {
    if (patterns || hexText) break;
    const size_t i = find(vt);
    if (!ok[ui8]) {
      FUZZ_CHECK(!ok[i], what + ": fits " + std::to_string(vt) + " but not 64 bits");
      continue;
    }
    const uint64_t uwide = results[ui8].ullVal;
    uint64_t x = 0;
    FUZZ_CHECK(ok[i] == (uwide <= UnsignedMax(vt)) &&
                   (!ok[i] || (UnsignedValue(results[i], x) && x == uwide)),
               what + " as " + std::to_string(vt) + " against 64 bits " + std::to_string(uwide));
  }
  if (!patterns && !hexText && ok[i8] && ok[ui8] && results[i8].llVal >= 0)
    FUZZ_CHECK(uint64_t(results[i8].llVal) == results[ui8].ullVal, what + ": signed and unsigned");

  // An integer and a double of the same value are at most half apart.
  if (!hexText && ok[i8] && ok[r8] && std::isfinite(results[r8].dblVal) &&
      std::fabs(results[r8].dblVal) < 4e15)
    FUZZ_CHECK(std::fabs(results[r8].dblVal - double(results[i8].llVal)) <= 0.5,
               what + ": integer " + std::to_string(results[i8].llVal) + " against the double");

  // Numbers survive their own text.
  for (size_t i : {i8, ui8}) {
    if (!ok[i]) continue;
    Variant text, back;
    FUZZ_CHECK(
        ChangeType(results[i], kVtBstr, text) && ChangeType(text, kTargets[i], back) &&
            (i == i8 ? back.llVal == results[i].llVal : back.ullVal == results[i].ullVal),
        what + ": the integer's text " + Describe(text) + " reads back as " + Describe(back));
  }
  // Fifteen digits round the doubles nearest the largest one above it, so
  // their text overflows when read back (as oleaut32's does).
  constexpr double kLargestWithReadableText = 1.79769313486231e308;
  if (ok[r8] && std::isfinite(results[r8].dblVal) &&
      std::fabs(results[r8].dblVal) <= kLargestWithReadableText) {
    Variant text, back;
    const double x = results[r8].dblVal;
    FUZZ_CHECK(ChangeType(results[r8], kVtBstr, text) && ChangeType(text, kVtR8, back) &&
                   std::fabs(back.dblVal - x) <= std::fabs(x) * 1e-14,
               what + ": the double's text " + Describe(text) + " reads back as " + Describe(back));
  }
  const size_t date = find(kVtDate);
  if (ok[date]) {
    DateTimeParts parts;
    if (DecodeOleDate(results[date].date, parts)) {
      FUZZ_CHECK(parts.month >= 1 && parts.month <= 12 && parts.day >= 1 && parts.day <= 31 &&
                     parts.hour >= 0 && parts.hour < 24 && parts.minute >= 0 && parts.minute < 60 &&
                     parts.second >= 0 && parts.second < 60 && parts.millisecond >= 0 &&
                     parts.millisecond < 1000,
                 what + ": date parts out of range");
    }
  }
  // Each result converts onwards without harm.
  for (size_t i = 0; i < std::size(kTargets); ++i) {
    if (!ok[i]) continue;
    std::u16string text;
    ToWide(results[i], text);
    double x;
    ToDouble(results[i], x);
  }
}

void TextMode(zonte::fuzz::TInput& input, uint8_t mode) {
  const std::string_view bytes = input.Rest();
  std::u16string text;
  if (mode & 2) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  } else {
    text = zonte::platform::AnsiToWide(bytes);
  }
  const Variant wide = Variant::FromWide(text);
  Variant copy;
  FUZZ_CHECK(ChangeType(wide, kVtBstr, copy) &&
                 std::u16string_view(copy.bstrVal, SysStringLen(copy.bstrVal)) == text,
             "text to text is the same text: " + Describe(wide));

  double number = 0;
  Variant asDouble;
  const bool parsed = ToDouble(wide, number);
  FUZZ_CHECK(parsed == ChangeType(wide, kVtR8, asDouble) &&
                 (!parsed || std::memcmp(&number, &asDouble.dblVal, sizeof number) == 0 ||
                  (std::isnan(number) && std::isnan(asDouble.dblVal))),
             "ToDouble and ChangeType agree: " + Describe(wide));
  double date = 0;
  Variant asDate;
  const bool isDate = TextToDate(text, date);
  if (isDate) {
    DateTimeParts parts;
    FUZZ_CHECK(DecodeOleDate(date, parts), "a date read from text is a date: " + Describe(wide));
  }
  (void)ChangeType(wide, kVtDate, asDate);
  CheckConversions(wide);
  if (!(mode & 2)) CheckConversions(Variant::FromAnsi(zonte::platform::WideToAnsi(text)));
}

void ValueMode(zonte::fuzz::TInput& input, uint8_t mode) {
  const VarType vt = kScalarSources[input.Byte() % std::size(kScalarSources)];
  uint8_t bytes[16] = {};
  for (uint8_t& b : bytes) b = input.Byte();
  RawVariant raw;
  std::memcpy(&raw, bytes, sizeof raw);
  raw.vt = vt;
  if (mode & 2) {
    // Through a reference: the value lies in the host's memory.
    RawVariant reference{};
    reference.vt = VarType(vt | kVtByRef);
    reference.byref = vt == kVtDecimal ? static_cast<void*>(bytes) : static_cast<void*>(&raw.llVal);
    if (vt == kVtEmpty || vt == kVtNull) return;
    CheckConversions(reference);
  } else {
    CheckConversions(raw);
  }
  // As one element of an array: converts to its own type only.
  if (vt >= kVtI2 && vt != kVtDecimal && vt != kVtError && vt <= kVtUI8) {
    RawVariant array{};
    array.vt = VarType(kVtArray | vt);
    array.parray = SafeArrayCreateVector(vt, 0, 1);
    Variant same, other;
    FUZZ_CHECK(ChangeType(array, array.vt, same), "an array to its own type");
    FUZZ_CHECK(!ChangeType(array, kVtBstr, other), "an array to text");
    SafeArrayDestroy(array.parray);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  const uint8_t mode = input.Byte();
  if (mode & 1)
    ValueMode(input, mode);
  else
    TextMode(input, mode);
  return 0;
}
