// zonte-host's command line, its delivery targets, its HTTP request and
// answer, and packets read from a stream as their lines arrive.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/proxy_object.h"
#include "tools/zonte_host/deliver.h"
#include "tools/zonte_host/options.h"
#include "tools/zonte_host/packet_file.h"

namespace zonte::tools {
namespace {

// Builds a TDataSourceCfg from nullptr, parses the arguments and applies only their settings
// options to it, so a test reads the resulting fields directly; any parse error leaves as a
// std::runtime_error before the settings are touched.
std::unique_ptr<TDataSourceCfg> SettingsOf(const std::vector<std::string>& args) {
  auto settings = std::make_unique<TDataSourceCfg>(nullptr);
  ApplySettingOptions(ParseArgs(args), *settings);
  return settings;
}

// One call covers each shorthand option. "--format csv" lands as item index 2, "--trailing" fills
// the AddLeading check box and text, the two "--var" values accumulate as lines in their given
// order, and the final "p.txt" is a plain argument that sets nothing here.
TEST(CommandLineTest, SettingsOptionsReachTheirSettings) {
  const auto s =
      SettingsOf({"--format", "csv", "--compact", "off", "--trailing", "#0A", "--item", "OUT",
                  "--send", "on", "--sources", "A;B", "--var", "x->y", "--var", "z", "p.txt"});
  EXPECT_EQ(s->gbFormat_ItemIndex, 2);
  EXPECT_FALSE(s->chkCompact_Checked);
  EXPECT_TRUE(s->chkAddLeading_Checked);
  EXPECT_EQ(s->edtAddLeading_Text, "#0A");
  EXPECT_TRUE(s->chkSetItem_Checked);
  EXPECT_EQ(s->edtItem_Text, "OUT");
  EXPECT_TRUE(s->chkSendDataSource_Checked);
  EXPECT_EQ(s->edtDataSource_Text, "A;B");
  EXPECT_EQ(s->edtVars_Lines(), (std::vector<std::string>{"x->y", "z"}));

  // An empty trailing text or item switches the option off and keeps the text.
  const auto off = SettingsOf({"--trailing", "", "--item", ""});
  // With the option switched off, the texts keep their defaults: "#0D#0A" for the leading text and
  // "FULL_DATA_PACKET" for the item name.
  EXPECT_FALSE(off->chkAddLeading_Checked);
  EXPECT_EQ(off->edtAddLeading_Text, "#0D#0A");
  EXPECT_FALSE(off->chkSetItem_Checked);
  EXPECT_EQ(off->edtItem_Text, "FULL_DATA_PACKET");
}

// "--set Name=value" matches stored names whatever their case ("compact", "VARS"). Booleans take
// "0", "true" and "off". A repeated "Vars" appends a line rather than replacing the first. A
// negative integer is accepted. An empty value stores an empty text and switches nothing off,
// unlike "--item" with an empty text.
TEST(CommandLineTest, EverySettingIsReachedByItsStoredName) {
  const auto s =
      SettingsOf({"--set", "Format=3", "--set", "compact=off", "--set", "Add leading=0", "--set",
                  "Leading=#09", "--set", "Send data source=true", "--set", "Vars=a", "--set",
                  "VARS=b", "--set", "Left=-5", "--set", "Parser item="});
  // Format=3 gives the fourth format; HttpTest below maps 3 to text/plain.
  EXPECT_EQ(s->gbFormat_ItemIndex, 3);
  EXPECT_FALSE(s->chkCompact_Checked);
  EXPECT_FALSE(s->chkAddLeading_Checked);
  EXPECT_EQ(s->edtAddLeading_Text, "#09");
  EXPECT_TRUE(s->chkSendDataSource_Checked);
  EXPECT_EQ(s->edtVars_Lines(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s->Left, -5);
  EXPECT_EQ(s->edtItem_Text, "");
  // The help text lists the stored names in this order, joined by ", ".
  EXPECT_NE(SetOptionHelp().find("Format, Compact, Add leading, Leading"), std::string::npos);
}

// The cases, in order: an unknown format name, a --set without "=", an unknown setting name,
// another unknown name, an option missing its value, and an unknown option. Each throws from
// ParseArgs itself.
TEST(CommandLineTest, MistakesAreRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--format", "xml"},         {"--set", "Compact"}, {"--set", "Nothing=1"},
      {"--set", ";---short---=1"}, {"--compact"},        {"--unknown", "x"},
  };
  for (const auto& args : cases) {
    // Labels a failure with the first and last argument, for example "--set Nothing=1".
    SCOPED_TRACE(args[0] + " " + args.back());
    EXPECT_THROW(ParseArgs(args), std::runtime_error);
  }
}

TEST(CommandLineTest, SettingsOptionsWithTheRegistryAloneAreRefusedWithTheReason) {
  // The plug-in reads the registry then, and zonte-host writes only INI files:
  // the options would be dropped without a word.
  try {
    // "--var" is given twice, yet the expected message names it only once, after "--format", in
    // the order the options first appeared.
    ParseArgs({"--registry", "Software\\Z", "--format", "csv", "--var", "a", "--var", "b", "p"});
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("--format, --var with --registry"), std::string::npos) << message;
    EXPECT_NE(message.find("INI file only"), std::string::npos) << message;
  }
  // The order does not matter: a settings option before "--registry" is refused as well.
  EXPECT_THROW(ParseArgs({"--set", "Compact=on", "--registry", "R"}), std::runtime_error);
  // With an INI file beside it, or with no settings options, the registry is fine.
  EXPECT_EQ(ParseArgs({"--registry", "R", "--ini", "z.ini", "--compact", "on"}).settings.size(),
            1u);
  EXPECT_EQ(ParseArgs({"--registry", "R", "p"}).registryPath, "R");
}

// Expected parts of one parsed target; a part the kind does not use is an empty string, and the
// port stays text.
struct TargetCase {
  const char* option;
  TTargetKind kind;
  const char* dataSource;
  const char* host;
  const char* port;
  const char* path;
};

// The split happens at the first "=" only: "COM1=a=b" keeps "a=b" as the file path, and a Windows
// path keeps its backslashes. The scheme is matched whatever its case. HTTP fills in port "80" and
// path "/" when they are absent, and an IPv6 host loses its brackets.
TEST(DeliveryTargetTest, EveryKindOfTargetIsRead) {
  const TargetCase cases[] = {
      {"COM1=out.txt", TTargetKind::kFile, "COM1", "", "", "out.txt"},
      {"COM1=C:\\data\\out.txt", TTargetKind::kFile, "COM1", "", "", "C:\\data\\out.txt"},
      {"COM1=a=b", TTargetKind::kFile, "COM1", "", "", "a=b"},
      {"COM1=tcp://127.0.0.1:4000", TTargetKind::kTcp, "COM1", "127.0.0.1", "4000", ""},
      {"Server A=tcp://receiver:65535", TTargetKind::kTcp, "Server A", "receiver", "65535", ""},
      {"COM2=udp://[::1]:5000", TTargetKind::kUdp, "COM2", "::1", "5000", ""},
      {"COM1=http://localhost:8000/RPC2", TTargetKind::kHttp, "COM1", "localhost", "8000", "/RPC2"},
      {"COM1=HTTP://example.org", TTargetKind::kHttp, "COM1", "example.org", "80", "/"},
      {"COM1=http://[::1]/in?x=1", TTargetKind::kHttp, "COM1", "::1", "80", "/in?x=1"},
      {"COM1=http://h:81/a/b", TTargetKind::kHttp, "COM1", "h", "81", "/a/b"},
      {"COM1=http://h:/", TTargetKind::kHttp, "COM1", "h", "80", "/"},  // an empty port is 80
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.option);
    const TDeliveryTarget target = ParseDeliveryTarget(c.option);
    EXPECT_EQ(target.kind, c.kind);
    EXPECT_EQ(target.dataSource, c.dataSource);
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.port, c.port);
    EXPECT_EQ(target.path, c.path);
    // Checks that the data source, "=" and target.text rebuild the option exactly, so text keeps
    // everything after the first "=" untouched.
    EXPECT_EQ(c.dataSource + ("=" + target.text), c.option);
  }
}

