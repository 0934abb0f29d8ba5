// The options dialog as the host meets it through the exports: the size
// question, the blob, a form asked for by name, the status values, and the
// accepted dialog that reloads every instance keeping its settings in the
// same place (directly on the loading thread, by message 1812 elsewhere).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/call_record.h"
#include "platform/platform.h"
#include "support/abi_host.h"
#include "support/host_list.h"
#include "tools/host_driver/host_entry.h"

namespace zonte::testing {
namespace {

// ReadLE32 reads four bytes starting at at as a little-endian unsigned value, whatever the host
// byte order; at + 3 must lie inside bytes.
uint32_t ReadLE32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

class OptionsDialogAbiTest : public TAbiTest {
 protected:
  // Command sends the items as a text list with the given ModuleIndex. The reload test uses this
  // index to tell two instances apart.
  int32_t Command(uint32_t instance, TTextItems items, uint32_t moduleIndex = 0) {
    HostList list;
    for (const auto& [name, value] : items) list.PutText(name, value);
    TPluginCallRecord record = host.Record(0, instance);
    record.ModuleIndex = moduleIndex;
    return host.Command(list, record);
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
    TPluginCallRecord record = host.Record(0, instance);
    record.InSlot.Value = buffer.empty() ? 0 : Address(buffer.data());
    record.InSlot.Size = capacity;
    library.GetOptionsDialog(&record);
    return {record.OutSlot.Kind, record.OutSlot.Size, record.OutSlot.Value};
  }
};

TEST_F(OptionsDialogAbiTest, SizeFirstThenTheBlob) {
  uint32_t instance = host.NewInstance();
  std::vector<uint8_t> none;
  // With capacity 0 the answer is skInteger with value 3 and the needed byte count in size. A
  // capacity one short gives the same answer and copies nothing.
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

  // With exactly the needed capacity, the answer is skByteCount with value needed and size 0, and
  // nothing is written past the end.
  TGetResult blob = Get(instance, buffer, needed);
  EXPECT_EQ(blob.kind, skByteCount);
  EXPECT_EQ(blob.size, 0u);
  ASSERT_EQ(blob.value, needed);
  // The checked layout is this: 24 at offset 0, the form size at 4, 24 + formSize at both 8 and
  // 16, 0 at 12, and the code size at 20. The form starts at byte 24 with "TPF0" and the code
  // follows it. With formSize 1000 and codeSize 500, needed is 1524.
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
  uint32_t instance = host.NewInstance();
  HostList list;
  list.PutText("COMMAND", "GET-MODULE-PARAMETER");
  list.PutText("PARAM", "DisplayFullVersion");
  list.PutText("RESULT", "");
  TIntfVariable variable{list.A()};
  TPluginCallRecord record = host.Record(Address(&variable), instance);
  ASSERT_EQ(library.ExecutePluginCommand(&record), 0);
  const std::string version = list.TextOf("RESULT");
  int parts[4] = {-1, -1, -1, -1};
  char rest = 0;
  // sscanf returns 5 when anything follows the fourth number, so 4 means exactly four
  // dot-separated integers.
  EXPECT_EQ(std::sscanf(version.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2],
                        &parts[3], &rest),
            4)
      << version;
  EXPECT_GT(parts[0], 0) << version;
}

// The request to reload the settings, posted to another instance's window.
constexpr uint32_t kReloadRequest = 1812;

TEST_F(OptionsDialogAbiTest, AcceptedDialogReloadsTheInstancesSharingTheSettings) {
  THostWindow here, there;
  const std::string hostModule = std::to_string(platform::MainProgramModule());
  const std::string path = "Software\\ZonteAbi\\OptionsDialog";
  uint32_t caller = host.NewInstance(), other = host.NewInstance();
  // Both instances load the same REGISTRY-PATH. caller loads on this thread with ModuleIndex 1 and
  // window here; other loads on its own thread with ModuleIndex 2 and window there.
  ASSERT_EQ(Command(caller,
                    {{"COMMAND", "LOAD"},
                     {"REGISTRY-PATH", path},
                     {"HANDLE", hostModule},
                     {"MSG-PROC-HANDLE", std::to_string(here.Handle())}},
                    1),
            0);
  int32_t otherLoaded = -99;
  std::thread([&] {
    otherLoaded = Command(other,
                          {{"COMMAND", "LOAD"},
                           {"REGISTRY-PATH", path},
                           {"HANDLE", hostModule},
                           {"MSG-PROC-HANDLE", std::to_string(there.Handle())}},
                          2);
  }).join();
  ASSERT_EQ(otherLoaded, 0);

  const std::string ini = TempFilePath("zonte-dialog-abi", ".ini");
  // Sending is switched on in the saved INI only, so the next packet sends nothing. On Windows,
  // reload requests already waiting at there are taken first, so only those caused by the dialog
  // are counted.
  ASSERT_EQ(Command(caller, {{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", ini}}), -2);
  ASSERT_FALSE(TurnSendingOn(ini).empty());
  ASSERT_EQ(host.ProcessPacket(caller), 0);
  EXPECT_EQ(host_driver::SentBlockCount(), 0u) << "sending is off until the settings are reloaded";
#ifdef _WIN32
  there.TakeMessages(kReloadRequest);
#endif

  // The accepted dialog answers integer 1 in a 4-byte OutSlot. caller then sends one block at
  // once. other's window gets exactly one 1812 with wParam 2, and caller's own window gets none.
  HostList params;
  params.PutText("INI-FILE", ini);
  TIntfVariable variable{params.A()};
  TPluginCallRecord record = host.Record(Address(&variable), caller);
  library.ShowOptionsDialog(&record);
  EXPECT_EQ(+record.OutSlot.Kind, skInteger);
  EXPECT_EQ(+record.OutSlot.Size, 4u);
  EXPECT_EQ(+record.OutSlot.Value, 1u) << "the plug-in's dialog handler accepts";

  ASSERT_EQ(host.ProcessPacket(caller), 0);
  EXPECT_EQ(host_driver::SentBlockCount(), 1u) << "the caller reloaded its settings at once";
#ifdef _WIN32
  auto requests = there.TakeMessages(kReloadRequest);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].wParam, 2u) << "the other instance's ModuleIndex";
  EXPECT_TRUE(here.TakeMessages(kReloadRequest).empty());
#endif
  std::remove(ini.c_str());

  // With no instance, ShowOptionsDialog answers 2 in OutSlot.Value.
  TPluginCallRecord noInstance = host.Record(0, 0);
  library.ShowOptionsDialog(&noInstance);
  EXPECT_EQ(+noInstance.OutSlot.Value, 2u);
}

}  // namespace
}  // namespace zonte::testing
