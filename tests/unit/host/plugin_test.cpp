// The base object: load and unload counting, the processing call with its
// module-type rules, the hand-back of results, the standard items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

#include "framework/call_snapshot.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

class PluginTest : public ::testing::Test {
 protected:
  // One instance is created through the export with an empty params list; its handle is the
  // object's address, so the fixture keeps both.
  void SetUp() override {
    host::LibraryStartup();
    RegisterPluginClass<TTestPlugin>();
    CaptureLog();
    std::unique_ptr<TtovParamsList> none(NewList({}));
    TPluginCallRecord create = MakeRecord(none.get());
    ASSERT_EQ(host::CreatePluginInstance(&create), 0);
    handle = create.Instance;
    plugin = reinterpret_cast<TTestPlugin*>(static_cast<uintptr_t>(handle));
  }
  void TearDown() override { host::LibraryCloseDown(); }

  // Runs ExecutePluginCommand with a list built from the pairs. When keep is given the list is
  // released to the caller; otherwise it is freed on return.
  int32_t Command(std::initializer_list<std::pair<std::string, std::string>> items,
                  TtovParamsList** keep = nullptr) {
    std::unique_ptr<TtovParamsList> params(NewList(items));
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    int32_t result = host::ExecutePluginCommand(&record);
    if (keep != nullptr) *keep = params.release();
    return result;
  }

  // ProcessData with the given module types and InSlot list (may be null).
  int32_t Process(uint8_t types, TtovParamsList* in, TtovParamsList* out = nullptr) {
    std::unique_ptr<TtovParamsList> params(NewList({}));
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    record.ModuleTypes = types;
    record.InSlot.Kind = skParamsObject;
    record.InSlot.Value = Address(in);
    record.OutSlot.Kind = skParamsObject;
    record.OutSlot.Value = Address(out);
    int32_t result = host::ProcessData(&record);
    lastRecord = record;
    return result;
  }

  uint32_t handle = 0;
  TTestPlugin* plugin = nullptr;
  TPluginCallRecord lastRecord{};
};

// Loads are counted. Only the first LOAD fires Load, and only the UNLOAD that brings the count to
// zero fires Unload and sets TerminateNow.
TEST_F(PluginTest, OnlyTheFirstLoadAndTheLastUnloadAct) {
  EXPECT_EQ(Command({{"COMMAND", "LOAD"}}), 0);
  EXPECT_EQ(Command({{"COMMAND", "LOAD"}}), 0);
  EXPECT_EQ(plugin->ModuleLoadCount, 2);
  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  EXPECT_FALSE(plugin->TerminateNow);
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"Load"}));
  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  EXPECT_TRUE(plugin->TerminateNow);
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"Load", "Unload"}));
  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  EXPECT_EQ(plugin->ModuleLoadCount, 0) << "a third UNLOAD does not go below 0";
  EXPECT_EQ(plugin->fired.size(), 2u);
  EXPECT_EQ(Command({{"COMMAND", "LOAD"}}), 0);
  EXPECT_FALSE(plugin->TerminateNow) << "a LOAD after the last UNLOAD loads again";
}

// LOAD parameters that are absent are cleared, not kept: the second LOAD, without path, prefix or
// INI file, empties all three.
TEST_F(PluginTest, LoadTakesTheStartParametersAndClearsAbsentOnes) {
  EXPECT_EQ(Command({{"COMMAND", "LOAD"},
                     {"REGISTRY-PATH", "Software\\Test\\Zonte"},
                     {"INI-SECTION-PREFIX", "{Encoder:Cfg2}"},
                     {"APPLICATION-NAME", "no-such-module-here.exe"},
                     {"INI-FILE", "c:\\zonte.ini"},
                     {"CONFIG-ID", "17"}}),
            0);
  EXPECT_EQ(plugin->ModuleRegistryPath, "Software\\Test\\Zonte");
  EXPECT_EQ(plugin->INISectionPrefix, "{Encoder:Cfg2}");
  // The application name is stored as given. No module of that name is loaded, so ParentApp stays
  // 0 and no host entry is found.
  EXPECT_EQ(plugin->ApplicationFullName, "no-such-module-here.exe");
  EXPECT_EQ(plugin->INIFile, "c:\\zonte.ini");
  EXPECT_EQ(plugin->ModuleLoadForConfig, 0u) << "CONFIG-ID only with capability flag 2";
  EXPECT_EQ(plugin->ParentApp, 0u) << "a module that is not loaded";
  EXPECT_EQ(plugin->hostEntries.SendDataEx, nullptr);

  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}, {"INI-FILE", "c:\\zonte.ini"}}), 0);
  // With capabilities 0x04 set, CONFIG-ID is read into ModuleLoadForConfig.
  plugin->capabilities = 0x04;
  EXPECT_EQ(Command({{"COMMAND", "LOAD"}, {"CONFIG-ID", "17"}}), 0);
  EXPECT_EQ(plugin->ModuleRegistryPath, "");
  EXPECT_EQ(plugin->INISectionPrefix, "");
  EXPECT_EQ(plugin->INIFile, "");
  EXPECT_EQ(plugin->ModuleLoadForConfig, 17u);
}

