/*
 * Tests TZonter, which gathers named values into one packet and writes it as JSON, XML-RPC or a
 * CSV line. Encode builds a fresh encoder for each call, adds each value, drops the ones rejected
 * with EConvertError, and returns a copy of the Generate text. Other tests keep one encoder across
 * several Generate calls to check that each text holds only its own packet. They also check that
 * storage reused from the last packet shows none of it. Names split at PathDelimiter into nested
 * groups, and the cases pin how each format matches, escapes and lays out names and values.
 */
#include "encoding/zonter.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/errors.h"
#include "test_values.h"

namespace zonte::encoding {
namespace {

using ole::Variant;
using testing::CrLfLines;
using testing::DateValue;

// The JSON date text, as the encoder writes it.
std::string JsonDateText(double oleDate) {
  // The date is passed to the writer as its raw double bits, in a buffer of the size the writer
  // declares.
  char buf[kJsonDateSize];
  return std::string(JsonDateTextInto(buf, ole::BitsOfDouble(oleDate)));
}

// The text of the packet, copied out of the encoder.
std::string Generate(TZonter& zonter, bool compact) {
  // Copying into a std::string gives the test its own text, which stays as it is when the encoder
  // is used again.
  return std::string(zonter.Generate(compact));
}

// A value with the path name it is added under; a C string lets case tables list literals, among
// them empty and control-character names.
struct Named {
  const char* name;
  Variant value;
};

// The delimiter defaults to "/" because the cases name their groups with slashes; an empty one
// checks that names are kept whole.
std::string Encode(TOutputFormat kind, const std::vector<Named>& values, bool compact,
                   const char* delimiter = "/") {
  TZonter zonter(kind);
  zonter.PathDelimiter = delimiter;
  for (const Named& v : values) {
    // AddValue throws EConvertError for arrays and out-of-range dates. Catching it here leaves
    // that value out while the rest of the packet is still encoded, which CSV then shows as an
    // empty field between its neighbours.
    try {
      zonter.AddValue(v.name, v.value);
    } catch (const EConvertError&) {
      // dropped, as the pipeline does
    }
  }
  return Generate(zonter, compact);
}

// Two names share the group pos, and the date carries milliseconds, which the JSON date text
// keeps.
std::vector<Named> JsonExamplePacket() {
  return {{"T", Variant::FromDouble(21.5)},
          {"N", Variant::FromInt32(7)},
          {"S", Variant::FromAnsi("He said \"hi\"/ok")},
          {"B", Variant::FromBool(true)},
          {"D", DateValue(2024, 1, 2, 3, 4, 5, 678)},
          {"pos/x", Variant::FromInt32(1)},
          {"pos/y", Variant::FromInt32(2)}};
}

// The date has no milliseconds because the ISO 8601 text of XML-RPC drops any fraction.
std::vector<Named> RpcExamplePacket() {
  return {{"T", Variant::FromDouble(21.5)},        {"N", Variant::FromInt32(7)},
          {"S", Variant::FromAnsi("a<b & \"c\"")}, {"B", Variant::FromBool(true)},
          {"D", DateValue(2024, 1, 2, 3, 4, 5)},   {"pos/x", Variant::FromInt32(1)}};
}

TEST(ZonterJsonExample, CompactText) {
  // The group pos stands where its first member was added, after D, and the slash inside the text
  // is written as \/.
  EXPECT_EQ(Encode(kZonterJson, JsonExamplePacket(), true),
            R"({"T":21.5,"N":7,"S":"He said \"hi\"\/ok","B":true,)"
            R"("D":"2024-01-02T03:04:05.678Z","pos":{"x":1,"y":2}})");
}

TEST(ZonterJsonExample, ReadableTextLineByLine) {
  // The readable form indents two spaces per depth and ends lines with CR LF, with no break after
  // the closing brace, hence lastHasBreak false.
  EXPECT_EQ(Encode(kZonterJson, JsonExamplePacket(), false),
            CrLfLines({"{", R"(  "T":21.5,)", R"(  "N":7,)", R"(  "S":"He said \"hi\"\/ok",)",
                       R"(  "B":true,)", R"(  "D":"2024-01-02T03:04:05.678Z",)", R"(  "pos":{)",
                       R"(    "x":1,)", R"(    "y":2)", "  }", "}"},
                      false));
}

