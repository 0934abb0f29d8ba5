// GetOptionsDialog and ShowOptionsDialog against the library's own resources:
// the status values, the blob layout, the requested-name and event paths, and
// the reload of every instance that keeps its settings in the same place.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/host_link.h"
#include "framework/plugin_registry.h"
#include "framework/tov_plugin.h"
#include "host/entry_points.h"
#include "params/params_list.h"
#include "platform/message_sink.h"
#include "platform/platform.h"
#include "platform/resources.h"
#include "support/host_list.h"
#include "test_plugin.h"

namespace zonte::testing {
namespace {

using platform::LoadResourceBytes;

// Decodes a little-endian 32-bit value byte by byte, so the blob header reads the same whatever
// the host byte order.
uint32_t ReadLE32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Holds the blob as read back: the header as three offset-and-length pairs, then the form block,
// the extra-text block and the code block, in that order.
struct TBlob {
  std::vector<uint32_t> header;  // the six header fields
  std::string form, extra, code;
};

// Reads the blob by its own header, checking that the blocks lie back to back.
TBlob ParseBlob(const std::vector<uint8_t>& buffer, uint32_t size) {
  TBlob blob;
  // A blob shorter than its 24-byte header is a failure; returning early leaves the blocks empty,
  // so later checks fail instead of reading past the buffer.
  EXPECT_GE(size, 24u);
  if (size < 24) return blob;
  for (int i = 0; i < 6; ++i) blob.header.push_back(ReadLE32(buffer.data() + 4 * i));
  std::string* blocks[] = {&blob.form, &blob.extra, &blob.code};
  uint32_t expectedOffset = 24;
  // Block i has its offset in header field 2i and its length in 2i+1, and each must start where
  // the previous one ended, the first at 24. With a 100-byte form, no extra text and a 50-byte
  // code, the header is 24,100,124,0,124,50 and the blob is 174 bytes.
  for (int i = 0; i < 3; ++i) {
    uint32_t offset = blob.header[2 * i], length = blob.header[2 * i + 1];
    EXPECT_EQ(offset, expectedOffset) << "block " << i;
    EXPECT_LE(offset + length, size) << "block " << i;
    // Stops before copying a block that would run past the reported size.
    if (offset + length > size) return blob;
    blocks[i]->assign(reinterpret_cast<const char*>(buffer.data()) + offset, length);
    expectedOffset = offset + length;
  }
  EXPECT_EQ(expectedOffset, size) << "nothing follows block C";
  return blob;
}

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::LibraryStartup();
    RegisterPluginClass<TTestPlugin>();
    // The log is captured and queued deliveries are drained, so each test sees only what its own
    // calls produce.
    CaptureLog();
    platform::message_sink::TakeDeliveries();
    // The library's own resources are loaded as the expected contents of the form and code blocks;
    // an empty one would make every comparison pass or fail for nothing, hence the asserts.
    form_ = LoadResourceBytes("TFRMOPTION");
    code_ = LoadResourceBytes("FORM_DATA");
    ASSERT_FALSE(form_.empty());
    ASSERT_FALSE(code_.empty());
  }
  void TearDown() override { host::LibraryCloseDown(); }

  TTestPlugin* Create() {
    TPluginCallRecord record = MakeRecord(nullptr);
    // The instance handle the host receives is the object's address, so the test casts it straight
    // back to reach the plugin's fields.
    EXPECT_EQ(host::CreatePluginInstance(&record), 0);
    return reinterpret_cast<TTestPlugin*>(static_cast<uintptr_t>(record.Instance));
  }
  static uint32_t HandleOf(const TtovPlugin* plugin) { return plugin->ModulePluginHandle; }

