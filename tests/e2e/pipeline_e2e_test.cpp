// The plug-in doing its job, driven only through the library's exports as a
// host drives it: settings from an INI file, packets in, texts, log lines and
// sent blocks out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "framework/call_record.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "support/host_list.h"
#include "tools/host_driver/host_entry.h"
#include "tools/host_driver/plugin_instance.h"

namespace zonte::testing {
namespace {

using host_driver::SentBlocks;
using host_driver::TSentBlock;
using ole::Variant;

// One plug-in instance of the real library, loaded with an INI file.
class PipelineTest : public TPluginFixture {
 protected:
  // The prefix names each test's INI file as "zonte-e2e-" followed by the test name and ".ini".
  PipelineTest() : TPluginFixture("zonte-e2e-") {}
};

// "name=text" of every item, values as 8-bit text, row markers as "|".
std::string Dump(const TtovParamsList& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TtovParamsListItem* item = list.Items(i);
    if (item->IsRowMarker()) {
      out += "|";
      continue;
    }
    std::u16string wide;
    // The value is turned into wide text first, then narrowed to the ANSI code page, so numbers
    // print as text, for example 21.5.
    ole::ToWide(item->Value(), wide);
    if (!out.empty() && out.back() != '|') out += ";";
    out += std::string(item->Name()) + "=" + platform::WideToAnsi(wide);
  }
  return out;
}

std::string OutputText(const TtovParamsList& list, int32_t first = 0, int32_t last = -1) {
  const TtovParamsListItem* item = list.FindItem("FULL_DATA_PACKET", first, last);
  if (!item) return "<none>";
  std::u16string wide;
  EXPECT_TRUE(ole::ToWide(item->Value(), wide));
  // The host holds the text as OLE characters of the code page's bytes.
  return platform::WideToAnsi(wide);
}

// The example packet of the JSON and XML-RPC texts.
void AddExamplePacket(TtovParamsList& list, bool millis = true) {
  list.Add("T", Variant::FromDouble(21.5));
  list.Add("N", Variant::FromInt32(7));
  // The milliseconds are left at 0 for the cases whose expected texts show whole seconds.
  ole::DateTimeParts parts{2024, 1, 2, 3, 4, 5, millis ? 678 : 0};
  double date = 0;
  ole::EncodeOleDate(parts, date);
  // The text holds double quotes and a slash, so each format's escaping shows in the expected
  // texts.
  list.Add("S", Variant::FromAnsi("He said \"hi\"/ok"));
  list.Add("B", Variant::FromBool(true));
  list.Add("D", Variant::FromDate(date));
  // "pos/x" and "pos/y" come out in JSON as a nested "pos" object and in XML-RPC as a nested
  // struct.
  list.Add("pos/x", Variant::FromInt32(1));
  list.Add("pos/y", Variant::FromInt32(2));
  list.AddRowMarker();
}

TEST_F(PipelineTest, DefaultSettingsStoreTheJsonTextInFrontOfTheRowMarker) {
  ASSERT_NO_FATAL_FAILURE(Load({}));
  TtovParamsList in, out;
  in.Add("T", Variant::FromDouble(21.5));
  in.Add("N", Variant::FromInt32(7));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  // Trace: T at index 0, N at 1, the new item at 2 with compact JSON plus CR LF, and the marker
  // moves to index 3.
  ASSERT_EQ(Dump(out), "T=21.5;N=7;FULL_DATA_PACKET={\"T\":21.5,\"N\":7}\r\n|");
  EXPECT_TRUE(out.Items(3)->IsRowMarker());
  // No data source was configured, so nothing was sent.
  EXPECT_TRUE(SentBlocks().empty());
}

TEST_F(PipelineTest, AnExistingOutputItemIsReplacedAndNotEncoded) {
  ASSERT_NO_FATAL_FAILURE(Load({}));
  TtovParamsList in, out;
  in.Add("FULL_DATA_PACKET", Variant::FromAnsi("old"));
  in.Add("T", Variant::FromDouble(21.5));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  // The old item keeps its place at index 0, gets the new text, and its own value is left out of
  // the JSON.
  EXPECT_EQ(Dump(out), "FULL_DATA_PACKET={\"T\":21.5}\r\n;T=21.5|");
}

TEST_F(PipelineTest, EveryPacketGetsItsOwnText) {
  ASSERT_NO_FATAL_FAILURE(Load({}));
  TtovParamsList in, out;
  in.Add("A", Variant::FromInt32(1));
  in.AddRowMarker();
  in.Add("B", Variant::FromInt32(2));
  in.AddRowMarker();
  in.Add("C", Variant::FromInt32(3));
  // In the expected text the final packet gets its item right after its first value, "C", ahead of
  // "Last", while the packets that end in a marker get theirs just before the marker.
  in.Add("Last", Variant::FromInt32(4));  // the final packet has no marker
  ASSERT_EQ(Process(in, out), 0);
  EXPECT_EQ(Dump(out),
            "A=1;FULL_DATA_PACKET={\"A\":1}\r\n|B=2;FULL_DATA_PACKET={\"B\":2}\r\n|"
            "C=3;FULL_DATA_PACKET={\"C\":3,\"Last\":4}\r\n;Last=4");
}

// Lists of the host on both sides: the list handed back sees Clear, then for
// every item in order Add with its name and value and the item's key, type
// and state; the host's list handed in is read item by item, once each.
// Names outside ASCII take the host's way (their keys are UTF-8), a blank
// name is not copied, and the host's own key of an item does not come back.
TEST_F(PipelineTest, TheHostsListsSeeEveryItemCopiedInOrder) {
  // The host list objects replace TtovParamsList here, so the calls the plug-in makes on them are
  // recorded.
  ASSERT_NO_FATAL_FAILURE(Load({}));
  const std::string size =
      "Gr\xF6\xDF"
      "e";  // in the host's code page
  HostList in, out;
  in.Put("T", Variant::FromDouble(21.5));
  // The extra arguments give type 0 and state 0; the expected states below show that state 0 comes
  // back for this item.
  in.Put(size, Variant::FromInt32(3), 0, 0);
  in.PutText("S", "hi");
  in.Put(" ", Variant::FromInt32(9));
  // A blank name: the item is not copied, and its value 9 is missing from the JSON as well.
  in.items.back().key = "kept by the host";
  in.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
  in.PutText("FULL_DATA_PACKET", "old");
  in.Put("N", Variant::FromInt32(7), 5, 2);
  in.items.back().key = "own key";
  in.Put("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
  out.PutText("stale", "x");
  // The interface pointers are kept in variables so that their addresses can go into slots of kind
  // skParamsIntf.
  ItovParamsListA* inIntf = in.A();
  ItovParamsListA* outIntf = out.A();
  ASSERT_EQ(ProcessSlots(skParamsIntf, Address(&inIntf), skParamsIntf, Address(&outIntf)), 0);

  std::vector<std::string> reads;
  for (const std::string& call : in.calls)
    if (call.rfind("A.GetItem:", 0) == 0) reads.push_back(call.substr(10));
  // Eight items go in and each index is read once, in order.
  EXPECT_EQ(reads, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));

  const std::vector<std::string> names = {
      "T", size, "S", "FULL_DATA_PACKET", "$NEW_ROW$", "FULL_DATA_PACKET", "N", "$NEW_ROW$"};
  // Clear comes first and removes "stale". Then each item gets exactly four calls: Add, SetKey,
  // SetParamType and SetState.
  std::vector<std::string> expectedCalls = {"A.Clear"};
  for (const std::string& name : names) {
    for (const std::string& call : {"A.Add:" + name, std::string("SetKey"),
                                    std::string("SetParamType"), std::string("SetState")})
      expectedCalls.push_back(call);
  }
  EXPECT_EQ(out.calls, expectedCalls);

  ASSERT_EQ(out.items.size(), names.size());
  const std::string sizeUtf8 =
      "Gr\xC3\xB6\xC3\x9F"
      "e";
  // Keys are the names in lower case, the non-ASCII name in UTF-8, and "n" replaces the host's
  // "own key".
  const std::vector<std::string> keys = {"t",
                                         "gr\xC3\xB6\xC3\x9F"
                                         "e",
                                         "s",
                                         "full_data_packet",
                                         "$new_row$",
                                         "full_data_packet",
                                         "n",
                                         "$new_row$"};
  const std::vector<int32_t> types = {0, 0, 0, 0, kRowMarkerParamType, 0, 5, kRowMarkerParamType};
  const std::vector<int> states = {2, 0, 2, 2, 2, 2, 2, 2};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.items[i].name, names[i]);
    EXPECT_EQ(out.items[i].key, keys[i]);
    EXPECT_EQ(out.items[i].paramType, types[i]);
    EXPECT_EQ(out.items[i].state, states[i]);
  }
  std::u16string text;
  ASSERT_TRUE(ole::ToWide(out.items[3].value, text));
  // The name outside ASCII reaches the JSON in UTF-8, while the blank-named value is absent.
  EXPECT_EQ(platform::WideToAnsi(text), "{\"T\":21.5,\"" + sizeUtf8 + "\":3,\"S\":\"hi\"}\r\n");
  // The host's "old" text at index 5 was replaced by the second packet's JSON.
  ASSERT_TRUE(ole::ToWide(out.items[5].value, text));
  EXPECT_EQ(platform::WideToAnsi(text), "{\"N\":7}\r\n");
  // The integer value is copied as an integer.
  EXPECT_EQ(out.items[1].value.lVal, 3);
  EXPECT_EQ(out.items[7].value.vt, ole::kVtNull);
}