TEST(ZonterRpcExample, ReadableTextLineByLine) {
  // Only the envelope lines are indented; the struct starts at column zero. Each nested value's
  // text ends in a line break, which leaves an empty line before </member> and before </param>.
  EXPECT_EQ(Encode(kZonterXmlRpc, RpcExamplePacket(), false),
            CrLfLines({"<?xml version=\"1.0\"?>",
                       "<methodCall>",
                       "  <methodName>PutData</methodName>",
                       "    <params>",
                       "      <param>",
                       "<value>",
                       "<struct>",
                       "<member>",
                       "<name>T</name>",
                       "<value><double>21.5</double></value>",
                       "</member>",
                       "<member>",
                       "<name>N</name>",
                       "<value><int>7</int></value>",
                       "</member>",
                       "<member>",
                       "<name>S</name>",
                       "<value><string>a&lt;b &amp; &quot;c&quot;</string></value>",
                       "</member>",
                       "<member>",
                       "<name>B</name>",
                       "<value><boolean>1</boolean></value>",
                       "</member>",
                       "<member>",
                       "<name>D</name>",
                       "<value><dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value>",
                       "</member>",
                       "<member>",
                       "<name>pos</name>",
                       "<value>",
                       "<struct>",
                       "<member>",
                       "<name>x</name>",
                       "<value><int>1</int></value>",
                       "</member>",
                       "</struct>",
                       "</value>",
                       "",
                       "</member>",
                       "</struct>",
                       "</value>",
                       "",
                       "      </param>",
                       "    </params>",
                       "</methodCall>"},
                      true));
}

// The same document as the readable one, with no line breaks and no indentation.
TEST(ZonterRpcExample, CompactText) {
  EXPECT_EQ(
      Encode(kZonterXmlRpc, RpcExamplePacket(), true),
      "<?xml version=\"1.0\"?><methodCall><methodName>PutData</methodName><params><param><value>"
      "<struct><member><name>T</name><value><double>21.5</double></value></member><member><name>"
      "N</name><value><int>7</int></value></member><member><name>S</name><value><string>a&lt;b "
      "&amp; &quot;c&quot;</string></value></member><member><name>B</name><value><boolean>1</"
      "boolean></value></member><member><name>D</name><value><dateTime.iso8601>20240102T03:04:05"
      "</dateTime.iso8601></value></member><member><name>pos</name><value><struct><member><name>"
      "x</name><value><int>1</int></value></member></struct></value></member></struct></value></"
      "param></params></methodCall>");
}

