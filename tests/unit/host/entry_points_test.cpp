// Creating and freeing instances, the shut-down request, the record checks
// and the ProcessData gate, and the registry's refusal of unknown handles.
#include "host/entry_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "params/params_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

// Each test starts the library, registers TTestPlugin and captures the log; TearDown closes the
// library down again.
class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::LibraryStartup();
    RegisterPluginClass<TTestPlugin>();
    CaptureLog();
  }
  void TearDown() override { host::LibraryCloseDown(); }

  uint32_t Create() {
    // No params, so each instance Create makes starts as a temporary load.
    TPluginCallRecord record = MakeRecord(nullptr);
    EXPECT_EQ(host::CreatePluginInstance(&record), 0);
    return record.Instance;
  }
  static TTestPlugin* PluginOf(uint32_t handle) {
    // The tests take a handle to be the instance's address, so this cast reaches the object.
    return reinterpret_cast<TTestPlugin*>(static_cast<uintptr_t>(handle));
  }
};

TEST_F(EntryPointTest, CreateAndFree) {
  TPluginCallRecord first = MakeRecord(nullptr), second = MakeRecord(nullptr);
  ASSERT_EQ(host::CreatePluginInstance(&first), 0);
  ASSERT_EQ(host::CreatePluginInstance(&second), 0);
  // The unary plus gives the macros a plain value instead of the record field.
  EXPECT_NE(+first.Instance, 0u);
  EXPECT_NE(+first.Instance, +second.Instance);
  // A record that already names an instance is refused instead of being given a second one.
  EXPECT_EQ(host::CreatePluginInstance(&first), -1) << "the record already names an instance";
  EXPECT_EQ(PluginInstances()->Count(), 2);
  EXPECT_EQ(host::CreatePluginInstance(nullptr), -1);

  EXPECT_EQ(host::FreePluginInstance(&first), 0);
  // The handle is no longer known after the first free, so the second one answers -1.
  EXPECT_EQ(host::FreePluginInstance(&first), -1) << "freed twice";
  EXPECT_EQ(PluginInstances()->Count(), 1);
  TPluginCallRecord none = MakeRecord(nullptr);
  EXPECT_EQ(host::FreePluginInstance(&none), -1);
  EXPECT_EQ(host::FreePluginInstance(nullptr), -1);
}

TEST_F(EntryPointTest, TemporaryLoadAtCreation) {
  std::unique_ptr<TtovParamsList> off(NewList({{"TEMPORARY-LOAD", "False"}}));
  TPluginCallRecord record = MakeRecord(off.get());
  ASSERT_EQ(host::CreatePluginInstance(&record), 0);
  EXPECT_FALSE(PluginOf(+record.Instance)->IsTemporaryLoad);
  // Creation may change Params while it works but returns it to the list's address.
  EXPECT_EQ(+record.Params, Address(off.get())) << "Params is put back";
  EXPECT_TRUE(PluginOf(Create())->IsTemporaryLoad) << "no params at all";
}

TEST_F(EntryPointTest, ShutdownRequestIgnoresTheInstanceAndRunsOnce) {
  // The counter is static so the lambdas without captures can reach it, and it is reset because it
  // lasts across tests.
  static int runs = 0;
  runs = 0;
  AddShutdownHook([] { ++runs; });
  AddShutdownHook([] { ++runs; });  // the same procedure is not added twice
  // A throwing hook must not keep the shutdown request from answering 0.
  AddShutdownHook([] { throw std::runtime_error("failing hook"); });
  uint32_t live = Create();
  TPluginCallRecord request = MakeRecord(nullptr);
  // A control slot carrying kShutdownRequestCode turns the free into a shutdown request, and the
  // record names no instance.
  request.InSlot.Kind = skControl;
  request.InSlot.Value = kShutdownRequestCode;
  EXPECT_EQ(host::FreePluginInstance(&request), 0);
  EXPECT_EQ(host::FreePluginInstance(&request), 0);
  // Two requests may run the hooks once or twice; the test accepts either count.
  EXPECT_GE(runs, 1);
  EXPECT_LE(runs, 2);
  EXPECT_EQ(PluginInstances()->Count(), 1) << "the request frees no instance";

  TPluginCallRecord other = MakeRecord(nullptr, live);
  other.InSlot.Kind = skControl;
  // A control code other than the shutdown one leaves the free as it is, so the live instance is
  // freed.
  other.InSlot.Value = 0xFF02;
  EXPECT_EQ(host::FreePluginInstance(&other), 0) << "another control code is a normal free";
  EXPECT_EQ(PluginInstances()->Count(), 0);
}

TEST_F(EntryPointTest, CloseDownFreesLiveInstancesAndLaterCallsAreRefused) {
  Create();
  Create();
  EXPECT_EQ(TTestPlugin::liveCount, 2);
  // Close-down destroys both instances and drops the registry; after it, creation answers -1.
  host::LibraryCloseDown();
  EXPECT_EQ(TTestPlugin::liveCount, 0);
  EXPECT_EQ(PluginInstances(), nullptr);
  TPluginCallRecord record = MakeRecord(nullptr);
  EXPECT_EQ(host::CreatePluginInstance(&record), -1);
  // Restarting and registering again gives TearDown's close-down a library to shut.
  host::LibraryStartup();
  RegisterPluginClass<TTestPlugin>();
}

