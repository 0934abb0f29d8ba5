// The services on a real instance: property queries, the log with its notice
// to the host window, sending through the host entry, and the notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "framework/host_link.h"
#include "framework/plugin_log.h"
#include "framework/plugin_properties.h"
#include "framework/tov_plugin.h"
#include "platform/message_sink.h"
#include "platform/platform.h"
#include "support/high_memory.h"

namespace zonte {
namespace {

namespace sink = platform::message_sink;

// Both checks are non-fatal, so a wrong type or a failed conversion is reported and the caller
// still gets a string, possibly empty.
std::string AnsiOf(const ole::Variant& v) {
  EXPECT_EQ(v.vt, ole::kVtBstr);
  std::string text;
  EXPECT_TRUE(ole::ToAnsi(v, text));
  return text;
}

int32_t IntOf(const ole::Variant& v) {
  EXPECT_EQ(v.vt, ole::kVtI4);
  return v.lVal;
}

// Builds a wide-string variant from ANSI text, the form in which the tests pass texts to
// SetProperty.
ole::Variant Wide(const char* text) {
  return ole::Variant::FromWide(platform::AnsiToWide(text));
}

class PluginServicesTest : public ::testing::Test {
 protected:
  // Clearing the sink's failing-window marks and draining earlier deliveries makes each test's
  // delivery counts start from zero.
  void SetUp() override {
    sink::ResetWindows();
    sink::TakeDeliveries();
    plugin = std::make_unique<TtovPlugin>(nullptr, 0);
  }
  // Resets the windows again so that a window marked as failing does not carry over into the next
  // test.
  void TearDown() override { sink::ResetWindows(); }

  std::unique_ptr<TtovPlugin> plugin;
};

TEST_F(PluginServicesTest, NamesAndTheirLetterCase) {
  plugin->ModuleType = 0x20;
  // Three items. The second field is the name and the first is the description. "Note|N" has no
  // type, so its type is kNoItemType.
  SetParserItems(*plugin, "Temperature|T|Float\r\nPressure|P|Integer|x\r\nNote|N");
  struct Case {
    const char* name;
    ole::VarType vt;
    const char* text;  // for texts
    int32_t number;    // for integers
  };
  // Plain names match in any letter case, but indexed names need their exact case. An index at or
  // past the item count, or a non-numeric index, reads as empty. ParserItems comes back with every
  // line given all four fields. SUBSCRIBE-FOR-DATA can be written but not read.
  const Case cases[] = {
      {"ModuleType", ole::kVtI4, nullptr, 0x20},
      {"moduletype", ole::kVtI4, nullptr, 0x20},
      {"ParserItemsCount", ole::kVtI4, nullptr, 3},
      {"ParserItemName0", ole::kVtBstr, "T", 0},
      {"ParserItemDesc1", ole::kVtBstr, "Pressure", 0},
      {"ParserItemType1", ole::kVtI4, nullptr, 8},
      {"ParserItemType2", ole::kVtI4, nullptr, kNoItemType},
      {"parseritemname0", ole::kVtEmpty, nullptr, 0},
      {"ParserItemName3", ole::kVtEmpty, nullptr, 0},
      {"ParserItemName999", ole::kVtEmpty, nullptr, 0},
      {"ParserItemNameX", ole::kVtEmpty, nullptr, 0},
      {"ParserItems", ole::kVtBstr, "Temperature|T|Float|\r\nPressure|P|Integer|x\r\nNote|N||", 0},
      {"NoSuchName", ole::kVtEmpty, nullptr, 0},
      {"SUBSCRIBE-FOR-DATA", ole::kVtEmpty, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ole::Variant v = GetProperty(*plugin, c.name);
    ASSERT_EQ(v.vt, c.vt);
    if (c.vt == ole::kVtBstr) {
      EXPECT_EQ(AnsiOf(v), c.text);
    } else if (c.vt == ole::kVtI4) {
      EXPECT_EQ(IntOf(v), c.number);
    }
  }
  // Both names always read as booleans. TESTTRANSL is false in this run.
  EXPECT_EQ(GetProperty(*plugin, "TerminateNow").vt, ole::kVtBool);
  EXPECT_EQ(GetProperty(*plugin, "TESTTRANSL").vt, ole::kVtBool);
  EXPECT_EQ(GetProperty(*plugin, "TESTTRANSL").boolVal, 0);
}

TEST_F(PluginServicesTest, WritableNamesChangeTheInstance) {
  EXPECT_TRUE(SetProperty(*plugin, "logtitle", Wide("Zonte")));
  EXPECT_EQ(plugin->LogTitle, "Zonte");
  EXPECT_TRUE(SetProperty(*plugin, "Description", Wide("Encoder")));
  EXPECT_EQ(AnsiOf(GetProperty(*plugin, "DESCRIPTION")), "Encoder");
  // Only the low byte is kept: 0x125 is stored as 0x25.
  EXPECT_TRUE(SetProperty(*plugin, "ModuleType", ole::Variant::FromInt32(0x125)));
  EXPECT_EQ(plugin->ModuleType, 0x25);
  // The owner form is written as text and read back as the integer 4660.
  EXPECT_TRUE(SetProperty(*plugin, "OWNER-FORM", Wide("4660")));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "owner-form")), 4660);
  EXPECT_TRUE(SetProperty(*plugin, "SUBSCRIBE-FOR-DATA", ole::Variant::FromBool(true)));
  EXPECT_TRUE(plugin->dataSubscription);

