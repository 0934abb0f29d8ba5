// Data-source identifiers.
#include "framework/data_source_id.h"

#include <array>
#include <string>

#include "platform/platform.h"

namespace zonte {

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// A decimal integer with an optional sign and nothing else; 0 otherwise,
// and 0 when it does not fit 32 bits.
int32_t DecimalOrZero(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > 0x80000000ll) return 0;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFll) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace

uint32_t DataSourceCrc(std::string_view bytes) {
  const auto& table = CrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t DataSourceIdOf(std::string_view name) {
  if (name.substr(0, 3) == "COM") return static_cast<uint32_t>(DecimalOrZero(name.substr(3)));
  return DataSourceCrc(platform::AnsiLowerCase(name)) & 0x7FFFFFFFu;
}

}  // namespace zonte
