// The library as a host drives it: loaded from its file, reached through its
// eight exports only, with the host's own params lists in both flavours and
// raw list objects in the slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/call_record.h"
#include "ole/variant.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "support/abi_host.h"
#include "support/host_list.h"

namespace zonte::testing {
namespace {

// kOrdinals and kExportNames are parallel arrays: the export named at index i is expected at
// ordinal kOrdinals[i], so GetLogEx sits at ordinal 2 and ExecutePluginCommand at 9. Both arrays
// must keep the same length and order.
constexpr int kOrdinals[] = {2, 3, 4, 5, 6, 7, 8, 9};
constexpr const char* kExportNames[] = {
    "GetLogEx",           "GetOptionsDialog",     "ProcessData",       "GetModuleInfo",
    "FreePluginInstance", "CreatePluginInstance", "ShowOptionsDialog", "ExecutePluginCommand"};

// AbiTest adds one helper to TAbiTest. Command starts a record with no Params, sets its module
// types, and hands the list to host.Command together with the flavour flag.
class AbiTest : public TAbiTest {
 protected:
  // A command with the list passed as an interface variable of one flavour.
  int32_t Command(HostList& list, uint32_t instance, bool wide, uint8_t moduleTypes = 0) {
    // Params starts as 0 here, and the list reaches the library only through host.Command.
    TPluginCallRecord record = host.Record(0, instance);
    record.ModuleTypes = moduleTypes;
    return host.Command(list, record, wide);
  }
};

// Each export must be found by its plain name. Where the platform has ordinals, the export at the
// matching ordinal must have the same address.
TEST_F(AbiTest, EightExportsByNameAndOrdinal) {
  for (size_t i = 0; i < std::size(kExportNames); ++i) {
    void* byName = platform::ModuleProcAddress(library.Module(), kExportNames[i]);
    EXPECT_NE(byName, nullptr) << kExportNames[i];
    // kHasOrdinals is false on Linux, where ProcByOrdinal always returns null, so only the lookup
    // by name is checked there.
    if (host_driver::kHasOrdinals) {
      EXPECT_EQ(library.ProcByOrdinal(kOrdinals[i]), byName) << kExportNames[i];
    }
  }
  // "_ProcessData@4" is the decorated stdcall form of ProcessData with one 4-byte argument; only
  // the undecorated name may be exported.
  EXPECT_EQ(platform::ModuleProcAddress(library.Module(), "_ProcessData@4"), nullptr);
}

// CreatePluginInstance writes a nonzero handle into the record, and each record gets a different
// one. A record that already holds a handle is refused with -1, and freeing the same handle a
// second time is refused with -1.
TEST_F(AbiTest, CreateAndFree) {
  TPluginCallRecord first = host.Record(), second = host.Record();
  ASSERT_EQ(library.CreatePluginInstance(&first), 0);
  ASSERT_EQ(library.CreatePluginInstance(&second), 0);
  EXPECT_NE(uint32_t(first.Instance), 0u);
  EXPECT_NE(uint32_t(first.Instance), uint32_t(second.Instance));
  EXPECT_EQ(library.CreatePluginInstance(&first), -1) << "a used record";
  EXPECT_EQ(library.FreePluginInstance(&first), 0);
  EXPECT_EQ(library.FreePluginInstance(&first), -1) << "freed twice";

  // A record whose InSlot is a control slot carrying kShutdownRequestCode is a shutdown request,
  // not an instance to free. It answers 0 every time and leaves second alive, as the final free
  // shows.
  TPluginCallRecord shutdown = host.Record();
  shutdown.InSlot.Kind = skControl;
  shutdown.InSlot.Value = kShutdownRequestCode;
  EXPECT_EQ(library.FreePluginInstance(&shutdown), 0);
  EXPECT_EQ(library.FreePluginInstance(&shutdown), 0) << "a second request does nothing";
  EXPECT_EQ(library.FreePluginInstance(&second), 0) << "the request freed no instance";
}

// With Size set to 101 or 103, both command entries answer -1 and the host list sees no call at
// all, so the size check comes before the instance or Params is touched.
TEST_F(AbiTest, RecordChecks) {
  uint32_t instance = host.NewInstance();
  HostList list;
  list.PutText("COMMAND", "EVENTS-SUPPORT");
  TIntfVariable variable{list.A()};
  for (uint32_t size : {101u, 103u}) {
    TPluginCallRecord record = host.Record(Address(&variable), instance);
    record.Size = size;
    EXPECT_EQ(library.ExecutePluginCommand(&record), -1) << size;
    EXPECT_EQ(library.ProcessData(&record), -1) << size;
  }
  EXPECT_TRUE(list.calls.empty()) << "the instance was not reached";
  // A record without Params is refused by both command entries.
  TPluginCallRecord noParams = host.Record(0, instance);
  EXPECT_EQ(library.ExecutePluginCommand(&noParams), -1);
  EXPECT_EQ(library.ProcessData(&noParams), -1);
  // For a null record the int entries that take an instance answer -1 and GetLogEx answers 0
  // bytes. The two dialog entries only have to return.
  EXPECT_EQ(library.ExecutePluginCommand(nullptr), -1);
  EXPECT_EQ(library.ProcessData(nullptr), -1);
  EXPECT_EQ(library.CreatePluginInstance(nullptr), -1);
  EXPECT_EQ(library.FreePluginInstance(nullptr), -1);
  EXPECT_EQ(library.GetLogEx(nullptr), 0);
  library.GetOptionsDialog(nullptr);
  library.ShowOptionsDialog(nullptr);
  // Only the low byte of GetModuleInfo's answer tells whether the information was written; 0 means
  // nothing was written.
  uint32_t needed = 7;
  EXPECT_EQ(library.GetModuleInfo(nullptr, nullptr, &needed) & 0xFF, 0u);
}

// A freed handle, the address of a block of 0x11 bytes, and 0 are each refused by every entry.
// Commands answer -1 and GetLogEx answers 0. GetOptionsDialog leaves OutSlot.Value 1 and
// ShowOptionsDialog leaves 2. GetModuleInfo writes nothing and sets needed to 0.
TEST_F(AbiTest, ForgedAndStaleHandlesAreRefused) {
  HostList list;
  list.PutText("COMMAND", "LOAD");
  uint32_t stale = host.NewInstance();
  TPluginCallRecord freeIt = host.Record(0, stale);
  ASSERT_EQ(library.FreePluginInstance(&freeIt), 0);
  // forged points at readable memory, so a handle that merely looks like an object still has to be
  // refused.
  std::vector<uint8_t> forged(256, 0x11);
  for (uint32_t handle : {stale, Address(forged.data()), 0u}) {
    EXPECT_EQ(Command(list, handle, false), -1) << handle;
    TIntfVariable variable{list.A()};
    TPluginCallRecord record = host.Record(Address(&variable), handle);
    EXPECT_EQ(library.ProcessData(&record), -1);
    EXPECT_EQ(library.GetLogEx(&record), 0);
    library.GetOptionsDialog(&record);
    EXPECT_EQ(uint32_t(record.OutSlot.Value), 1u);
    library.ShowOptionsDialog(&record);
    EXPECT_EQ(uint32_t(record.OutSlot.Value), 2u);
    // needed starts at 7 so the check below proves that the library itself wrote 0 into it.
    uint32_t needed = 7;
    EXPECT_EQ(library.GetModuleInfo(&record, nullptr, &needed) & 0xFF, 0u);
    EXPECT_EQ(needed, 0u);
  }
}

// The test runs once with wide false and once with wide true; the instantiation names these runs
// "A" and "W".
class AbiCommands : public AbiTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AbiCommands, EveryCaseWithItsResult) {
  const bool wide = GetParam();
  THostWindow window;
  uint32_t instance = host.NewInstance();
  // The host module's handle lies above 2 GB (as for a large-address-aware
  // host, and always in the Linux stand-in): LOAD takes it as its unsigned
  // text, and the property answers it as the signed 32-bit integer it is.
  const uint32_t hostModule = uint32_t(platform::MainProgramModule());
  // The handle must be above 2 GB so that its signed and unsigned texts differ. For example,
  // 0x80400000 is sent as 2151677952 and read back through ParentApp as -2143289344.
  ASSERT_GE(hostModule, 0x80000000u);
  const std::string host = std::to_string(hostModule);
  // Each flavour gets its own INI file, so the two runs never share one; the file is removed at
  // the end.
  const std::string ini = TempFilePath(std::string("zonte-abi-") + (wide ? "w" : "a"), ".ini");

