/*
 * Splits a language file into space-trimmed lines and reads them two ways. ParseLanguageFile walks
 * the lines once: directives near the top go to the handler, and blank-line-separated groups are
 * collected into key/translation pairs. ReadLanguagesSection gathers the "$" language codes and
 * the first Default value from [Languages] sections. Both read their lines through
 * LanguageFileLines.
 */
#include "framework/language_file.h"

#include <array>
#include <utility>

#include "base/ascii.h"
#include "common/text.h"

namespace zonte {

namespace {

// Only code 32 is trimmed; a line of nothing but spaces becomes empty, which the parser takes as a
// group break.
std::string_view TrimSpaces(std::string_view line) {
  size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

// Matched by whole-line equality, case-sensitively, so "//saveuntr" and "//saveuntrobj" never
// shadow each other.
constexpr std::array<std::pair<std::string_view, TLngDirective>, 7> kLineDirectives = {{
    {"//filenew", TLngDirective::ldFileNew},
    {"//filerewrite", TLngDirective::ldFileRewrite},
    {"//fileappend", TLngDirective::ldFileAppend},
    {"//saveuntr", TLngDirective::ldSaveUntranslated},
    {"//saveuntrobj", TLngDirective::ldSaveUntranslatedObjects},
    {"//saveunused", TLngDirective::ldSaveUnused},
    {"//saveall", TLngDirective::ldSaveAll},
}};

// Found anywhere within the first kDirectiveColumns characters of a line, case-sensitively.
constexpr std::array<std::pair<std::string_view, TLngDirective>, 4> kValueDirectives = {{
    {"Encoding=", TLngDirective::ldEncoding},
    {"BiDiMode=", TLngDirective::ldBiDiMode},
    {"Locale=", TLngDirective::ldLocale},
    {"Charset=", TLngDirective::ldCharset},
}};

// A directive line of the file's head is consumed by the handler.
bool TakeDirective(std::string_view line, TLanguageFileHandler& handler) {
  for (const auto& [name, directive] : kLineDirectives) {
    if (line == name) {
      handler.OnDirective(directive, {});
      return true;
    }
  }
  std::string_view head = line.substr(0, kDirectiveColumns);
  for (const auto& [name, directive] : kValueDirectives) {
    if (head.find(name) == std::string_view::npos) continue;
    // The value runs from the line's first '=' to its end, then is trimmed and lower-cased, e.g.
    // "Encoding= UTF-8" gives "utf-8".
    std::string_view value = line.substr(line.find('=') + 1);
    handler.OnDirective(directive, AsciiLower(TrimView(value)));
    return true;
  }
  return false;
}

// Needs the exact code directly followed by ":>": with "en", "en:>Hello" gives rest "Hello", while
// "eng:>x" and "en:" fail.
bool StartsWithPrefix(std::string_view line, std::string_view language, std::string_view& rest) {
  if (line.size() < language.size() + 2) return false;
  if (line.substr(0, language.size()) != language) return false;
  if (line.substr(language.size(), 2) != ":>") return false;
  rest = line.substr(language.size() + 2);
  return true;
}

}  // namespace

std::vector<std::string> LanguageFileLines(std::string_view content) {
  std::vector<std::string> lines;
  std::string_view line;
  // The line is stored in the increment, after TakeLine has filled it, so each taken line is
  // stored once; empty content yields no lines.
  for (size_t at = 0; at < content.size(); lines.emplace_back(TrimSpaces(line)))
    at = TakeLine(content, at, TLineBreaks::kLineFeed, line);
  return lines;
}

void ParseLanguageFile(std::string_view content, std::string_view keyLanguage,
                       std::string_view targetLanguage, TLanguageFileHandler& handler) {
  std::vector<std::string> lines = LanguageFileLines(content);
  std::string key, translation;
  bool inGroup = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // An entry is reported only when its group had both a key and a translation line; either alone
    // is dropped at the break.
    if (line.empty()) {
      if (inGroup && !key.empty() && !translation.empty()) handler.OnEntry(key, translation);
      key.clear();
      translation.clear();
      inGroup = false;
      continue;
    }
    // Directives count only among the first kDirectiveLines lines, blank ones included; later "//"
    // lines are plain comments.
    if (i < kDirectiveLines && TakeDirective(line, handler)) continue;
    if (line.starts_with("//")) continue;
    inGroup = true;
    std::string_view rest;
    // A repeated prefix within a group replaces the earlier value; if both languages are equal,
    // one line fills both.
    if (StartsWithPrefix(line, keyLanguage, rest)) key = rest;
    if (StartsWithPrefix(line, targetLanguage, rest)) translation = rest;
  }
}

TLanguagesSection ReadLanguagesSection(std::string_view content) {
  TLanguagesSection section;
  bool inside = false, sawDefault = false;
  for (const std::string& raw : LanguageFileLines(content)) {
    std::string_view line = TrimView(raw);
    // Each header turns inside on or off. The name is trimmed and compared ignoring case, so "[
    // languages ]" matches; a header without ']' turns it off.
    if (line.starts_with('[')) {
      size_t close = line.find(']');
      inside = close != std::string_view::npos &&
               SameIgnoringAsciiCase(TrimView(line.substr(1, close - 1)), "Languages");
      continue;
    }
    if (!inside) continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = TrimView(line.substr(0, equals));
    std::string_view value = TrimView(line.substr(equals + 1));
    // "$de=Deutsch" adds "de"; "$=x" and "$de=" are skipped.
    if (name.starts_with('$')) {
      if (name.size() > 1 && !value.empty()) section.languages.emplace_back(name.substr(1));
    } else if (SameIgnoringAsciiCase(name, "Default") && !sawDefault) {
      sawDefault = true;
      section.defaultLanguage = value;
    }
  }
  return section;
}

}  // namespace zonte
