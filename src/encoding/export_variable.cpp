#include "encoding/export_variable.h"

#include "common/text.h"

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

int32_t VarTypeOfWord(std::string word) {
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (word == "string") return 256;
  if (word == "integer") return 3;
  if (word == "float") return 5;
  if (word == "date") return 7;
  if (word == "boolean") return 11;
  return 0;
}

}  // namespace

TVarExportItem::TVarExportItem(std::string_view line)
    : sourceName_(Trim(NthToken(line, "->", 1))),
      newName_(Trim(NthToken(line, "->", 2))),
      varType_(VarTypeOfWord(Trim(NthToken(line, "->", 3)))) {}

}  // namespace zonte::encoding