// Each of these throws during parsing, so a bad target stops zonte-host before any packet is read.
TEST(DeliveryTargetTest, MalformedTargetsAreRefusedBeforeTheRun) {
  const char* const cases[] = {
      "COM1",                   // no target
      "=out.txt",               // no data source
      "COM1=",                  // empty target
      "COM1=tcp://receiver",    // TCP and UDP need a port
      "COM1=udp://[::1]",       //
      "COM1=tcp://receiver:0",  // ports run from 1 to 65535
      "COM1=tcp://receiver:65536",
      "COM1=tcp://receiver:80x",
      "COM1=tcp://receiver:",
      "COM1=tcp://:80",  // no host
      "COM1=http://[]:80/",
      "COM1=tcp://receiver:1/x",  // only HTTP has a path
      "COM1=udp://::1:5000",      // an IPv6 address needs its brackets
      "COM1=http://[::1:80/",
      "COM1=http://[::1]x/",
      "COM1=https://receiver/",  // no TLS here
      "COM1=ftp://receiver:21",
  };
  for (const char* option : cases) {
    SCOPED_TRACE(option);
    EXPECT_THROW(ParseDeliveryTarget(option), std::runtime_error);
  }
}

// Format 0 gives JSON and format 1 gives XML. Every other index, including the out-of-range 7 and
// -1, falls back to text/plain.
TEST(HttpTest, TheContentTypeFollowsTheFormat) {
  const std::pair<int, const char*> cases[] = {{0, "application/json"}, {1, "text/xml"},
                                               {2, "text/plain"},       {3, "text/plain"},
                                               {7, "text/plain"},       {-1, "text/plain"}};
  for (const auto& [format, type] : cases) EXPECT_EQ(ContentTypeOfFormat(format), type) << format;
}