TEST(ZonterCsvExample, Line) {
  // CSV writes values alone, in the order added and separated by ';'. Texts are quoted with
  // C-style escapes (a tab as \x09), booleans are written TRUE, dates as YYYY-MM-DD hh:mm:ss, Null
  // as *NULL*, and an array as #{...} around its elements.
  std::vector<Named> packet{{"T", Variant::FromDouble(21.5)},      {"N", Variant::FromInt32(7)},
                            {"S", Variant::FromAnsi("a\"b\\c\t")}, {"B", Variant::FromBool(true)},
                            {"D", DateValue(2024, 1, 2, 3, 4, 5)}, {"E", Variant::Null()},
                            {"R", testing::DoubleArray({1.5, 2})}};
  EXPECT_EQ(Encode(kZonterCsv, packet, true),
            R"(21.5;7;"a\"b\\c\x09";TRUE;2024-01-02 03:04:05;*NULL*;#{1.5,2})");
}

// Names and the documents they build; JSON and XML-RPC side by side.
TEST(ZonterNesting, NamesBuildGroups) {
  // rpcCompact holds only the struct body; the envelope parts defined below are put around it for
  // the comparison.
  struct Case {
    std::vector<const char*> names;
    const char* json;
    const char* rpcCompact;  // the struct part only
  };
  // For {"a", "a/x"}, a is already a number, so a/x finds no group and is dropped. In the reverse
  // order the group comes first and the plain a is added beside it, giving two members named a.
  const Case cases[] = {
      {{"T", "a/x", "a/y", "b"},
       R"({"T":1,"a":{"x":2,"y":3},"b":4})",
       "<member><name>T</name><value><int>1</int></value></member><member><name>a</name><value>"
       "<struct><member><name>x</name><value><int>2</int></value></member><member><name>y</name>"
       "<value><int>3</int></value></member></struct></value></member><member><name>b</name>"
       "<value><int>4</int></value></member>"},
      // JSON groups match case-sensitively, XML-RPC groups ignore ASCII case.
      {{"a/x", "A/y"},
       R"({"a":{"x":1},"A":{"y":2}})",
       "<member><name>a</name><value><struct><member><name>x</name><value><int>1</int></value>"
       "</member><member><name>y</name><value><int>2</int></value></member></struct></value>"
       "</member>"},
      // A name taken by a value drops the nested value.
      {{"a", "a/x"}, R"({"a":1})", "<member><name>a</name><value><int>1</int></value></member>"},
      {{"a/x", "a"},
       R"({"a":{"x":1},"a":2})",
       "<member><name>a</name><value><struct><member><name>x</name><value><int>1</int></value>"
       "</member></struct></value></member><member><name>a</name><value><int>2</int></value>"
       "</member>"},
      // Fewer than two pieces: the unsplit name.
      {{"/T", "/"},
       R"({"\/T":1,"\/":2})",
       "<member><name>/T</name><value><int>1</int></value></member><member><name>/</name>"
       "<value><int>2</int></value></member>"},
      // Empty pieces vanish; line breaks split as well.
      {{"a//b/", "a\r\nc"},
       R"({"a":{"b":1,"c":2}})",
       "<member><name>a</name><value><struct><member><name>b</name><value><int>1</int></value>"
       "</member><member><name>c</name><value><int>2</int></value></member></struct></value>"
       "</member>"},
      {{"", "x"}, R"({"x":2})", "<member><name>x</name><value><int>2</int></value></member>"},
      // Group names that differ only in characters XML cannot hold are
      // written alike: one struct for both, as a receiver maps them.
      {{"\x01g/a", "\x02g/b"},
       R"({"\u0001g":{"a":1},"\u0002g":{"b":2}})",
       "<member><name>\xEF\xBF\xBDg</name><value><struct><member><name>a</name><value><int>1"
       "</int></value></member><member><name>b</name><value><int>2</int></value></member>"
       "</struct></value></member>"},
  };
  const std::string rpcHead =
      "<?xml version=\"1.0\"?><methodCall><methodName>PutData</methodName><params><param><value>"
      "<struct>";
  const std::string rpcTail = "</struct></value></param></params></methodCall>";
  // Each name gets 1, 2, 3 and so on in order, so the expected texts show which added value landed
  // where.
  for (const Case& c : cases) {
    std::vector<Named> packet;
    int n = 0;
    for (const char* name : c.names) packet.push_back({name, Variant::FromInt32(++n)});
    EXPECT_EQ(Encode(kZonterJson, packet, true), c.json) << c.names[0];
    EXPECT_EQ(Encode(kZonterXmlRpc, packet, true), rpcHead + c.rpcCompact + rpcTail) << c.names[0];
  }
}

// The group of a name is the one a fresh lookup finds, however the names
// before it went: groups come and go in any order, the same group is named
// in other ways, and the delimiter changes within the packet.
TEST(ZonterNesting, GroupsAreTheOnesALookupFinds) {
  // The expected fragment of each format for the same sequence of AddValue calls.
  struct Case {
    TOutputFormat kind;
    const char* text;
  };
  const Case cases[] = {
      {kZonterJson, R"({"a":{"x":1,"z":3,"w":4,"q":6},"b":{"y":2},"A":{"v":5},"a\/r":7,)"
                    R"("q\"":{"s":8,"t":9}})"},
      {kZonterXmlRpc,
       "<struct><member><name>a</name><value><struct><member><name>x</name><value><int>1</int>"
       "</value></member><member><name>z</name><value><int>3</int></value></member><member>"
       "<name>w</name><value><int>4</int></value></member><member><name>v</name><value><int>5"
       "</int></value></member><member><name>q</name><value><int>6</int></value></member>"
       "</struct></value></member><member><name>b</name><value><struct><member><name>y</name>"
       "<value><int>2</int></value></member></struct></value></member><member><name>a/r</name>"
       "<value><int>7</int></value></member><member><name>q&quot;</name><value><struct>"
       "<member><name>s</name><value><int>8</int></value></member><member><name>t</name>"
       "<value><int>9</int></value></member></struct></value></member></struct>"},
  };
  for (const Case& c : cases) {
    TZonter zonter(c.kind);
    zonter.PathDelimiter = "/";
    int n = 0;
    // a//w reaches group a because empty pieces vanish. A/v makes its own group in JSON but joins
    // a in XML-RPC, whose group names ignore ASCII case. The values run a/x=1 through A/v=5.
    for (const char* name : {"a/x", "b/y", "a/z", "a//w", "A/v"})
      zonter.AddValue(name, Variant::FromInt32(++n));
    // With "." as the delimiter, a.q finds the group a made under "/", a/r becomes a single name
    // beside the groups, and q"..t shares the group q" with q".s.
    zonter.PathDelimiter = ".";
    zonter.AddValue("a.q", Variant::FromInt32(++n));
    zonter.AddValue("a/r", Variant::FromInt32(++n));
    zonter.AddValue("q\".s", Variant::FromInt32(++n));
    zonter.AddValue("q\"..t", Variant::FromInt32(++n));
    const std::string text = Generate(zonter, true);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// Reset leaves nothing of the values added before it; the encoder goes on.
TEST(ZonterPackets, ResetDropsWhatWasAdded) {
  // The value added before Reset must leave neither its number nor its name; the group g comes
  // back only through the value added after it.
  for (TOutputFormat kind : {kZonterJson, kZonterXmlRpc, kZonterCsv}) {
    TZonter zonter(kind);
    zonter.PathDelimiter = "/";
    zonter.AddValue("g/old", Variant::FromInt32(111));
    zonter.Reset();
    zonter.AddValue("g/new", Variant::FromInt32(222));
    const std::string text = Generate(zonter, true);
    EXPECT_EQ(text.find("111"), std::string::npos) << text;
    EXPECT_NE(text.find("222"), std::string::npos) << text;
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
  }
  TZonter zonter(kZonterJson);
  zonter.AddValue("x", Variant::FromInt32(1));
  EXPECT_EQ(zonter.Generate(true), R"({"x":1})");
  EXPECT_EQ(zonter.Generate(true), "{}");  // emptied by the text
}

TEST(ZonterNesting, EmptyDelimiterNeverSplits) {
  // An empty delimiter keeps a/x as one name, whose slash JSON writes as \/.
  EXPECT_EQ(Encode(kZonterJson, {{"a/x", Variant::FromInt32(1)}}, true, ""), R"({"a\/x":1})");
}

TEST(ZonterNesting, DateLandsInItsGroup) {
  // A date takes the same group path as other values, and a date without a time still writes .000
  // milliseconds.
  EXPECT_EQ(Encode(kZonterJson, {{"a/d", DateValue(2024, 1, 2)}}, true),
            R"({"a":{"d":"2024-01-02T00:00:00.000Z"}})");
}

TEST(ZonterNesting, FailedValueKeepsTheGroupsMadeForIt) {
  // An array cannot become a member; the group made on the way stays.
  EXPECT_EQ(Encode(kZonterJson, {{"a/r", testing::DoubleArray({1})}}, true), R"({"a":{}})");
  // On an encoder of its own the same value shows that AddValue throws after the group was made,
  // so a caller that catches it keeps the empty group.
  TZonter zonter(kZonterJson);
  zonter.PathDelimiter = "/";
  EXPECT_THROW(zonter.AddValue("a/r", testing::DoubleArray({1})), EConvertError);
}

// Member kinds per type code; 64-bit integers keep their value.
TEST(ZonterMembers, KindsFollowTheTypeCode) {
  // Each value's expected text in both formats, compared for a single member named v.
  struct Case {
    Variant value;
    const char* json;
    const char* rpc;
  };
  // JSON writes integers exactly. XML-RPC uses <int> for values that fit a signed 32-bit int
  // (65535, -7) and <double> for larger ones, 4294967295 included. Doubles keep at most 15
  // significant digits, so INT64_MIN becomes -9.22337203685478E18 and 0.1f widened becomes
  // 0.100000001490116. Currency 123456 is written as 12.3456. Date 0.5 writes the all-zero date in
  // JSON but 18991230 in XML-RPC.
  const Case cases[] = {
      {Variant(), R"("")", "<value><string></string></value>"},
      {Variant::Null(), R"("")", "<value><string></string></value>"},
      {Variant::FromInteger(ole::kVtI1, -5), "-5", "<value><int>-5</int></value>"},
      {Variant::FromInteger(ole::kVtUI2, 65535), "65535", "<value><int>65535</int></value>"},
      {Variant::FromInteger(ole::kVtUI4, 4294967295), "4294967295",
       "<value><double>4294967295</double></value>"},
      {Variant::FromInt64(int64_t{1} << 33), "8589934592",
       "<value><double>8589934592</double></value>"},
      {Variant::FromInt64(INT64_MIN), "-9223372036854775808",
       "<value><double>-9.22337203685478E18</double></value>"},
      {Variant::FromUInt64(UINT64_MAX), "18446744073709551615",
       "<value><double>1.84467440737096E19</double></value>"},
      {Variant::FromInt64(-7), "-7", "<value><int>-7</int></value>"},
      {Variant::FromSingle(0.1f), "0.100000001490116",
       "<value><double>0.100000001490116</double></value>"},
      {Variant::FromDouble(1e20), "1E20", "<value><double>1E20</double></value>"},
      {Variant::FromDouble(-0.5), "-0.5", "<value><double>-0.5</double></value>"},
      {Variant::FromCurrency(123456), "12.3456", "<value><double>12.3456</double></value>"},
      {Variant::FromBool(false), "false", "<value><boolean>0</boolean></value>"},
      {Variant::FromDate(0.5), R"("0000-00-00T12:00:00.000Z")",
       "<value><dateTime.iso8601>18991230T12:00:00</dateTime.iso8601></value>"},
      {Variant::FromWide(u"x\u00e9\u20ac"), "\"x\xC3\xA9\xE2\x82\xAC\"",
       "<value><string>x\xC3\xA9\xE2\x82\xAC</string></value>"},
      {Variant::FromAnsi("caf\xE9"), "\"caf\xC3\xA9\"",
       "<value><string>caf\xC3\xA9</string></value>"},
      {Variant::FromAnsi("1\r\n2"), R"("1\r\n2")", "<value><string>1&#13;&#10;2</string></value>"},
  };
  // The vt is streamed on failure to tell which case broke, since every case uses the same name.
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(kZonterJson, {{"v", c.value}}, true), std::string("{\"v\":") + c.json + "}")
        << "vt " << c.value.vt;
    const std::string rpc = Encode(kZonterXmlRpc, {{"v", c.value}}, true);
    EXPECT_NE(rpc.find(std::string("<name>v</name>") + c.rpc + "</member>"), std::string::npos)
        << rpc;
  }
}

