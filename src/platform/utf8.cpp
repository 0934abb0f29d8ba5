// UTF-8 <-> UTF-16 for both targets: plain computation, so Windows and Linux
// give the same bytes (unpaired surrogates and bad sequences become U+FFFD).
#include "platform/platform.h"
#include "platform/utf8_put.h"

namespace zonte::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

}  // namespace

void AppendWideToUtf8(std::string& out, std::u16string_view text) {
  // At most 3 bytes per unit: a pair of units takes 4.
  const size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* p = out.data() + start;
  const char16_t* w = text.data();
  const char16_t* const end = w + text.size();
  while (w < end) {
    const uint32_t c = *w++;
    if (c < 0x80)
      *p++ = static_cast<char>(c);
    else
      p = PutUtf8NonAscii(p, c, w, end);
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendWideToUtf8(out, text);
  return out;
}

std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    size_t length;
    char32_t c;
    char32_t minimum;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // A truncated or broken sequence costs one replacement for the bytes
    // read so far; the byte that broke it starts the next character.
    size_t k = 1;
    for (; k < length && i + k < n; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) break;
      c = (c << 6) | (b & 0x3F);
    }
    if (k < length || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(kReplacement);
      i += k;
      continue;
    }
    AppendUtf16(out, c);
    i += length;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) {
  return WideToUtf8(AnsiToWide(text));
}

std::string Utf8ToAnsi(std::string_view text) {
  return WideToAnsi(Utf8ToWide(text));
}

}  // namespace zonte::platform