TEST(HttpTest, ThePostCarriesTheBlockUnchangedAfterItsHeaders) {
  // The length argument keeps the embedded NUL. The literal holds 11 characters, but only the
  // first 10 are taken: 7 for {"T":1}, 2 for CR LF and 1 for the NUL, so the "x" is not part of
  // the body.
  const std::string body("{\"T\":1}\r\n\0x", 10);
  const std::string request =
      HttpPostRequest(ParseDeliveryTarget("COM1=http://[::1]:8080/in"), "application/json", body);
  const size_t headEnd = request.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_EQ(request.substr(headEnd + 4), body);
  // Taking headEnd + 2 keeps the CR LF of the last header, so every header below can be matched
  // together with its own line end.
  const std::string head = request.substr(0, headEnd + 2);
  // rfind(…, 0) == 0 tests that the request starts with the request line.
  EXPECT_EQ(head.rfind("POST /in HTTP/1.1\r\n", 0), 0u) << head;
  // The Host header puts the brackets back around an IPv6 address and keeps the explicit port, and
  // Content-Length counts the NUL byte.
  for (const char* header : {"Host: [::1]:8080\r\n", "Content-Type: application/json\r\n",
                             "Content-Length: 10\r\n", "Connection: close\r\n"})
    EXPECT_NE(head.find(header), std::string::npos) << header << " in\n" << head;
}