// kVtByRef makes byref a pointer to the value; the encoder reads the double through it, so x has
// to live until Encode returns.
TEST(ZonterMembers, ByReferenceValuesAreReadThroughTheirPointer) {
  double x = 2.5;
  Variant ref;
  ref.vt = ole::kVtR8 | ole::kVtByRef;
  ref.byref = &x;
  EXPECT_EQ(Encode(kZonterJson, {{"v", ref}}, true), R"({"v":2.5})");
}

// A rejected value throws and adds nothing, and the encoder goes on: the value added after it is
// the only member.
TEST(ZonterMembers, ValuesThatCannotBeMembersAreDroppedAlone) {
  for (TOutputFormat kind : {kZonterJson, kZonterXmlRpc}) {
    TZonter zonter(kind);
    EXPECT_THROW(zonter.AddValue("r", testing::DoubleArray({1.5})), EConvertError);
    // A date out of the calendar's range.
    EXPECT_THROW(zonter.AddValue("d", Variant::FromDate(1e10)), EConvertError);
    zonter.AddValue("n", Variant::FromInt32(1));
    const std::string text = Generate(zonter, true);
    if (kind == kZonterJson)
      EXPECT_EQ(text, R"({"n":1})");
    else
      EXPECT_NE(
          text.find("<struct><member><name>n</name><value><int>1</int></value></member></struct>"),
          std::string::npos)
          << text;
  }
}