  // run puts the items as texts into a fresh list, or into keep when the caller wants to read
  // RESULT afterwards. It asks for answers in the list's own flavour, then runs the command.
  // Afterwards it checks that the host list saw no unexpected call and that every item object and
  // list reference the library took was released.
  auto run = [&](std::initializer_list<std::pair<std::string, std::string>> items,
                 HostList* keep = nullptr, uint8_t types = 0) {
    HostList local;
    HostList& list = keep != nullptr ? *keep : local;
    list.answers = HostList::Answers::kOwnFlavour;
    for (const auto& [name, value] : items) list.PutText(name, value);
    int32_t result = Command(list, instance, wide, types);
    EXPECT_TRUE(list.unexpected.empty()) << list.unexpected.front();
    EXPECT_EQ(list.liveItemObjects, 0) << "item objects leaked";
    EXPECT_EQ(list.listRefs, 0) << "list references leaked";
    return result;
  };

  // LOAD has to succeed first, because the parameter queries below read back what it stored.
  EXPECT_EQ(run({{"COMMAND", "LOAD"},
                 {"REGISTRY-PATH", "Software\\ZonteAbi\\Test"},
                 {"INI-SECTION-PREFIX", "{Zonte:Abi}"},
                 {"HANDLE", host},
                 {"APPLICATION-NAME", "host.exe"},
                 {"CONFIG-ID", "3"},
                 {"INI-FILE", ini},
                 {"LANGUAGE", "EN"},
                 {"MSG-PROC-HANDLE", std::to_string(window.Handle())},
                 {"TEMPORARY-LOAD", "False"}}),
            0);

