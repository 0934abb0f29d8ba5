// The services as the host meets them through the exports: log lines and the
// log notice, GetLogEx with buffers of every size, the module information
// record, and sending through the host's own ZozoRedave_SendDataEx.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "framework/call_record.h"
#include "platform/platform.h"
#include "support/abi_host.h"
#include "support/host_list.h"
#include "tools/host_driver/host_entry.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zonte::testing {
namespace {

using host_driver::SentBlocks;
using host_driver::TSentBlock;

constexpr uint32_t kModuleIndex = 7;
const std::string kNoData = "\x02T. No data for processing";

constexpr char kRegistryPath[] = "Software\\Zonte ABI test\\Services";

// Every record carries the module index 7. The host entry answers each
// block with 77.
class ServicesAbiTest : public TAbiTest {
 protected:
  ServicesAbiTest() : TAbiTest(kModuleIndex) {}
  void SetUp() override {
    TAbiTest::SetUp();
    host_driver::ClearSentBlocks();
    host_driver::AnswerSendsWith(77);
  }

  // LOAD with the test program as the host module (when withHost) and the
  // given window, then "T" as log title; whatever LOAD logged is taken away.
  // The settings live under a registry key of this program's own: the
  // registry is shared by every program of the Wine prefix.
  void Load(uint32_t instance, uint32_t window, bool withHost) {
    if (withHost) {
      ASSERT_EQ(host.Command(instance, {{"COMMAND", "LOAD"},
                                        {"REGISTRY-PATH", kRegistryPath},
                                        {"HANDLE", std::to_string(platform::MainProgramModule())},
                                        {"MSG-PROC-HANDLE", std::to_string(window)}}),
                0);
    } else {
      ASSERT_EQ(host.Command(instance, {{"COMMAND", "LOAD"},
                                        {"REGISTRY-PATH", kRegistryPath},
                                        {"MSG-PROC-HANDLE", std::to_string(window)}}),
                0);
    }
    ASSERT_EQ(
        host.Command(instance,
                     {{"COMMAND", "SET-MODULE-PARAMETER"}, {"PARAM", "LogTitle"}, {"VALUE", "T"}}),
        0);
    TakeLog(instance);
  }

  struct TLogCall {
    int32_t result;
    uint8_t outKind;
    uint32_t outValue;
    std::string text;
  };
  TLogCall GetLog(uint32_t instance, uint32_t capacity) {
    HighBuffer buffer(capacity + 1, '#');
    TPluginCallRecord record = host.Record(0, instance);
    record.InSlot.Value = capacity > 0 ? Address(buffer.data()) : 0;
    record.InSlot.Size = capacity;
    record.OutSlot.Kind = 1;
    record.OutSlot.Value = 0xDEADBEEF;
    TLogCall call;
    call.result = library.GetLogEx(&record);
    call.outKind = record.OutSlot.Kind;
    call.outValue = record.OutSlot.Value;
    EXPECT_EQ(buffer[capacity], '#') << "written beyond the capacity";
    call.text.assign(buffer.data(), call.result > 0 ? size_t(call.result) : 0);
    return call;
  }
  std::string TakeLog(uint32_t instance) { return GetLog(instance, 1 << 16).text; }

  // GetModuleInfo into a buffer that starts with the size the host gives it:
  // whether the information was written (the answer's low byte), and the
  // size it needs.
  struct TInfoAnswer {
    uint32_t written, needed;
  };
  TInfoAnswer ModuleInfo(uint32_t instance, HighBuffer& buffer, uint32_t size) {
    std::memcpy(buffer.data(), &size, 4);
    TPluginCallRecord record = host.Record(0, instance);
    TInfoAnswer answer{0, 0};
    answer.written = library.GetModuleInfo(&record, buffer.data(), &answer.needed) & 0xFF;
    return answer;
  }

