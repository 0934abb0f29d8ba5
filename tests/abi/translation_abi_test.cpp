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
#include <sstream>
#include <string>
#include <vector>

#include "framework/call_record.h"
#include "support/abi_loader.h"
#include "test_host_list.h"

ZONTE_TEST_EXPORT int32_t ZozoRedave_SendDataEx(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                uint32_t, uint32_t) {
  return 0;
}

namespace zonte::abi {
namespace {

namespace fs = std::filesystem;

uint32_t Address(const void* pointer) {
  return uint32_t(reinterpret_cast<uintptr_t>(pointer));
}

struct TIntfVariable {
  void* intf;
  uint32_t filler[5] = {};
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Sending turned on in an INI file the plug-in saved: the sending switch gets
// the stored text of a switch that is on.
bool TurnSendingOn(const std::string& ini) {
  std::ifstream in(ini);
  std::vector<std::string> lines;
  std::string line, onText;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (line.rfind("Add leading=", 0) == 0) onText = line.substr(12);
  }
  std::ostringstream out;
  bool changed = false;
  for (std::string& l : lines) {
    if (l.rfind("Send data source=", 0) == 0 && !onText.empty()) {
      l = "Send data source=" + onText;
      changed = true;
    }
    out << l << "\r\n";
  }
  in.close();
  std::ofstream(ini, std::ios::binary) << out.str();
  return changed;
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
    const fs::path original(LibraryPath());
    // Named zonte.* on both systems, so that its own file is zonte.lng.
    const fs::path copy = folder_ / ("zonte" + original.extension().string());
    fs::copy_file(original, copy);
    if (!ownLanguageFile.empty()) WriteFile(folder_ / "zonte.lng", ownLanguageFile);
    const std::string program = platform::HostProcessFileName();
    plugins_ = fs::path(program).parent_path() / "plugins.lng";
    fs::remove(plugins_);
    if (!pluginsLanguageFile.empty()) WriteFile(plugins_, pluginsLanguageFile);
    module = platform::LoadModule(copy.string());
    EXPECT_NE(module, 0u) << copy << ": " << platform::LastModuleError();
    auto proc = [&](const char* name) { return platform::ModuleProcAddress(module, name); };
    create = TRecordProc(proc("CreatePluginInstance"));
    freeInstance = TRecordProc(proc("FreePluginInstance"));
    execute = TRecordProc(proc("ExecutePluginCommand"));
    process = TRecordProc(proc("ProcessData"));
    getLog = TRecordProc(proc("GetLogEx"));
  }
  ~TLibraryCopy() {
    if (module != 0) platform::UnloadModule(module);
    fs::remove(plugins_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static TPluginCallRecord Record(uint32_t params = 0, uint32_t instance = 0) {
    TPluginCallRecord record;
    std::memset(&record, 0, sizeof(record));
    record.Size = kCallRecordSize;
    record.Params = params;
    record.Instance = instance;
    return record;
  }

  int32_t Command(uint32_t instance,
                  std::initializer_list<std::pair<std::string, std::string>> items) {
    THostList list;
    for (const auto& [name, value] : items) list.PutText(name, value);
    TIntfVariable variable{list.A()};
    TPluginCallRecord record = Record(Address(&variable), instance);
    return execute(&record);
  }

  // A loaded instance with this program as its host.
  uint32_t LoadedInstance(uint32_t window) {
    TPluginCallRecord record = Record();
    EXPECT_EQ(create(&record), 0);
    // The registry is shared by every program of the Wine prefix: a key of our own.
    EXPECT_EQ(Command(record.Instance, {{"COMMAND", "LOAD"},
                                        {"REGISTRY-PATH", "Software\\Zonte ABI test\\Translation"},
                                        {"HANDLE", std::to_string(platform::MainProgramModule())},
                                        {"MSG-PROC-HANDLE", std::to_string(window)}}),
              0);
    TakeLog(record.Instance);
    return record.Instance;
  }

  std::string TakeLog(uint32_t instance) {
    testing::HighBuffer buffer(1 << 16);
    TPluginCallRecord record = Record(0, instance);
    record.InSlot.Value = Address(buffer.data());
    record.InSlot.Size = uint32_t(buffer.size());
    int32_t length = getLog(&record);
    return std::string(buffer.data(), length > 0 ? size_t(length) : 0);
  }

  // ProcessData with module type bit 2 and an empty list: "No data for processing".
  void LogNoData(uint32_t instance) {
    THostList params;
    TIntfVariable variable{params.A()};
    TPluginCallRecord record = Record(Address(&variable), instance);
    record.ModuleTypes = 0x04;
    EXPECT_EQ(process(&record), 0);
  }

  // Sending to COM1 on, then one packet: the log tells of the redirection.
  std::string SendOnePacket(uint32_t instance) {
    const std::string ini = (folder_ / "settings.ini").string();
    EXPECT_EQ(Command(instance, {{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", ini}}), -2);
    EXPECT_TRUE(TurnSendingOn(ini));
    EXPECT_EQ(
        Command(instance, {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", ini}, {"NO-SAVE", "1"}}),
        -2);
    TakeLog(instance);
    THostList params, in, out;
    in.PutText("A", "1");
    TIntfVariable paramsVariable{params.A()}, inVariable{in.A()}, outVariable{out.A()};
    TPluginCallRecord record = Record(Address(&paramsVariable), instance);
    record.ModuleTypes = 0x20;
    record.InSlot.Kind = skParamsIntf;
    record.InSlot.Value = Address(&inVariable);
    record.OutSlot.Kind = skParamsIntf;
    record.OutSlot.Value = Address(&outVariable);
    EXPECT_EQ(process(&record), 0);
    return TakeLog(instance);
  }

  platform::ModuleHandle module = 0;
  TRecordProc create = nullptr, freeInstance = nullptr, execute = nullptr, process = nullptr,
              getLog = nullptr;

 private:
  fs::path folder_, plugins_;
};

TEST(TranslationAbiTest, TheShippedGermanFileTranslatesTheLogLines) {
  const std::string sample = ReadFile(ZONTE_SAMPLE_LANGUAGE_FILE);
  ASSERT_FALSE(sample.empty());
  THostWindow window;
  TLibraryCopy library(sample, "");
  ASSERT_NE(library.module, 0u);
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
  ASSERT_NE(library.module, 0u);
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
  ASSERT_NE(library.module, 0u);
  uint32_t instance = library.LoadedInstance(window.Handle());
  library.LogNoData(instance);
  const std::string noData = library.TakeLog(instance);
  EXPECT_NE(noData.find("Keine Daten (Modul)"), std::string::npos) << noData;
  const std::string sent = library.SendOnePacket(instance);
  EXPECT_NE(sent.find("Bytes an COM1 (Programm)"), std::string::npos) << sent;
}

}  // namespace
}  // namespace zonte::abi