  // GetOptionsDialog with a buffer of that capacity that starts with text.
  TPluginCallRecord Get(TtovPlugin* plugin, std::vector<uint8_t>& buffer, uint32_t capacity,
                        const std::string& text = "") {
    // The text is copied without a terminator of its own, so callers put a NUL into the text where
    // the name must end.
    if (buffer.size() < text.size()) buffer.resize(text.size());
    std::memcpy(buffer.data(), text.data(), text.size());
    TPluginCallRecord record = MakeRecord(nullptr, plugin ? HandleOf(plugin) : 0);
    // An empty buffer is passed as address 0. The capacity goes into InSlot.Size and may differ
    // from the buffer's real size.
    record.InSlot.Value = buffer.empty() ? 0 : Address(buffer.data());
    record.InSlot.Size = capacity;
    host::GetOptionsDialog(&record);
    return record;
  }

  std::string form_, code_;
};

TEST_F(OptionsDialogTest, TheHostAsksForTheSizeThenGetsTheBlob) {
  TTestPlugin* plugin = Create();
  // With no name and no event, the blob holds the TFRMOPTION form as block A, an empty block B and
  // FORM_DATA as block C.
  const uint32_t needed = uint32_t(24 + form_.size() + code_.size());

  // The buffer starts with an empty name; the rest is a pattern that must
  // survive a refusal.
  auto fresh = [](size_t size) {
    std::vector<uint8_t> buffer(size, 0xAB);
    buffer[0] = 0;
    return buffer;
  };
  // Too small, by nothing at all, by one byte, or negative as a signed number.
  for (uint32_t capacity : {0u, needed - 1, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> buffer = fresh(needed);
    TPluginCallRecord record = Get(plugin, buffer, capacity);
    EXPECT_EQ(+record.OutSlot.Kind, skInteger);
    EXPECT_EQ(+record.OutSlot.Value, 3u);
    EXPECT_EQ(+record.OutSlot.Size, needed);
    EXPECT_EQ(buffer, fresh(needed)) << "nothing copied";
  }

  std::vector<uint8_t> buffer = fresh(needed + 8);
  TPluginCallRecord record = Get(plugin, buffer, needed);
  // On success the kind becomes a byte count, Value carries the blob's length and Size is zero.
  EXPECT_EQ(+record.OutSlot.Kind, skByteCount);
  EXPECT_EQ(+record.OutSlot.Size, 0u);
  ASSERT_EQ(+record.OutSlot.Value, needed);
  TBlob blob = ParseBlob(buffer, needed);
  const uint32_t formSize = uint32_t(form_.size()), codeSize = uint32_t(code_.size());
  EXPECT_EQ(blob.header,
            (std::vector<uint32_t>{24, formSize, 24 + formSize, 0, 24 + formSize, codeSize}));
  EXPECT_EQ(blob.form, form_);
  EXPECT_EQ(blob.code, code_);
  EXPECT_EQ(buffer[needed], 0xAB) << "nothing written beyond the blob";
  // Building the default blob does not fire any event.
  EXPECT_TRUE(plugin->fired.empty());
}

TEST_F(OptionsDialogTest, AFormRequestedByName) {
  TTestPlugin* plugin = Create();
  const uint32_t formOnly = uint32_t(24 + form_.size());
  struct Case {
    std::string text;  // what the buffer starts with
    uint32_t status;   // OutSlot.Value
  };
  // Name matching ignores case and stops at the first NUL, so what follows it is ignored, and an
  // unknown name answers status 2. A form asked for by name comes as block A alone, without a code
  // block.
  const Case cases[] = {
      {std::string("tfrmoption\0", 11), formOnly},
      {std::string("TfrmOption\0garbage", 18), formOnly},
      {std::string("NOSUCHFORM\0", 11), 2},
      // FORM_DATA is a code block, never a form: as a form name it has no
      // "_CODE" companion and is delivered as block A alone.
      {std::string("form_data\0", 10), uint32_t(24 + code_.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.c_str());
    // The buffer has room for either blob plus slack, so no case fails on capacity.
    std::vector<uint8_t> buffer(formOnly + code_.size() + 64, 0);
    TPluginCallRecord record = Get(plugin, buffer, uint32_t(buffer.size()), c.text);
    EXPECT_EQ(+record.OutSlot.Value, c.status);
    if (c.status == 2) {
      EXPECT_EQ(+record.OutSlot.Kind, skInteger);
      continue;
    }
    EXPECT_EQ(+record.OutSlot.Kind, skByteCount);
    TBlob blob = ParseBlob(buffer, c.status);
    EXPECT_EQ(blob.form.size() + 24, c.status);
    EXPECT_TRUE(blob.extra.empty());
    EXPECT_TRUE(blob.code.empty());
  }
}

TEST_F(OptionsDialogTest, TheNameIsReadOnlyWithinTheCapacity) {
  TTestPlugin* plugin = Create();
  // "TFRMOPTIONX" without a terminator, capacity 10: the name is TFRMOPTION,
  // whose blob does not fit into ten bytes.
  std::vector<uint8_t> buffer(16, 0);
  TPluginCallRecord record = Get(plugin, buffer, 10, "TFRMOPTIONX");
  // Status 3 with Size 24 plus the form's length shows the name was read as the ten bytes
  // TFRMOPTION, not as TFRMOPTIONX.
  EXPECT_EQ(+record.OutSlot.Value, 3u);
  EXPECT_EQ(+record.OutSlot.Size, uint32_t(24 + form_.size()));
}

TEST_F(OptionsDialogTest, TheFormEventSuppliesNameAndExtraText) {
  TTestPlugin* plugin = Create();
  struct Case {
    std::string formName, extra;
    uint32_t formSize, extraSize;  // of the blocks delivered; 0 status 2
  };
  // The event runs only when the buffer starts with an empty name. Both strings empty, or an
  // unknown form name, answer status 2. Extra text alone, or a form with extra text, yields a blob
  // with just those blocks and never a code block.
  const Case cases[] = {
      {"", "", 0, 0},
      {"", "extra text", 0, 10},
      {"tfrmoption", "", uint32_t(form_.size()), 0},
      {"tfrmoption", "xy", uint32_t(form_.size()), 2},
      {"nosuchform", "", 0, 0},
  };
  // Answer is passed to the event as its data pointer, so each case sets what the callback hands
  // back, and the call count runs on across all cases.
  struct Answer {
    std::string formName, extra;
    int calls = 0;
  } answer;
  plugin->OnGetOptionsForm = TGetOptionsFormEvent::Of(
      [](void* data, TtovPlugin*, TPluginCallRecord*, std::string& formName, std::string& extra) {
        auto* a = static_cast<Answer*>(data);
        ++a->calls;
        EXPECT_TRUE(formName.empty() && extra.empty()) << "both empty on entry";
        formName = a->formName;
        extra = a->extra;
      },
      &answer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formName + "/" + c.extra);
    answer.formName = c.formName;
    answer.extra = c.extra;
    // The zero-filled buffer starts with an empty name, which sends the call to the event.
    std::vector<uint8_t> buffer(form_.size() + 64, 0);
    TPluginCallRecord record = Get(plugin, buffer, uint32_t(buffer.size()));
    if (c.formSize + c.extraSize == 0) {
      EXPECT_EQ(+record.OutSlot.Kind, skInteger);
      EXPECT_EQ(+record.OutSlot.Value, 2u);
      continue;
    }
    ASSERT_EQ(+record.OutSlot.Kind, skByteCount);
    TBlob blob = ParseBlob(buffer, record.OutSlot.Value);
    EXPECT_EQ(blob.form.size(), c.formSize);
    EXPECT_EQ(blob.extra, c.extra);
    EXPECT_TRUE(blob.code.empty());
  }
  // The event ran once per case, including the cases that answered status 2.
  EXPECT_EQ(answer.calls, 5);

  // A name in the buffer takes the resource path; the event is not asked.
  std::vector<uint8_t> buffer(form_.size() + 64, 0);
  TPluginCallRecord record =
      Get(plugin, buffer, uint32_t(buffer.size()), std::string("TFRMOPTION\0", 11));
  EXPECT_EQ(+record.OutSlot.Value, uint32_t(24 + form_.size()));
  EXPECT_EQ(answer.calls, 5);
}

// ---- ShowOptionsDialog.

struct TDialogAnswer {
  // accept is what the dialog reports, raise makes it throw instead, and calls counts how often it
  // ran.
  bool accept = true;
  bool raise = false;
  int calls = 0;
};

void InstallDialog(TtovPlugin* plugin, TDialogAnswer* answer) {
  plugin->OnShowOptionsDialog = TShowOptionsDialogEvent::Of(
      [](void* data, TtovPlugin*, TPluginCallRecord*, bool& accepted) {
        auto* a = static_cast<TDialogAnswer*>(data);
        ++a->calls;
        // The event receives accepted as false, so an event that leaves it unchanged declines.
        EXPECT_FALSE(accepted);
        if (a->raise) throw std::runtime_error("dialog broke");
        accepted = a->accept;
      },
      answer);
}

// LOAD through the export on the calling thread, with a registry path, a host
// window and a module index.
void Load(TtovPlugin* plugin, const std::string& registryPath, uint32_t window,
          uint32_t moduleIndex) {
  // The registry path decides which instances share settings. The window handle and module index
  // tell where, and with what, a reload request is posted for an instance loaded on another
  // thread.
  std::unique_ptr<TtovParamsList> params(NewList({{"COMMAND", "LOAD"},
                                                  {"REGISTRY-PATH", registryPath},
                                                  {"MSG-PROC-HANDLE", std::to_string(window)}}));
  TPluginCallRecord record = MakeRecord(params.get(), plugin->ModulePluginHandle);
  record.ModuleIndex = moduleIndex;
  ASSERT_EQ(host::ExecutePluginCommand(&record), 0);
}

TPluginCallRecord Show(TtovPlugin* plugin, TtovParamsList* params = nullptr) {
  TPluginCallRecord record = MakeRecord(params, plugin ? plugin->ModulePluginHandle : 0);
  host::ShowOptionsDialog(&record);
  // Every ShowOptionsDialog answer is a four-byte integer status, checked here once for all tests.
  EXPECT_EQ(+record.OutSlot.Kind, skInteger);
  EXPECT_EQ(+record.OutSlot.Size, 4u);
  return record;
}

TEST_F(OptionsDialogTest, ShowStatusValues) {
  // Status 2 means no instance and 3 means no dialog event. Once the event is installed, it
  // answers 0 when declined and 1 when accepted.
  EXPECT_EQ(+Show(nullptr).OutSlot.Value, 2u) << "no instance";
  TTestPlugin* plugin = Create();
  EXPECT_EQ(+Show(plugin).OutSlot.Value, 3u) << "no dialog event";

  TDialogAnswer answer;
  InstallDialog(plugin, &answer);
  answer.accept = false;
  EXPECT_EQ(+Show(plugin).OutSlot.Value, 0u);
  answer.accept = true;
  EXPECT_EQ(+Show(plugin).OutSlot.Value, 1u);
  EXPECT_EQ(answer.calls, 2);
}

TEST_F(OptionsDialogTest, AFailingDialogIsLoggedAndReloadsNothing) {
  TTestPlugin* plugin = Create();
  Load(plugin, "Software\\Zonte", 0, 1);
  // LOAD fires "Load" and writes log lines, so both are cleared to leave only what the dialog
  // causes.
  plugin->fired.clear();
  TakeLog();
  TDialogAnswer answer;
  answer.raise = true;
  InstallDialog(plugin, &answer);
  // An exception from the dialog counts as declined: status 0, one level-0 line with the message
  // followed by {SHOWOPTIONS}, and no reload.
  EXPECT_EQ(+Show(plugin).OutSlot.Value, 0u);
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, 0);
  EXPECT_EQ(log[0].text, "dialog broke {SHOWOPTIONS}");
  EXPECT_TRUE(plugin->fired.empty());
}

