/*
 * Turns packet text into packets of named OLE variants, either from a whole text or line by line
 * from a stream. ReadPacketLine splits each line into name, type and value. It hands the value to
 * Scalar or ArrayValue, which check it against the type's range and build the variant; every error
 * throws std::runtime_error naming the line. ParsePacketFile feeds it every line of a text.
 * TPacketStream keeps the packet being built and the one ended last, so each Add that returns true
 * must be followed by Take before the next packet ends. ReadPacketStream drives a TPacketStream
 * from an istream and groups the packets for its callback.
 */
#include "tools/zonte_host/packet_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

#include "common/text.h"
#include "platform/platform.h"

namespace zonte::tools {

namespace {

// Text values: UTF-8 with the escapes \\ \t \r \n \xHH (HH a code page 1252 byte).
std::string Unescape(const std::string& text, int line) {
  // Copies byte by byte, so UTF-8 sequences pass through unchanged, and a backslash that is the
  // last character is kept as it is.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char e = text[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'x': {
        // Two characters must follow the x: for "\x4" at the end, i + 2 reaches the size and the
        // line is refused before substr could come up short.
        if (i + 2 >= text.size())
          throw std::runtime_error("line " + std::to_string(line) + ": \\x needs two hex digits");
        std::string hex = text.substr(i + 1, 2);
        char* end = nullptr;
        long code = std::strtol(hex.c_str(), &end, 16);
        // end must reach the terminator, so a text such as "4g" that strtol only partly reads is
        // refused.
        if (hex.size() != 2 || *end != 0)
          throw std::runtime_error("line " + std::to_string(line) + ": bad \\x escape");
        // A code page byte: turn it into UTF-8 so that the whole text is UTF-8.
        out += platform::AnsiToUtf8(std::string(1, static_cast<char>(code)));
        // Leaves i on the second hex digit; the loop's ++i then moves past it.
        i += 2;
        break;
      }
      default:
        throw std::runtime_error("line " + std::to_string(line) + ": unknown escape \\" + e);
    }
  }
  return out;
}

long double Number(const std::string& text, int line) {
  char* end = nullptr;
  // Empty text is refused separately because strtold on "" leaves end at the terminator and would
  // pass the end check.
  long double v = std::strtold(text.c_str(), &end);
  if (text.empty() || *end != 0)
    throw std::runtime_error("line " + std::to_string(line) + ": not a number: " + text);
  return v;
}

long long Integer(const std::string& text, int line, long long lo, long long hi) {
  char* end = nullptr;
  // The bounds are the exact C range of the target type: "300" read for int8 (lo -128, hi 127)
  // fails here.
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < lo || v > hi)
    throw std::runtime_error("line " + std::to_string(line) + ": not an integer in range: " + text);
  return v;
}

double DateValue(const std::string& text, int line) {
  ole::DateTimeParts p{};
  // sscanf fills as many fields as the text has: "2024-01-02" gives n = 3, with the time left at
  // zero from p{}. Fewer than three fields, or a date EncodeOleDate rejects, is not a date.
  int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &p.year, &p.month, &p.day, &p.hour,
                      &p.minute, &p.second, &p.millisecond);
  double date = 0;
  if (n < 3 || !ole::EncodeOleDate(p, date))
    throw std::runtime_error("line " + std::to_string(line) + ": not a date: " + text);
  return date;
}

ole::Variant Scalar(const std::string& type, const std::string& text, int line) {
  using ole::Variant;
  // Each type checks its text and picks the variant type. The text comes in already trimmed,
  // except for text and ansi.
  if (type == "empty") return Variant();
  if (type == "null") return Variant::Null();
  if (type == "int8") return Variant::FromInteger(ole::kVtI1, Integer(text, line, -128, 127));
  if (type == "uint8") return Variant::FromInteger(ole::kVtUI1, Integer(text, line, 0, 255));
  if (type == "int16") return Variant::FromInteger(ole::kVtI2, Integer(text, line, -32768, 32767));
  if (type == "uint16") return Variant::FromInteger(ole::kVtUI2, Integer(text, line, 0, 65535));
  if (type == "int32")
    return Variant::FromInteger(ole::kVtI4, Integer(text, line, INT32_MIN, INT32_MAX));
  if (type == "uint32")
    return Variant::FromInteger(ole::kVtUI4, Integer(text, line, 0, UINT32_MAX));
  if (type == "int64") return Variant::FromInt64(Integer(text, line, INT64_MIN, INT64_MAX));
  if (type == "uint64") {
    char* end = nullptr;
    // strtoull accepts a leading minus and wraps the value, so text starting with "-" is refused
    // explicitly.
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || text[0] == '-')
      throw std::runtime_error("line " + std::to_string(line) + ": not an unsigned integer");
    return Variant::FromUInt64(v);
  }
  if (type == "single") return Variant::FromSingle(static_cast<float>(Number(text, line)));
  if (type == "double") return Variant::FromDouble(static_cast<double>(Number(text, line)));
  // Currency is kept as a 64-bit count of ten-thousandths: "1.23456" becomes 12345.6, rounded to
  // 12346.
  if (type == "currency")
    return Variant::FromCurrency(static_cast<int64_t>(std::llround(Number(text, line) * 10000)));
  if (type == "date") return Variant::FromDate(DateValue(text, line));
  if (type == "bool") {
    if (text == "true") return Variant::FromBool(true);
    if (text == "false") return Variant::FromBool(false);
    throw std::runtime_error("line " + std::to_string(line) + ": bool is true or false");
  }
  // Both text and ansi are unescaped as UTF-8 first; text then becomes a wide string and ansi the
  // code page's 8-bit string.
  if (type == "text") return Variant::FromWide(platform::Utf8ToWide(Unescape(text, line)));
  if (type == "ansi") return Variant::FromAnsi(platform::Utf8ToAnsi(Unescape(text, line)));
  throw std::runtime_error("line " + std::to_string(line) + ": unknown type " + type);
}

