// Prints the encoder's texts of the example packets so that parsers written
// elsewhere (Python's json, xmlrpc.client and csv, xmllint) can check them.
// Usage: encode_examples <json|xmlrpc|csv|proprietary> [compact|readable] [cases]
// ("cases": the values whose texts strict parsers once rejected)
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "encoding/csv_format.h"
#include "encoding/neutral_value.h"
#include "encoding/zonter.h"

namespace {

using zonte::ole::Variant;
using namespace zonte::encoding;

// One packet entry. A '/' in the name is the path delimiter that main sets on the zonter.
struct Named {
  const char* name;
  Variant value;
};

// Builds the date from calendar parts through EncodeOleDate, starting from 0.
Variant Date(int y, int mo, int d, int h, int mi, int s, int ms) {
  double date = 0;
  zonte::ole::EncodeOleDate({y, mo, d, h, mi, s, ms}, date);
  return Variant::FromDate(date);
}

// Builds a zero-based, one-dimensional array of doubles. An initializer_list holds its elements
// contiguously, so one memcpy fills the array; {1.5, 2} gives 1.5 and 2.0.
Variant Doubles(std::initializer_list<double> values) {
  Variant v;
  v.parray = zonte::ole::SafeArrayCreateVector(zonte::ole::kVtR8, 0, values.size());
  v.vt = zonte::ole::kVtArray | zonte::ole::kVtR8;
  std::memcpy(v.parray->pvData, values.begin(), values.size() * sizeof(double));
  return v;
}

// The JSON example packet, then values that exercise escapes and conversions.
std::vector<Named> JsonPacket() {
  std::vector<Named> p;
  p.push_back({"T", Variant::FromDouble(21.5)});
  p.push_back({"N", Variant::FromInt32(7)});
  p.push_back({"S", Variant::FromAnsi("He said \"hi\"/ok")});
  p.push_back({"B", Variant::FromBool(true)});
  // The only example date with milliseconds (678); the other packets use 0.
  p.push_back({"D", Date(2024, 1, 2, 3, 4, 5, 678)});
  p.push_back({"pos/x", Variant::FromInt32(1)});
  p.push_back({"pos/y", Variant::FromInt32(2)});
  p.push_back({"ctl", Variant::FromAnsi("tab\there\x01\r\n\\")});
  // \xE9 is a single byte of the ANSI code page, so both the name and the value must pass from the
  // code page to Unicode.
  p.push_back({"caf\xE9", Variant::FromAnsi("\xE9t\xE9")});               // code page text
  // The last character lies above 16 bits and is stored as a surrogate pair.
  p.push_back({"wide", Variant::FromWide(u"\u20ac \u4e2d \U0001F600")});  // beyond the code page
  // 2^40 = 1099511627776, too large for 32 bits.
  p.push_back({"big", Variant::FromInt64(int64_t{1} << 40)});
  // The largest unsigned 64-bit value, above the range in which a double holds every integer
  // exactly.
  p.push_back({"ubig", Variant::FromUInt64(18446744073709551615ull)});
  // 0.1f widened to double is 0.100000001490116..., so the text shows whether the float is written
  // at its own precision.
  p.push_back({"f", Variant::FromSingle(0.1f)});
  p.push_back({"e", Variant::FromDouble(1e20)});
  p.push_back({"null", Variant::Null()});
  return p;
}

std::vector<Named> RpcPacket() {
  std::vector<Named> p;
  p.push_back({"T", Variant::FromDouble(21.5)});
  p.push_back({"N", Variant::FromInt32(7)});
  // <, & and quotes must be escaped in XML.
  p.push_back({"S", Variant::FromAnsi("a<b & \"c\"")});
  p.push_back({"B", Variant::FromBool(true)});
  p.push_back({"D", Date(2024, 1, 2, 3, 4, 5, 0)});
  p.push_back({"pos/x", Variant::FromInt32(1)});
  // A name can also need escaping.
  p.push_back({"a<b", Variant::FromInt32(3)});
  p.push_back({"caf\xE9", Variant::FromAnsi("\xE9t\xE9 'q'")});
  p.push_back({"wide", Variant::FromWide(u"\u20ac \u4e2d")});
  p.push_back({"lines", Variant::FromAnsi("one\r\ntwo")});
  p.push_back({"big", Variant::FromInt64(int64_t{1} << 40)});
  p.push_back({"neg", Variant::FromDouble(-0.5)});
  p.push_back({"F", Variant::FromBool(false)});
  p.push_back({"null", Variant::Null()});
  return p;
}

std::vector<Named> CsvPacket() {
  std::vector<Named> p;
  p.push_back({"T", Variant::FromDouble(21.5)});
  p.push_back({"N", Variant::FromInt32(7)});
  // A quote, a backslash and a tab inside one CSV field.
  p.push_back({"S", Variant::FromAnsi("a\"b\\c\t")});
  p.push_back({"B", Variant::FromBool(true)});
  p.push_back({"D", Date(2024, 1, 2, 3, 4, 5, 0)});
  p.push_back({"E", Variant::Null()});
  // An array value inside a CSV packet.
  p.push_back({"R", Doubles({1.5, 2})});
  return p;
}

// The values whose texts strict parsers once rejected: characters XML
// cannot hold (in a wide text, under a nested name; in a name; an unpaired
// surrogate), control characters, line breaks in a text, NaN and the
// infinities, and the largest doubles.
std::vector<Named> CasesPacket() {
  std::vector<Named> p;
  p.push_back({"a/x", Variant::FromWide(u"\uFFFF")});
  // U+FFFE and a lone high surrogate 0xD800 with no low half after it; the bars mark where each
  // starts and ends.
  p.push_back({"b", Variant::FromWide(u"\uFFFE|" + std::u16string(1, char16_t(0xD800)) + u"|")});
  // Control characters in the name as well as in the value.
  p.push_back({"n\x02", Variant::FromAnsi("a\x01\x1F\x0B")});
  p.push_back({"w", Variant::FromWide(u"x\u0001\u0008\r\n")});
  p.push_back({"s", Variant::FromAnsi("line 1\r\nline 2")});
  p.push_back({"cr", Variant::FromAnsi("a\rb\nc")});
  p.push_back({"nan", Variant::FromDouble(std::numeric_limits<double>::quiet_NaN())});
  p.push_back({"inf", Variant::FromDouble(std::numeric_limits<double>::infinity())});
  p.push_back({"ninf", Variant::FromSingle(-std::numeric_limits<float>::infinity())});
  p.push_back({"max", Variant::FromDouble(std::numeric_limits<double>::max())});
  p.push_back({"min", Variant::FromDouble(-std::numeric_limits<double>::max())});
  return p;
}

// Exit status 2 for a bad command line.
int Usage() {
  std::fprintf(stderr,
               "usage: encode_examples <json|xmlrpc|csv|proprietary> [compact|readable] [cases]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string format = argv[1];
  // Compact unless argv[2] is exactly "readable"; any other second word, "compact" included, gives
  // compact output.
  const bool compact = argc < 3 || std::strcmp(argv[2], "readable") != 0;
  // "cases" is read only as the third argument, so it needs a mode before it, for example
  // encode_examples json compact cases.
  const bool cases = argc >= 4 && std::strcmp(argv[3], "cases") == 0;
  std::string text;
  // Proprietary items are joined by ';', each written from a host-neutral copy of its value with
  // default settings. Without "cases" this uses the CSV packet.
  if (format == "proprietary") {
    for (const Named& v : cases ? CasesPacket() : CsvPacket()) {
      if (!text.empty()) text += ";";
      AppendProprietaryItem(text, v.name, HostNeutralCopy(v.value), DefaultFormatSettings(),
                            DefaultCsvFormat());
    }
  } else {
    TOutputFormat kind;
    std::vector<Named> packet;
    if (format == "json") {
      kind = kZonterJson;
      packet = cases ? CasesPacket() : JsonPacket();
    } else if (format == "xmlrpc") {
      kind = kZonterXmlRpc;
      packet = cases ? CasesPacket() : RpcPacket();
    } else if (format == "csv") {
      kind = kZonterCsv;
      packet = cases ? CasesPacket() : CsvPacket();
    } else {
      return Usage();
    }
    TZonter zonter(kind);
    // The '/' in names such as pos/x is the delimiter set here.
    zonter.PathDelimiter.push_back('/');
    for (const Named& v : packet) zonter.AddValue(v.name, v.value);
    text = std::string(zonter.Generate(compact));
  }
  // Writes the bytes as they are, with no newline added, so a peer parser sees exactly the
  // encoder's text.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
