// Bytes widened to the UTF-16 units of the same numbers: the wide form of an
// ASCII text, as every code page reads it. Sixty-four at a time where the
// processor has SSE2 (asked once), else four at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define ZONTE_WIDEN_SSE2 1
#endif

namespace zonte {

// Writes bytes.size() units to `to`; true when every byte is ASCII (below
// 0x80), so that the units are the text's characters in every code page.
inline bool WidenBytesPortable(std::string_view bytes, char16_t* to) {
  static_assert(std::endian::native == std::endian::little);
  const char* from = bytes.data();
  const size_t n = bytes.size();
  uint32_t high = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t w;
    std::memcpy(&w, from + i, 4);
    high |= w;
    const uint32_t first = (w & 0xFFu) | ((w & 0xFF00u) << 8);
    const uint32_t second = ((w >> 16) & 0xFFu) | ((w >> 8) & 0xFF0000u);
    std::memcpy(to + i, &first, 4);
    std::memcpy(to + i + 2, &second, 4);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(from[i]);
    high |= c;
    to[i] = c;
  }
  return (high & 0x80808080u) == 0;
}

#ifdef ZONTE_WIDEN_SSE2
// Sixteen bytes at from widened to `to`; their bits joined into high.
__attribute__((target("sse2"), always_inline)) inline void Widen16(const char* from, char16_t* to,
                                                                   __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  high = _mm_or_si128(high, w);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(w, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(w, zero));
}

// The same with SSE2; only where the processor has it. Sixty-four bytes a
// round, then thirty-two and sixteen; the last sixteen of a text of at
// least sixteen are widened in one step that may overlap the step before
// it (the same units again).
__attribute__((target("sse2"))) inline bool WidenBytesSse2(std::string_view bytes, char16_t* to) {
  const size_t n = bytes.size();
  if (n < 16) return WidenBytesPortable(bytes, to);
  const char* from = bytes.data();
  const __m128i zero = _mm_setzero_si128();
  __m128i high = zero;
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 48));
    high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(a, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(a, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 16), _mm_unpacklo_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 24), _mm_unpackhi_epi8(b, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 32), _mm_unpacklo_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 40), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 48), _mm_unpacklo_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 56), _mm_unpackhi_epi8(d, zero));
  }
  if (i + 32 <= n) {
    Widen16(from + i, to + i, high);
    Widen16(from + i + 16, to + i + 16, high);
    i += 32;
  }
  if (i + 16 <= n) {
    Widen16(from + i, to + i, high);
    i += 16;
  }
  if (i < n) Widen16(from + n - 16, to + n - 16, high);
  return _mm_movemask_epi8(high) == 0;
}

inline bool HasSse2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
  return has;
}
#endif

inline bool WidenBytes(std::string_view bytes, char16_t* to) {
#ifdef ZONTE_WIDEN_SSE2
  if (bytes.size() >= 16 && HasSse2()) return WidenBytesSse2(bytes, to);
#endif
  return WidenBytesPortable(bytes, to);
}

}  // namespace zonte
