// Splitting of the host's line-oriented texts (custom commands, parser items):
// lines end at CR, LF or CR LF (TLineBreaks::kAny), fields are separated by "|".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zonte {

// The non-empty lines of text.
std::vector<std::string_view> NonEmptyLines(std::string_view text);

// The "|"-separated fields of a line; an empty field at the very end of the
// line is not counted ("a|b|" has two fields, "a||" has two, "" has none).
std::vector<std::string_view> LineFields(std::string_view line);

}  // namespace zonte
