// Commands through ExecutePluginCommand: every built-in case, the answers in
// an existing "RESULT" item, the command lock and the nesting check.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/errors.h"
#include "framework/params_access.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "params/params_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

using Items = std::initializer_list<std::pair<std::string, std::string>>;

class CommandTest : public TestPluginInstance {
 protected:
  // Runs a command; params keeps the list so that answers can be read.
  int32_t Run(Items items, uint8_t moduleTypes = 0) {
    // Replacing the held list drops the one from the previous Run, so answers can be read only
    // until the next command.
    params.reset(NewList(items));
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    // ModuleTypes defaults to 0; only the SET-STATE tests pass a mask.
    record.ModuleTypes = moduleTypes;
    return host::ExecutePluginCommand(&record);
  }

  std::unique_ptr<TtovParamsList> params;
};

TEST_F(CommandTest, RefusalsAndUnknownNames) {
  // An item other than COMMAND does not make a command; the call answers -1.
  EXPECT_EQ(Run({{"NOT-A-COMMAND", "x"}}), -1) << "no COMMAND";
  // After ClearEvents no test handler answers, so the next results are the built-in ones.
  plugin->ClearEvents();
  // An empty COMMAND text still counts as present: it answers -2 like an unknown name, not -1 like
  // a missing one.
  EXPECT_EQ(Run({{"COMMAND", ""}}), -2) << "an empty text is a name, not an absent value";
  // Lowercase "load" is unknown, so no load takes place and ModuleLoadCount stays 0 below.
  EXPECT_EQ(Run({{"COMMAND", "load"}}), -2) << "names match with their letter case";
  EXPECT_EQ(plugin->ModuleLoadCount, 0);
  EXPECT_EQ(Run({{"COMMAND", "FROBNICATE"}}), -2);
}

TEST_F(CommandTest, OnCommandGetsUnknownNamesAndItsResult) {
  // The handler is reached only for names without a built-in case; it receives -2 already in
  // result and may replace it, here with 42.
  plugin->onCommand = [](const std::string&, TPluginCallRecord*, int32_t& result) {
    EXPECT_EQ(result, -2);
    result = 42;
  };
  EXPECT_EQ(Run({{"COMMAND", "load"}}), 42);
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"Command:load"}));
  plugin->onCommand = [](const std::string&, TPluginCallRecord*, int32_t&) {
    // An exception from the handler turns the answer into -3 and adds a log line at level 0 of the
    // form "{NAME} message".
    throw std::runtime_error("no way");
  };
  EXPECT_EQ(Run({{"COMMAND", "CUSTOM"}}), -3);
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "{CUSTOM} no way");
  EXPECT_EQ(log.back().level, 0);
}

TEST_F(CommandTest, Event) {
  // EVENT-TYPE is checked before any handler, so a missing one answers -1 even with no onEvent
  // set.
  EXPECT_EQ(Run({{"COMMAND", "EVENT"}}), -1) << "EVENT-TYPE absent";
  plugin->onEvent = [](const std::string& type, TPluginCallRecord*, int32_t& result) {
    // The handler starts from -1 and answers 3 for START; after ClearEvents the same command
    // answers 0.
    EXPECT_EQ(result, -1);
    result = type == "START" ? 3 : 4;
  };
  EXPECT_EQ(Run({{"COMMAND", "EVENT"}, {"EVENT-TYPE", "START"}}), 3);
  plugin->ClearEvents();
  EXPECT_EQ(Run({{"COMMAND", "EVENT"}, {"EVENT-TYPE", "START"}}), 0);
}

TEST_F(CommandTest, LoadFailureIsReportedWithItsContext) {
  plugin->onLoad = [](TPluginCallRecord*, int32_t& result) {
    result = 9;  // not used as the command result
  };
  // LOAD answers 0 whatever its handler leaves in result.
  EXPECT_EQ(Run({{"COMMAND", "LOAD"}}), 0);
  // Unloading first lets the next LOAD run on an instance that is not loaded.
  EXPECT_EQ(Run({{"COMMAND", "UNLOAD"}}), 0);
  plugin->onLoad = [](TPluginCallRecord*, int32_t&) { throw std::runtime_error("cannot"); };
  // A throwing load handler answers -3 and logs "{LOAD} cannot".
  EXPECT_EQ(Run({{"COMMAND", "LOAD"}}), -3);
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "{LOAD} cannot");
}