// Names get the same entity escaping as texts, so < in a name becomes &lt;.
TEST(ZonterMembers, XmlRpcNamesAreEscaped) {
  const std::string text = Encode(kZonterXmlRpc, {{"a<b", Variant::FromInt32(1)}}, true);
  EXPECT_NE(text.find("<name>a&lt;b</name>"), std::string::npos) << text;
}

// The whole days give the date and the fraction gives the time: 1.0 writes 1899-12-31 at midnight,
// while 0.5 and -1.25 both write the all-zero date with 12:00 and 06:00 (a quarter day). 1e10 is
// beyond the calendar and throws.
TEST(JsonDateText, Examples) {
  EXPECT_EQ(JsonDateText(testing::OleDate(2024, 1, 2, 3, 4, 5, 678)), "2024-01-02T03:04:05.678Z");
  EXPECT_EQ(JsonDateText(0.5), "0000-00-00T12:00:00.000Z");
  EXPECT_EQ(JsonDateText(1.0), "1899-12-31T00:00:00.000Z");
  EXPECT_EQ(JsonDateText(-1.25), "0000-00-00T06:00:00.000Z");
  EXPECT_THROW(JsonDateText(1e10), EConvertError);
}

// One encoder serves many packets; each text holds its own packet only.
TEST(ZonterPackets, GenerateEmptiesTheDocument) {
  // After the first Generate, the group g has to be made again by the second value, and the first
  // value's 111 must not appear.
  for (TOutputFormat kind : {kZonterJson, kZonterXmlRpc, kZonterCsv}) {
    TZonter zonter(kind);
    zonter.PathDelimiter = "/";
    zonter.AddValue("g/a", Variant::FromInt32(111));
    const std::string first = Generate(zonter, true);
    zonter.AddValue("g/b", Variant::FromInt32(222));
    const std::string second = Generate(zonter, true);
    EXPECT_NE(first.find("111"), std::string::npos) << int(kind);
    EXPECT_EQ(second.find("111"), std::string::npos) << second;
    EXPECT_NE(second.find("222"), std::string::npos) << second;
  }
}

