/*
 * Builds inputs for the encoder tests: OLE dates from calendar parts, SAFEARRAY variants from
 * lists, and text joined into CR LF lines. DateValue goes through OleDate, which throws when
 * EncodeOleDate refuses the parts. The array helpers create a zero-based vector of the list's
 * length and set vt to the array flag combined with the element type.
 */
#include "test_values.h"

#include <cstring>
#include <stdexcept>

namespace zonte::encoding::testing {

// Turning the encoder's failure flag into an exception stops a test at an impossible date instead
// of letting it go on with date 0.
double OleDate(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  double date = 0;
  if (!ole::EncodeOleDate({year, month, day, hour, minute, second, millisecond}, date))
    throw std::invalid_argument("no such date");
  return date;
}

ole::Variant DateValue(int year, int month, int day, int hour, int minute, int second,
                       int millisecond) {
  return ole::Variant::FromDate(OleDate(year, month, day, hour, minute, second, millisecond));
}

namespace {

template <class T>
ole::Variant ArrayOf(ole::VarType elementType, std::initializer_list<T> values) {
  ole::Variant v;
  v.parray = ole::SafeArrayCreateVector(elementType, 0, static_cast<uint32_t>(values.size()));
  v.vt = static_cast<ole::VarType>(ole::kVtArray | elementType);
  // The bytes are copied straight in, so T has to have the element type's size; an empty list
  // copies nothing.
  if (values.size() > 0) std::memcpy(v.parray->pvData, values.begin(), values.size() * sizeof(T));
  return v;
}

}  // namespace

ole::Variant DoubleArray(std::initializer_list<double> values) {
  return ArrayOf(ole::kVtR8, values);
}

ole::Variant Int64Array(std::initializer_list<int64_t> values) {
  return ArrayOf(ole::kVtI8, values);
}

ole::Variant VariantArray(std::vector<ole::Variant> values) {
  ole::Variant v;
  v.parray = ole::SafeArrayCreateVector(ole::kVtVariant, 0, static_cast<uint32_t>(values.size()));
  v.vt = ole::kVtArray | ole::kVtVariant;
  auto* elements = static_cast<ole::RawVariant*>(v.parray->pvData);
  // Variant elements go through VariantCopy one by one rather than the raw memcpy that ArrayOf
  // uses for plain numbers.
  for (size_t i = 0; i < values.size(); ++i) ole::VariantCopy(elements[i], values[i]);
  return v;
}

std::string CrLfLines(std::initializer_list<const char*> lines, bool lastHasBreak) {
  std::string out;
  size_t i = 0;
  for (const char* line : lines) {
    out += line;
    // For {"a","b"}: "a\r\nb" when lastHasBreak is false, and "a\r\nb\r\n" when it is true.
    if (++i < lines.size() || lastHasBreak) out += "\r\n";
  }
  return out;
}

}  // namespace zonte::encoding::testing