  struct Query {
    const char* param;
    std::string expected;
  };
  // Each query reads back a value LOAD set. ParentApp is compared with the signed form of the host
  // handle. ModuleLoadCount is 1 after a single LOAD, and ModulePluginHandle is the instance
  // handle as a signed 32-bit number.
  for (const Query& q : {Query{"ModuleRegistryPath", "Software\\ZonteAbi\\Test"},
                         Query{"INISectionPrefix", "{Zonte:Abi}"}, Query{"INIFile", ini},
                         Query{"ParentApp", std::to_string(int32_t(hostModule))},
                         Query{"ApplicationFullName", "host.exe"}, Query{"ModuleLoadCount", "1"},
                         Query{"IsTemporaryLoad", "False"},
                         Query{"ModulePluginHandle", std::to_string(int32_t(instance))}}) {
    HostList list;
    EXPECT_EQ(run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", q.param}, {"RESULT", ""}}, &list),
              0)
        << q.param;
    EXPECT_EQ(list.TextOf("RESULT"), q.expected) << q.param;
  }
  {
    HostList list;
    EXPECT_EQ(run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}}, &list), 0);
    EXPECT_EQ(list.TextOf("RESULT"), "<none>") << "RESULT is never added";
  }

  // Command names are matched with their letter case: "load" answers -2, the same as a name that
  // does not exist.
  EXPECT_EQ(run({{"COMMAND", "load"}}), -2);
  EXPECT_EQ(run({{"COMMAND", "NO-SUCH-COMMAND"}}), -2);
  // A list without COMMAND answers -1, and so does EVENT without EVENT-TYPE. With EVENT-TYPE
  // START, any answer from -1 up is accepted.
  EXPECT_EQ(run({{"EVENT-TYPE", "x"}}), -1) << "no COMMAND";
  EXPECT_EQ(run({{"COMMAND", "EVENT"}}), -1);
  EXPECT_GE(run({{"COMMAND", "EVENT"}, {"EVENT-TYPE", "START"}}), -1);
  {
    HostList list;
    // A RESULT already in the list is overwritten, not kept.
    EXPECT_EQ(run({{"COMMAND", "EVENTS-SUPPORT"}, {"RESULT", "stale"}}, &list), 0);
    EXPECT_NE(list.TextOf("RESULT"), "stale");
  }
  // SET-ITEMS reads ITEMS as name|short name|type lines and answers -1 without ITEMS. ITEMS reads
  // each item back followed by "|", so the one item comes back as "Temperature|T|Float|".
  EXPECT_EQ(run({{"COMMAND", "SET-ITEMS"}, {"ITEMS", "Temperature|T|Float"}}), 0);
  EXPECT_EQ(run({{"COMMAND", "SET-ITEMS"}}), -1);
  {
    HostList list;
    EXPECT_EQ(run({{"COMMAND", "ITEMS"}, {"RESULT", ""}}, &list), 0);
    EXPECT_EQ(list.TextOf("RESULT"), "Temperature|T|Float|");
  }
  // ITEMS without a RESULT item answers -1, unlike GET-MODULE-PARAMETER, which answers 0.
  EXPECT_EQ(run({{"COMMAND", "ITEMS"}}), -1);
  {
    HostList list;
    // Setting LogTitle reports success as the text "True" in RESULT.
    EXPECT_EQ(run({{"COMMAND", "SET-MODULE-PARAMETER"},
                   {"PARAM", "LogTitle"},
                   {"VALUE", "ABI"},
                   {"RESULT", ""}},
                  &list),
              0);
    EXPECT_EQ(list.TextOf("RESULT"), "True");
  }
  // Without PARAM, both parameter commands answer -2.
  EXPECT_EQ(run({{"COMMAND", "SET-MODULE-PARAMETER"}, {"VALUE", "x"}}), -2);
  EXPECT_EQ(run({{"COMMAND", "GET-MODULE-PARAMETER"}}), -2);

  // SET-STATE with module types {0, 5}, then {5} disabled.
  EXPECT_EQ(run({{"COMMAND", "SET-STATE"}, {"RESULT", "1"}, {"DATA-SOURCES-IN-CFG", "7;COM7"}},
                nullptr, 0x21),
            0);
  // After this second SET-STATE, ModuleEnabled still reads "1", so disabling type 5 alone leaves
  // the module enabled.
  EXPECT_EQ(run({{"COMMAND", "SET-STATE"}, {"RESULT", "0"}}, nullptr, 0x20), 0);
  {
    HostList list;
    EXPECT_EQ(run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleEnabled"}, {"RESULT", ""}},
                  &list),
              0);
    EXPECT_EQ(list.TextOf("RESULT"), "1");
  }
  // SET-STATE without RESULT answers -1.
  EXPECT_EQ(run({{"COMMAND", "SET-STATE"}}), -1);

  // Both settings commands answer -2 here. SendingOn in the services tests treats -2 from them as
  // the normal answer.
  EXPECT_EQ(run({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"NO-SAVE", "1"}, {"INI-FILE", ini}}), -2);
  EXPECT_EQ(run({{"COMMAND", "LOAD-SETTINGS-NOW"}, {"NO-SAVE", "1"}}), -2);
  // UNLOAD answers 0 and sets TerminateNow, which then reads back as "True".
  EXPECT_EQ(run({{"COMMAND", "UNLOAD"}, {"INI-FILE", ini}}), 0);
  {
    HostList list;
    EXPECT_EQ(run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "TerminateNow"}, {"RESULT", ""}},
                  &list),
              0);
    EXPECT_EQ(list.TextOf("RESULT"), "True");
  }
  std::remove(ini.c_str());
}