TEST_F(PipelineTest, AnEmptyListComesBackEmpty) {
  ASSERT_NO_FATAL_FAILURE(Load({}));
  TtovParamsList in, out;
  out.Add("stale", Variant::FromInt32(1));
  ASSERT_EQ(Process(in, out), 0);
  // Nothing to hand back: the out slot says so, and the host's list is not touched.
  const uint32_t outValue = lastRecord_.OutSlot.Value;  // the record is packed
  EXPECT_EQ(outValue, 0u);
  EXPECT_EQ(Dump(out), "stale=1");
  EXPECT_TRUE(SentBlocks().empty());
}

TEST_F(PipelineTest, FormatsFromTheIniFileGiveTheExampleTexts) {
  struct Case {
    std::vector<std::string> settings;
    bool millis;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"Format=0", "Compact=True", "Add leading=False"},
       true,
       "{\"T\":21.5,\"N\":7,\"S\":\"He said \\\"hi\\\"\\/ok\",\"B\":true,"
       "\"D\":\"2024-01-02T03:04:05.678Z\",\"pos\":{\"x\":1,\"y\":2}}"},
      {{"Format=0", "Compact=False", "Add leading=False"},
       true,
       "{\r\n  \"T\":21.5,\r\n  \"N\":7,\r\n  \"S\":\"He said \\\"hi\\\"\\/ok\",\r\n"
       "  \"B\":true,\r\n  \"D\":\"2024-01-02T03:04:05.678Z\",\r\n  \"pos\":{\r\n"
       "    \"x\":1,\r\n    \"y\":2\r\n  }\r\n}"},
      {{"Format=1", "Compact=True", "Add leading=False"},
       false,
       "<?xml version=\"1.0\"?><methodCall><methodName>PutData</methodName><params><param>"
       "<value><struct><member><name>T</name><value><double>21.5</double></value></member>"
       "<member><name>N</name><value><int>7</int></value></member><member><name>S</name>"
       "<value><string>He said &quot;hi&quot;/ok</string></value></member><member><name>B"
       "</name><value><boolean>1</boolean></value></member><member><name>D</name><value>"
       "<dateTime.iso8601>20240102T03:04:05</dateTime.iso8601></value></member><member>"
       "<name>pos</name><value><struct><member><name>x</name><value><int>1</int></value>"
       "</member><member><name>y</name><value><int>2</int></value></member></struct></value>"
       "</member></struct></value></param></params></methodCall>"},
      {{"Format=2", "Add leading=True", "Leading=%3B%0D%0A"},
       false,
       "21.5;7;\"He said \\\"hi\\\"/ok\";TRUE;2024-01-02 03:04:05;1;2;\r\n"},
      {{"Format=3", "Add leading=False"},
       false,
       "T[5]=21.5;N[3]=7;S[8]=\"He said \\\"hi\\\"/ok\";B[11]=TRUE;D[7]=2024-01-02 03:04:05;"
       "pos/x[3]=1;pos/y[3]=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings[0] + " " + c.settings[1]);
    ASSERT_NO_FATAL_FAILURE(Load(c.settings));
    TtovParamsList in, out;
    AddExamplePacket(in, c.millis);
    ASSERT_EQ(Process(in, out), 0);
    // Each case loads its own INI file and unloads after processing, so no setting leaks into the
    // next case; TearDown unloads the last one.
    EXPECT_EQ(OutputText(out), c.text);
    Command({{"COMMAND", "UNLOAD"}});
  }
}