// Handles lie anywhere in the 4 GB: the host's module handle comes as text
// or as a number, signed or unsigned.
TEST_F(PluginTest, TheHostHandleIsTakenInEveryForm) {
  // The main program's module handle is sent as decimal text, once unsigned and once as the same
  // 32 bits read signed; both give the same ParentApp.
  const uint32_t module = uint32_t(platform::MainProgramModule());
  const struct {
    const char* form;
    std::string text;
  } cases[] = {
      {"unsigned", std::to_string(module)},
      {"signed", std::to_string(int32_t(module))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"HANDLE", c.text}}), 0);
    EXPECT_EQ(plugin->ParentApp, module);
    EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  }
  // 4294967296 is 2^32, one past the largest 32-bit value, so LOAD fails with -3.
  EXPECT_EQ(Command({{"COMMAND", "LOAD"}, {"HANDLE", "4294967296"}}), -3)
      << "beyond 32 bits is no handle";
}

TEST_F(PluginTest, UnloadWithAnotherIniFileSavesIntoIt) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"INI-FILE", "a.ini"}}), 0);
  // An UNLOAD that names a different INI file switches INIFile first and saves into it before
  // Unload fires, as the order of fired shows.
  ASSERT_EQ(Command({{"COMMAND", "UNLOAD"}, {"INI-FILE", "b.ini"}}), 0);
  EXPECT_EQ(plugin->INIFile, "b.ini");
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"Load", "SaveSettingsNow", "Unload"}));
}

TEST_F(PluginTest, FailingUnloadHandlersAreSwallowed) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}}), 0);
  // The exception from the unload handler is caught: the command still returns 0 and the instance
  // is still marked to terminate.
  plugin->onUnload = [](TPluginCallRecord*, int32_t&) { throw std::runtime_error("boom"); };
  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  EXPECT_TRUE(plugin->TerminateNow);
}

TEST_F(PluginTest, NoModuleTypesFiresNothingAndEmptiesTheInSlot) {
  std::unique_ptr<TtovParamsList> in(NewList({{"A", "1"}}));
  // With module types 0, the call fires nothing and clears the InSlot value.
  EXPECT_EQ(Process(0, in.get()), 0);
  EXPECT_TRUE(plugin->fired.empty());
  EXPECT_EQ(+lastRecord.InSlot.Value, 0u);
}

TEST_F(PluginTest, EmptyInputWithBitTwoLogsNoDataAndDoesNotFire) {
  std::unique_ptr<TtovParamsList> in(NewList({}));
  // With bit 0x04, an empty input logs "No data for processing" at level 1 instead of firing.
  EXPECT_EQ(Process(0x04, in.get()), 0);
  EXPECT_TRUE(plugin->fired.empty());
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, 1);
  EXPECT_EQ(log[0].text, "No data for processing");
}

TEST_F(PluginTest, HandlerSeesTheInSlotAsAnInterfaceAndItsResultComesBack) {
  std::unique_ptr<TtovParamsList> in(NewList({{"A", "1"}}));
  plugin->onProcess = [](TPluginCallRecord*, int32_t& result) { result = 7; };
  EXPECT_EQ(Process(0x20, in.get()), 7);
  // The handler sees the list wrapped as an interface of kind skParamsIntf, and ProcessData
  // returns the handler's result.
  EXPECT_EQ(+plugin->seenInSlot.Kind, skParamsIntf);
  EXPECT_EQ(+lastRecord.InSlot.Value, 0u) << "the slot holds only what the call put there";
}

TEST_F(PluginTest, PositiveResultWithEmptiedInputBecomesZero) {
  std::unique_ptr<TtovParamsList> in(NewList({}));
  plugin->onProcess = [](TPluginCallRecord*, int32_t& result) { result = 5; };
  // An empty input list ends with result 0 although the handler would answer 5, and the InSlot
  // recorded by the handler holds no address.
  EXPECT_EQ(Process(0x20, in.get()), 0);
  EXPECT_EQ(+plugin->seenInSlot.Value, 0u);
}