TEST_F(CommandTest, CommandFromInsideOnLoadIsRefusedAsNested) {
  int32_t inner = 0;
  // The handler sends a second command to the same instance while LOAD is still running.
  plugin->onLoad = [&](TPluginCallRecord*, int32_t&) {
    std::unique_ptr<TtovParamsList> nested(NewList({{"COMMAND", "EVENTS-SUPPORT"}}));
    TPluginCallRecord record = MakeRecord(nested.get(), handle);
    inner = host::ExecutePluginCommand(&record);
  };
  EXPECT_EQ(Run({{"COMMAND", "LOAD"}}), 0);
  // The inner command is refused with -3, and the outer LOAD still answers 0.
  EXPECT_EQ(inner, -3);
  // HoldsCommandLock is false once the outer command has returned.
  EXPECT_FALSE(plugin->HoldsCommandLock());
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}}), 0) << "the lock and depth were given back";
}

TEST_F(CommandTest, CommandsOfOneInstanceRunOneAtATime) {
  std::atomic<bool> inHandler{false}, overlapped{false};
  plugin->onEvent = [&](const std::string&, TPluginCallRecord*, int32_t& result) {
    // exchange returns the old flag, so a true value means the other thread was still inside the
    // handler.
    if (inHandler.exchange(true)) overlapped = true;
    // The 20 ms pause keeps one call inside long enough for an overlap to show if the lock does
    // not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    inHandler = false;
    result = 0;
  };
  auto worker = [&] {
    for (int i = 0; i < 5; ++i) {
      std::unique_ptr<TtovParamsList> list(NewList({{"COMMAND", "EVENT"}, {"EVENT-TYPE", "T"}}));
      TPluginCallRecord record = MakeRecord(list.get(), handle);
      EXPECT_EQ(host::ExecutePluginCommand(&record), 0);
    }
  };
  // Two threads each send five EVENT commands to the same instance.
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
}

TEST_F(CommandTest, AnswersGoOnlyIntoAnExistingResultItem) {
  plugin->EventsSupported = "START|STOP";
  // The answer is written only because the list already holds a RESULT item.
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}, {"RESULT", ""}}), 0);
  EXPECT_EQ(TextOf(*params, "RESULT"), "START|STOP");
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}}), 0);
  EXPECT_EQ(TextOf(*params, "RESULT"), "<none>");
  EXPECT_EQ(params->Count(), 1);
}

TEST_F(CommandTest, ModuleParameters) {
  // A missing PARAM answers -2 even though RESULT is there.
  EXPECT_EQ(Run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"RESULT", ""}}), -2) << "no PARAM";
  EXPECT_EQ(Run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}, {"RESULT", ""}}), 0);
  EXPECT_EQ(TextOf(*params, "RESULT"), plugin->ModuleName);
  EXPECT_FALSE(plugin->ModuleName.empty());
  EXPECT_EQ(Run({{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ModuleName"}}), 0);
  // Two items, COMMAND and PARAM: the answer did not add a RESULT item.
  EXPECT_EQ(params->Count(), 2);

  EXPECT_EQ(Run({{"COMMAND", "SET-MODULE-PARAMETER"},
                 {"PARAM", "LogTitle"},
                 {"VALUE", "Encoder 1"},
                 {"RESULT", ""}}),
            0);
  EXPECT_EQ(plugin->LogTitle, "Encoder 1");
  // RESULT was created as text but now holds a bool, shown below as "True".
  EXPECT_EQ(params->FindItem("RESULT")->Value().vt, ole::kVtBool);
  EXPECT_EQ(TextOf(*params, "RESULT"), "True");
  // An unknown name still answers 0; only RESULT "False" tells the host it failed.
  EXPECT_EQ(Run({{"COMMAND", "SET-MODULE-PARAMETER"}, {"PARAM", "NoSuchName"}, {"RESULT", ""}}), 0);
  EXPECT_EQ(TextOf(*params, "RESULT"), "False");
  // A missing PARAM answers -2 here as well.
  EXPECT_EQ(Run({{"COMMAND", "SET-MODULE-PARAMETER"}, {"VALUE", "x"}}), -2);
}

TEST_F(CommandTest, ItemsAndSetItems) {
  EXPECT_EQ(Run({{"COMMAND", "SET-ITEMS"}}), -1) << "ITEMS absent";
  EXPECT_EQ(
      Run({{"COMMAND", "SET-ITEMS"}, {"ITEMS", "Temperature|T|Float\r\nPressure|P|Integer|x"}}), 0);
  ASSERT_EQ(plugin->parserItems.size(), 2u);
  EXPECT_EQ(plugin->parserItems[0].ItemType, 5);
  EXPECT_EQ(Run({{"COMMAND", "ITEMS"}}), -1) << "no RESULT item to answer in";
  EXPECT_EQ(Run({{"COMMAND", "ITEMS"}, {"RESULT", ""}}), 0);
  // The three-field first line comes back with an empty fourth field added, "Float|", while the
  // second keeps its "x".
  EXPECT_EQ(TextOf(*params, "RESULT"), "Temperature|T|Float|\r\nPressure|P|Integer|x");
  EXPECT_EQ(plugin->itemsText, "Temperature|T|Float|\r\nPressure|P|Integer|x");
  // SET-ITEMS fired ItemsChanged and the ITEMS that succeeded fired GetItems; the ITEMS refused
  // for lack of RESULT fired nothing.
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"ItemsChanged", "GetItems"}));
}