TEST_F(PipelineTest, ExportVariablesAreLookedUpConvertedAndRenamed) {
  // "%0D%0A" separates the lines of Vars: Temp is renamed T and converted to integer, Missing is
  // taken as it is, and N is renamed Count.
  ASSERT_NO_FATAL_FAILURE(Load({"Vars=Temp->T->integer%0D%0AMissing%0D%0AN->Count"}));
  struct Case {
    Variant temp;
    std::string json;
  };
  const std::vector<Case> cases = {
      {Variant::FromDouble(12.6), "{\"T\":13,\"Missing\":\"\",\"Count\":7}"},
      {Variant::FromDouble(12.5), "{\"T\":12,\"Missing\":\"\",\"Count\":7}"},
      {Variant::FromAnsi("abc"), "{\"T\":\"abc\",\"Missing\":\"\",\"Count\":7}"},
  };
  for (const Case& c : cases) {
    TtovParamsList in, out;
    in.Add("n", Variant::FromInt32(7));  // names are found whatever their case
    in.Add("temp", c.temp);
    in.AddRowMarker();
    ASSERT_EQ(Process(in, out), 0);
    // Only the listed variables appear, in the order of the Vars lines and not of the list: T
    // comes before Count although "n" was added first. A missing variable becomes "".
    EXPECT_EQ(OutputText(out), c.json + "\r\n");
  }
}