  // Each write appends one line rather than replacing the list. Reading joins the lines with CR
  // LF, including a trailing one.
  EXPECT_TRUE(SetProperty(*plugin, "CustomCommands", Wide("a|b|c|1|0")));
  EXPECT_TRUE(SetProperty(*plugin, "CustomCommands", Wide("d|e|f|0|1")));
  EXPECT_EQ(AnsiOf(GetProperty(*plugin, "CustomCommands")), "a|b|c|1|0\r\nd|e|f|0|1\r\n");

  // Read-only and unknown names are refused and change nothing.
  EXPECT_FALSE(SetProperty(*plugin, "ModuleIndex", ole::Variant::FromInt32(9)));
  EXPECT_EQ(plugin->ModuleIndex, 0u);
  EXPECT_FALSE(SetProperty(*plugin, "NoSuchName", ole::Variant::FromInt32(9)));
}

TEST_F(PluginServicesTest, ConversionFailures) {
  plugin->ModuleType = 0x20;
  // A failed conversion behaves differently here and for OWNER-FORM: ModuleType returns false and
  // keeps 0x20, while OWNER-FORM lets EConvertError escape from SetProperty.
  EXPECT_FALSE(SetProperty(*plugin, "ModuleType", Wide("not a number")));
  EXPECT_EQ(plugin->ModuleType, 0x20);
  EXPECT_THROW(SetProperty(*plugin, "OWNER-FORM", Wide("not a number")), EConvertError);
}

TEST_F(PluginServicesTest, CustomBag) {
  // Never written: an empty bag.
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomCOUNT")), 0);
  EXPECT_EQ(GetProperty(*plugin, "CustomSpeed").vt, ole::kVtNull);

  // A separator of '_', ':' or ' ' after "Custom" is skipped, so the next three reads address the
  // same key. "Custom 0" addresses it by index.
  EXPECT_TRUE(SetProperty(*plugin, "Custom_Speed", ole::Variant::FromInt32(5)));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomSpeed")), 5);
  EXPECT_EQ(IntOf(GetProperty(*plugin, "Custom:Speed")), 5);
  EXPECT_EQ(IntOf(GetProperty(*plugin, "Custom 0")), 5);
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomCOUNT")), 1);
  EXPECT_EQ(GetProperty(*plugin, "customSpeed").vt, ole::kVtEmpty);  // not a custom name

  // By index: only below the count.
  EXPECT_TRUE(SetProperty(*plugin, "Custom0", ole::Variant::FromInt32(6)));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomSpeed")), 6);
  // An index at or past the count is accepted but stores nothing, and the count stays 1.
  EXPECT_TRUE(SetProperty(*plugin, "Custom7", ole::Variant::FromInt32(1)));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomCOUNT")), 1);
  EXPECT_EQ(GetProperty(*plugin, "Custom7").vt, ole::kVtNull);
  // Three digits make a name.
  EXPECT_TRUE(SetProperty(*plugin, "Custom777", Wide("x")));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomCOUNT")), 2);
  EXPECT_EQ(AnsiOf(GetProperty(*plugin, "Custom1")), "x");

  // Any value empties the bag through COUNT.
  EXPECT_TRUE(SetProperty(*plugin, "CustomCOUNT", Wide("whatever")));
  EXPECT_EQ(IntOf(GetProperty(*plugin, "CustomCOUNT")), 0);
  EXPECT_EQ(GetProperty(*plugin, "CustomSpeed").vt, ole::kVtNull);
}