TEST_F(OptionsDialogTest, TheParamsSetIniFileAndOwnerForm) {
  TTestPlugin* plugin = Create();
  TDialogAnswer answer;
  // Declining keeps any reload out of this test, which checks only how the params are applied
  // before the dialog runs.
  answer.accept = false;
  InstallDialog(plugin, &answer);
  plugin->INIFile = "old.ini";
  std::unique_ptr<TtovParamsList> withIni(
      NewList({{"INI-FILE", "C:\\data\\zonte.ini"}, {"OWNER-FORM", "4242"}}));
  Show(plugin, withIni.get());
  // INI-FILE replaces the instance's INI file, and OWNER-FORM is parsed as a number.
  EXPECT_EQ(plugin->INIFile, "C:\\data\\zonte.ini");
  EXPECT_EQ(plugin->ownerForm, 4242u);

  // Params without "INI-FILE" switch to the registry; without params nothing changes.
  std::unique_ptr<TtovParamsList> withoutIni(NewList({{"LANGUAGE", "EN"}}));
  Show(plugin, withoutIni.get());
  EXPECT_EQ(plugin->INIFile, "");
  plugin->INIFile = "kept.ini";
  // With no params list, INIFile and ownerForm keep their values.
  Show(plugin);
  EXPECT_EQ(plugin->INIFile, "kept.ini");
  EXPECT_EQ(plugin->ownerForm, 4242u);
}

