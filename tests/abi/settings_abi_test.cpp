// The settings store through the exports, read back by Windows itself:
// GetPrivateProfileStringA for INI files and RegQueryValueExA for the
// registry, readers that share no code with the library's own storage.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/abi_host.h"
#include "tools/host_driver/plugin_instance.h"

namespace zonte::testing {
namespace {

constexpr char kRegistryPath[] = "Software\\Zonte ABI test\\Settings";

class SettingsAbiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_) << library_.Error();
    ASSERT_EQ(instance_.Create(), 0);
    iniFile_ = TempFilePath("zonte-settings-abi", ".ini");
    DeleteFileA(iniFile_.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRegistryPath);
    RegDeleteTreeA(HKEY_CURRENT_USER, kRegistryPath);
  }
  void TearDown() override {
    Command({{"COMMAND", "UNLOAD"}, {"INI-FILE", iniFile_}});
    instance_.Free();
    DeleteFileA(iniFile_.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRegistryPath);
    RegDeleteTreeA(HKEY_CURRENT_USER, kRegistryPath);
  }

  int32_t Command(const host_driver::TItems& items) { return instance_.Command(items); }

  std::string Ini(const char* key) {
    char buffer[512];
    GetPrivateProfileStringA("Common", key, "<absent>", buffer, sizeof buffer, iniFile_.c_str());
    return buffer;
  }
  // The key under whichever root the library could write (the first root is
  // the local machine, the second the current user).
  HKEY OpenStored() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegistryPath, 0, KEY_READ, &key) == ERROR_SUCCESS)
      return key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRegistryPath, 0, KEY_READ, &key) == ERROR_SUCCESS)
      return key;
    return nullptr;
  }

  TPluginLibrary library_{LibraryBesideProgram(), HighPlacement()};
  host_driver::TPluginInstance instance_{library_};
  std::string iniFile_;
};

// SAVE-SETTINGS-NOW saves and still answers -2, "not handled": the host's
// contract keeps that result for it.
constexpr int32_t kSaveNowResult = -2;

TEST_F(SettingsAbiTest, SavingIntoANewIniFileWritesEveryDefault) {
  // A missing INI file is read from the registry: from a key nobody writes,
  // since the registry is shared by every program of the Wine prefix.
  ASSERT_EQ(Command({{"COMMAND", "LOAD"},
                     {"REGISTRY-PATH", "Software\\Zonte ABI test\\Defaults"},
                     {"INI-FILE", iniFile_}}),
            0);
  ASSERT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", iniFile_}}), kSaveNowResult);
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"Left", "314"},
      {"Top", "184"},
      {"Width", "478"},
      {"Height", "427"},
      {"Format", "0"},
      {"Compact", "True"},
      {"Add leading", "True"},
      {"Leading", "#0D#0A"},
      {"Set item", "True"},
      {"Parser item", "FULL_DATA_PACKET"},
      {"Send data source", "False"},
      {"Data source", "COM1"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Ini(key), value) << key;
}

TEST_F(SettingsAbiTest, SavingIntoTheRegistryUsesItsValueTypes) {
  ASSERT_EQ(Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}}), 0);
  ASSERT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}}), kSaveNowResult);
  HKEY key = OpenStored();
  ASSERT_NE(key, nullptr);
  DWORD type = 0, number = 99, size = sizeof number;
  EXPECT_EQ(
      RegQueryValueExA(key, "Format", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number, 0u);
  for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
           {"Compact", "True"}, {"Leading", "#0D#0A"}}) {
    char buffer[256] = {};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS)
        << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << name;
    EXPECT_EQ(std::string(buffer), text) << name;
  }
  RegCloseKey(key);
}

TEST_F(SettingsAbiTest, AMissingIniFileIsReadFromTheRegistryAndCreatedByTheNextSave) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRegistryPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD csv = 2;
  RegSetValueExA(key, "Format", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&csv), sizeof csv);
  RegCloseKey(key);
  ASSERT_EQ(
      Command({{"COMMAND", "LOAD"}, {"REGISTRY-PATH", kRegistryPath}, {"INI-FILE", iniFile_}}), 0);
  EXPECT_EQ(GetFileAttributesA(iniFile_.c_str()), INVALID_FILE_ATTRIBUTES)
      << "a load writes nothing";
  ASSERT_EQ(Command({{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", iniFile_}}), kSaveNowResult);
  EXPECT_EQ(Ini("Format"), "2") << "the value read from the registry, saved into the new file";
}

}  // namespace
}  // namespace zonte::testing
