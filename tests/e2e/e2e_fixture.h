// One plug-in instance of the real library, driven through its exports by
// the host driver as a host drives it: load with an INI file, commands,
// ProcessData with lists in the record's slots, and the log collected with
// GetLogEx; records, lists and buffers above 2 GB.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/call_record.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "support/abi_host.h"
#include "tools/host_driver/host_entry.h"
#include "tools/host_driver/plugin_instance.h"

namespace zonte::testing {

class TPluginFixture : public ::testing::Test {
 protected:
  // iniPrefix names the test's INI file, followed by the test's own name.
  explicit TPluginFixture(std::string iniPrefix) : iniPrefix_(std::move(iniPrefix)) {}

  void SetUp() override {
    ASSERT_TRUE(library_) << library_.Error();
    ASSERT_EQ(instance_.Create(), 0);
    iniFile_ = iniPrefix_ +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               ".ini";
    std::remove(iniFile_.c_str());
    host_driver::ClearSentBlocks();
  }
  void TearDown() override {
    if (instance_.Handle() != 0) {
      Command({{"COMMAND", "UNLOAD"}});
      EXPECT_EQ(instance_.Free(), 0);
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

  int32_t Command(const host_driver::TItems& items) { return instance_.Command(items); }

  // Both slots as the host chooses: kind 8 with a list object or kind 9 with
  // the address of a variable holding an interface.
  int32_t ProcessSlots(uint8_t inKind, uint32_t inValue, uint8_t outKind, uint32_t outValue) {
    return instance_.ProcessSlots(inKind, inValue, outKind, outValue, &lastRecord_);
  }
  int32_t Process(TtovParamsList& in, TtovParamsList& out) {
    return instance_.Process(in, out, &lastRecord_);
  }

  std::vector<std::string> TakeLog() {
    const std::string text = instance_.TakeLog();
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }

  TPluginLibrary library_{LibraryBesideProgram(), HighPlacement()};
  host_driver::TPluginInstance instance_{library_};
  std::string iniFile_;
  TPluginCallRecord lastRecord_{};

 private:
  std::string iniPrefix_;
};

}  // namespace zonte::testing