TEST_F(OptionsDialogTest, AcceptedDialogReloadsInstancesSharingTheSettings) {
  const uint32_t kWindowHere = 0x1000, kWindowThere = 0x2000, kWindowOther = 0x3000;
  TTestPlugin* caller = Create();
  TTestPlugin* sameThread = Create();
  TTestPlugin* otherThread = Create();
  TTestPlugin* otherPath = Create();
  TTestPlugin* noReloadEvent = Create();
  // caller and sameThread load on the test thread with path A, otherThread on another thread, and
  // otherPath with path B. noReloadEvent shares path A but loses its reload event. Each thread is
  // joined before the next step, so every LOAD is complete.
  Load(caller, "Software\\Zonte\\A", kWindowHere, 1);
  Load(sameThread, "Software\\Zonte\\A", kWindowHere, 2);
  std::thread([&] { Load(otherThread, "Software\\Zonte\\A", kWindowThere, 3); }).join();
  std::thread([&] { Load(otherPath, "Software\\Zonte\\B", kWindowOther, 4); }).join();
  std::thread([&] { Load(noReloadEvent, "Software\\Zonte\\A", kWindowOther, 5); }).join();
  noReloadEvent->OnLoadSettingsNow.Clear();
  // The fired lists and queued deliveries are cleared after loading, so only the reload's effects
  // remain.
  for (TTestPlugin* p : {caller, sameThread, otherThread, otherPath}) p->fired.clear();
  platform::message_sink::TakeDeliveries();

  TDialogAnswer answer;
  InstallDialog(caller, &answer);
  EXPECT_EQ(+Show(caller).OutSlot.Value, 1u);

  // Instances loaded on the calling thread with the same path, the caller included, reload at
  // once.
  EXPECT_EQ(caller->fired, std::vector<std::string>{"LoadSettingsNow"});
  EXPECT_EQ(sameThread->fired, std::vector<std::string>{"LoadSettingsNow"});
  EXPECT_TRUE(otherThread->fired.empty()) << "reloaded on its own thread, not here";
  EXPECT_TRUE(otherPath->fired.empty());

  std::vector<platform::message_sink::Delivery> deliveries =
      platform::message_sink::TakeDeliveries();
  // The instance loaded elsewhere gets one message posted to its own window, carrying its module
  // index 3. The instance without a reload event gets none, and path B gets nothing.
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].msg.window, kWindowThere);
  EXPECT_EQ(deliveries[0].msg.message, kReloadRequestMessage);
  EXPECT_EQ(deliveries[0].msg.wParam, 3u);
  EXPECT_FALSE(deliveries[0].sent) << "posted";

  // A declined dialog reloads nobody.
  answer.accept = false;
  EXPECT_EQ(+Show(caller).OutSlot.Value, 0u);
  // The size stays 1, from the accepted run.
  EXPECT_EQ(caller->fired.size(), 1u);
  EXPECT_TRUE(platform::message_sink::TakeDeliveries().empty());
}