TEST_F(PipelineTest, AMissingVariableIsNullInCsv) {
  ASSERT_NO_FATAL_FAILURE(Load({"Format=2", "Vars=A%0D%0AMissing"}));
  TtovParamsList in, out;
  in.Add("A", Variant::FromInt32(5));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  // A missing variable becomes *NULL* in CSV, and the default leading text ends the line with CR
  // LF.
  EXPECT_EQ(OutputText(out), "5;*NULL*\r\n");
}

TEST_F(PipelineTest, SendingLogsAndSendsToEveryDataSourceInOrder) {
  ASSERT_NO_FATAL_FAILURE(
      Load({"Set item=False", "Send data source=True", "Data source=COM1; COM2"}));
  TtovParamsList in, out;
  in.Add("T", Variant::FromDouble(21.5));
  in.Add("N", Variant::FromInt32(7));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  EXPECT_EQ(Dump(out), Dump(in)) << "the list goes back unchanged";
  const std::string text = "{\"T\":21.5,\"N\":7}\r\n";
  const std::vector<TSentBlock> sent = SentBlocks();
  ASSERT_EQ(sent.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Data sources are numbered from 1 in their listed order, and each gets the same bytes.
    EXPECT_EQ(sent[i].dataSourceId, i + 1);
    EXPECT_EQ(sent[i].bytes, text);
    EXPECT_EQ(sent[i].zero, 0u);
    EXPECT_EQ(sent[i].flags, 129u);
  }
  std::vector<std::string> log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  // 18 bytes: 16 for the JSON and 2 for CR LF.
  EXPECT_EQ(log[0], "\x03Zonte. Redirecting 18 bytes to COM1");
  EXPECT_EQ(log[1], "\x03Zonte. Redirecting 18 bytes to COM2");
}

