// An instance's lifetime under calls that overlap: counted references keep
// it alive for every running call, the gate counts the running ProcessData
// calls, and close-down waits for none. Also the losses the entry points
// and the base object report instead of swallowing them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "params/params_list.h"
#include "support/host_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

// A door that handlers wait at until the test opens it.
class TLatch {
 public:
  // Counts one more handler at the door and wakes whoever waits for arrivals.
  void Arrive() {
    std::lock_guard<std::mutex> guard(mutex_);
    ++arrived_;
    changed_.notify_all();
  }
  // Waits at most 60 s for count arrivals; the ASSERT fails the test if they do not come in time.
  void AwaitArrivals(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_ >= count; }));
  }
  void Open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Returns after 60 s even if Open was never called, so a stuck test still ends.
  void AwaitOpen() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // arrived_ and open_ are read and written only under mutex_.
  int arrived_ = 0;
  bool open_ = false;
};

class LifetimeTest : public TestPluginInstance {
 protected:
  // Both lists live only for the call, and the in-slot points at a params object holding A=1.
  int32_t Process(uint32_t instance) {
    std::unique_ptr<TtovParamsList> params(NewList({})), in(NewList({{"A", "1"}}));
    TPluginCallRecord record = MakeRecord(params.get(), instance);
    record.ModuleTypes = 0x20;
    record.InSlot.Kind = skParamsObject;
    record.InSlot.Value = Address(in.get());
    return host::ProcessData(&record);
  }
  int32_t Command(uint32_t instance,
                  std::initializer_list<std::pair<std::string, std::string>> items) {
    std::unique_ptr<TtovParamsList> params(NewList(items));
    TPluginCallRecord record = MakeRecord(params.get(), instance);
    return host::ExecutePluginCommand(&record);
  }
  // A free needs no params; only the handle matters.
  int32_t Free(uint32_t instance) {
    TPluginCallRecord record = MakeRecord(nullptr, instance);
    return host::FreePluginInstance(&record);
  }
  // The texts of the log lines at level 1.
  static std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const TLoggedLine& line : TakeLog())
      if (line.level == 1) lines.push_back(line.text);
    return lines;
  }
};

TEST_F(LifetimeTest, AFreeFromInsideACallLeavesTheDestructionToTheCall) {
  plugin->onProcess = [this](TPluginCallRecord*, int32_t& result) {
    // The free made from inside the handler answers 0 at once, and the instance stays alive.
    EXPECT_EQ(Free(handle), 0) << "the free from inside the call neither waits nor fails";
    EXPECT_EQ(TTestPlugin::liveCount, 1) << "the running call still has its instance";
    // After the free, the handle answers -1 even while the call that holds the instance is still
    // running.
    EXPECT_EQ(Process(handle), -1) << "later calls answer as for an unknown handle";
    EXPECT_EQ(Free(handle), -1);
    result = 7;
  };
  EXPECT_EQ(Process(handle), 7);
  // The instance is destroyed only as the outer call returns.
  EXPECT_EQ(TTestPlugin::liveCount, 0) << "the call that left last destroyed it";
}

TEST_F(LifetimeTest, TheLastCallToLeaveDestroysTheInstanceOnItsThread) {
  TLatch latch;
  std::thread::id destroyedOn;
  struct TWatched : TTestPlugin {
    using TTestPlugin::TTestPlugin;
    std::thread::id* destroyedOn = nullptr;
    // The destructor records the thread it runs on, and the test compares that thread with the
    // caller's.
    ~TWatched() override { *destroyedOn = std::this_thread::get_id(); }
  };
  RegisterPluginClass<TWatched>();
  TPluginCallRecord create = MakeRecord(nullptr);
  ASSERT_EQ(host::CreatePluginInstance(&create), 0);
  auto* watched = reinterpret_cast<TWatched*>(static_cast<uintptr_t>(+create.Instance));
  watched->destroyedOn = &destroyedOn;
  watched->onProcess = [&](TPluginCallRecord*, int32_t&) {
    latch.Arrive();
    latch.AwaitOpen();
  };
  std::thread::id callThread;
  std::thread caller([&] {
    callThread = std::this_thread::get_id();
    EXPECT_EQ(Process(create.Instance), 0);
  });
  // The free is sent only once the handler is known to be inside the call.
  latch.AwaitArrivals(1);
  EXPECT_EQ(Free(create.Instance), 0);
  // A default thread id means the destructor has not run yet.
  EXPECT_EQ(destroyedOn, std::thread::id()) << "not while the call runs";
  latch.Open();
  caller.join();
  EXPECT_EQ(destroyedOn, callThread);
}