TEST_F(CommandTest, SetStateEnablesTheAddressedModuleTypes) {
  // Mask 0x21 has bits 0 and 5 set, so RESULT "1" enables entries 0 and 5 and reports the same
  // mask to the state handler.
  EXPECT_EQ(Run({{"COMMAND", "SET-STATE"}, {"RESULT", "1"}}, 0x21), 0);
  EXPECT_TRUE(plugin->enabled[0]);
  EXPECT_TRUE(plugin->enabled[5]);
  EXPECT_EQ(plugin->stateChangedTypes, 0x21);
  // Mask 0x20 with RESULT "0" disables only entry 5; entry 0 keeps its earlier state.
  EXPECT_EQ(Run({{"COMMAND", "SET-STATE"}, {"RESULT", "0"}}, 0x20), 0);
  EXPECT_TRUE(plugin->enabled[0]);
  EXPECT_FALSE(plugin->enabled[5]);
  // Without RESULT the call answers -1 and no entry changes.
  EXPECT_EQ(Run({{"COMMAND", "SET-STATE"}}, 0x01), -1) << "RESULT absent";
  EXPECT_TRUE(plugin->enabled[0]);
}

TEST_F(CommandTest, SetStateConfiguredDataSources) {
  // There is no RESULT, so the call answers -1, yet the data-source items are still taken in.
  EXPECT_EQ(Run({{"COMMAND", "SET-STATE"},
                 {"DATA-SOURCES-IN-CFG", "7;COM7\r\nname;x;y\n 12 ; Tcp ; Far end \r\n\n"},
                 {"DATA-SOURCE-LOAD", "COM7"}}),
            -1);
  // Of the four lines, "name;x;y" and the empty line are dropped, which leaves two.
  ASSERT_EQ(plugin->configDataSources.Count(), 2);
  const TConfigDataSource* first = plugin->configDataSources[0];
  EXPECT_EQ(first->Id, 7);
  EXPECT_EQ(first->Line, "7;COM7");
  EXPECT_EQ(first->SecondPart, "COM7");
  EXPECT_EQ(first->ThirdPart, "");
  const TConfigDataSource* second = plugin->configDataSources[1];
  // " 12 ; Tcp ; Far end " has its parts trimmed, while Line keeps "7;COM7" as given.
  EXPECT_EQ(second->Id, 12);
  EXPECT_EQ(second->SecondPart, "Tcp");
  EXPECT_EQ(second->ThirdPart, "Far end");
  EXPECT_EQ(plugin->DataSourceLoadFor, "COM7");
  EXPECT_EQ(Run({{"COMMAND", "SET-STATE"}, {"DATA-SOURCES-IN-CFG", "x"}}), -1);
  // Sending "x" yields no valid line, so the list that replaces the old one is empty.
  EXPECT_EQ(plugin->configDataSources.Count(), 0) << "a new list replaces the old one";
}