INSTANTIATE_TEST_SUITE_P(Flavours, AbiCommands, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "W" : "A"; });

// The outer list's hook runs while LOAD reads HANDLE and issues a second command on the same
// instance from inside that call. The inner command is refused with -3 while the outer LOAD still
// answers 0. Once LOAD has returned, the same inner command answers 0.
TEST_F(AbiTest, CommandFromInsideLoadIsRefusedAsNested) {
  uint32_t instance = host.NewInstance();
  HostList inner;
  inner.PutText("COMMAND", "EVENTS-SUPPORT");
  HostList outer;
  outer.PutText("COMMAND", "LOAD");
  outer.PutText("HANDLE", "0");
  // 99 is no answer the library gives, so -3 in nested shows that the inner command really ran.
  int32_t nested = 99;
  outer.hook = [&](const std::string& method, const std::string& name) {
    if (method == "GetValue" && name == "HANDLE") nested = Command(inner, instance, false);
  };
  EXPECT_EQ(Command(outer, instance, false), 0);
  EXPECT_EQ(nested, -3);
  EXPECT_EQ(Command(inner, instance, false), 0) << "the command lock was given back";
}

TEST_F(AbiTest, SnapshotIsVisibleOnlyDuringTheCall) {
  uint32_t instance = host.NewInstance();
  // An interface in Params: bit 6 while the library works on the list.
  HostList list;
  list.PutText("COMMAND", "EVENTS-SUPPORT");
  TIntfVariable variable{list.A()};
  // Watched during the call, so placed above 2 GB here rather than by the call.
  testing::HighPtr<TPluginCallRecord> highRecord =
      testing::MakeHigh<TPluginCallRecord>(host.Record(Address(&variable), instance));
  TPluginCallRecord& record = *highRecord;
  // The hook reads CallFlags while the library asks for COMMAND: 0x03 with bit 6 (0x40) added
  // gives 0x43. After the call, CallFlags and Params hold exactly what the host wrote.
  record.CallFlags = 0x03;
  int flagsDuringCall = -1;
  list.hook = [&](const std::string& method, const std::string& name) {
    if (method == "GetValue" && name == "COMMAND") flagsDuringCall = record.CallFlags;
  };
  EXPECT_EQ(library.ExecutePluginCommand(&record), 0);
  EXPECT_EQ(flagsDuringCall, 0x43);
  EXPECT_EQ(uint32_t(record.CallFlags), 0x03u);
  EXPECT_EQ(uint32_t(record.Params), Address(&variable));

  // A raw list object in Params: redirected during the call, bit 6 clear;
  // an empty host list in InSlot is asked for its count meanwhile.
  RawHostList raw;
  // With a raw list object in Params, the library puts a different nonzero address there during
  // the call and leaves bit 6 clear. Afterwards Params holds the raw list's address again.
  raw.AddText("A", "1");
  HostList in;
  TIntfVariable inVariable{in.W()};
  testing::HighPtr<TPluginCallRecord> highProcessing =
      testing::MakeHigh<TPluginCallRecord>(host.Record(raw.Address(), instance));
  TPluginCallRecord& processing = *highProcessing;
  processing.ModuleTypes = 0x04;
  processing.InSlot.Kind = skParamsIntf;
  processing.InSlot.Value = Address(&inVariable);
  uint32_t paramsDuringCall = 0;
  int bitSixDuringCall = -1;
  // GetCount on the empty InSlot list is the moment inside ProcessData at which the test reads the
  // record.
  in.hook = [&](const std::string& method, const std::string&) {
    if (method != "GetCount") return;
    paramsDuringCall = processing.Params;
    bitSixDuringCall = processing.CallFlags & 0x40;
  };
  EXPECT_EQ(library.ProcessData(&processing), 0);
  EXPECT_NE(paramsDuringCall, 0u);
  EXPECT_NE(paramsDuringCall, raw.Address());
  EXPECT_EQ(bitSixDuringCall, 0);
  EXPECT_EQ(uint32_t(processing.Params), raw.Address());
  // The input list held no items, so InSlot.Value is 0 after the call.
  EXPECT_EQ(uint32_t(processing.InSlot.Value), 0u) << "empty input is dropped";

  // A raw list object in InSlot kind 8 stays kind 9 after the call.
  TPluginCallRecord slot = host.Record(raw.Address(), instance);
  slot.InSlot.Kind = skParamsObject;
  slot.InSlot.Value = raw.Address();
  EXPECT_EQ(library.ProcessData(&slot), 0);
  EXPECT_EQ(uint32_t(slot.InSlot.Kind), uint32_t(skParamsIntf));
  EXPECT_EQ(uint32_t(slot.InSlot.Value), 0u);
  EXPECT_EQ(raw.Count(), 1);
}