  // Sending to the default data source COM1 turned on through the settings
  // store (see TurnSendingOn).
  bool SendingOn(uint32_t instance) {
    const std::string ini = TempFilePath("zonte-services-abi-" + std::to_string(instance), ".ini");
    bool on =
        host.Command(instance, {{"COMMAND", "SAVE-SETTINGS-NOW"}, {"INI-FILE", ini}}) == -2 &&
        !TurnSendingOn(ini).empty() &&
        host.Command(instance,
                     {{"COMMAND", "LOAD-SETTINGS-NOW"}, {"INI-FILE", ini}, {"NO-SAVE", "1"}}) == -2;
    {
      std::ifstream in(ini, std::ios::binary);
      savedIni_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(ini.c_str());
    return on;
  }

  std::string savedIni_;
};

TEST_F(ServicesAbiTest, RepeatedLinesAreHandedOverOnceWithTheirCount) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), true);

  for (int i = 0; i < 3; ++i) ASSERT_EQ(host.LogNoData(instance), 0);
  TLogCall call = GetLog(instance, 1000);
  EXPECT_EQ(call.text, kNoData + " x3\r\n");
  EXPECT_EQ(call.result, int32_t(call.text.size()));
  EXPECT_EQ(call.outKind, skInteger);
  EXPECT_EQ(call.outValue, call.text.size());
  // Handed over means gone.
  call = GetLog(instance, 1000);
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.outKind, skInteger);
  EXPECT_EQ(call.outValue, 0u);
}

TEST_F(ServicesAbiTest, TooSmallBufferKeepsTheLinesForTheNextCall) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), true);

  host.LogNoData(instance);
  host.LogNoData(instance);
  const std::string two = kNoData + " x2\r\n";
  TLogCall small = GetLog(instance, 4);
  EXPECT_EQ(small.result, 0);
  EXPECT_EQ(small.outKind, skInteger);
  EXPECT_EQ(small.outValue, two.size());

  // One byte short is still too small.
  TLogCall oneShort = GetLog(instance, uint32_t(two.size() - 1));
  EXPECT_EQ(oneShort.result, 0);
  EXPECT_EQ(oneShort.outValue, two.size());

  host.LogNoData(instance);
  TLogCall big = GetLog(instance, 1000);
  EXPECT_EQ(big.text, two + kNoData + "\r\n");
  EXPECT_EQ(big.outValue, big.text.size());
}

TEST_F(ServicesAbiTest, ZeroCapacityDiscardsTheLines) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), true);
  host.LogNoData(instance);
  TLogCall discard = GetLog(instance, 0);
  EXPECT_EQ(discard.result, 0);
  EXPECT_EQ(discard.outValue, kNoData.size() + 2);
  EXPECT_EQ(GetLog(instance, 1000).outValue, 0u);
}

TEST_F(ServicesAbiTest, ModuleInformationByteByByte) {
  uint32_t instance = host.NewInstance();
  const uint8_t head[21] = {38, 0,    0,    0,    0x20, 0, 0, 0, 4, 0, 0,
                            0,  0x00, 0x00, 0xA0, 0x40, 1, 5, 0, 0, 0};

  // Exactly the needed size.
  HighBuffer exact(40, 0xCC);
  TInfoAnswer answer = ModuleInfo(instance, exact, 38);
  EXPECT_EQ(answer.written, 1u);
  EXPECT_EQ(answer.needed, 38u);
  EXPECT_EQ(std::memcmp(exact.data(), head, sizeof head), 0);
  uint32_t address = 0, zeros[2] = {1, 1};
  std::memcpy(&address, exact.data() + 21, 4);
  std::memcpy(zeros, exact.data() + 25, 8);
  EXPECT_EQ(address, Address(exact.data() + 33));
  EXPECT_EQ(zeros[0], 0u);
  EXPECT_EQ(zeros[1], 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(exact.data() + 33), 5), "Zonte");
  EXPECT_EQ(exact[38], 0xCC);

  // One byte less: the head without texts.
  HighBuffer shorter(40, 0xCC);
  answer = ModuleInfo(instance, shorter, 37);
  EXPECT_EQ(answer.written, 0u);
  EXPECT_EQ(answer.needed, 38u);
  EXPECT_EQ(shorter[0], 37);
  EXPECT_EQ(std::memcmp(shorter.data() + 4, head + 4, 13), 0);
  for (size_t i = 17; i < 33; ++i) EXPECT_EQ(shorter[i], 0) << i;
  EXPECT_EQ(shorter[33], 0xCC);

  // Below the head: nothing written.
  HighBuffer tiny(40, 0xCC);
  answer = ModuleInfo(instance, tiny, 32);
  EXPECT_EQ(answer.written, 0u);
  EXPECT_EQ(answer.needed, 38u);
  for (size_t i = 4; i < tiny.size(); ++i) ASSERT_EQ(tiny[i], 0xCC) << i;
}

