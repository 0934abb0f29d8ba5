// The options dialog as the host meets it through the exports: the size
// question, the blob, a form asked for by name, the status values, and the
// accepted dialog that reloads every instance keeping its settings in the
// same place (directly on the loading thread, by message 1812 elsewhere).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/call_record.h"
#include "support/abi_loader.h"
#include "test_host_list.h"

namespace {

std::mutex gSendMutex;
int gSendCount = 0;

}  // namespace

ZONTE_TEST_EXPORT int32_t ZozoRedave_SendDataEx(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                uint32_t, uint32_t) {
  std::lock_guard guard(gSendMutex);
  ++gSendCount;
  return 0;
}

namespace zonte::abi {
namespace {

uint32_t Address(const void* pointer) {
  return uint32_t(reinterpret_cast<uintptr_t>(pointer));
}

uint32_t ReadLE32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

int SendCount() {
  std::lock_guard guard(gSendMutex);
  return gSendCount;
}

// An interface reference as the host passes it, with readable bytes behind it
// for the library's signature check at +16.
struct TIntfVariable {
  void* intf;
  uint32_t filler[5] = {};
};

class OptionsDialogAbiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = platform::LoadModule(LibraryPath());
    ASSERT_NE(library, 0u) << LibraryPath() << ": " << platform::LastModuleError();
    auto proc = [&](const char* name) { return platform::ModuleProcAddress(library, name); };
    create = TRecordProc(proc("CreatePluginInstance"));
    freeInstance = TRecordProc(proc("FreePluginInstance"));
    execute = TRecordProc(proc("ExecutePluginCommand"));
    process = TRecordProc(proc("ProcessData"));
    getDialog = TVoidRecordProc(proc("GetOptionsDialog"));
    showDialog = TVoidRecordProc(proc("ShowOptionsDialog"));
    ASSERT_TRUE(create && freeInstance && execute && process && getDialog && showDialog);
  }
  void TearDown() override { platform::UnloadModule(library); }

  static TPluginCallRecord Record(uint32_t params = 0, uint32_t instance = 0) {
    TPluginCallRecord record;
    std::memset(&record, 0, sizeof(record));
    record.Size = kCallRecordSize;
    record.Params = params;
    record.Instance = instance;
    return record;
  }

  uint32_t NewInstance() {
    TPluginCallRecord record = Record();
    EXPECT_EQ(create(&record), 0);
    return record.Instance;
  }

  int32_t Command(uint32_t instance,
                  std::initializer_list<std::pair<std::string, std::string>> items,
                  uint32_t moduleIndex = 0) {
    THostList list;
    for (const auto& [name, value] : items) list.PutText(name, value);
    TIntfVariable variable{list.A()};
    TPluginCallRecord record = Record(Address(&variable), instance);
    record.ModuleIndex = moduleIndex;
    return execute(&record);
  }

  struct TGetResult {
    uint8_t kind;
    uint32_t size, value;
  };
  // GetOptionsDialog with a buffer of that capacity starting with text.
  TGetResult Get(uint32_t instance, std::vector<uint8_t>& buffer, uint32_t capacity,
                 const std::string& text = std::string(1, '\0')) {
    if (buffer.size() < text.size()) buffer.resize(text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    TPluginCallRecord record = Record(0, instance);
    record.InSlot.Value = buffer.empty() ? 0 : Address(buffer.data());
    record.InSlot.Size = capacity;
    getDialog(&record);
    return {record.OutSlot.Kind, record.OutSlot.Size, record.OutSlot.Value};
  }

  // One packet through ProcessData for module type 5: sends when sending is on.
  int32_t ProcessPacket(uint32_t instance) {
    THostList params, in, out;
    in.PutText("A", "1");
    TIntfVariable paramsVariable{params.A()}, inVariable{in.A()}, outVariable{out.A()};
    TPluginCallRecord record = Record(Address(&paramsVariable), instance);
    record.ModuleTypes = 0x20;
    record.InSlot.Kind = skParamsIntf;
    record.InSlot.Value = Address(&inVariable);
    record.OutSlot.Kind = skParamsIntf;
    record.OutSlot.Value = Address(&outVariable);
    return process(&record);
  }

  platform::ModuleHandle library = 0;
  TRecordProc create = nullptr, freeInstance = nullptr, execute = nullptr, process = nullptr;
  TVoidRecordProc getDialog = nullptr, showDialog = nullptr;
};

TEST_F(OptionsDialogAbiTest, SizeFirstThenTheBlob) {
  uint32_t instance = NewInstance();
  std::vector<uint8_t> none;
  TGetResult sizeOnly = Get(instance, none, 0);
  EXPECT_EQ(sizeOnly.kind, skInteger);
  EXPECT_EQ(sizeOnly.value, 3u);
  const uint32_t needed = sizeOnly.size;
  ASSERT_GT(needed, 24u);

  std::vector<uint8_t> buffer(needed + 4, 0xEE);
  buffer[0] = 0;
  TGetResult one = Get(instance, buffer, needed - 1);
  EXPECT_EQ(one.value, 3u);
  EXPECT_EQ(one.size, needed);
  EXPECT_EQ(buffer[1], 0xEE) << "nothing copied";

  TGetResult blob = Get(instance, buffer, needed);
  EXPECT_EQ(blob.kind, skByteCount);
  EXPECT_EQ(blob.size, 0u);
  ASSERT_EQ(blob.value, needed);
  const uint32_t formSize = ReadLE32(buffer, 4), codeSize = ReadLE32(buffer, 20);
  EXPECT_EQ(ReadLE32(buffer, 0), 24u);
  EXPECT_EQ(ReadLE32(buffer, 8), 24 + formSize);
  EXPECT_EQ(ReadLE32(buffer, 12), 0u);
  EXPECT_EQ(ReadLE32(buffer, 16), 24 + formSize);
  EXPECT_EQ(24 + formSize + codeSize, needed);
  EXPECT_EQ(std::string(buffer.begin() + 24, buffer.begin() + 28), "TPF0");
  EXPECT_EQ(buffer[24 + formSize], 0x1F) << "the form code is the stored gzip stream";
  EXPECT_EQ(buffer[24 + formSize + 1], 0x8B);
  EXPECT_EQ(buffer[needed], 0xEE);

  // Asked for by name, in any letter case: the form alone.
  for (const char* name : {"tfrmoption", "TfrmOption"}) {
    std::vector<uint8_t> named(needed, 0);
    TGetResult byName = Get(instance, named, needed, std::string(name) + '\0');
    EXPECT_EQ(byName.kind, skByteCount) << name;
    EXPECT_EQ(byName.value, 24 + formSize) << name;
    EXPECT_EQ(ReadLE32(named, 20), 0u) << "no code resource for a requested form";
  }
  std::vector<uint8_t> unknown(needed, 0);
  TGetResult missing = Get(instance, unknown, needed, std::string("NOFORM") + '\0');
  EXPECT_EQ(missing.kind, skInteger);
  EXPECT_EQ(missing.value, 2u);

  TGetResult noInstance = Get(0, buffer, needed);
  EXPECT_EQ(noInstance.kind, skInteger);
  EXPECT_EQ(noInstance.value, 1u);
}

TEST_F(OptionsDialogAbiTest, TheVersionResourceGivesTheDisplayedVersion) {
  uint32_t instance = NewInstance();
  THostList list;
  list.PutText("COMMAND", "GET-MODULE-PARAMETER");
  list.PutText("PARAM", "DisplayFullVersion");
  list.PutText("RESULT", "");
  TIntfVariable variable{list.A()};
  TPluginCallRecord record = Record(Address(&variable), instance);
  ASSERT_EQ(execute(&record), 0);
  const std::string version = list.TextOf("RESULT");
  int parts[4] = {-1, -1, -1, -1};
  char rest = 0;
  EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2],
                        &parts[3], &rest),
            4)
      << version;
  EXPECT_GT(parts[0], 0) << version;
}