TEST_F(PluginTest, WriteModuleTypesLogCompletionAndFailures) {
  std::unique_ptr<TtovParamsList> in(NewList({{"A", "1"}}));
  plugin->onProcess = [](TPluginCallRecord*, int32_t& result) { result = -1; };
  // Type 0x08 logs the outcome: a negative result at level 1, zero at level 2, and an exception as
  // -3 with its message appended.
  EXPECT_EQ(Process(0x08, in.get()), -1);
  plugin->onProcess = [](TPluginCallRecord*, int32_t& result) { result = 0; };
  EXPECT_EQ(Process(0x08, in.get()), 0);
  plugin->onProcess = [](TPluginCallRecord*, int32_t&) { throw std::runtime_error("bad value"); };
  EXPECT_EQ(Process(0x08, in.get()), -3);
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].level, 1);
  EXPECT_EQ(log[0].text, "Data have been processed with errors");
  EXPECT_EQ(log[1].level, 2);
  EXPECT_EQ(log[1].text, "Data have been processed successfully");
  EXPECT_EQ(log[2].level, 1);
  EXPECT_EQ(log[2].text, "Data have been processed with errors: bad value");
  EXPECT_FALSE(plugin->busy) << "the gate opens again after a failure";
}

TEST_F(PluginTest, BitTwoClosesAnOpenPacketOfAKindOneList) {
  std::unique_ptr<TtovParamsList> in(NewList({{"A", "1"}}));
  // Kind 1 without the signature: an interface variable stays kind 1.
  struct {
    ItovParamsListW* intf;
    uint32_t filler[5];
  } variable{TtovParamsListWrap::NewIntfW(in.get(), true), {}};
  std::unique_ptr<TtovParamsList> params(NewList({}));
  TPluginCallRecord record = MakeRecord(params.get(), handle);
  record.ModuleTypes = 0x04;
  record.InSlot.Kind = skParamsList;
  record.InSlot.Value = Address(&variable);
  // Under 0x04, a row marker is appended to the one-item list, closing its packet.
  EXPECT_EQ(host::ProcessData(&record), 0);
  ASSERT_EQ(in->Count(), 2);
  EXPECT_TRUE(in->Items(1)->IsRowMarker());
  IntfRelease(variable.intf);
}

TEST_F(PluginTest, PassThroughWithoutHandlerCopiesTheInSlot) {
  // With every event cleared there is no handler, so 0x20 passes the InSlot through: kind, value
  // and size are copied to OutSlot, and InSlot's value is cleared.
  plugin->ClearEvents();
  std::unique_ptr<TtovParamsList> params(NewList({}));
  TPluginCallRecord record = MakeRecord(params.get(), handle);
  record.ModuleTypes = 0x20;
  record.InSlot = {3, 10, skDataBlock, 0x1234};
  EXPECT_EQ(host::ProcessData(&record), 0);
  EXPECT_EQ(+record.OutSlot.Kind, skDataBlock);
  EXPECT_EQ(+record.OutSlot.Value, 0x1234u);
  EXPECT_EQ(+record.OutSlot.Size, 10u);
  EXPECT_EQ(+record.InSlot.Value, 0u);
}

TEST_F(PluginTest, ReturnParamsReplacesTheHostListAndCountsTheHandBack) {
  std::unique_ptr<TtovParamsList> in(NewList({{"A", "1"}}));
  std::unique_ptr<TtovParamsList> out(NewList({{"OLD", "x"}}));
  std::unique_ptr<TtovParamsList> result(NewList({{"A", "1"}, {"RESULT_TEXT", "{}"}}));
  result->AddRowMarker();
  // The handler hands back a three-item list that ends in a row marker.
  plugin->onProcess = [&](TPluginCallRecord* record, int32_t&) {
    plugin->ReturnParams(record, result.get(), "", false);
  };
  EXPECT_EQ(Process(0x20, in.get(), out.get()), 0);
  // Count 1 records one hand-back. The host's list now holds the result's items, and OLD is gone.
  EXPECT_EQ(+lastRecord.OutSlot.Count, 1u);
  ASSERT_EQ(out->Count(), 3);
  EXPECT_EQ(out->Items(0)->Name(), "A");
  EXPECT_EQ(TextOf(*out, "RESULT_TEXT"), "{}");
  EXPECT_TRUE(out->Items(2)->IsRowMarker());
  EXPECT_EQ(result->Count(), 3) << "the list stays with the caller";
}

// old is the text of a block already in InSlot; append chooses between adding to that block and
// replacing it.
struct BlockCase {
  std::string old;  // empty: no block yet
  bool append;
  std::string expected;
};

