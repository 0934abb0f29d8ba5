// DecodeCharCodes, which turns the trailing-characters setting ("#0D#0A")
// into bytes: any text decodes, and what the notation can say comes back.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "fuzz_support.h"

namespace {

using zonte::fuzz::Shown;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The notation read one token at a time from the front of the text.
std::string Reference(std::string_view text, char mark) {
  std::string out;
  while (!text.empty()) {
    if (text.size() >= 2 && text[0] == mark && text[1] == mark) {
      out += mark;
      text.remove_prefix(2);
    } else if (text.size() >= 3 && text[0] == mark && IsHexDigit(text[1]) && IsHexDigit(text[2])) {
      out += char(std::stoi(std::string(text.substr(1, 2)), nullptr, 16));
      text.remove_prefix(3);
    } else {
      out += text[0];
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TInput input(data, size);
  const uint8_t flags = input.Byte();
  const char mark = (flags & 1) ? char(input.Byte()) : '#';
  const std::string text(input.Rest());

  const std::string decoded = zonte::DecodeCharCodes(text, mark);
  FUZZ_CHECK(decoded == Reference(text, mark), Shown(text) + " -> " + Shown(decoded));
  FUZZ_CHECK(decoded.size() <= text.size(), Shown(text));
  if (text.find(mark) == std::string::npos)
    FUZZ_CHECK(decoded == text, "a text without the mark is its own decoding: " + Shown(text));

  // Every byte written as a code, in either letter case, comes back (with a
  // mark that is no digit itself, or "##41" would be ambiguous).
  if (!IsHexDigit(mark)) {
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    const char* digits = (flags & 2) ? kLower : kUpper;
    std::string coded;
    for (unsigned char c : text) {
      coded += mark;
      coded += digits[c >> 4];
      coded += digits[c & 15];
    }
    FUZZ_CHECK(zonte::DecodeCharCodes(coded, mark) == text, Shown(coded));
  }

  // So does a text whose marks are doubled, whatever follows them.
  std::string escaped;
  for (char c : text) {
    escaped += c;
    if (c == mark) escaped += mark;
  }
  FUZZ_CHECK(zonte::DecodeCharCodes(escaped, mark) == text, Shown(escaped));
  return 0;
}
