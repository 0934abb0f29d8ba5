// The encoder plug-in tells its log what it lost: settings that could not be
// saved (a registry key that refuses writes, an INI file that cannot be
// written, no store at all), where the command that saved answers -3, and
// values left out of a packet, where processing goes on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/params_access.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/registry.h"
#include "plugin/a_plugin.h"
#include "support/scratch_folder.h"

namespace zonte::testing {
namespace {

using platform::RegistryHive;

// Key path under the local machine hive; the tests open it to check what the plug-in stored.
constexpr const char* kRegistryPath = "\\Software\\Zonte Losses Test";

class PluginLossesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetRegistryStandIn();
    host::LibraryStartup();
    RegisterZontePlugin();
    // With instance 0 and no params, the create call fills Instance with the new handle.
    TPluginCallRecord create = Record(nullptr, 0);
    ASSERT_EQ(host::CreatePluginInstance(&create), 0);
    handle_ = create.Instance;
  }
  // Closing the library down ends the instance; the registry is reset again so no values reach the
  // next test.
  void TearDown() override {
    host::LibraryCloseDown();
    platform::ResetRegistryStandIn();
  }

  static TPluginCallRecord Record(TtovParamsList* params, uint32_t instance) {
    TPluginCallRecord record{};
    // Size must be kCallRecordSize; Params carries the list's address in a 32-bit field.
    record.Size = kCallRecordSize;
    record.Params = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params));
    record.Instance = instance;
    return record;
  }
  // Builds a params list of ANSI values, such as COMMAND = LOAD, and returns the command's result
  // code.
  int32_t Command(std::initializer_list<std::pair<std::string, std::string>> items) {
    TtovParamsList params;
    for (const auto& [name, value] : items) params.Add(name, ole::Variant::FromAnsi(value));
    TPluginCallRecord record = Record(&params, handle_);
    return host::ExecutePluginCommand(&record);
  }
  // One packet A = value; the text stored in it.
  std::string Process(const ole::Variant& value) {
    TtovParamsList params, in, out;
    in.Add("A", value);
    in.Add("B", ole::Variant::FromAnsi("1"));
    TPluginCallRecord record = Record(&params, handle_);
    record.ModuleTypes = 0x20;
    // Both slots carry params objects: the packet comes in through in, and the encoded packet goes
    // out through out.
    record.InSlot.Kind = skParamsObject;
    record.InSlot.Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&in));
    record.OutSlot.Kind = skParamsObject;
    record.OutSlot.Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&out));
    EXPECT_EQ(host::ProcessData(&record), 0);
    const TtovParamsListItem* item = out.FindItem("FULL_DATA_PACKET");
    return item ? VariantText(item->Value()) : "<none>";
  }
  // The level-1 lines of the log, without the title.
  std::vector<std::string> ErrorLines() {
    TPluginCallRecord record = Record(nullptr, handle_);
    // A 64 KiB buffer in InSlot receives the log text; GetLogEx returns its length, and a
    // non-positive length is read as empty.
    std::vector<char> buffer(1 << 16);
    record.InSlot.Value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
    record.InSlot.Size = static_cast<uint32_t>(buffer.size());
    const int32_t length = host::GetLogEx(&record);
    std::vector<std::string> lines;
    std::string text(buffer.data(), length > 0 ? size_t(length) : 0);
    for (size_t pos = 0; pos < text.size();) {
      size_t end = text.find("\r\n", pos);
      std::string line = text.substr(pos, end - pos);
      pos = end + 2;
      // Only lines whose first byte is 2 are kept; that byte is stripped, along with the title
      // Zonte. after it when present.
      if (line.empty() || line[0] != 2) continue;
      const std::string title = "Zonte. ";
      lines.push_back(
          line.substr(1 + (line.compare(1, title.size(), title) == 0 ? title.size() : 0)));
    }
    return lines;
  }
  static bool StartsWith(const std::string& text, const std::string& start) {
    // rfind from position 0 can match only at the start.
    return text.rfind(start, 0) == 0;
  }

  uint32_t handle_ = 0;
};