TEST_F(PipelineTest, NoWorkHandsTheListBackUntouched) {
  // Both parts of "Data source" are blank, so no data source remains and no item is set: there is
  // nothing to do.
  ASSERT_NO_FATAL_FAILURE(Load({"Set item=False", "Send data source=True", "Data source= ; "}));
  TtovParamsList in, out;
  in.Add("T", Variant::FromDouble(21.5));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  EXPECT_EQ(Dump(out), Dump(in));
  EXPECT_TRUE(SentBlocks().empty());
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(PipelineTest, ValuesThatCannotBeEncodedAreDroppedAndTheInstanceGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Load({"Add leading=False"}));
  TtovParamsList in, out;
  ole::SafeArray* array = ole::SafeArrayCreateVector(ole::kVtR8, 0, 2);
  Variant arrayValue;
  arrayValue.vt = ole::kVtArray | ole::kVtR8;
  arrayValue.parray = array;
  in.Add("R", arrayValue);
  // This value lies beyond the exact range of a double, and it still comes out digit for digit.
  in.Add("Big", Variant::FromInt64(-9007199254740993LL));
  in.Add("E", Variant());
  in.Add("Long", Variant::FromAnsi(std::string(100000, 'x')));
  in.AddRowMarker();
  ASSERT_EQ(Process(in, out), 0);
  // R is dropped while the rest goes on: the empty value becomes "", the 100000-character text is
  // kept whole, and "Add leading=False" leaves no CR LF at the end.
  EXPECT_EQ(OutputText(out),
            "{\"Big\":-9007199254740993,\"E\":\"\",\"Long\":\"" + std::string(100000, 'x') + "\"}");
  EXPECT_EQ(TakeLog(), std::vector<std::string>({"\x02Zonte. {PROCESS} The value R was left out of "
                                                 "a packet: An array cannot be a member value"}));
  TtovParamsList in2, out2;
  in2.Add("T", Variant::FromDouble(1));
  in2.Add("R", arrayValue);
  // The second packet has no row marker and is still encoded.
  ASSERT_EQ(Process(in2, out2), 0);
  EXPECT_EQ(OutputText(out2), "{\"T\":1}");
  EXPECT_TRUE(TakeLog().empty()) << "the same loss is told once until the next LOAD";
}

// Settings that cannot reach their INI file: the command fails with -3 and
// the log says which file lost what.
TEST_F(PipelineTest, SettingsThatCannotBeSavedAreReported) {
  ASSERT_NO_FATAL_FAILURE(Load({}));
  // The directory "….missing" does not exist, so the write fails.
  const std::string unwritable = iniFile_ + ".missing/zonte.ini";
  EXPECT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", unwritable}}), -3);
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>(
                {"\x02Zonte. {SETTINGS} The INI file " + unwritable +
                     " could not be written: the changes made to it were lost",
                 "\x02Zonte. {SAVE-SETTINGS-NOW} The command was not completed: settings were "
                 "lost on their way to the INI file " +
                     unwritable}));
  // With a writable file the same command returns -2 and logs nothing.
  EXPECT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", iniFile_}}), -2);
  EXPECT_TRUE(TakeLog().empty()) << "a save that works loses nothing";
}