ole::VarType ElementType(const std::string& type, int line) {
  // Only these names may be element types: empty, null and ansi have no entry and are refused.
  static const std::pair<const char*, ole::VarType> kTypes[] = {
      {"int8", ole::kVtI1},    {"uint8", ole::kVtUI1},   {"int16", ole::kVtI2},
      {"uint16", ole::kVtUI2}, {"int32", ole::kVtI4},    {"uint32", ole::kVtUI4},
      {"int64", ole::kVtI8},   {"uint64", ole::kVtUI8},  {"single", ole::kVtR4},
      {"double", ole::kVtR8},  {"currency", ole::kVtCy}, {"date", ole::kVtDate},
      {"bool", ole::kVtBool},  {"text", ole::kVtBstr},   {"variant", ole::kVtVariant}};
  for (const auto& [name, vt] : kTypes)
    if (type == name) return vt;
  throw std::runtime_error("line " + std::to_string(line) + ": no arrays of " + type);
}

// "array TYPE = v1, v2, ...": a one-dimensional array; elements of "variant"
// arrays are doubles.
ole::Variant ArrayValue(const std::string& elementType, const std::string& text, int line) {
  ole::VarType vt = ElementType(elementType, line);
  std::vector<std::string> items;
  for (const std::string& piece : SplitByChar(text, ',')) items.push_back(Trim(piece));
  // A blank value means no elements, whatever splitting it produced, so "array int32 =" gives a
  // zero-length array.
  if (Trim(text).empty()) items.clear();
  ole::SafeArray* array = ole::SafeArrayCreateVector(vt, 0, static_cast<uint32_t>(items.size()));
  if (!array) throw std::runtime_error("line " + std::to_string(line) + ": array not created");
  ole::Variant result;
  // The variant's type is the array flag combined with the element type, for example kVtArray |
  // kVtI4 for int32, and from here on the variant holds the array.
  result.vt = static_cast<ole::VarType>(ole::kVtArray | vt);
  result.parray = array;
  for (size_t i = 0; i < items.size(); ++i) {
    // Elements of variant arrays are parsed as doubles; all other arrays use their own element
    // type.
    ole::Variant element =
        Scalar(vt == ole::kVtVariant ? std::string("double") : elementType, items[i], line);
    // Element i starts at i times the element size, so the third int16 sits at byte offset 4.
    char* slot = static_cast<char*>(array->pvData) + i * array->cbElements;
    if (vt == ole::kVtVariant) {
      // A variant slot gets its own copy of the parsed element.
      ole::VariantCopy(*reinterpret_cast<ole::RawVariant*>(slot), element);
    } else if (vt == ole::kVtBstr) {
      *reinterpret_cast<ole::Bstr*>(slot) = element.bstrVal;
      element.bstrVal = nullptr;
      element.vt = ole::kVtEmpty;
    } else {
      // Scalar values sit at the start of the variant's value union, so the first cbElements bytes
      // of llVal are the value, for example two bytes for int16.
      std::memcpy(slot, &element.llVal, array->cbElements);
    }
  }
  return result;
}

}  // namespace

