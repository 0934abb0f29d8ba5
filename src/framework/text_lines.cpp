// Line and field splitting.
#include "framework/text_lines.h"

#include "common/text.h"

namespace zonte {

std::vector<std::string_view> NonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::string_view line;
  for (size_t at = 0; at < text.size();) {
    // TakeLine puts the text before the next CR, LF or CR LF in line and returns the next line's
    // start, so "a\r\n\r\nb" yields "a" and "b" only.
    at = TakeLine(text, at, TLineBreaks::kAny, line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string_view> LineFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      // An empty tail is dropped, but empty fields before a bar are kept: "|a" gives "" and "a".
      if (start < line.size()) fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  return fields;
}

}  // namespace zonte