TEST_F(ServicesAbiTest, ModuleInformationCarriesTheCustomCommandsInUtf8) {
  uint32_t instance = host.NewInstance();
  ASSERT_EQ(host.Command(instance, {{"COMMAND", "SET-MODULE-PARAMETER"},
                                    {"PARAM", "Description"},
                                    {"VALUE", "Z\xE4"}}),
            0);
  ASSERT_EQ(host.Command(instance, {{"COMMAND", "SET-MODULE-PARAMETER"},
                                    {"PARAM", "CustomCommands"},
                                    {"VALUE", "a|b|c|1|0"}}),
            0);
  HighBuffer info(100, 0xCC);
  const TInfoAnswer answer = ModuleInfo(instance, info, 100);
  ASSERT_EQ(answer.written, 1u);
  EXPECT_EQ(answer.needed, 33u + 3 + 11);
  uint32_t fields[4];
  std::memcpy(fields, info.data() + 17, 16);
  EXPECT_EQ(fields[0], 3u);
  EXPECT_EQ(fields[1], Address(info.data() + 33));
  EXPECT_EQ(fields[2], 11u);
  EXPECT_EQ(fields[3], Address(info.data() + 36));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.data() + 33), 14),
            "Z\xC3\xA4"
            "a|b|c|1|0\r\n");
}

TEST_F(ServicesAbiTest, WithoutHostModuleNothingIsSentAndTheLogSaysSo) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), false);
  {
    HostList list;
    ASSERT_EQ(
        host.Command(instance,
                     {{"COMMAND", "GET-MODULE-PARAMETER"}, {"PARAM", "ParentApp"}, {"RESULT", ""}},
                     &list),
        0);
    EXPECT_EQ(list.TextOf("RESULT"), "0");
  }
  // Nothing reaches the test program's entry, although it exports one, and
  // the log says so, once until the next LOAD, and claims no send.
  const std::string notSent =
      "\x02T. {PROCESS} 11 bytes were not sent to COM1: the host gave no send entry "
      "(ZozoRedave_SendDataEx); no text is sent until the next LOAD\r\n";
  ASSERT_TRUE(SendingOn(instance));
  EXPECT_EQ(host.ProcessPacket(instance), 0);
  EXPECT_EQ(host.ProcessPacket(instance), 0);
  EXPECT_EQ(TakeLog(instance), notSent) << "INI:\n" << savedIni_;
  EXPECT_TRUE(SentBlocks().empty());

  ASSERT_EQ(host.Command(instance, {{"COMMAND", "UNLOAD"}}), 0);
  Load(instance, window.Handle(), false);
  ASSERT_TRUE(SendingOn(instance));
  EXPECT_EQ(host.ProcessPacket(instance), 0);
  EXPECT_EQ(TakeLog(instance), notSent) << "told again after the next LOAD";
  EXPECT_TRUE(SentBlocks().empty());
}