TEST(ZonterPackets, LaterJsonPacketsUseTheNameIndexWithTheSameResult) {
  TZonter zonter(kZonterJson);
  zonter.PathDelimiter = "/";
  // The same calls run twice: the first packet starts from nothing, the second on an encoder that
  // has grown to forty-odd members, and both must give the same text. A repeated name, a path
  // under a number and a two-member group are in both.
  auto fill = [&] {
    for (int i = 0; i < 40; ++i) zonter.AddValue("m" + std::to_string(i), Variant::FromInt32(i));
    zonter.AddValue("m3", Variant::FromInt32(-1));   // a repeated name
    zonter.AddValue("m3/x", Variant::FromInt32(9));  // dropped: first m3 is a number
    zonter.AddValue("g/x", Variant::FromInt32(5));
    zonter.AddValue("g/y", Variant::FromInt32(6));
  };
  fill();
  const std::string first = Generate(zonter, true);
  fill();
  EXPECT_EQ(Generate(zonter, true), first);
  EXPECT_NE(first.find(R"("g":{"x":5,"y":6})"), std::string::npos);
  // The absence of "x":9 confirms that m3/x was dropped rather than given a group beside the
  // number.
  EXPECT_EQ(first.find(R"("x":9)"), std::string::npos);
}

// Storage left by one packet is reused by the next; nothing of it may show.
TEST(ZonterPackets, NextPacketOfAnotherShapeShowsNothingOfTheLast) {
  // In the second packet g turns from a group into a number, h keeps a group with another member,
  // and s turns from a text into a group; none of the first packet's members or long texts may
  // appear.
  struct Case {
    TOutputFormat kind;
    const char* second;
  };
  const Case cases[] = {
      {kZonterJson, R"({"g":5,"h":{"y":"b"},"s":{"z":6}})"},
      {kZonterXmlRpc,
       "<struct><member><name>g</name><value><int>5</int></value></member><member><name>h"
       "</name><value><struct><member><name>y</name><value><string>b</string></value></member>"
       "</struct></value></member><member><name>s</name><value><struct><member><name>z</name>"
       "<value><int>6</int></value></member></struct></value></member></struct>"},
  };
  for (const Case& c : cases) {
    TZonter zonter(c.kind);
    zonter.PathDelimiter = "/";
    zonter.AddValue("g/a", Variant::FromInt32(1));
    zonter.AddValue("g/b", Variant::FromInt32(2));
    zonter.AddValue("h/x", Variant::FromAnsi("a rather long text value"));
    zonter.AddValue("s", Variant::FromAnsi("another long text value here"));
    // The first text is discarded; only the storage it leaves behind matters here.
    Generate(zonter, true);
    zonter.AddValue("g", Variant::FromInt32(5));
    zonter.AddValue("h/y", Variant::FromAnsi("b"));
    zonter.AddValue("s/z", Variant::FromInt32(6));
    const std::string text = Generate(zonter, true);
    EXPECT_NE(text.find(c.second), std::string::npos) << text;
  }
}

