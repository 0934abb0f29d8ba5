#include "encoding/export_variable.h"

#include "base/ascii.h"
#include "common/text.h"
#include "ole/variant.h"

namespace zonte::encoding {

std::string_view NthToken(std::string_view text, std::string_view separator, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) return {};
    start = at + separator.size();
  }
  const size_t end = text.find(separator, start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

namespace {

// The type word of an export line, in any letter case; 0 (keep the value's
// own type) for an empty or unknown word.
int32_t VarTypeOfWord(std::string_view word) {
  const std::string lower = AsciiLower(word);
  if (lower == "string") return ole::kVtString;
  if (lower == "integer") return ole::kVtI4;
  if (lower == "float") return ole::kVtR8;
  if (lower == "date") return ole::kVtDate;
  if (lower == "boolean") return ole::kVtBool;
  return ole::kVtEmpty;
}

}  // namespace

TVarExportItem::TVarExportItem(std::string_view line)
    : sourceName_(Trim(NthToken(line, "->", 1))),
      newName_(Trim(NthToken(line, "->", 2))),
      varType_(VarTypeOfWord(Trim(NthToken(line, "->", 3)))) {}

}  // namespace zonte::encoding