TEST_F(LifetimeTest, TheGateCountsEveryRunningCall) {
  TLatch latch;
  // A handler of its own: the test plugin's records are for one thread at a time.
  plugin->OnProcessData = TProcessDataEvent::Of(
      [](void* latch, TtovPlugin*, TPluginCallRecord*, const TProcessingSnapshot&, int32_t&) {
        static_cast<TLatch*>(latch)->Arrive();
        static_cast<TLatch*>(latch)->AwaitOpen();
      },
      &latch);
  std::thread first([&] { EXPECT_EQ(Process(handle), 0); });
  std::thread second([&] { EXPECT_EQ(Process(handle), 0); });
  latch.AwaitArrivals(2);
  // Both calls are inside the handler at once, so the gate counts 2.
  EXPECT_EQ(plugin->busy, 2);
  EXPECT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), 0);
  // LOAD and UNLOAD both succeed while the two calls are running; the UNLOAD leaves the instance
  // terminating.
  EXPECT_EQ(Command(handle, {{"COMMAND", "UNLOAD"}}), 0);
  EXPECT_TRUE(plugin->BusyAndTerminating()) << "a new call waits at the gate";
  // EnterProcessing refuses a new call while the instance is terminating.
  EXPECT_FALSE(plugin->EnterProcessing()) << "and is then refused";
  latch.Open();
  first.join();
  second.join();
  EXPECT_EQ(plugin->busy, 0);
  EXPECT_FALSE(plugin->BusyAndTerminating());
  // The running calls have finished and the instance is unloaded, so a new call answers -1.
  EXPECT_EQ(Process(handle), -1);
}

TEST_F(LifetimeTest, CloseDownLeavesAnInstanceWithARunningCallToThatCall) {
  TLatch latch;
  plugin->onProcess = [&](TPluginCallRecord*, int32_t&) {
    latch.Arrive();
    latch.AwaitOpen();
  };
  std::thread caller([&] { EXPECT_EQ(Process(handle), 0); });
  latch.AwaitArrivals(1);
  // Close-down does not wait for the running call and does not free its instance.
  host::LibraryCloseDown();
  EXPECT_EQ(TTestPlugin::liveCount, 1)
      << "close-down waits for nothing and frees no running instance";
  latch.Open();
  caller.join();
  // The instance goes when the call leaves, after close-down is over.
  EXPECT_EQ(TTestPlugin::liveCount, 0);
  // Restarts the library so the rest of the test run has one.
  host::LibraryStartup();
}

// Losses reported: the result stays as it was, one error line says what was lost and why.

TEST_F(LifetimeTest, UnloadReportsAFailedSaveAndAFailedUnloadHandler) {
  // The save fails and the unload handler fails, yet UNLOAD still answers 0 and logs one line for
  // each, the save first.
  plugin->OnSaveSettingsNow = TPluginNotifyEvent::Of(
      [](void*, TtovPlugin*) { throw std::runtime_error("disk full"); }, plugin);
  plugin->onUnload = [](TPluginCallRecord*, int32_t&) { throw std::runtime_error("state busy"); };
  ASSERT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), 0);
  TakeLog();
  EXPECT_EQ(Command(handle, {{"COMMAND", "UNLOAD"}, {"INI-FILE", "other.ini"}}), 0);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>(
                              {"{UNLOAD} The settings were not saved to other.ini: disk full",
                               "{UNLOAD} The unload handler failed: state busy"}));
}

TEST_F(LifetimeTest, AFailureOutsideTheHandlerIsReportedOncePerLoad) {
  HostList in;
  in.PutText("A", "1");
  // Each GetItem on this host list fails, so ProcessData fails before its handler runs.
  in.failMethod = "GetItem";
  // The layout matches what a host passes: the interface reference, then filler bytes.
  struct {
    ItovParamsListW* intf;
    uint32_t filler[5];
  } variable{in.W(), {}};
  std::unique_ptr<TtovParamsList> params(NewList({}));
  auto call = [&] {
    TPluginCallRecord record = MakeRecord(params.get(), handle);
    record.ModuleTypes = 0x04;  // closes an open packet: reads the last item
    record.InSlot.Kind = skParamsList;
    record.InSlot.Value = Address(&variable);
    return host::ProcessData(&record);
  };
  ASSERT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), 0);
  TakeLog();
  EXPECT_EQ(call(), -3);
  // The second failure answers -3 again but adds no second log line.
  EXPECT_EQ(call(), -3);
  std::vector<std::string> lines = ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << "once per cause";
  EXPECT_EQ(lines[0].rfind("{PROCESS} The packets of a call were not processed: ", 0), 0u)
      << lines[0];
  // Only the earlier Load event is recorded, so the ProcessData handler never ran.
  EXPECT_TRUE(plugin->fired.size() == 1) << "the handler never ran";  // "Load"
  ASSERT_EQ(Command(handle, {{"COMMAND", "UNLOAD"}}), 0);
  // A new UNLOAD and LOAD pair lets the same failure be logged once more.
  ASSERT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), 0);
  TakeLog();
  EXPECT_EQ(call(), -3);
  EXPECT_EQ(ErrorLines().size(), 1u) << "reported again after the next LOAD";
}