// The stored format number: the three encoder forms as they stand, every
// other number the proprietary list.
TEST(ZonterPackets, StoredFormatNumbers) {
  // 0, 1 and 2 give the three encoder formats; any other number, negative or large, gives
  // kProprietaryFormat.
  const std::pair<int32_t, TOutputFormat> cases[] = {
      {0, kZonterJson},          {1, kZonterXmlRpc},
      {2, kZonterCsv},           {3, kProprietaryFormat},
      {4, kProprietaryFormat},   {-1, kProprietaryFormat},
      {256, kProprietaryFormat}, {INT32_MIN, kProprietaryFormat},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputFormatOf(c.first), c.second) << c.first;
}

TEST(ZonterPackets, EmptyPackets) {
  // Each check gets a new encoder, so nothing has been added before Generate.
  auto Fresh = [](TOutputFormat kind) { return std::make_unique<TZonter>(kind); };
  EXPECT_EQ(Fresh(kZonterJson)->Generate(true), "{}");
  EXPECT_EQ(Fresh(kZonterJson)->Generate(false), "{}");
  // CSV, and a format number outside the three such as 7, give an empty text for an empty packet.
  EXPECT_EQ(Fresh(kZonterCsv)->Generate(true), "");
  EXPECT_EQ(Fresh(TOutputFormat{7})->Generate(true), "");
  // An empty XML-RPC packet still writes the whole envelope around an empty struct.
  EXPECT_EQ(
      Fresh(kZonterXmlRpc)->Generate(false),
      CrLfLines({"<?xml version=\"1.0\"?>", "<methodCall>", "  <methodName>PutData</methodName>",
                 "    <params>", "      <param>", "<value>", "<struct>", "</struct>", "</value>",
                 "", "      </param>", "    </params>", "</methodCall>"},
                true));
}

// After one compact text, a readable one from the same encoder has its line breaks but no
// indentation before <methodName>. The line break inside the text stays a character reference in
// both.
TEST(ZonterPackets, CompactXmlRpcSwitchesIndentationOffForGood) {
  TZonter zonter(kZonterXmlRpc);
  zonter.AddValue("s", Variant::FromAnsi("1\n2"));
  Generate(zonter, true);
  zonter.AddValue("s", Variant::FromAnsi("1\n2"));
  const std::string readable = Generate(zonter, false);
  EXPECT_NE(readable.find("\r\n<methodName>PutData"), std::string::npos) << readable;
  EXPECT_NE(readable.find("<string>1&#10;2</string>"), std::string::npos) << readable;
}

