// The simulator's packet files: one value per line as "name : type = value",
// a line "---" ends a packet. Every value type the encoders treat differently
// can be written down, arrays included. Read from a stream (standard input),
// a blank line ends a packet too, and each packet is handed on as it arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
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

enum class TLineKind { kBlank, kComment, kEnd, kValue };

// Reads one line (a trailing carriage return is ignored); a value line adds
// its value to packet. Throws std::runtime_error naming lineNo when the line
// is malformed.
TLineKind ReadPacketLine(std::string line, int lineNo, TPacket& packet);

// Reads the packets of a file's text; a last packet without "---" counts.
// Throws std::runtime_error naming the line of the first malformed value.
std::vector<TPacket> ParsePacketFile(const std::string& text);

// Packets whose lines arrive one at a time: a blank line or "---" ends a
// packet, and a packet without values is no packet.
class TPacketStream {
 public:
  // Takes the next line; true when it ended a packet, which Take() then
  // hands out. A malformed line throws std::runtime_error naming the line,
  // and its whole packet is left out: the lines up to its end are skipped.
  bool Add(const std::string& line);
  // At the end of the input: true when a last packet is left to Take().
  bool Finish();
  TPacket Take();

 private:
  bool End();

  TPacket current_, done_;
  int lineNo_ = 0;
  bool skipping_ = false;
};

// Reads packets from in as they arrive and hands them to process in groups
// of perCall, each group as soon as it is complete (the last one when the
// input ends). A malformed line gets a line on stderr and leaves its packet
// out; the result is the number of packets left out.
unsigned ReadPacketStream(std::istream& in, size_t perCall,
                          const std::function<void(const std::vector<TPacket>&)>& process);

// The text of the format, for --help.
const char* PacketFileHelp();

}  // namespace zonte::tools
