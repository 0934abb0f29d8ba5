// Values for the encoder tests: dates from calendar parts, arrays from lists,
// and texts joined into CR LF lines.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "ole/variant.h"

namespace zonte::encoding::testing {

double OleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               int millisecond = 0);
ole::Variant DateValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                       int millisecond = 0);
ole::Variant DoubleArray(std::initializer_list<double> values);
ole::Variant Int64Array(std::initializer_list<int64_t> values);
ole::Variant VariantArray(std::vector<ole::Variant> values);
// Each line followed by CR LF, or all but the last when lastHasBreak is false.
std::string CrLfLines(std::initializer_list<const char*> lines, bool lastHasBreak);

}  // namespace zonte::encoding::testing
