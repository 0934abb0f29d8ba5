// A plug-in class for the tests: records which events fired with what, and
// lets each test decide what its handlers answer or raise. Plus small
// builders for call records and params lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/call_record.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "params/params_list.h"

namespace zonte::testing {

class TTestPlugin : public TtovPlugin {
 public:
  TTestPlugin(TPluginCallRecord* record, uint32_t moduleHandle);
  ~TTestPlugin() override;

  // Names of the events fired, in order ("Load", "Unload", "Command:X", ...).
  std::vector<std::string> fired;
  // What the call-type handlers do: set the result, or raise.
  std::function<void(TPluginCallRecord*, int32_t&)> onLoad, onUnload, onProcess;
  std::function<void(const std::string&, TPluginCallRecord*, int32_t&)> onCommand, onEvent;
  // The InSlot as the processing handler saw it.
  TPluginDataSlot seenInSlot{};
  uint8_t seenCallFlags = 0;
  uint8_t stateChangedTypes = 0;

  // Clears the slots that the constructor assigned.
  void ClearEvents();

  static int liveCount;

 private:
  void Load(TtovPlugin*, TPluginCallRecord* record, int32_t& result);
  void Unload(TtovPlugin*, TPluginCallRecord* record, int32_t& result);
  void Process(TtovPlugin*, TPluginCallRecord* record, const TProcessingSnapshot&, int32_t& result);
  void Command(TtovPlugin*, const std::string& name, TPluginCallRecord* record, int32_t& result);
  void Event(TtovPlugin*, const std::string& type, TPluginCallRecord* record, int32_t& result);
  void Notify(const char* what) { fired.push_back(what); }
};

// Log lines written through the instance, collected process-wide.
struct TLoggedLine {
  TtovPlugin* plugin;
  int level;
  std::string text;
};
void CaptureLog();
std::vector<TLoggedLine> TakeLog();

// A record with Size 102 and the given Params address.
TPluginCallRecord MakeRecord(const void* params = nullptr, uint32_t instance = 0);
uint32_t Address(const void* pointer);

// A list with the given (name, text value) items.
TtovParamsList* NewList(std::initializer_list<std::pair<std::string, std::string>> items);
// The value of an item of a list as ANSI text; "<none>" when absent.
std::string TextOf(const TtovParamsList& list, const std::string& name);

// The library started with TTestPlugin as its class, the log captured and
// one instance created; the library closes down after each test.
class TestPluginInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    host::LibraryStartup();
    RegisterPluginClass<TTestPlugin>();
    CaptureLog();
    TPluginCallRecord create = MakeRecord(nullptr);
    ASSERT_EQ(host::CreatePluginInstance(&create), 0);
    handle = create.Instance;
    plugin = reinterpret_cast<TTestPlugin*>(static_cast<uintptr_t>(handle));
  }
  void TearDown() override { host::LibraryCloseDown(); }

  uint32_t handle = 0;
  TTestPlugin* plugin = nullptr;
};

}  // namespace zonte::testing
