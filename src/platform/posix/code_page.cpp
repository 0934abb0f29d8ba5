// The Linux stand-in for the system code page: Windows-1252, with the lower
// and upper case of its letters, and a case mapping of the common alphabets
// for wide text.
#include <array>

#include "platform/platform.h"

namespace zonte::platform {

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1
// controls of the same value, as MultiByteToWideChar does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t ByteToWide(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

// -1 when the character has no byte in the code page.
int WideToByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

char16_t WideLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c == 0x178) return 0xFF;
  // Latin Extended-A pairs: even upper, odd lower, except 0x139..0x148 and
  // 0x179..0x17E which pair odd upper with even lower; 0x130 and 0x138,
  // 0x149 stand alone.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return (c % 2 == 0) ? c + 1 : c;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  if (c == 0x130) return u'i';
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char16_t WideUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return (c % 2 == 1) ? c - 1 : c;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// An ANSI character changes case when its wide form does and the result has
// a byte too (ÿ <-> Ÿ does; µ and ß stay as they are).
template <char16_t (*Map)(char16_t)>
std::string MapAnsi(std::string_view text) {
  // The mapping of all 256 bytes, made once: names are mapped per list item.
  static const std::array<char, 256> kTable = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const int mapped = WideToByte(Map(ByteToWide(static_cast<unsigned char>(b))));
      table[b] = static_cast<char>(mapped >= 0 ? mapped : b);
    }
    return table;
  }();
  std::string out(text);
  for (char& ch : out) ch = kTable[static_cast<unsigned char>(ch)];
  return out;
}

}  // namespace

std::u16string AnsiToWide(std::string_view text) {
  // Sized once and written in place: one call per character through
  // push_back costs more than the mapping itself.
  std::u16string out(text.size(), u'\0');
  char16_t* to = out.data();
  for (char ch : text) *to++ = ByteToWide(static_cast<unsigned char>(ch));
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A surrogate pair is one character and gives one '?'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    }
    const int b = WideToByte(c);
    out.push_back(b >= 0 ? static_cast<char>(b) : '?');
  }
  return out;
}

std::string AnsiLowerCase(std::string_view text) {
  return MapAnsi<WideLower>(text);
}
std::string AnsiUpperCase(std::string_view text) {
  return MapAnsi<WideUpper>(text);
}

NumberSeparators UserNumberSeparators() {
  return {u'.', u','};
}

}  // namespace zonte::platform