// HttpStatus returns the final status code and fills reason. A 1xx answer is skipped in favour of
// the one after it. It returns 0 when no final status arrives or the status line is malformed; a
// missing reason is empty, and a status line without CR LF is still read.
TEST(HttpTest, TheFinalStatusOfAnAnswerIsFound) {
  struct Case {
    const char* answer;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, "OK"},
      {"HTTP/1.0 500 Internal Server Error\r\n\r\nboom", 500, "Internal Server Error"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", 204, "No Content"},
      {"HTTP/1.1 404\r\n\r\n", 404, ""},
      {"HTTP/1.1 301 Moved Permanently", 301, "Moved Permanently"},
      {"HTTP/1.1 100 Continue\r\n\r\n", 0, ""},  // the answer itself never came
      {"HTTP/1.1 100 Continue\r\n", 0, ""},
      {"", 0, ""},
      {"SSH-2.0-OpenSSH_9.2\r\n", 0, ""},
      {"HTTP/1.1 2x0 OK\r\n\r\n", 0, ""},
      {"HTTP/1.1200 OK\r\n\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string reason;
    EXPECT_EQ(HttpStatus(c.answer, reason), c.status);
    // The reason is compared only for answers that have a status, since the expected reason of
    // every failing case is empty anyway.
    if (c.status != 0) {
      EXPECT_EQ(reason, c.reason);
    }
  }
}

// The names of a packet's values, joined by ",".
std::string Names(const TPacket& packet) {
  std::string names;
  // Puts a "," before each name except the first: values A and B give "A,B".
  for (const TPacketValue& v : packet) names += (names.empty() ? "" : ",") + v.name;
  return names;
}

// Feeds lines to a stream; the packets it completes, and "!" for each line it refused.
std::vector<std::string> Feed(const std::vector<std::string>& lines) {
  // A fresh stream per call, so no packet carries over from another test case.
  TPacketStream stream;
  std::vector<std::string> events;
  for (const std::string& line : lines) {
    try {
      // Add returns true once a line completes a packet, and only then is Take called.
      if (stream.Add(line)) events.push_back(Names(stream.Take()));
    } catch (const std::runtime_error&) {
      // One "!" is recorded per throwing Add call, not per packet.
      events.push_back("!");
    }
  }
  // Finish handles a packet left open when the input ends; such a packet is marked " at the end"
  // to tell it apart from one closed by a line.
  if (stream.Finish()) events.push_back(Names(stream.Take()) + " at the end");
  return events;
}

TEST(PacketStreamTest, ABlankLineOrDashesEndAPacketAsSoonAsTheyArrive) {
  using Events = std::vector<std::string>;
  // The blank line closes "T,N" at once, with no need for Finish.
  EXPECT_EQ(Feed({"T : double = 21.5", "N : int32 = 7", ""}), Events({"T,N"}));
  // Both "---" and a line of blanks and a CR end a packet; "S" has no ending line, so Finish
  // delivers it.
  EXPECT_EQ(Feed({"T : double = 1", "---", "N : int32 = 2", "   \r", "S : text = x"}),
            Events({"T", "N", "S at the end"}));
  // Comments, repeated ends and CR LF lines make no packets of their own.
  EXPECT_EQ(Feed({"", "# first", "", "---", "A : int32 = 1\r", "# inside", "\r", "", "---"}),
            Events({"A"}));
  // No lines yield no events, and Finish reports nothing.
  EXPECT_EQ(Feed({}), Events({}));
}

TEST(PacketStreamTest, AMalformedLineLeavesItsWholePacketOut) {
  using Events = std::vector<std::string>;
  // Only one "!" appears for the packet of A to D, so after "B" fails, "C" and "D" of the same
  // packet are skipped silently up to the blank line. The packet of "E" then arrives whole.
  EXPECT_EQ(Feed({"A : int32 = 1", "B : int32 = x", "C : nonsense = 1", "D : int32 = 4", "",
                  "E : int32 = 5", ""}),
            Events({"!", "E"}));
  // The packet after the bad one starts clean, also when "---" ended the bad one.
  EXPECT_EQ(Feed({"no separator", "---", "F : bool = true"}), Events({"!", "F at the end"}));
  // An int32 value out of range throws. The broken packet is not delivered at the end either, so
  // Finish returns false for it.
  EXPECT_EQ(Feed({"G : int32 = 1", "H : int32 = 99999999999"}), Events({"!"}));
}

TEST(PacketStreamTest, ValuesKeepTheirTypesAndTextsTheirBlanks) {
  TPacketStream stream;
  // Add returns false while the packet is still open.
  ASSERT_FALSE(stream.Add("T : double = 21.5"));
  ASSERT_FALSE(stream.Add("L : text =  two  blanks\\t"));
  ASSERT_TRUE(stream.Add(""));
  const TPacket packet = stream.Take();
  ASSERT_EQ(packet.size(), 2u);
  EXPECT_EQ(packet[0].value.vt, ole::kVtR8);
  EXPECT_EQ(packet[0].value.dblVal, 21.5);
  EXPECT_EQ(packet[1].value.vt, ole::kVtBstr);
  // Of the two blanks after "=" only one is dropped, and the "\t" escape in the text becomes a
  // real tab.
  EXPECT_EQ(std::u16string(packet[1].value.bstrVal), u" two  blanks\t");
}

TEST(PacketStreamTest, GroupsOfPacketsGoOnAsSoonAsTheyAreComplete) {
  std::istringstream in(
      "A : int32 = 1\n\nB : int32 = 2\n---\nbad\n\nC : int32 = 3\n\nD : int32 = 4\n");
  std::vector<std::string> groups;
  const unsigned leftOut = ReadPacketStream(in, 2, [&](const std::vector<TPacket>& group) {
    std::string names;
    for (const TPacket& p : group) names += Names(p) + ";";
    groups.push_back(names);
  });
  EXPECT_EQ(groups, std::vector<std::string>({"A;B;", "C;D;"}));
  // The returned count is the number of packets left out: here only the one holding "bad".
  EXPECT_EQ(leftOut, 1u);

  std::istringstream three("A : int32 = 1\n\nB : int32 = 2\n\nC : int32 = 3");
  groups.clear();
  ReadPacketStream(three, 2, [&](const std::vector<TPacket>& group) {
    groups.push_back(std::to_string(group.size()));
  });
  // Three packets in groups of two: a full group of 2, then the remainder of 1 delivered at the
  // end.
  EXPECT_EQ(groups, std::vector<std::string>({"2", "1"}));
}

}  // namespace
}  // namespace zonte::tools
