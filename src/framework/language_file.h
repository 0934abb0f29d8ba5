// The ".lng" language file format: lines, the [Languages] section, comments,
// the directives of the file's head and the translation entries. Parsing
// reports what it meets in file order, so that a directive applies to the
// entries after it; it never fails on malformed input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zonte {

enum class TLngDirective : uint8_t {
  ldFileNew,
  ldFileRewrite,
  ldFileAppend,
  ldSaveUntranslated,
  ldSaveUntranslatedObjects,
  ldSaveUnused,
  ldSaveAll,
  ldEncoding,  // these four carry a value
  ldBiDiMode,
  ldLocale,
  ldCharset,
};

// Directives count only within a file's head.
inline constexpr int kDirectiveLines = 19;
inline constexpr size_t kDirectiveColumns = 50;

class TLanguageFileHandler {
 public:
  virtual ~TLanguageFileHandler() = default;
  // value: trimmed and lower-cased; empty for the "//" directives.
  virtual void OnDirective(TLngDirective directive, const std::string& value) = 0;
  // A complete entry: a non-empty key and a non-empty translation, both as
  // written in the file (bytes, escapes and hotkeys untouched).
  virtual void OnEntry(const std::string& key, const std::string& translation) = 0;
};

// The lines of a file (TLineBreaks::kLineFeed: a lone CR stays in its line),
// spaces (only code 32) trimmed at both ends.
std::vector<std::string> LanguageFileLines(std::string_view content);

void ParseLanguageFile(std::string_view content, std::string_view keyLanguage,
                       std::string_view targetLanguage, TLanguageFileHandler& handler);

// The [Languages] section.
struct TLanguagesSection {
  std::vector<std::string> languages;  // codes of the "$" keys with a value
  std::string defaultLanguage;         // the "Default" value
};
TLanguagesSection ReadLanguagesSection(std::string_view content);

}  // namespace zonte
