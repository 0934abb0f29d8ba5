// Text utilities shared by the encoders and the settings: trimming,
// splitting, character-code decoding, the general number text and date-time
// patterns. All texts are 8-bit in the system code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zonte {

std::string Trim(std::string_view text);           // drops chars <= 32 at both ends
std::string_view TrimView(std::string_view text);  // the same, without a copy

// Where a line ends. Under both rules the text after the last break is a line
// only when it is not empty (a final break adds no empty line).
enum class TLineBreaks {
  // CR, LF and CR LF each end a line: a string list's text, the host's texts.
  kAny,
  // LF and CR LF end a line, and a CR at the very end of the text; any other
  // CR is part of its line: the settings and language files, which keep a
  // lone CR inside a value as it was written.
  kLineFeed,
};
// The line of text that starts at `start` (below text.size()), without its
// break; returns where the next line starts (text.size() after the last):
//   for (size_t at = 0; at < text.size();) { at = TakeLine(text, at, breaks, line); ... }
size_t TakeLine(std::string_view text, size_t start, TLineBreaks breaks, std::string_view& line);
// The lines of a text as a string list takes them (TLineBreaks::kAny).
std::vector<std::string> SplitLines(std::string_view text);
std::vector<std::string> SplitByChar(std::string_view text, char separator);
std::vector<std::string> SplitByString(std::string_view text, std::string_view separator);
std::string RemoveChars(std::string_view text, std::string_view chars);
std::string DecodeCharCodes(std::string_view text, char mark = '#');

// The general number text: 15 significant digits, the 16th deciding, fixed
// notation for -3 <= e <= 15, otherwise "E" exponents; "NAN", "INF".
// Appends to out and returns the number of characters appended; never allocates
// when out has room for 32 more characters.
size_t AppendNumberText(std::string& out, long double value, char decimalSeparator = '.');
std::string NumberText(long double value, char decimalSeparator = '.');

// Date-time pattern text (YYYY MM DD HH NN SS ZZZ, "quoted", - . T space, ':').
std::string DateTimePatternText(std::string_view pattern, double oleDate, char timeSeparator = ':');
void AppendDateTimePatternText(std::string& out, std::string_view pattern, double oleDate,
                               char timeSeparator = ':');
// The same for a date given by its IEEE bits, as the encoders read it.
void AppendDateTimePatternTextOfBits(std::string& out, std::string_view pattern,
                                     uint64_t oleDateBits, char timeSeparator = ':');

}  // namespace zonte