// After LOAD, ProcessData with module type 0x20 takes Temperature 21.5 and Station from the input
// list. In the output list the stale item is gone, Temperature is present and FULL_DATA_PACKET
// contains "21.5". OutSlot.Count counts the hand-backs.
TEST_F(AbiTest, ProcessDataHandsTheResultBackThroughOutSlot) {
  uint32_t instance = host.NewInstance();
  HostList load;
  load.PutText("COMMAND", "LOAD");
  load.PutText("REGISTRY-PATH", "Software\\ZonteAbi\\Process");
  load.PutText("HANDLE", std::to_string(platform::MainProgramModule()));
  ASSERT_EQ(Command(load, instance, false), 0);

  HostList in, out;
  in.Put("Temperature", ole::Variant::FromDouble(21.5));
  in.PutText("Station", "North");
  out.PutText("STALE", "x");
  TIntfVariable inVariable{in.W()}, outVariable{out.A()};
  HostList params;
  TIntfVariable paramsVariable{params.A()};
  TPluginCallRecord record = host.Record(Address(&paramsVariable), instance);
  record.ModuleTypes = 0x20;
  record.InSlot.Kind = skParamsIntf;
  record.InSlot.Value = Address(&inVariable);
  record.OutSlot.Kind = skParamsIntf;
  record.OutSlot.Value = Address(&outVariable);
  EXPECT_EQ(library.ProcessData(&record), 0);
  EXPECT_EQ(uint32_t(record.OutSlot.Count), 1u) << "one hand-back";
  EXPECT_EQ(out.Find("STALE"), nullptr) << "the output list was cleared first";
  EXPECT_NE(out.Find("Temperature"), nullptr);
  EXPECT_NE(out.TextOf("FULL_DATA_PACKET").find("21.5"), std::string::npos)
      << out.TextOf("FULL_DATA_PACKET");
  // The input, output and Params lists must all end with no live item objects and no held
  // references.
  EXPECT_EQ(in.liveItemObjects + out.liveItemObjects, 0) << "item objects leaked";
  EXPECT_EQ(in.listRefs + out.listRefs + params.listRefs, 0) << "list references leaked";
}