TEST_F(PluginLossesTest, ARegistryKeyThatRefusesWritesLosesEveryValueAndSaysSo) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}}), 0);
  // A successful SAVE-SETTINGS-NOW answers -2, and the value Compact is then in the key.
  ASSERT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}}), -2);
  ASSERT_TRUE(ErrorLines().empty()) << "a save that works loses nothing";
  auto key = platform::RegistryKey::Open(RegistryHive::kLocalMachine, kRegistryPath, false);
  ASSERT_TRUE(key && key->ValueExists("Compact"));

  // From here on, writes to the local machine hive are refused, so every value fails.
  platform::SetRegistryWritesRefused(RegistryHive::kLocalMachine, true);
  EXPECT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}}), -3) << "a save that lost values failed";
  std::vector<std::string> lines = ErrorLines();
  // At least one value line plus the command's summary line, which comes last.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(),
            "{SAVE-SETTINGS-NOW} The command was not completed: settings were lost on their way "
            "to the registry key " +
                std::string(kRegistryPath));
  lines.pop_back();
  bool compact = false;
  for (const std::string& line : lines) {
    // Each remaining line reports one lost value; the Compact line also says its old value was
    // deleted.
    EXPECT_TRUE(StartsWith(line, "{SETTINGS} The value ")) << line;
    compact = compact || line == "{SETTINGS} The value Compact was not saved to the registry key " +
                                     std::string(kRegistryPath) +
                                     " and the value stored before was deleted: Cannot write the "
                                     "registry value Compact";
  }
  EXPECT_TRUE(compact) << lines[0];
  EXPECT_FALSE(key->ValueExists("Compact")) << "the store deleted it, as before";
}

TEST_F(PluginLossesTest, NoStoreToSaveIntoIsReported) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}}), 0);
  // With both hives denied no key opens, and only the summary line is logged.
  platform::SetRegistryAccessDenied(RegistryHive::kLocalMachine, true);
  platform::SetRegistryAccessDenied(RegistryHive::kCurrentUser, true);
  EXPECT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}}), -3);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>(
                              {"{SAVE-SETTINGS-NOW} The command was not completed: no registry key "
                               "could be opened for writing at " +
                               std::string(kRegistryPath)}));
}

TEST_F(PluginLossesTest, AnIniFileThatCannotBeWrittenIsReportedAtSaveAndAtUnload) {
  TScratchFolder folder;
  // The folder in the path does not exist, so the INI file cannot be written.
  const std::string unwritable = folder.File("missing folder/zonte.ini");
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}}), 0);
  const std::string lost = "{SETTINGS} The INI file " + unwritable +
                           " could not be written: the changes made to it were lost";
  const std::string why = "settings were lost on their way to the INI file " + unwritable;
  // The line about the lost INI changes comes before the command's summary line.
  EXPECT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", unwritable}}), -3);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>(
                              {lost, "{SAVE-SETTINGS-NOW} The command was not completed: " + why}));

  // UNLOAD naming another INI file saves the settings there; the unload
  // itself is done.
  EXPECT_EQ(Command({{"COMMAND", "UNLOAD"}, {"INI-FILE", unwritable}}), 0);
  EXPECT_EQ(ErrorLines(),
            std::vector<std::string>(
                {lost, "{UNLOAD} The settings were not saved to " + unwritable + ": " + why}));
}

TEST_F(PluginLossesTest, AValueLeftOutOfPacketsIsReportedOncePerLoad) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}}), 0);
  // Reading the log here discards what LOAD wrote, so later reads see only what follows.
  ErrorLines();
  ole::Variant array;  // an array never becomes a member
  // A vector of two I4 elements with lower bound 0.
  array.vt = ole::kVtI4 | ole::kVtArray;
  array.parray = ole::SafeArrayCreateVector(ole::kVtI4, 0, 2);
  // The packet keeps B and drops A, so only B appears.
  const std::string kept = "{\"B\":\"1\"}\r\n";
  EXPECT_EQ(Process(array), kept);
  EXPECT_EQ(Process(array), kept);
  const std::string line =
      "{PROCESS} The value A was left out of a packet: An array cannot be a member value";
  // Two packets with the same loss give only one line.
  EXPECT_EQ(ErrorLines(), std::vector<std::string>({line})) << "once per cause";
  ASSERT_EQ(Command({{"COMMAND", "UNLOAD"}}), 0);
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}}), 0);
  ErrorLines();
  EXPECT_EQ(Process(array), kept);
  // After UNLOAD and LOAD, the same loss is reported again.
  EXPECT_EQ(ErrorLines(), std::vector<std::string>({line})) << "again after the next LOAD";
}

}  // namespace
}  // namespace zonte::testing