TLineKind ReadPacketLine(std::string line, int lineNo, TPacket& packet) {
  // The carriage return is dropped before trimming, so CRLF files read like LF ones and indented
  // comments or "---" are still recognised.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string trimmed = Trim(line);
  if (trimmed.empty()) return TLineKind::kBlank;
  if (trimmed[0] == '#') return TLineKind::kComment;
  if (trimmed == "---") return TLineKind::kEnd;
  // The separator needs both spaces, so a name may contain a bare colon; the name is taken
  // untrimmed from the line start.
  size_t colon = line.find(" : ");
  if (colon == std::string::npos)
    throw std::runtime_error("line " + std::to_string(lineNo) + ": expected name : type = value");
  std::string name = line.substr(0, colon);
  std::string rest = line.substr(colon + 3);
  // Without " =" (as for empty and null), substr takes the whole rest as the type and the value
  // stays empty.
  size_t eq = rest.find(" =");
  std::string type = Trim(rest.substr(0, eq));
  std::string value;
  if (eq != std::string::npos) {
    value = rest.substr(eq + 2);
    // Only one space after "=" is dropped; for text and ansi the rest is kept, so "s : text =  a "
    // gives " a ".
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  }
  // rfind at position 0 is a prefix test for "array "; the element type is what follows those six
  // characters.
  if (type.rfind("array ", 0) == 0) {
    packet.push_back({name, ArrayValue(Trim(type.substr(6)), value, lineNo)});
  } else {
    if (type != "text" && type != "ansi") value = Trim(value);
    packet.push_back({name, Scalar(type, value, lineNo)});
  }
  return TLineKind::kValue;
}

// The loop runs while pos <= size, so the part after the last newline is read too, and a text
// ending in a newline adds a blank line. Only "---" ends a packet here, so a "---" right after
// another pushes an empty packet.
std::vector<TPacket> ParsePacketFile(const std::string& text) {
  std::vector<TPacket> packets;
  TPacket current;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Numbering starts at 1 and counts every line, blanks and comments included, so errors name
    // the file's own line.
    if (ReadPacketLine(std::move(line), ++lineNo, current) == TLineKind::kEnd) {
      packets.push_back(std::move(current));
      current.clear();
    }
  }
  // A last packet without a closing "---" is kept.
  if (!current.empty()) packets.push_back(std::move(current));
  return packets;
}

// While skipping_ is set, lines are not parsed; a blank line or "---" reaches End(), which clears
// skipping_ and, finding current_ empty, returns false.
bool TPacketStream::Add(const std::string& line) {
  ++lineNo_;
  TLineKind kind = TLineKind::kComment;
  if (skipping_) {
    const std::string trimmed = Trim(line);  // a carriage return goes with the blanks
    if (trimmed.empty() || trimmed == "---") kind = TLineKind::kEnd;
  } else {
    try {
      kind = ReadPacketLine(line, lineNo_, current_);
    } catch (...) {
      skipping_ = true;
      current_.clear();
      throw;
    }
  }
  // End() is reached only for blank and end lines; a packet with no values makes it return false,
  // so a run of blank lines ends nothing.
  return (kind == TLineKind::kBlank || kind == TLineKind::kEnd) && End();
}

bool TPacketStream::Finish() {
  return End();
}

// Moving into done_ overwrites any packet not yet taken, so Take() must follow each true result.
// Clearing skipping_ here is what ends a skipped packet.
bool TPacketStream::End() {
  skipping_ = false;
  if (current_.empty()) return false;
  done_ = std::move(current_);
  // A moved-from vector is not guaranteed to be empty, so it is cleared before new values arrive.
  current_.clear();
  return true;
}

TPacket TPacketStream::Take() {
  TPacket packet = std::move(done_);
  done_.clear();
  return packet;
}

unsigned ReadPacketStream(std::istream& in, size_t perCall,
                          const std::function<void(const std::vector<TPacket>&)>& process) {
  TPacketStream stream;
  std::vector<TPacket> group;
  unsigned leftOut = 0;
  // Calls process once perCall packets have gathered: with perCall 3 and seven packets, the groups
  // are 3, 3 and then 1 at the end. A perCall of 0 acts like 1.
  auto take = [&] {
    group.push_back(stream.Take());
    if (group.size() < perCall) return;
    process(group);
    group.clear();
  };
  std::string line;
  while (std::getline(in, line)) {
    try {
      if (stream.Add(line)) take();
    } catch (const std::exception& e) {
      // Each exception stands for one left-out packet; reading goes on with the next line.
      ++leftOut;
      std::fprintf(stderr, "zonte-host: standard input, %s; the packet is left out\n", e.what());
    }
  }
  // Input without a final blank line or "---" still ends its last packet here.
  if (stream.Finish()) take();
  if (!group.empty()) process(group);
  return leftOut;
}

const char* PacketFileHelp() {
  return R"(Packet files: one value per line, "name : type = value"; a line "---"
ends a packet; lines starting with "#" are comments. The packet file "-" is
standard input: there a blank line ends a packet too, and each packet is
processed as soon as it has ended. Names may hold "/" to nest values (pos/x).
Types:
  empty, null                      (no "= value")
  int8 uint8 int16 uint16 int32 uint32 int64 uint64
  single double currency           (decimal point ".")
  date                             2024-01-02 03:04:05.678 (time optional)
  bool                             true or false
  text                             UTF-8 text, escapes \\ \t \r \n \xHH
  ansi                             the same, handed over as an 8-bit string
  array TYPE                       comma-separated elements of TYPE
                                   (TYPE variant: elements are doubles)
)";
}

}  // namespace zonte::tools