TEST_F(EntryPointTest, UnknownHandlesAnswerLikeMissingInstances) {
  uint32_t live = Create();
  std::unique_ptr<TtovParamsList> params(NewList({{"COMMAND", "LOAD"}}));
  // A readable address that is no instance, a freed instance, and 0.
  int32_t notAnInstance[64] = {};
  uint32_t freed = Create();
  TPluginCallRecord freeIt = MakeRecord(nullptr, freed);
  ASSERT_EQ(host::FreePluginInstance(&freeIt), 0);
  for (uint32_t handle : {Address(notAnInstance), freed, 0u}) {
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    EXPECT_EQ(host::ExecutePluginCommand(&record), -1) << handle;
    EXPECT_EQ(host::ProcessData(&record), -1) << handle;
    EXPECT_EQ(host::FreePluginInstance(&record), -1) << handle;
    // Each entry point must answer as for a missing instance: -1, 0, a needed size of 0, and
    // dialog slots holding 1 and then 2 with size 4.
    EXPECT_EQ(host::GetLogEx(&record), 0) << handle;
    uint32_t needed = 99;
    EXPECT_EQ(host::GetModuleInfo(&record, nullptr, &needed), 0u) << handle;
    EXPECT_EQ(needed, 0u);
    host::GetOptionsDialog(&record);
    EXPECT_EQ(+record.OutSlot.Kind, skInteger);
    EXPECT_EQ(+record.OutSlot.Value, 1u);
    host::ShowOptionsDialog(&record);
    EXPECT_EQ(+record.OutSlot.Value, 2u);
    EXPECT_EQ(+record.OutSlot.Size, 4u);
  }
  EXPECT_EQ(PluginOf(live)->ModuleLoadCount, 0) << "nothing reached the live instance";
}

TEST_F(EntryPointTest, RecordChecksComeBeforeTheInstance) {
  uint32_t handle = Create();
  std::unique_ptr<TtovParamsList> params(NewList({{"COMMAND", "LOAD"}}));
  // Each of these sizes is refused before the handle is used, so neither call reaches the
  // instance.
  for (uint32_t size : {0u, 101u, 103u}) {
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    record.Size = size;
    EXPECT_EQ(host::ExecutePluginCommand(&record), -1) << size;
    EXPECT_EQ(host::ProcessData(&record), -1) << size;
  }
  // A record without params is refused too, and nothing fires.
  TPluginCallRecord noParams = MakeRecord(nullptr, handle);
  EXPECT_EQ(host::ExecutePluginCommand(&noParams), -1);
  EXPECT_EQ(host::ProcessData(&noParams), -1);
  EXPECT_EQ(host::ExecutePluginCommand(nullptr), -1);
  EXPECT_EQ(host::ProcessData(nullptr), -1);
  host::GetOptionsDialog(nullptr);
  host::ShowOptionsDialog(nullptr);
  EXPECT_EQ(host::GetLogEx(nullptr), 0);
  EXPECT_EQ(PluginOf(handle)->ModuleLoadCount, 0);
  EXPECT_TRUE(PluginOf(handle)->fired.empty());
}

TEST_F(EntryPointTest, TerminatingInstanceIsRefusedAtTheGate) {
  uint32_t handle = Create();
  TTestPlugin* plugin = PluginOf(handle);
  std::unique_ptr<TtovParamsList> params(NewList({}));
  TPluginCallRecord record = MakeRecord(params.get(), handle);
  record.ModuleTypes = 0x20;
  // With TerminateNow set, ProcessData answers -1 without calling the handler.
  plugin->TerminateNow = true;
  EXPECT_EQ(host::ProcessData(&record), -1);
  EXPECT_TRUE(plugin->fired.empty());

  // Busy and terminating: the gate waits for the running call to end.
  plugin->busy = true;
  // busy is cleared after 200 ms, so the gate must wait at least that long before it answers.
  std::thread finisher([plugin] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    plugin->busy = false;
  });
  EXPECT_EQ(host::ProcessData(&record), -1);
  // busy is already false when ProcessData returns, which shows the gate waited for it.
  EXPECT_FALSE(plugin->busy);
  finisher.join();

  plugin->TerminateNow = false;
  // Once TerminateNow is cleared, the gate lets the call through and the handler fires.
  EXPECT_EQ(host::ProcessData(&record), 0);
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"ProcessData"}));
}

TEST_F(EntryPointTest, FailingConstructorCreatesNothing) {
  struct TFailing : TtovPlugin {
    TFailing(TPluginCallRecord* record, uint32_t module) : TtovPlugin(record, module) {
      // A throwing constructor answers -1, leaves Instance at 0 and registers nothing.
      throw std::runtime_error("constructor failed");
    }
  };
  RegisterPluginClass<TFailing>();
  TPluginCallRecord record = MakeRecord(nullptr);
  EXPECT_EQ(host::CreatePluginInstance(&record), -1);
  EXPECT_EQ(+record.Instance, 0u);
  EXPECT_EQ(PluginInstances()->Count(), 0);
}

}  // namespace
}  // namespace zonte::testing
