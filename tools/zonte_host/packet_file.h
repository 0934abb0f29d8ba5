// The simulator's packet files: one value per line as "name : type = value",
// a line "---" ends a packet. Every value type the encoders treat differently
// can be written down, arrays included.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ole/variant.h"

namespace zonte::tools {

struct TPacketValue {
  std::string name;
  ole::Variant value;
};
using TPacket = std::vector<TPacketValue>;

// Reads the packets of a file's text; a last packet without "---" counts.
// Throws std::runtime_error naming the line of the first malformed value.
std::vector<TPacket> ParsePacketFile(const std::string& text);

// The text of the format, for --help.
const char* PacketFileHelp();

}  // namespace zonte::tools
