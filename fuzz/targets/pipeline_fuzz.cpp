// The whole plug-in through the exports of the built library, as a host
// drives it: CreatePluginInstance (with a language file beside the library),
// LOAD with an INI file, ProcessData with packets, GetLogEx, UNLOAD and
// FreePluginInstance. Every call must come back with its result code, and
// every packet must come back.
//
// Input: a flags byte, then three parts separated by lines "====": the INI
// file, the packets in the packet-file format of zonte-host (a line that
// does not read is left out), and the library's language file (absent when
// the part is missing).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/call_record.h"
#include "fuzz_support.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"
#include "plugin_exports.h"
#include "tools/zonte_host/packet_file.h"

using zonte::TPluginCallRecord;
using zonte::TtovParamsList;
using zonte::fuzz::Address;
using zonte::fuzz::Command;
using zonte::fuzz::Library;
using zonte::fuzz::Record;
using zonte::fuzz::TakeLog;

// The host's entry that the plug-in looks up in the module named by "HANDLE".
extern "C" __attribute__((stdcall, visibility("default"), used)) int32_t ZozoRedave_SendDataEx(
    uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t data, uint32_t size) {
  // Read every byte, as a host would.
  const auto* bytes = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(data));
  uint8_t sum = 0;
  for (uint32_t i = 0; i < size; ++i) sum = uint8_t(sum + bytes[i]);
  (void)sum;
  return int32_t(size);
}

namespace {

int32_t PacketCount(const TtovParamsList& list) {
  int32_t count = 0, start = 0, last = 0;
  bool marker = false;
  while (list.NextPacket(start, last, marker)) {
    ++count;
    start = last + 1;
  }
  return count;
}

// The packets of the text; lines that do not read are left out.
std::vector<zonte::tools::TPacket> Packets(std::string_view text) {
  std::vector<zonte::tools::TPacket> packets(1);
  for (const std::string& line : zonte::fuzz::Lines(text)) {
    if (line == "---") {
      packets.emplace_back();
      continue;
    }
    try {
      for (auto& packet : zonte::tools::ParsePacketFile(line))
        for (auto& value : packet) packets.back().push_back(std::move(value));
    } catch (const std::runtime_error&) {
    }
  }
  if (packets.back().empty()) packets.pop_back();
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zonte::fuzz::TLibrary& library = Library();
  zonte::fuzz::TInput input(data, size);
  const uint8_t flags = input.Byte();
  const std::string_view settings = input.Until("\n====\n");
  const std::string_view packetText = input.Until("\n====\n");
  const bool hasLanguageFile = !input.Empty();
  const std::string_view language = input.Rest();

  if (hasLanguageFile)
    zonte::fuzz::WriteFileBytes(library.languageFile, language);
  else
    zonte::fuzz::RemoveFile(library.languageFile);
  const std::string iniFile = library.folder + "/settings.ini";
  zonte::fuzz::WriteFileBytes(iniFile, settings);
  const std::vector<zonte::tools::TPacket> packets = Packets(packetText);

  uint32_t instance = 0;
  {
    TtovParamsList params;
    TPluginCallRecord record = Record(0, &params);
    FUZZ_CHECK(library.create(&record) == 0, "CreatePluginInstance");
    instance = record.Instance;
    FUZZ_CHECK(instance != 0, "an instance handle");
  }
  std::vector<std::pair<std::string, std::string>> load = {
      {"COMMAND", "LOAD"},
      {"INI-FILE", iniFile},
      {"HANDLE", std::to_string(zonte::platform::MainProgramModule())}};
  if (flags & 1) load.push_back({"INI-SECTION-PREFIX", "Cfg7"});
  const int32_t loaded = Command(instance, load);
  FUZZ_CHECK(loaded == 0, "LOAD: " + std::to_string(loaded) + "\n" + TakeLog(instance));

  // All packets in one call, then each packet in a call of its own.
  std::vector<std::vector<const zonte::tools::TPacket*>> calls(1);
  for (const auto& packet : packets) calls.front().push_back(&packet);
  if (flags & 2)
    for (const auto& packet : packets) calls.push_back({&packet});
  for (const auto& call : calls) {
    TtovParamsList in, out, params;
    for (const zonte::tools::TPacket* packet : call) {
      for (const auto& value : *packet) in.Add(value.name, value.value);
      in.AddRowMarker();
    }
    const int32_t packetsIn = PacketCount(in);
    TPluginCallRecord record = Record(instance, &params);
    record.ModuleTypes = zonte::ModuleTypeBit(zonte::kModuleTypeEncoder);
    record.InSlot.Kind = zonte::skParamsObject;
    record.InSlot.Value = Address(&in);
    record.OutSlot.Kind = zonte::skParamsObject;
    record.OutSlot.Value = Address(&out);
    const int32_t processed = library.process(&record);
    FUZZ_CHECK(processed == 0,
               "ProcessData: " + std::to_string(processed) + "\n" + TakeLog(instance));
    FUZZ_CHECK(PacketCount(out) == packetsIn,
               "every packet comes back: " + std::to_string(packetsIn) + " in, " +
                   std::to_string(PacketCount(out)) + " out");
  }

  {
    // First into a buffer that may be too small, which asks for the size.
    TtovParamsList params;
    TPluginCallRecord record = Record(instance, &params);
    std::vector<char> buffer(flags & 4 ? 8 : 1 << 16);
    record.InSlot.Value = Address(buffer.data());
    record.InSlot.Size = uint32_t(buffer.size());
    int32_t n = library.getLog(&record);
    if (n <= 0 && record.OutSlot.Value > buffer.size()) {
      FUZZ_CHECK(record.OutSlot.Value < (64u << 20), "a sane log size");
      buffer.resize(record.OutSlot.Value);
      record = Record(instance, &params);
      record.InSlot.Value = Address(buffer.data());
      record.InSlot.Size = uint32_t(buffer.size());
      n = library.getLog(&record);
    }
    FUZZ_CHECK(n >= 0 && uint32_t(n) <= buffer.size(), "GetLogEx: " + std::to_string(n));
  }
  FUZZ_CHECK(Command(instance, {{"COMMAND", "UNLOAD"}}) == 0, "UNLOAD");
  {
    TtovParamsList params;
    TPluginCallRecord record = Record(instance, &params);
    FUZZ_CHECK(library.free(&record) == 0, "FreePluginInstance");
  }
  return 0;
}