TEST_F(PluginTest, ReturnParamsTextBlocks) {
  const std::string sep = "<{[::]}>";
  // Appending joins the old and new text with the eight-character separator, except when the old
  // block already ends with it or, as the table shows, is exactly eight bytes long. Without an old
  // block, or without append, the result is just abc.
  const BlockCase cases[] = {
      {"", false, "abc"},
      {"", true, "abc"},
      {"0123456789", true, "0123456789" + sep + "abc"},
      {"01234567", true, "01234567abc"},
      {"01" + sep, true, "01" + sep + "abc"},
      {"0123456789", false, "abc"},
  };
  for (const BlockCase& c : cases) {
    std::unique_ptr<TtovParamsList> out(NewList({}));
    std::unique_ptr<TtovParamsList> result(NewList({}));
    TPluginCallRecord record = MakeRecord(nullptr, handle);
    record.OutSlot.Kind = skParamsObject;
    record.OutSlot.Value = Address(out.get());
    if (!c.old.empty()) {
      // The host's block comes from malloc, so the test frees it the same way as the block
      // ReturnParams hands out.
      void* block = std::malloc(c.old.size());
      std::memcpy(block, c.old.data(), c.old.size());
      record.InSlot = {0, uint32_t(c.old.size()), skDataBlock, Address(block)};
    }
    const uint32_t hostBlock = record.InSlot.Value;
    plugin->ReturnParams(&record, result.get(), "abc", c.append);
    ASSERT_EQ(+record.InSlot.Kind, skDataBlock);
    std::string got(reinterpret_cast<const char*>(static_cast<uintptr_t>(record.InSlot.Value)),
                    record.InSlot.Size);
    EXPECT_EQ(got, c.expected) << "old '" << c.old << "' append " << c.append;
    // ReturnParams writes a new block each time and leaves the host's block for the host to free,
    // which is why the test frees both.
    EXPECT_NE(+record.InSlot.Value, hostBlock) << "the host's block is left to the host";
    std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(record.InSlot.Value)));
    std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(hostBlock)));
  }
}

TEST_F(PluginTest, ReturnParamsAppendsToItsOwnBlock) {
  std::unique_ptr<TtovParamsList> out(NewList({}));
  std::unique_ptr<TtovParamsList> result(NewList({}));
  TPluginCallRecord record = MakeRecord(nullptr, handle);
  record.OutSlot.Kind = skParamsObject;
  record.OutSlot.Value = Address(out.get());
  plugin->ReturnParams(&record, result.get(), "first text", false);
  // The block handed out is the host's now: the host may free it and get the
  // same address for a block of its own, so appending must neither resize
  // nor free it.
  const uint32_t first = record.InSlot.Value;
  plugin->ReturnParams(&record, result.get(), "second", true);
  std::string got(reinterpret_cast<const char*>(static_cast<uintptr_t>(record.InSlot.Value)),
                  record.InSlot.Size);
  EXPECT_EQ(got, "first text<{[::]}>second");
  // Count 2 records two hand-backs. The first block stays intact, and a new block holds the joined
  // text.
  EXPECT_EQ(+record.OutSlot.Count, 2u);
  EXPECT_NE(+record.InSlot.Value, first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(first)), 10),
            "first text");
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(first)));
  std::free(reinterpret_cast<void*>(static_cast<uintptr_t>(record.InSlot.Value)));
}

TEST(StandardItems, SevenNamesIgnoringCase) {
  TParserItem item;
  // Lookup ignores case and fills the record with the upper-case name; DATE_TIME_STAMP has item
  // type 11 and extra "1".
  EXPECT_TRUE(IsStandardItem("date_time_stamp", &item));
  EXPECT_EQ(item.Name, "DATE_TIME_STAMP");
  EXPECT_EQ(item.ItemType, 11);
  EXPECT_EQ(item.Extra, "1");
  for (const char* name : {"FULL_DATA_PACKET", "DATA_PACKET", "DATA_SOURCE_ID", "DATA_SOURCE_NAME",
                           "DATA_SOURCE_FULL_NAME", "ClientId"})
    EXPECT_TRUE(IsStandardItem(name)) << name;
  // An empty name, a prefix of a standard name, and a name with a leading space are not standard.
  for (const char* name : {"", "DATA", " CLIENTID", "TEMPERATURE"})
    EXPECT_FALSE(IsStandardItem(name)) << name;
  // No name beyond the seven is standard, and each is found with its own record.
  const std::set<std::string> seven = {
      "FULL_DATA_PACKET", "DATA_PACKET",           "DATE_TIME_STAMP", "DATA_SOURCE_ID",
      "DATA_SOURCE_NAME", "DATA_SOURCE_FULL_NAME", "CLIENTID"};
  std::set<std::string> names;
  // Each record from StandardParserItems is found again by its lower-case name with the same
  // description, and the names form exactly the seven.
  for (const TParserItem& standard : StandardParserItems()) {
    names.insert(standard.Name);
    TParserItem found;
    ASSERT_TRUE(IsStandardItem(platform::AnsiLowerCase(standard.Name), &found)) << standard.Name;
    EXPECT_EQ(found.Description, standard.Description) << standard.Name;
  }
  EXPECT_EQ(names, seven);
}

}  // namespace
}  // namespace zonte::testing