TEST_F(LifetimeTest, AFailedCommandIsReportedAndANestedOneIsNot) {
  HostList params;
  params.PutText("COMMAND", "ITEMS");
  params.PutText("RESULT", "");
  params.failMethod = "GetValue";
  params.failAt = 2;  // TEMPORARY-LOAD and COMMAND are read; the command's first read fails
  struct {
    ItovParamsListA* intf;
    uint32_t filler[5];
  } variable{params.A(), {}};
  TPluginCallRecord record = MakeRecord(nullptr, handle);
  record.Params = Address(&variable);
  // The failed read answers -3 and logs one line naming ITEMS.
  EXPECT_EQ(host::ExecutePluginCommand(&record), -3);
  std::vector<std::string> lines = ErrorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("{ITEMS} The command was not completed: ", 0), 0u) << lines[0];

  plugin->onCommand = [this](const std::string&, TPluginCallRecord*, int32_t& result) {
    // The handler sends a nested ITEMS and returns its refusal as the outer result.
    result = Command(handle, {{"COMMAND", "ITEMS"}});
  };
  EXPECT_EQ(Command(handle, {{"COMMAND", "OUTER"}}), -3) << "the nested command's answer";
  // Refusing the nested command writes nothing to the log.
  EXPECT_TRUE(TakeLog().empty()) << "a refused nested command loses nothing";
}

// A LOAD or UNLOAD that answers -3 leaves the instance as it was: a failed
// LOAD can be sent again, and after a failed UNLOAD processing goes on.
TEST_F(LifetimeTest, AFailedLoadOrUnloadChangesNothing) {
  // The reads before LOAD's own: TEMPORARY-LOAD, COMMAND, LANGUAGE,
  // MSG-PROC-HANDLE, OWNER-FORM; before UNLOAD's: the same less LANGUAGE.
  auto failingCommand = [&](const char* name, int readThatFails) {
    HostList params;
    params.PutText("COMMAND", name);
    params.failMethod = "GetValue";
    params.failAt = readThatFails;
    struct {
      ItovParamsListA* intf;
      uint32_t filler[5];
    } variable{params.A(), {}};
    TPluginCallRecord record = MakeRecord(nullptr, handle);
    record.Params = Address(&variable);
    return host::ExecutePluginCommand(&record);
  };
  EXPECT_EQ(failingCommand("LOAD", 5), -3) << "its first start parameter cannot be read";
  // A LOAD that fails reading its arguments leaves ModuleLoadCount at 0.
  EXPECT_EQ(plugin->ModuleLoadCount, 0);
  plugin->onLoad = [](TPluginCallRecord*, int32_t&) { throw std::runtime_error("no settings"); };
  EXPECT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), -3) << "the handler fails";
  EXPECT_EQ(plugin->ModuleLoadCount, 0);
  // With no handler, LOAD succeeds and the count becomes 1.
  plugin->onLoad = nullptr;
  EXPECT_EQ(Command(handle, {{"COMMAND", "LOAD"}}), 0) << "sent again";
  EXPECT_EQ(plugin->ModuleLoadCount, 1);

  TakeLog();
  EXPECT_EQ(failingCommand("UNLOAD", 4), -3) << "its INI-FILE cannot be read";
  EXPECT_EQ(plugin->ModuleLoadCount, 1);
  // A failed UNLOAD does not set TerminateNow, so processing goes on.
  EXPECT_FALSE(plugin->TerminateNow);
  plugin->fired.clear();
  EXPECT_EQ(Process(handle), 0) << "the instance is still loaded";
  EXPECT_EQ(plugin->fired, std::vector<std::string>({"ProcessData"}));
  EXPECT_EQ(Command(handle, {{"COMMAND", "UNLOAD"}}), 0);
  // After a good UNLOAD the gate refuses ProcessData.
  EXPECT_EQ(Process(handle), -1) << "unloaded now";
}

TEST_F(LifetimeTest, AFailedOptionsDialogKeepsItsStatusAndSaysWhy) {
  // The form handler throws, but the slot still gets integer 1 and the log gets one error line
  // naming the cause.
  plugin->OnGetOptionsForm =
      TGetOptionsFormEvent::Of([](void*, TtovPlugin*, TPluginCallRecord*, std::string&,
                                  std::string&) { throw std::runtime_error("form missing"); },
                               plugin);
  TPluginCallRecord record = MakeRecord(nullptr, handle);
  host::GetOptionsDialog(&record);
  EXPECT_EQ(+record.OutSlot.Kind, skInteger);
  EXPECT_EQ(+record.OutSlot.Value, 1u) << "the status the host has always read";
  EXPECT_EQ(ErrorLines(), std::vector<std::string>(
                              {"{OPTIONS} The options dialog was not delivered: form missing"}));
}

}  // namespace
}  // namespace zonte::testing
