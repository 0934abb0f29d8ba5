// The export-variable lines of the settings ("Source->NewName->type"), one
// item per line as the pipeline builds them, against the line syntax read
// piece by piece.
#include <cstdint>
#include <string>
#include <vector>

#include "encoding/export_variable.h"
#include "fuzz_support.h"

namespace {

using zonte::fuzz::Shown;

// Strips every byte up to 32 (space and the control characters) from both ends; the cast leaves
// bytes above 127 as they are, so " a\tb \r" becomes "a\tb".
std::string TrimmedOf(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= 32) text.remove_suffix(1);
  return std::string(text);
}

// Every piece between "->", left to right.
std::vector<std::string> Pieces(std::string_view line) {
  std::vector<std::string> pieces;
  // A line without "->" is one piece, and a trailing "->" adds an empty one: "A->B->" gives "A",
  // "B" and "", each piece keeping its spaces.
  for (;;) {
    const size_t at = line.find("->");
    pieces.emplace_back(line.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    line.remove_prefix(at + 2);
  }
}

// Matches the five words regardless of ASCII case by lower-casing only the input's letters, so
// "Integer" gives 3; any other word, or one of another length, gives 0.
int32_t TypeOfWord(const std::string& word) {
  static const struct {
    const char* word;
    int32_t varType;
  } kWords[] = {{"string", 256}, {"integer", 3}, {"float", 5}, {"date", 7}, {"boolean", 11}};
  for (const auto& w : kWords) {
    if (word.size() != std::char_traits<char>::length(w.word)) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) {
      const char c = word[i];
      same = (c >= 'A' && c <= 'Z' ? char(c + 32) : c) == w.word[i];
    }
    if (same) return w.varType;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  zonte::encoding::TVarExportList list;
  size_t expected = 0;
  for (const std::string& raw : zonte::fuzz::Lines(input.Rest())) {
    const std::string line = TrimmedOf(raw);
    // Blank lines make no item and are not counted.
    if (line.empty()) continue;
    auto* item = new zonte::encoding::TVarExportItem(line);
    list.Add(item);
    ++expected;

    const std::vector<std::string> pieces = Pieces(line);
    // The expected fields: a missing second piece is an empty name, a missing third piece or an
    // unknown word is type 0, and pieces after the third are ignored.
    const std::string source = TrimmedOf(pieces[0]);
    const std::string newName = pieces.size() > 1 ? TrimmedOf(pieces[1]) : "";
    const int32_t varType = pieces.size() > 2 ? TypeOfWord(TrimmedOf(pieces[2])) : 0;
    FUZZ_CHECK(item->SourceName() == source, Shown(line) + " source " + Shown(item->SourceName()));
    FUZZ_CHECK(item->NewName() == newName, Shown(line) + " new name " + Shown(item->NewName()));
    FUZZ_CHECK(item->VarType() == varType, Shown(line) + " type " + std::to_string(item->VarType()));
    // NthToken must give the untrimmed pieces: for "a -> b", piece 1 is "a ", piece 2 is " b", and
    // pieces 3 and 4 are empty.
    for (int n = 1; n <= 4; ++n) {
      const std::string piece(zonte::encoding::NthToken(line, "->", n));
      FUZZ_CHECK(piece == (size_t(n) <= pieces.size() ? pieces[size_t(n) - 1] : ""),
                 Shown(line) + " piece " + std::to_string(n));
    }
  }
  FUZZ_CHECK(size_t(list.Count()) == expected, "one item per non-empty line");
  return 0;
}
