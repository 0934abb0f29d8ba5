// Identifiers of the host's data sources: serial ports "COM<n>" are known by
// their number, every other data source by a hash of its name.
#pragma once

#include <cstdint>
#include <string_view>

namespace zonte {

// "COM" (upper case) + decimal number gives the number (0 when the rest is not
// a decimal integer); any other name the CRC-32 of its lower-case form
// (reflected polynomial 0xEDB88320, initial 0xFFFFFFFF, no final complement)
// with bit 31 cleared.
uint32_t DataSourceIdOf(std::string_view name);

// The CRC-32 step of the identifier alone: no final complement.
uint32_t DataSourceCrc(std::string_view bytes);

}  // namespace zonte