TEST_F(ServicesAbiTest, SendDataReachesTheHostEntryWithSevenArguments) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), true);
  ASSERT_TRUE(SendingOn(instance));
  EXPECT_EQ(host.ProcessPacket(instance), 0);

  const std::vector<TSentBlock> sent = SentBlocks();
  ASSERT_EQ(sent.size(), 1u) << TakeLog(instance);
  const TSentBlock& call = sent[0];
  EXPECT_EQ(call.reserved1, 0u);
  EXPECT_EQ(call.dataSourceId, 1u) << "COM1";
  EXPECT_EQ(call.reserved2, 0u);
  EXPECT_EQ(call.zero, 0u);
  EXPECT_EQ(call.flags, 129u);
  EXPECT_NE(call.data, 0u);
  EXPECT_EQ(call.size, call.bytes.size());
  EXPECT_NE(call.bytes.find("\"A\""), std::string::npos) << call.bytes;
  const std::string log = TakeLog(instance);
  EXPECT_NE(log.find("Redirecting"), std::string::npos) << log << "\nINI:\n" << savedIni_;
}

#ifdef _WIN32

// The notice that log lines wait, posted to the host's window.
constexpr uint32_t kLogNotice = 1809;

TEST_F(ServicesAbiTest, LogNoticeReachesTheHostWindow) {
  THostWindow window;
  ASSERT_NE(window.Handle(), 0u);
  uint32_t instance = host.NewInstance();
  Load(instance, window.Handle(), true);
  window.TakeMessages(kLogNotice);

  host.LogNoData(instance);
  auto notices = window.TakeMessages(kLogNotice);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].wParam, kModuleIndex);
  EXPECT_EQ(notices[0].lParam, 0);
  // The line is already there when the notice arrives.
  EXPECT_EQ(TakeLog(instance), kNoData + "\r\n");
}

TEST_F(ServicesAbiTest, LinesBeforeTheFirstLoadAreAnnouncedByIt) {
  THostWindow window;
  uint32_t instance = host.NewInstance();
  host.LogNoData(instance);  // no window known yet
  ASSERT_EQ(host.Command(instance, {{"COMMAND", "LOAD"},
                                    {"MSG-PROC-HANDLE", std::to_string(window.Handle())}}),
            0);
  EXPECT_GE(window.TakeMessages(kLogNotice).size(), 1u);
}

// A message-only window whose thread stops taking messages until the end of
// the test.
class THungWindow {
 public:
  THungWindow() {
    owner_ = std::thread([this] {
      handle_ = CreateWindowExA(0, "STATIC", "zonte-hung", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
      SetEvent(ready_);
      WaitForSingleObject(release_, INFINITE);
      if (handle_ != nullptr) DestroyWindow(handle_);
    });
    WaitForSingleObject(ready_, INFINITE);
  }
  ~THungWindow() {
    SetEvent(release_);
    owner_.join();
    CloseHandle(release_);
    CloseHandle(ready_);
  }
  THungWindow(const THungWindow&) = delete;
  THungWindow& operator=(const THungWindow&) = delete;
  HWND Handle() const { return handle_; }

 private:
  HANDLE release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND handle_ = nullptr;
  std::thread owner_;
};

TEST_F(ServicesAbiTest, NoticeToAHungThreadWhosePostingFailsReturns) {
  THungWindow hung;
  ASSERT_NE(hung.Handle(), nullptr);
  // Fill its queue until posting fails: the notice must then fall back to
  // the timed send, which may not wait for the hung thread.
  constexpr int kMaxPosts = 200000;
  int posted = 0;
  while (posted < kMaxPosts && PostMessageA(hung.Handle(), WM_USER + 1, 0, 0)) ++posted;
  if (posted == kMaxPosts) GTEST_SKIP() << "this system never refuses a post";

  uint32_t instance = host.NewInstance();
  ASSERT_EQ(host.Command(instance, {{"COMMAND", "LOAD"},
                                    {"MSG-PROC-HANDLE", std::to_string(uintptr_t(hung.Handle()))}}),
            0);
  EXPECT_EQ(host.LogNoData(instance), 0) << "the call returned";
  EXPECT_NE(TakeLog(instance).find("No data for processing"), std::string::npos);
}

#else

TEST_F(ServicesAbiTest, LogNoticeReachesTheHostWindow) {
  GTEST_SKIP() << "the Linux library delivers window messages to its own sink";
}

#endif

}  // namespace
}  // namespace zonte::testing
