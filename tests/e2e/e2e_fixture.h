// One plug-in instance of the real library, driven through its exports as a
// host drives it: load with an INI file, commands, ProcessData with lists in
// the record's slots, and the log collected with GetLogEx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/call_record.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "support/abi_loader.h"
#include "support/high_memory.h"

namespace zonte::testing {

class TPluginFixture : public ::testing::Test {
 protected:
  using TEntry = abi::TRecordProc;

  // iniPrefix names the test's INI file, followed by the test's own name.
  explicit TPluginFixture(std::string iniPrefix) : iniPrefix_(std::move(iniPrefix)) {}

  void SetUp() override {
    module_ = platform::LoadModule(abi::LibraryPath());
    ASSERT_NE(module_, 0u) << platform::LastModuleError();
    create_ = Entry("CreatePluginInstance");
    free_ = Entry("FreePluginInstance");
    process_ = Entry("ProcessData");
    command_ = Entry("ExecutePluginCommand");
    getLog_ = Entry("GetLogEx");
    TtovParamsList params;
    TPluginCallRecord record = Record(&params);
    ASSERT_EQ(create_(&record), 0);
    instance_ = record.Instance;
    iniFile_ = iniPrefix_ +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               ".ini";
    std::remove(iniFile_.c_str());
  }
  void TearDown() override {
    if (instance_) {
      Command({{"COMMAND", "UNLOAD"}});
      TtovParamsList params;
      TPluginCallRecord record = Record(&params);
      EXPECT_EQ(free_(&record), 0);
    }
    std::remove(iniFile_.c_str());
  }

  // Loads the instance with an INI file holding these lines of [Common].
  void Load(const std::vector<std::string>& settings) {
    std::ofstream ini(iniFile_, std::ios::binary);
    ini << "[Common]\r\n";
    for (const std::string& line : settings) ini << line << "\r\n";
    ini.close();
    ASSERT_EQ(Command({{"COMMAND", "LOAD"},
                       {"INI-FILE", iniFile_},
                       {"HANDLE", std::to_string(platform::MainProgramModule())}}),
              0);
    TakeLog();
  }

  int32_t Command(const std::vector<std::pair<std::string, std::string>>& items) {
    HighPtr<TtovParamsList> params = MakeHigh<TtovParamsList>();
    for (const auto& [name, value] : items) params->Add(name, ole::Variant::FromAnsi(value));
    TPluginCallRecord record = Record(params.get());
    return command_(&record);
  }

  // Both slots as the host chooses: kind 8 with a list object or kind 9 with
  // the address of a variable holding an interface.
  int32_t ProcessSlots(uint8_t inKind, uint32_t inValue, uint8_t outKind, uint32_t outValue) {
    TtovParamsList params;
    TPluginCallRecord record = Record(&params);
    record.ModuleTypes = 1u << 5;
    record.InSlot.Kind = inKind;
    record.InSlot.Value = inValue;
    record.OutSlot.Kind = outKind;
    record.OutSlot.Value = outValue;
    const int32_t result = process_(&record);
    lastRecord_ = record;
    return result;
  }
  int32_t Process(TtovParamsList& in, TtovParamsList& out) {
    return ProcessSlots(skParamsObject, Address(&in), skParamsObject, Address(&out));
  }

  std::vector<std::string> TakeLog() {
    TtovParamsList params;
    TPluginCallRecord record = Record(&params);
    HighBuffer buffer(1 << 16);
    record.InSlot.Value = Address(buffer.data());
    record.InSlot.Size = static_cast<uint32_t>(buffer.size());
    const int32_t n = getLog_(&record);
    std::vector<std::string> lines;
    const std::string text(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }

  TEntry Entry(const char* name) {
    TEntry entry(platform::ModuleProcAddress(module_, name));
    EXPECT_TRUE(entry) << name;
    return entry;
  }
  TPluginCallRecord Record(const void* params) {
    TPluginCallRecord record{};
    record.Size = kCallRecordSize;
    record.Instance = instance_;
    record.Params = Address(params);
    return record;
  }

  platform::ModuleHandle module_ = 0;
  TEntry create_{}, free_{}, process_{}, command_{}, getLog_{};
  uint32_t instance_ = 0;
  std::string iniFile_;
  TPluginCallRecord lastRecord_{};

 private:
  std::string iniPrefix_;
};

}  // namespace zonte::testing