// An instance that cannot reload keeps stale settings: its log says so,
// whatever it raised, and the others reload.
TEST_F(OptionsDialogTest, OneFailingReloadDoesNotStopTheOthers) {
  // Captureless lambdas convert to the plain function pointer that TPluginNotifyEvent::Of takes.
  const struct {
    const char* name;
    void (*reload)(void*, TtovPlugin*);
    const char* line;
  } kCases[] = {
      {"a library exception", [](void*, TtovPlugin*) { throw std::runtime_error("cannot reload"); },
       "{SHOWOPTIONS} The settings were not reloaded: cannot reload"},
      {"anything else", [](void*, TtovPlugin*) { throw 42; },
       "{SHOWOPTIONS} The settings were not reloaded: unknown failure"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TTestPlugin* caller = Create();
    TTestPlugin* failing = Create();
    TTestPlugin* last = Create();
    // All three share one path and load on this thread, so each reloads directly.
    for (TTestPlugin* p : {caller, failing, last}) Load(p, "Software\\Zonte", 0, 1);
    failing->OnLoadSettingsNow = TPluginNotifyEvent::Of(c.reload);
    for (TTestPlugin* p : {caller, last}) p->fired.clear();
    TDialogAnswer answer;
    InstallDialog(caller, &answer);
    TakeLog();
    EXPECT_EQ(+Show(caller).OutSlot.Value, 1u) << "accepted, whatever failed after it";
    EXPECT_EQ(caller->fired, std::vector<std::string>{"LoadSettingsNow"});
    EXPECT_EQ(last->fired, std::vector<std::string>{"LoadSettingsNow"});
    std::vector<TLoggedLine> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    // The failure is logged once, at level 1, against the instance that failed. An exception that
    // is not a std::exception gets "unknown failure" as its reason.
    EXPECT_EQ(log[0].plugin, failing);
    EXPECT_EQ(log[0].level, 1);
    EXPECT_EQ(log[0].text, c.line);
    // Freeing the three instances keeps them out of the next case's search for instances sharing
    // the path.
    for (TTestPlugin* p : {caller, failing, last}) {
      TPluginCallRecord record = MakeRecord(nullptr, HandleOf(p));
      EXPECT_EQ(host::FreePluginInstance(&record), 0);
    }
  }
}

// The host sees 0 to 3 only: a dialog whose arguments cannot be read was not
// accepted, and the log says why.
TEST_F(OptionsDialogTest, ADialogWhoseArgumentsCannotBeReadAnswersNotAccepted) {
  TTestPlugin* plugin = Create();
  TDialogAnswer answer;
  InstallDialog(plugin, &answer);
  HostList params;
  params.PutText("INI-FILE", "zonte.ini");
  // failMethod makes the list's GetValue fail, so reading INI-FILE fails.
  params.failMethod = "GetValue";
  // The variable's first field is the interface pointer, followed by five zero words;
  // record.Params gets its address.
  struct {
    ItovParamsListA* intf;
    uint32_t filler[5];
  } variable{params.A(), {}};
  TPluginCallRecord record = MakeRecord(nullptr, plugin->ModulePluginHandle);
  record.Params = Address(&variable);
  TakeLog();
  host::ShowOptionsDialog(&record);
  EXPECT_EQ(+record.OutSlot.Value, 0u);
  // The failure stops the call before the dialog, so the event never runs; rfind from position 0
  // tests that the line starts with the prefix.
  EXPECT_EQ(answer.calls, 0);
  std::vector<TLoggedLine> log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.rfind("{SHOWOPTIONS} The options dialog was not shown: ", 0), 0u)
      << log[0].text;
}

}  // namespace
}  // namespace zonte::testing