// The application-data path ends in a backslash and contains the fourth part of
// ModuleRegistryPath, here "Product".
TEST_F(PluginServicesTest, ComputedPaths) {
  plugin->ModuleRegistryPath = "Software\\Maker\\Host\\Product\\Plugins";
  const std::string appData = AppDataPath(*plugin);
  ASSERT_FALSE(appData.empty());
  EXPECT_EQ(appData.back(), '\\');
  EXPECT_NE(appData.find("Product\\"), std::string::npos);
  EXPECT_EQ(AnsiOf(GetProperty(*plugin, "AppDataPath")), appData);

  struct Case {
    const char* prefix;
    const char* description;
    std::string expected;  // after the application-data path
  };
  // The fallback folder is the module's file name, lowercased and cut at its last '.'.
  std::string file = platform::AnsiLowerCase(plugin->ModuleName);
  file = file.substr(0, file.rfind('.'));
  // A "{x:id}" prefix puts the id before the description, while a prefix without braces adds no
  // folder. Only the description's first line is used, and it is made a valid file name: a leading
  // "COM" device name gets '_', and '/' becomes '-'. When both are empty, the module file name is
  // used.
  const Case cases[] = {
      {"{Encoder:Cfg2}", "COM port logger", "Cfg2\\_COM port logger\\"},
      {"Encoder", "Logger\r\nsecond line", "Logger\\"},
      {"{Encoder}", "a/b", "Encoder\\a-b\\"},
      {"", "", file + "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    plugin->INISectionPrefix = c.prefix;
    plugin->Description = c.description;
    EXPECT_EQ(ModuleDataPath(*plugin), appData + c.expected);
    EXPECT_EQ(AnsiOf(GetProperty(*plugin, "ModuleDataPath")), appData + c.expected);
  }
  plugin->INISectionPrefix = "{Encoder:Cfg2}";
  EXPECT_EQ(AnsiOf(GetProperty(*plugin, "ModuleConfigId")), "Cfg2");
}

TEST_F(PluginServicesTest, LogLineIsBufferedThenAnnounced) {
  constexpr platform::WindowHandle kHostWindow = 0x1234;
  plugin->messageWindow = kHostWindow;
  plugin->ModuleIndex = 7;
  plugin->LogTitle = "Zonte";
  // The line is buffered first. One notice is then posted, not sent, to messageWindow, with
  // ModuleIndex as wParam and 0 as lParam.
  plugin->WriteLog(2, "Data have been processed successfully");

  EXPECT_EQ(plugin->logData->Text(), "\x03Zonte. Data have been processed successfully\r\n");
  auto deliveries = sink::TakeDeliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_FALSE(deliveries[0].sent);
  EXPECT_EQ(deliveries[0].msg.window, kHostWindow);
  EXPECT_EQ(deliveries[0].msg.message, 1809u);
  EXPECT_EQ(deliveries[0].msg.wParam, 7u);
  EXPECT_EQ(deliveries[0].msg.lParam, 0);
}

TEST_F(PluginServicesTest, NoticeFallsBackToATimedSendWhenPostingFails) {
  constexpr platform::WindowHandle kHostWindow = 0x2345;
  plugin->messageWindow = kHostWindow;
  plugin->ModuleIndex = 3;
  // Posting to this window fails, so a send with a 1000 ms timeout follows. That is two deliveries
  // in total.
  sink::SetWindowFailing(kHostWindow, true);
  plugin->WriteLog(1, "line");  // must not throw although nothing is delivered
  auto deliveries = sink::TakeDeliveries();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_FALSE(deliveries[0].sent);
  EXPECT_TRUE(deliveries[1].sent);
  EXPECT_EQ(deliveries[1].timeoutMs, 1000u);
  EXPECT_EQ(deliveries[1].msg.message, 1809u);
  EXPECT_EQ(deliveries[1].msg.wParam, 3u);
  EXPECT_EQ(plugin->logData->Count(), 1);  // the line stays for GetLogEx
}

TEST_F(PluginServicesTest, NoWindowNoNotice) {
  // messageWindow stays zero here, so the line is buffered but no notice is delivered.
  plugin->WriteLog(1, "line");
  EXPECT_TRUE(sink::TakeDeliveries().empty());
  EXPECT_EQ(plugin->logData->Count(), 1);
}

TEST_F(PluginServicesTest, NothingIsLoggedOnceDestructionBegan) {
  plugin->messageWindow = 0x99;
  // Once destroying is set, WriteLog neither buffers nor notifies.
  plugin->destroying = true;
  plugin->WriteLog(1, "late line");
  EXPECT_EQ(plugin->logData->Count(), 0);
  EXPECT_TRUE(sink::TakeDeliveries().empty());
}

TEST_F(PluginServicesTest, LinesBeforeTheFirstLoadAreAnnouncedByIt) {
  plugin->WriteLog(1, "early");  // no window yet: no notice
  EXPECT_TRUE(sink::TakeDeliveries().empty());
  plugin->messageWindow = 0x77;
  // The first LoadPlugin announces lines that were written while there was no window.
  plugin->LoadPlugin(nullptr);
  auto deliveries = sink::TakeDeliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].msg.message, 1809u);

  // A second LOAD only counts; an instance with no lines announces nothing.
  plugin->LoadPlugin(nullptr);
  EXPECT_TRUE(sink::TakeDeliveries().empty());
  auto fresh = std::make_unique<TtovPlugin>(nullptr, 0);
  fresh->messageWindow = 0x77;
  fresh->LoadPlugin(nullptr);
  EXPECT_TRUE(sink::TakeDeliveries().empty());
}

