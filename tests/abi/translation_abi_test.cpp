// Translation as the host sees it: a copy of the library in a folder of its
// own with a German language file beside it, whose log lines then read in
// German; and a "plugins.lng" beside the host program that supplies what the
// module's own file lacks while the module's own file wins for a shared key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "framework/call_record.h"
#include "platform/platform.h"
#include "support/abi_host.h"
#include "support/host_list.h"

namespace zonte::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A copy of the library in a scratch folder, loaded from there, with its own
// language file beside it; "plugins.lng" beside this program while it lives.
class TLibraryCopy {
 public:
  TLibraryCopy(const std::string& ownLanguageFile, const std::string& pluginsLanguageFile) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(::testing::TempDir()) / (std::string("zonte-transl-abi-") + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path original(LibraryBesideProgram());
    // Named zonte.* on both systems, so that its own file is zonte.lng.
    const fs::path copy = folder_ / ("zonte" + original.extension().string());
    fs::copy_file(original, copy);
    if (!ownLanguageFile.empty()) WriteFile(folder_ / "zonte.lng", ownLanguageFile);
    const std::string program = platform::HostProcessFileName();
    plugins_ = fs::path(program).parent_path() / "plugins.lng";
    fs::remove(plugins_);
    if (!pluginsLanguageFile.empty()) WriteFile(plugins_, pluginsLanguageFile);
    library.emplace(copy.string(), HighPlacement());
    EXPECT_TRUE(*library) << library->Error();
    host.emplace(*library);
  }
  ~TLibraryCopy() {
    host.reset();
    library.reset();
    fs::remove(plugins_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  bool Loaded() const { return bool(*library); }

  // A loaded instance with this program as its host.
  uint32_t LoadedInstance(uint32_t window) {
    const uint32_t instance = host->NewInstance();
    // The registry is shared by every program of the Wine prefix: a key of our own.
    EXPECT_EQ(host->Command(instance, {{"COMMAND", "LOAD"},
                                       {"REGISTRY-PATH", "Software\\Zonte ABI test\\Translation"},
                                       {"HANDLE", std::to_string(platform::MainProgramModule())},
                                       {"MSG-PROC-HANDLE", std::to_string(window)}}),
              0);
    TakeLog(instance);
    return instance;
  }

  std::string TakeLog(uint32_t instance) { return library->TakeLog(instance); }

  // ProcessData with module type bit 2 and an empty list: "No data for processing".
  void LogNoData(uint32_t instance) { EXPECT_EQ(host->LogNoData(instance), 0); }

  // Sending to COM1 on, then one packet: the log tells of the redirection.
  std::string SendOnePacket(uint32_t instance) {
    const std::string ini = (folder_ / "settings.ini").string();
    EXPECT_EQ(host->Command(instance, {{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", ini}}), -2);
    EXPECT_FALSE(TurnSendingOn(ini).empty());
    EXPECT_EQ(
        host->Command(instance,
                      {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", ini}, {"NO-SAVE", "1"}}),
        -2);
    TakeLog(instance);
    EXPECT_EQ(host->ProcessPacket(instance), 0);
    return TakeLog(instance);
  }

  std::optional<TPluginLibrary> library;
  std::optional<TAbiHost> host;

 private:
  fs::path folder_, plugins_;
};

TEST(TranslationAbiTest, TheShippedGermanFileTranslatesTheLogLines) {
  const std::string sample = ReadFile(ZONTE_SAMPLE_LANGUAGE_FILE);
  ASSERT_FALSE(sample.empty());
  THostWindow window;
  TLibraryCopy library(sample, "");
  ASSERT_TRUE(library.Loaded());
  uint32_t instance = library.LoadedInstance(window.Handle());

  library.LogNoData(instance);
  const std::string noData = library.TakeLog(instance);
  EXPECT_NE(noData.find("Keine Daten zur Verarbeitung"), std::string::npos) << noData;
  EXPECT_EQ(noData.find("No data"), std::string::npos) << noData;

  const std::string sent = library.SendOnePacket(instance);
  EXPECT_NE(sent.find("Bytes werden an COM1 umgeleitet"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Redirecting"), std::string::npos) << sent;
}

TEST(TranslationAbiTest, WithoutTheModulesOwnFileNothingIsTranslated) {
  THostWindow window;
  TLibraryCopy library("",
                       "[Languages]\r\n$DE = Deutsch\r\nDefault = DE\r\n\r\n"
                       "EN:>No data for processing\r\nDE:>Keine Daten\r\n\r\n");
  ASSERT_TRUE(library.Loaded());
  uint32_t instance = library.LoadedInstance(window.Handle());
  library.LogNoData(instance);
  EXPECT_NE(library.TakeLog(instance).find("No data for processing"), std::string::npos);
}

TEST(TranslationAbiTest, TheHostsFileSuppliesWhatTheModulesFileLacks) {
  THostWindow window;
  TLibraryCopy library(
      "[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = DE\r\n\r\n"
      "EN:>No data for processing\r\nDE:>Keine Daten (Modul)\r\n\r\n",
      "[Languages]\r\n$DE = Deutsch\r\nDefault = DE\r\n\r\n"
      "EN:>No data for processing\r\nDE:>Keine Daten (Programm)\r\n\r\n"
      "EN:>Redirecting %d bytes to %s\r\nDE:>%d Bytes an %s (Programm)\r\n\r\n");
  ASSERT_TRUE(library.Loaded());
  uint32_t instance = library.LoadedInstance(window.Handle());
  library.LogNoData(instance);
  const std::string noData = library.TakeLog(instance);
  EXPECT_NE(noData.find("Keine Daten (Modul)"), std::string::npos) << noData;
  const std::string sent = library.SendOnePacket(instance);
  EXPECT_NE(sent.find("Bytes an COM1 (Programm)"), std::string::npos) << sent;
}

}  // namespace
}  // namespace zonte::testing