// Each variant type used as COMMAND must be answered with -1, -2 or -3, never 0. That covers
// empty, Null, numbers, a date, currency, blanks, control characters and an array of three
// variants.
TEST_F(AbiTest, BadInputNeverCrashes) {
  uint32_t instance = host.NewInstance();
  // Values of every variant type as the command name.
  std::vector<ole::Variant> values = {ole::Variant(),
                                      ole::Variant::Null(),
                                      ole::Variant::FromInt32(7),
                                      ole::Variant::FromDouble(1.5),
                                      ole::Variant::FromBool(true),
                                      ole::Variant::FromDate(45000.25),
                                      ole::Variant::FromCurrency(12345),
                                      ole::Variant::FromInt64(-5),
                                      ole::Variant::FromInteger(ole::kVtUI1, 200),
                                      ole::Variant::FromWide(u"   "),
                                      ole::Variant::FromWide(u"\x01\x02LOAD\t")};
  ole::Variant array;
  array.vt = ole::kVtArray | ole::kVtVariant;
  array.parray = ole::SafeArrayCreateVector(ole::kVtVariant, 0, 3);
  values.push_back(array);
  for (const ole::Variant& value : values) {
    HostList list;
    list.Put("COMMAND", value);
    int32_t result = Command(list, instance, true);
    EXPECT_TRUE(result == -1 || result == -2 || result == -3)
        << "vt " << value.vt << ": " << result;
  }

  // Thousands of items, names with control characters and blanks only.
  HostList big;
  big.PutText("COMMAND", "SET-ITEMS");
  // The 5000 items carry names made only of control characters or blanks, and ITEMS holds 3000
  // lines ending in CR LF. SET-ITEMS must still answer 0.
  for (int i = 0; i < 5000; ++i) big.PutText(i % 2 ? "\x01\x02" : "   ", std::to_string(i));
  std::string items;
  for (int i = 0; i < 3000; ++i)
    items += "Item " + std::to_string(i) + "|I" + std::to_string(i) + "|Float\r\n";
  big.PutText("ITEMS", items);
  EXPECT_EQ(Command(big, instance, false), 0);

  // A failing host interface.
  HostList failing;
  failing.PutText("COMMAND", "LOAD");
  // With GetValue failing on the host list, LOAD answers -3.
  failing.failMethod = "GetValue";
  EXPECT_EQ(Command(failing, instance, false), -3);

  // Slots of unknown kinds and value pointers of 0.
  HostList params;
  TIntfVariable variable{params.A()};
  // Every module type is selected with 0xFF, and both slots carry known and unknown kinds with
  // value 0. Each call must answer 0, -1 or -3.
  for (uint8_t kind : {0, 1, 3, 7, 8, 9, 10, 255}) {
    TPluginCallRecord record = host.Record(Address(&variable), instance);
    record.ModuleTypes = 0xFF;
    record.InSlot.Kind = kind;
    record.OutSlot.Kind = kind;
    int32_t result = library.ProcessData(&record);
    EXPECT_TRUE(result == 0 || result == -1 || result == -3) << int(kind) << ": " << result;
  }
}

}  // namespace
}  // namespace zonte::testing