TEST_F(PluginServicesTest, TheCallStackIsOneLineAtTheExceptionLevel) {
  // LogCallStack adds a line only when the platform yields a stack text, so the expected count
  // follows that.
  const bool haveStack = !platform::CallStackText().empty();
  plugin->LogCallStack();
  ASSERT_EQ(plugin->logData->Count(), haveStack ? 1 : 0);
  if (!haveStack) return;
  const std::string text = plugin->logData->Text();
  EXPECT_EQ(text[0], '\x01');  // level 0
  EXPECT_GT(text.size(), 8u);
  // All frames end up on one line: the only CR LF left is the final one, at size minus 2.
  EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2);  // the frames' line breaks became blanks
}

TEST_F(PluginServicesTest, HandOverSetsTheLengthSlot) {
  plugin->WriteLog(0, "abc");
  // The zero-initialized record gives an InSlot of size 0, so nothing is copied and the lines are
  // dropped. Kind and Value are preset so the overwrite can be seen.
  TPluginCallRecord record{};
  record.OutSlot.Kind = 1;
  record.OutSlot.Value = 0xDEAD;
  EXPECT_EQ(HandOverLog(*plugin, record), 0);
  EXPECT_EQ(record.OutSlot.Kind, skInteger);
  EXPECT_EQ(record.OutSlot.Value, 6u);     // byte 1, "abc", CR LF
  EXPECT_EQ(plugin->logData->Count(), 0);  // capacity 0 discards
}