TEST_F(CommandTest, SettingsNowKeepsTheIniFileAndHonoursNoSave) {
  plugin->INIFile = "own.ini";
  std::string iniDuringSave;
  plugin->OnSaveSettingsNow = TPluginNotifyEvent::Of(
      [](void* data, TtovPlugin* sender) { *static_cast<std::string*>(data) = sender->INIFile; },
      &iniDuringSave);
  // The command answers -2, but the save handler has already run with INIFile set to other.ini.
  EXPECT_EQ(Run({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", "other.ini"}}), -2);
  EXPECT_EQ(iniDuringSave, "other.ini");
  // The instance's own INIFile is back in place after the save.
  EXPECT_EQ(plugin->INIFile, "own.ini");

  iniDuringSave = "not called";
  // With NO-SAVE the save handler does not run, so the marker text is left alone.
  EXPECT_EQ(Run({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", "other.ini"}, {"NO-SAVE", "1"}}),
            -2);
  EXPECT_EQ(iniDuringSave, "not called");

  EXPECT_EQ(Run({{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", "other.ini"}}), -2);
  // LOAD-SETTINGS-NOW ignores INI-FILE for its save and uses the instance's own file.
  EXPECT_EQ(iniDuringSave, "own.ini") << "the reload saves into the instance's own storage";
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"LoadSettingsNow"}));
  EXPECT_EQ(plugin->INIFile, "own.ini");
}

TEST_F(CommandTest, HostWindowAndOwnerFormAreTakenByEveryCommand) {
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}, {"MSG-PROC-HANDLE", "4660"}, {"OWNER-FORM", "22"}}),
            0);
  EXPECT_EQ(plugin->messageWindow, 4660u);
  EXPECT_EQ(plugin->ownerForm, 22u);
  // A MSG-PROC-HANDLE that is not a number makes even EVENTS-SUPPORT answer -3.
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}, {"MSG-PROC-HANDLE", "not a number"}}), -3);
}

TEST_F(CommandTest, TemporaryLoadIsReadByEveryCommand) {
  EXPECT_TRUE(plugin->IsTemporaryLoad) << "created without params";
  // TEMPORARY-LOAD is read on each command, not only at creation.
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}, {"TEMPORARY-LOAD", "False"}}), 0);
  EXPECT_FALSE(plugin->IsTemporaryLoad);
  EXPECT_EQ(Run({{"COMMAND", "EVENTS-SUPPORT"}, {"TEMPORARY-LOAD", "True"}}), 0);
  EXPECT_TRUE(plugin->IsTemporaryLoad);
}

}  // namespace
}  // namespace zonte::testing

namespace zonte::testing {
namespace {

// Handles as hosts hand them over: a large-address-aware host's handles lie
// above 2 GB and may arrive as signed numbers.
TEST(VariantHandle, TakesEvery32BitHandleInEveryIntegerFormAndText) {
  // An empty handle marks a value whose conversion must throw EConvertError.
  struct Case {
    ole::Variant value;
    std::optional<uint32_t> handle;
  };
  // -134550960 as a 32-bit pattern is 4294967296 - 134550960 = 4160416336 = 0xF7FAEA50; the text
  // forms must give the same handle.
  const Case cases[] = {
      {ole::Variant::FromInt32(-134550960), 0xF7FAEA50u},
      {ole::Variant::FromInt32(0x1234), 0x1234u},
      {ole::Variant::FromInteger(ole::kVtUI4, 0xF7FAEA50u), 0xF7FAEA50u},
      {ole::Variant::FromInt64(4294967295LL), 0xFFFFFFFFu},
      {ole::Variant::FromInteger(ole::kVtUI8, 0x80000000LL), 0x80000000u},
      {ole::Variant::FromAnsi("4160416336"), 0xF7FAEA50u},
      {ole::Variant::FromAnsi("-134550960"), 0xF7FAEA50u},
      {ole::Variant::FromInt64(4294967296LL), std::nullopt},
      {ole::Variant::FromInt64(-2147483649LL), std::nullopt},
      {ole::Variant::FromAnsi("4294967296"), std::nullopt},
      {ole::Variant::FromAnsi("window"), std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.handle) {
      // The streamed vt shows which variant type failed.
      EXPECT_EQ(VariantHandle(c.value), *c.handle) << c.value.vt;
    } else {
      EXPECT_THROW(VariantHandle(c.value), EConvertError) << c.value.vt;
    }
  }
}

}  // namespace
}  // namespace zonte::testing