// Several host threads process on several instances while another thread
// reloads their settings and sets their properties: every packet must come
// back with one complete text of one settings state, and nothing may hang.
TEST_F(PipelineTest, ConcurrentProcessingAndReloadsStayConsistent) {
  // Two worker threads share each of the four instances, 60 packets each, for 480 packets in all.
  constexpr int kInstances = 4;
  constexpr int kRounds = 60;
  const std::string json = "{\"T\":21.5,\"N\":7}\r\n";
  // The reloader alternates between Format 0 and Format 2, so one of these two texts is the only
  // valid outcome for a packet.
  const std::string csv = "21.5;7\r\n";
  auto writeIni = [](const std::string& file, int format) {
    // Written aside and renamed, as a settings editor would, so that a reader
    // never sees half a file.
    std::string temp = file + ".tmp";
    {
      std::ofstream ini(temp, std::ios::binary);
      ini << "[Common]\r\nFormat=" << format << "\r\n";
    }
    // The temporary file is completed and closed in the block above before it takes the INI file's
    // name.
    std::rename(temp.c_str(), file.c_str());
  };

  std::vector<std::unique_ptr<host_driver::TPluginInstance>> instances;
  std::vector<std::string> files;
  for (int i = 0; i < kInstances; ++i) {
    instances.push_back(std::make_unique<host_driver::TPluginInstance>(library_));
    ASSERT_EQ(instances.back()->Create(), 0);
    files.push_back(iniFile_ + "." + std::to_string(i));
    writeIni(files.back(), 0);
    ASSERT_EQ(instances.back()->Command({{"COMMAND", "LOAD"}, {"INI-FILE", files.back()}}), 0);
  }

  std::atomic<int> bad{0};
  std::atomic<int> processed{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 2 * kInstances; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        TtovParamsList in, out;
        in.Add("T", Variant::FromDouble(21.5));
        in.Add("N", Variant::FromInt32(7));
        in.AddRowMarker();
        // t % kInstances sends threads t and t + 4 to the same instance.
        int32_t result = instances[t % kInstances]->Process(in, out);
        std::string text = OutputText(out);
        if (result != 0 || (text != json && text != csv)) {
          // Only the first bad packet is reported; the count keeps the rest.
          if (bad++ == 0) ADD_FAILURE() << "result " << result << ", text " << text;
          continue;
        }
        ++processed;
      }
    });
  }
  std::thread reloader([&] {
    // Keeps looping until every worker has finished, so reloads overlap the whole run of
    // processing.
    for (int round = 0; !done; ++round) {
      int i = round % kInstances;
      writeIni(files[i], round % 2 == 0 ? 2 : 0);
      for (const char* command : {"LOAD-SETTINGS-NOW", "SET-MODULE-PARAMETER"}) {
        TtovParamsList params;
        params.Add("COMMAND", Variant::FromAnsi(command));
        params.Add("NO-SAVE", Variant::FromInt32(1));
        // Each command gets the same full set of items, including NO-SAVE 1; the results of
        // Execute are not checked, and only hangs and the workers' texts count.
        params.Add("INI-FILE", Variant::FromAnsi(files[i]));
        params.Add("PARAM", Variant::FromAnsi("Custom_Speed"));
        params.Add("VALUE", Variant::FromInt32(round));
        params.Add("RESULT", Variant());
        instances[i]->Execute(params);
      }
    }
  });
  for (std::thread& w : workers) w.join();
  // Set only after every worker has joined, so the reloader cannot stop early.
  done = true;
  reloader.join();
  EXPECT_EQ(bad, 0);
  // 2 × 4 × 60 = 480: every packet must have come back with a valid text.
  EXPECT_EQ(processed, 2 * kInstances * kRounds);

  // The test's own instances are unloaded, freed and have their INI files removed here; the
  // fixture's instance_ is cleaned up in TearDown.
  for (size_t i = 0; i < instances.size(); ++i) {
    EXPECT_EQ(instances[i]->Command({{"COMMAND", "UNLOAD"}}), 0);
    EXPECT_EQ(instances[i]->Free(), 0);
    std::remove(files[i].c_str());
  }
}

}  // namespace
}  // namespace zonte::testing
