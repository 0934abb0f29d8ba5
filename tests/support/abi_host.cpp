// The test layer over the host driver (abi_host.h).
#include "support/abi_host.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zonte::testing {

namespace {

// Tests whether a block already lies high by comparing only the low 32 bits of its address, which
// is what a 32-bit record field would carry.
bool IsHigh(const void* block) {
  return Address(block) >= kHighAddress;
}

}  // namespace

// Built once, on first use, and returned by reference, so the reference stays valid for the whole
// program. It pairs the high allocator with IsHigh.
const host_driver::TPlacement& HighPlacement() {
  static const host_driver::TPlacement placement{HighAlloc, HighFree, IsHigh};
  return placement;
}

THostWindow::THostWindow() {
#ifdef _WIN32
  // A message-only window (parent HWND_MESSAGE) receives posted messages but is never shown. Its
  // handle is kept as the 32-bit value that a record field carries.
  handle_ = Address(CreateWindowExA(0, "STATIC", "zonte-abi-host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr));
#else
  handle_ = 0xC0005A01u;  // any handle reaches the sink; a host's may lie above 2 GB
#endif
}

THostWindow::~THostWindow() {
#ifdef _WIN32
  // A failed creation leaves handle_ at 0, and then nothing is destroyed.
  if (handle_ != 0) DestroyWindow(reinterpret_cast<HWND>(uintptr_t(handle_)));
#endif
}

#ifdef _WIN32
// With PM_REMOVE this drains only messages of the given number for this window, in queue order.
// The result is an empty vector when none is waiting.
std::vector<THostWindow::TMessage> THostWindow::TakeMessages(uint32_t message) const {
  std::vector<TMessage> messages;
  MSG msg;
  while (
      PeekMessageA(&msg, reinterpret_cast<HWND>(uintptr_t(handle_)), message, message, PM_REMOVE))
    messages.push_back({msg.wParam, msg.lParam});
  return messages;
}
#endif

// Starts from the driver's fresh record and stamps this host's module index on it, so every record
// built here carries that index.
TPluginCallRecord TAbiHost::Record(uint32_t params, uint32_t instance) const {
  TPluginCallRecord record = host_driver::NewRecord(params, instance);
  record.ModuleIndex = moduleIndex_;
  return record;
}

uint32_t TAbiHost::NewInstance() const {
  TPluginCallRecord record = Record();
  // EXPECT rather than ASSERT: a refused creation records a failure, but the test goes on and gets
  // whatever instance the record then holds.
  EXPECT_EQ(library_.CreatePluginInstance(&record), 0);
  return record.Instance;
}

int32_t TAbiHost::Command(HostList& list, TPluginCallRecord record, bool wide) const {
  // Only the chosen flavour's interface goes into the variable. The variable lives on this frame,
  // so the address in Params is valid only for the duration of this call.
  TIntfVariable variable{wide ? static_cast<void*>(list.W()) : static_cast<void*>(list.A())};
  record.Params = Address(&variable);
  return library_.ExecutePluginCommand(&record);
}

int32_t TAbiHost::Command(uint32_t instance, TTextItems items, HostList* keep) const {
  HostList local;
  // Without keep, the items go into a local list. Its destructor checks, on return, that the
  // library released every reference. With keep, the caller can inspect the list afterwards.
  HostList& list = keep != nullptr ? *keep : local;
  for (const auto& [name, value] : items) list.PutText(name, value);
  // Always uses the A flavour with the given instance; Command fills in Params.
  return Command(list, Record(0, instance));
}

int32_t TAbiHost::ProcessPacket(uint32_t instance) const {
  HostList params, in, out;
  in.PutText("A", "1");
  // The lists and all three variables stay on this frame until ProcessData returns.
  TIntfVariable paramsVariable{params.A()}, inVariable{in.A()}, outVariable{out.A()};
  TPluginCallRecord record = Record(Address(&paramsVariable), instance);
  // 0x20 is bit 5, the module type 5 named in the header; 0x04 below is bit 2.
  record.ModuleTypes = 0x20;
  record.InSlot.Kind = skParamsIntf;
  record.InSlot.Value = Address(&inVariable);
  record.OutSlot.Kind = skParamsIntf;
  record.OutSlot.Value = Address(&outVariable);
  return library_.ProcessData(&record);
}

int32_t TAbiHost::LogNoData(uint32_t instance) const {
  HostList params;
  TIntfVariable variable{params.A()};
  TPluginCallRecord record = Record(Address(&variable), instance);
  record.ModuleTypes = 0x04;
  return library_.ProcessData(&record);
}

std::string TempFilePath(const std::string& stem, const std::string& extension) {
#ifdef _WIN32
  char folder[MAX_PATH + 1] = {};
  // If the call fails, the zeroed buffer stays empty and the name becomes relative to the current
  // folder.
  GetTempPathA(sizeof folder, folder);  // ends with a backslash
  const unsigned long process = GetCurrentProcessId();
  return std::string(folder) + stem + "-" + std::to_string(process) + extension;
#else
  std::string folder;
  // The first of TMPDIR, TEMP and TMP that gives a non-empty value wins.
  for (const char* variable : {"TMPDIR", "TEMP", "TMP"})
    if (folder.empty()) folder = platform::GetEnvVar(variable);
  if (folder.empty()) folder = ".";
  return folder + "/" + stem + "-" + std::to_string(getpid()) + extension;
#endif
}

// Each "Add leading=" line overwrites onText, so the last one counts. For example, "Add leading=1"
// with "Send data source=0" turns the latter into "Send data source=1".
std::string TurnSendingOn(const std::string& ini) {
  const std::string onKey = "Add leading=", sendKey = "Send data source=";
  std::vector<std::string> lines;
  std::string onText;
  {
    // The input stream closes at the end of this block, before the same file is opened for
    // writing.
    std::ifstream in(ini);
    std::string line;
    while (std::getline(in, line)) {
      // Dropping a trailing CR lets the keys match on lines that end with CRLF.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      if (line.rfind(onKey, 0) == 0) onText = line.substr(onKey.size());
    }
  }
  std::ostringstream out;
  bool changed = false;
  for (std::string& line : lines) {
    if (line.rfind(sendKey, 0) == 0 && !onText.empty()) {
      line = sendKey + onText;
      changed = true;
    }
    // Every line is written back with CRLF, changed or not. Binary mode stops the stream from
    // adding another CR on Windows.
    out << line << "\r\n";
  }
  // The file is rewritten even when nothing changed.
  std::ofstream(ini, std::ios::binary) << out.str();
  return changed ? onText : std::string();
}

}  // namespace zonte::testing