// The five kinds of value whose texts strict parsers once rejected, in every
// format: characters XML cannot hold, control characters, line breaks in
// texts, NaN and the infinities, and the largest double.
TEST(ZonterValidity, TextsStrictParsersAccept) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Named value;
    std::string json;       // the compact text
    std::string rpcMember;  // the compact XML-RPC member
    std::string csv;
  };
  const Case cases[] = {
      {{"a/x", Variant::FromWide(u"\uFFFF")},
       "{\"a\":{\"x\":\"\xEF\xBF\xBF\"}}",
       "<member><name>a</name><value><struct><member><name>x</name><value><string>" + r +
           "</string></value></member></struct></value></member>",
       "\"?\""},
      {{"n\x02", Variant::FromAnsi("a\x01")},
       R"({"n\u0002":"a\u0001"})",
       "<member><name>n" + r + "</name><value><string>a" + r + "</string></value></member>",
       R"("a\x01")"},
      {{"s", Variant::FromAnsi("line 1\r\nline 2")},
       R"({"s":"line 1\r\nline 2"})",
       "<member><name>s</name><value><string>line 1&#13;&#10;line 2</string></value></member>",
       R"("line 1\x0D\x0Aline 2")"},
      {{"nan", Variant::FromDouble(std::numeric_limits<double>::quiet_NaN())},
       R"({"nan":null})",
       "<member><name>nan</name><value><double>NAN</double></value></member>",
       "NAN"},
      {{"inf", Variant::FromDouble(inf)},
       R"({"inf":null})",
       "<member><name>inf</name><value><double>INF</double></value></member>",
       "INF"},
      {{"ninf", Variant::FromSingle(-std::numeric_limits<float>::infinity())},
       R"({"ninf":null})",
       "<member><name>ninf</name><value><double>-INF</double></value></member>",
       "-INF"},
      {{"max", Variant::FromDouble(1.7976931348623157e308)},
       R"({"max":1.79769313486231E308})",
       "<member><name>max</name><value><double>1.79769313486231E308</double></value></member>",
       "1.79769313486231E308"},
      {{"min", Variant::FromDouble(-1.7976931348623155e308)},
       R"({"min":-1.79769313486231E308})",
       "<member><name>min</name><value><double>-1.79769313486231E308</double></value></member>",
       "-1.79769313486231E308"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encode(kZonterJson, {c.value}, true), c.json);
    const std::string compact = Encode(kZonterXmlRpc, {c.value}, true);
    EXPECT_NE(compact.find(c.rpcMember), std::string::npos) << compact;
    // The compact XML-RPC text holds no raw CR or LF; line breaks from the data appear only as
    // references.
    EXPECT_EQ(compact.find_first_of("\r\n"), std::string::npos) << compact;
    // The readable form: the same member, its layout line breaks added.
    std::string readable = Encode(kZonterXmlRpc, {c.value}, false);
    // Spaces are removed from both sides because the readable layout indents with spaces, and a
    // case's text itself contains a space.
    std::erase_if(readable, [](char ch) { return ch == '\r' || ch == '\n'; });
    std::erase(readable, ' ');
    std::string member = c.rpcMember;
    std::erase(member, ' ');
    EXPECT_NE(readable.find(member), std::string::npos) << readable;
    EXPECT_EQ(Encode(kZonterCsv, {c.value}, true), c.csv);
  }
}

// A failed value leaves an empty field between its neighbours, as in "x";;3.
TEST(ZonterCsv, SeparatorsAroundFailedValues) {
  // A date out of the calendar's range cannot be formatted.
  const Variant bad = Variant::FromDate(1e10);
  EXPECT_EQ(Encode(kZonterCsv,
                   {{"x", Variant::FromAnsi("x")}, {"y", bad}, {"z", Variant::FromInt32(3)}}, true),
            R"("x";;3)");
  // A failed first value leaves no leading separator, so the line starts with 3.
  EXPECT_EQ(Encode(kZonterCsv, {{"y", bad}, {"z", Variant::FromInt32(3)}}, true), "3");
  // Names play no part, but an empty name adds nothing.
  EXPECT_EQ(Encode(kZonterCsv, {{"a/b", Variant::FromInt32(1)}, {"", Variant::FromInt32(2)}}, true),
            "1");
}

TEST(ZonterCsv, HostNeutralFormBeforeFormatting) {
  // 64-bit and byte integers, and an Int64 array, come out as plain decimals, 1<<33 as 8589934592,
  // with #{...} around the array elements.
  EXPECT_EQ(Encode(kZonterCsv,
                   {{"a", Variant::FromInt64(5)},
                    {"b", Variant::FromInt64(int64_t{1} << 33)},
                    {"c", Variant::FromInteger(ole::kVtUI1, 200)},
                    {"d", testing::Int64Array({1, 2})}},
                   true),
            "5;8589934592;200;#{1,2}");
}

}  // namespace
}  // namespace zonte::encoding