// The settings go to an INI file that the test edits: sending is turned on by
// giving the sending switch the stored text of a switch that is on.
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
  std::ofstream(ini, std::ios::binary) << out.str();
  return changed;
}

#ifdef _WIN32
std::vector<MSG> TakeReloadRequests(uint32_t window) {
  std::vector<MSG> requests;
  MSG msg;
  while (PeekMessageA(&msg, reinterpret_cast<HWND>(uintptr_t(window)), 1812, 1812, PM_REMOVE))
    requests.push_back(msg);
  return requests;
}
#endif

TEST_F(OptionsDialogAbiTest, AcceptedDialogReloadsTheInstancesSharingTheSettings) {
  THostWindow here, there;
  const std::string host = std::to_string(platform::MainProgramModule());
  const std::string path = "Software\\ZonteAbi\\OptionsDialog";
  uint32_t caller = NewInstance(), other = NewInstance();
  ASSERT_EQ(Command(caller,
                    {{"COMMAND", "LOAD"},
                     {"REGISTRY-PATH", path},
                     {"HANDLE", host},
                     {"MSG-PROC-HANDLE", std::to_string(here.Handle())}},
                    1),
            0);
  int32_t otherLoaded = -99;
  std::thread([&] {
    otherLoaded = Command(other,
                          {{"COMMAND", "LOAD"},
                           {"REGISTRY-PATH", path},
                           {"HANDLE", host},
                           {"MSG-PROC-HANDLE", std::to_string(there.Handle())}},
                          2);
  }).join();
  ASSERT_EQ(otherLoaded, 0);

  std::string ini = platform::GetEnvVar("TMPDIR");
  ini = (ini.empty() ? std::string(".") : ini) + "/zonte-dialog-abi.ini";
  ASSERT_EQ(Command(caller, {{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", ini}}), -2);
  ASSERT_TRUE(TurnSendingOn(ini));
  ASSERT_EQ(ProcessPacket(caller), 0);
  EXPECT_EQ(SendCount(), 0) << "sending is off until the settings are reloaded";
#ifdef _WIN32
  TakeReloadRequests(there.Handle());
#endif

  THostList params;
  params.PutText("INI-FILE", ini);
  TIntfVariable variable{params.A()};
  TPluginCallRecord record = Record(Address(&variable), caller);
  showDialog(&record);
  EXPECT_EQ(+record.OutSlot.Kind, skInteger);
  EXPECT_EQ(+record.OutSlot.Size, 4u);
  EXPECT_EQ(+record.OutSlot.Value, 1u) << "the plug-in's dialog handler accepts";

  ASSERT_EQ(ProcessPacket(caller), 0);
  EXPECT_EQ(SendCount(), 1) << "the caller reloaded its settings at once";
#ifdef _WIN32
  auto requests = TakeReloadRequests(there.Handle());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].wParam, 2u) << "the other instance's ModuleIndex";
  EXPECT_TRUE(TakeReloadRequests(here.Handle()).empty());
#endif
  std::remove(ini.c_str());

  TPluginCallRecord noInstance = Record(0, 0);
  showDialog(&noInstance);
  EXPECT_EQ(+noInstance.OutSlot.Value, 2u);
}

}  // namespace
}  // namespace zonte::abi