// Lines that could not be buffered (memory ran out) are counted; the next
// line written, or else the next hand-over, first says how many.
TEST_F(PluginServicesTest, LinesLostForLackOfMemoryAreToldOfByTheNextLineOrHandOver) {
  plugin->LogTitle = "Zonte";
  // Two losses noted: the next WriteLog first adds a "{LOG}" line with the count 2, then its own
  // line, and resets the counter.
  plugin->logData->NoteLostLine();
  plugin->logData->NoteLostLine();
  plugin->WriteLog(2, "next");
  EXPECT_EQ(plugin->logData->Text(),
            "\x02Zonte. {LOG} 2 log line(s) lost: out of memory\r\n\x03Zonte. next\r\n");
  EXPECT_EQ(plugin->logData->LostLines(), 0u);

  plugin->logData->NoteLostLine();
  testing::HighBuffer buffer(256);
  TPluginCallRecord record{};
  // The buffer's address goes into the 32-bit InSlot.Value and its size into InSlot.Size. The
  // return value is the number of bytes copied.
  record.InSlot.Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
  record.InSlot.Size = static_cast<uint32_t>(buffer.size());
  const int32_t copied = HandOverLog(*plugin, record);
  ASSERT_GT(copied, 0);
  const std::string text(buffer.data(), static_cast<size_t>(copied));
  // Text() does not remove lines, so both earlier lines are handed over too. The new loss notice
  // comes after them, which is why the last '\x02' is searched for.
  EXPECT_EQ(text.substr(text.rfind('\x02')),
            "\x02Zonte. {LOG} 1 log line(s) lost: out of memory\r\n");
  EXPECT_EQ(plugin->logData->LostLines(), 0u);
}

// The host's entry as the test plays it.
struct SendCall {
  // The seven arguments as received, plus a copy of the a7 bytes at address a6, made while the
  // caller's data is still alive.
  uint32_t args[7];
  std::string bytes;
};
// Global because the fake entry is a plain function with no context of its own.
std::vector<SendCall> gSendCalls;

int32_t ZONTE_STDCALL FakeSendDataEx(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4,
                                     uint32_t a5, uint32_t a6, uint32_t a7) {
  gSendCalls.push_back(
      {{a1, a2, a3, a4, a5, a6, a7},
       std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(a6)), a7)});
  // A distinct result, so the test can check that SendData passes the host's result through.
  return 42;
}

TEST_F(PluginServicesTest, SendDataPassesTheSevenArgumentsInOrder) {
  const std::string data = "{\"a\":1}\r\n";
  // With no SendDataEx entry set, SendData returns -1 and calls nothing.
  EXPECT_EQ(SendData(*plugin, 0, 1, 0, data.data(), 9), -1);  // no host entry

  gSendCalls.clear();
  plugin->hostEntries.SendDataEx = reinterpret_cast<void*>(&FakeSendDataEx);
  EXPECT_EQ(SendData(*plugin, 11, DataSourceIdOf("COM3"), 22, data.data(),
                     static_cast<uint32_t>(data.size())),
            42);
  ASSERT_EQ(gSendCalls.size(), 1u);
  const SendCall& call = gSendCalls[0];
  // The first three arguments come through as given, with "COM3" arriving as source id 3. They are
  // followed by 0, 129, the data address and the data size.
  EXPECT_EQ(call.args[0], 11u);
  EXPECT_EQ(call.args[1], 3u);
  EXPECT_EQ(call.args[2], 22u);
  EXPECT_EQ(call.args[3], 0u);
  EXPECT_EQ(call.args[4], 129u);
  EXPECT_EQ(call.args[5], reinterpret_cast<uintptr_t>(data.data()));
  EXPECT_EQ(call.args[6], data.size());
  EXPECT_EQ(call.bytes, data);
}

TEST_F(PluginServicesTest, ReloadRequestGoesToTheMessageWindow) {
  plugin->messageWindow = 0x55;
  plugin->ModuleIndex = 2;
  // NotifyHost delivers the given message to messageWindow with ModuleIndex as wParam.
  NotifyHost(*plugin, kReloadRequestMessage);
  auto deliveries = sink::TakeDeliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].msg.message, 1812u);
  EXPECT_EQ(deliveries[0].msg.wParam, 2u);
}

}  // namespace
}  // namespace zonte
