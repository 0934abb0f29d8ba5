// zonte-host: a small host for the plug-in. It loads the library through its
// exports only, creates an instance, loads it with an INI file or a registry
// path, sends packets from files with ProcessData and prints what comes back:
// the texts the plug-in stored, its log lines, and the blocks it sent, which
// it can also deliver to real receivers (deliver.h).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "encoding/output_format.h"
#include "params/params_list.h"
#include "platform/platform.h"
#include "settings/proxy_object.h"
#include "settings/settings_call.h"
#include "settings/str_holder.h"
#include "tools/host_driver/host_entry.h"
#include "tools/host_driver/plugin_instance.h"
#include "tools/host_driver/plugin_library.h"
#include "tools/zonte_host/deliver.h"
#include "tools/zonte_host/options.h"
#include "tools/zonte_host/packet_file.h"

using zonte::TtovParamsList;
using zonte::tools::TOptions;

namespace {

// Bounds every connect, send and receive of a delivery.
constexpr uint32_t kDeliveryTimeoutMs = 10000;

// "@FORMATS@" and "@SET@" are placeholders that Usage fills in; the rest is printed as written.
const char* kUsage = R"(Usage: zonte-host [options] PACKET-FILE...

Loads the plug-in library, creates one instance, sends LOAD with the INI file
(or registry path) and every packet of the files with ProcessData, and prints
for each packet the text the plug-in stored (control characters shown as
\r, \n, \xHH), then the log lines and every block sent to a data source.
The PACKET-FILE "-" reads the packets from standard input as they arrive.

Options:
  --library PATH     the plug-in library (default: zonte.dll / libzonte.so
                     beside this program)
  --ini FILE         settings in this INI file (created when options below
                     are given; otherwise a temporary file is used for them)
  --registry PATH    settings under this registry path (no INI file; the
                     settings options below then need --ini as well)
  --per-call N       packets per ProcessData call (default 1)
Settings (stored into the INI file before LOAD):
  --format @FORMATS@
  --compact on|off   compact JSON and XML-RPC
  --trailing TEXT    trailing characters in #XX notation ("" for none)
  --item NAME        output item ("" for none)
  --send on|off      send texts to data sources
  --sources LIST     data sources, separated by ";"
  --var LINE         export variable "Source->NewName->type" (repeatable)
@SET@Delivery of the blocks sent to data source NAME (repeatable, in this order):
  --deliver NAME=FILE                  appended to the file
  --deliver NAME=tcp://HOST:PORT       over one TCP connection
  --deliver NAME=udp://HOST:PORT       one UDP datagram per block
  --deliver NAME=http://HOST:PORT/PATH one HTTP POST per block, with the
                     content type of the format: application/json, text/xml
                     (XML-RPC) or text/plain (CSV, typed list)
  A block that cannot be delivered gets a line on stderr; the run goes on.
  Every connect, send and wait for an answer gives up after 10 seconds.

Exit status: 0 done, 1 error, 2 usage, 3 a block not delivered or a packet of
standard input left out for a malformed line.

)";

// The usage text with the names of the formats and the help of --set.
std::string Usage() {
  // The lengths 9 and 5 are those of the two placeholders. Format names are joined by "|", so
  // three formats would read "a|b|c". @SET@ begins a line, so the --set help, which ends in a
  // newline, lands just above the delivery section.
  std::string usage = kUsage;
  std::string formats;
  for (const zonte::encoding::TFormatInfo& format : zonte::encoding::kOutputFormats)
    formats += (formats.empty() ? "" : "|") + std::string(format.name);
  usage.replace(usage.find("@FORMATS@"), 9, formats);
  usage.replace(usage.find("@SET@"), 5, zonte::tools::SetOptionHelp());
  return usage;
}

// Backslash is doubled, so a literal "\r" in the data reads differently from an escaped carriage
// return. Other control bytes and DEL become "\xHH" (0x1B prints as "\x1B"), and bytes from 128 up
// pass through unchanged.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

// Loads what the INI file holds, changes the settings given on the command
// line and stores the result, with the library's own storage rules.
void WriteSettings(const TOptions& o, const std::string& iniFile) {
  zonte::TDataSourceCfg cfg(nullptr);
  zonte::TSettingsLocation location;
  location.iniFile = iniFile;
  std::vector<std::string> map = zonte::ControlMapLines();
  // The load's result is not checked, so the save goes ahead over whatever the load left in cfg.
  // Settings not named on the command line keep their stored values.
  zonte::RunSettingsOperation(location, zonte::soLoad, &map, nullptr, nullptr, &cfg);
  zonte::tools::ApplySettingOptions(o, cfg);
  map = zonte::ControlMapLines();
  std::vector<std::string> losses;
  if (zonte::RunSettingsOperation(location, zonte::soSave, &map, nullptr, nullptr, &cfg, &losses))
    return;
  // Every loss the save reports goes on its own indented line of the exception message.
  std::string message = "cannot write the settings into " + iniFile;
  for (const std::string& loss : losses) message += "\n  " + loss;
  throw std::runtime_error(message);
}

// The format the plug-in will use, read from its store as the plug-in reads it.
int StoredFormatIndex(const std::string& iniFile, const std::string& registryPath) {
  // Reads the same INI file or registry path that LOAD names, so the content type follows the
  // format the plug-in itself loaded.
  zonte::TDataSourceCfg cfg(nullptr);
  zonte::TSettingsLocation location;
  location.iniFile = iniFile;
  location.registryPath = registryPath;
  std::vector<std::string> map = zonte::ControlMapLines();
  zonte::RunSettingsOperation(location, zonte::soLoad, &map, nullptr, nullptr, &cfg);
  return cfg.gbFormat_ItemIndex;
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the packet bytes, "\r\n" included, exactly as the file holds them.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ValueText(const zonte::ole::RawVariant& v) {
  std::u16string wide;
  // Every value that does not convert reads "<no text>", so PrintChanges treats two such values as
  // equal.
  if (!zonte::ole::ToWide(v, wide)) return "<no text>";
  return zonte::platform::WideToAnsi(wide);
}

// The items of the packet that the plug-in added or changed.
void PrintChanges(const TtovParamsList& in, int32_t inFirst, int32_t inLast,
                  const TtovParamsList& out, int32_t first, int32_t last, int packetNo) {
  // Each output item is matched by name within the input packet's range. It is printed when the
  // input had no such item or its text differs. An empty input range (inFirst > inLast) makes
  // every item count as added.
  bool any = false;
  for (int32_t i = first; i <= last; ++i) {
    const zonte::TtovParamsListItem* item = out.Items(i);
    if (!item || item->IsRowMarker()) continue;
    const zonte::TtovParamsListItem* before = in.FindItem(item->Name(), inFirst, inLast);
    std::string text = ValueText(item->Value());
    if (before && ValueText(before->Value()) == text) continue;
    std::printf("packet %d: %s = %s\n", packetNo, std::string(item->Name()).c_str(),
                Visible(text).c_str());
    any = true;
  }
  if (!any) std::printf("packet %d: (no item changed)\n", packetNo);
}

int Run(const TOptions& o) {
  const std::string library =
      o.library.empty() ? zonte::host_driver::LibraryBesideProgram() : o.library;
  std::string iniFile = o.iniFile;
  // With settings options but neither --ini nor --registry, a file in the current directory is
  // used. It is removed first so it holds only what the load yields plus these options. ParseArgs
  // has already refused settings options with --registry and no --ini.
  if (iniFile.empty() && o.registryPath.empty() && !o.settings.empty()) {
    iniFile = "zonte-host-settings.ini";
    std::remove(iniFile.c_str());
  }
  if (!iniFile.empty() && !o.settings.empty()) WriteSettings(o, iniFile);

  zonte::host_driver::TPluginLibrary plugin(library);
  if (!plugin) throw std::runtime_error(plugin.Error());
  zonte::host_driver::AnswerSendsWithTheirSize();
  zonte::host_driver::TPluginInstance host(plugin);
  if (host.Create() != 0) throw std::runtime_error("CreatePluginInstance refused");
  zonte::host_driver::TItems load = {
      {"COMMAND", "LOAD"},
      // Passed as a signed 32-bit number, as hosts hand over module handles:
      // a handle above 2 GB still converts to the plug-in's integer.
      {"HANDLE", std::to_string(static_cast<int32_t>(zonte::platform::MainProgramModule()))}};
  if (!iniFile.empty()) load.push_back({"INI-FILE", iniFile});
  if (!o.registryPath.empty()) load.push_back({"REGISTRY-PATH", o.registryPath});
  // LOAD's answer is printed but not checked; the run goes on whatever it is.
  int32_t loaded = host.Command(load);
  std::printf("LOAD: %d\n", loaded);

  // The format only decides the HTTP content type, so the store is read only when there is a
  // delivery. With none, index 0 is passed and the type goes unused.
  const std::string contentType(zonte::tools::ContentTypeOfFormat(
      o.deliveries.empty() ? 0 : StoredFormatIndex(iniFile, o.registryPath)));
  zonte::tools::TDeliveries deliveries(o.deliveries, contentType, kDeliveryTimeoutMs);

  int packetNo = 0;
  auto process = [&](const std::vector<zonte::tools::TPacket>& packets) {
    // Each call gets a fresh pair of lists. Every packet's items are followed by a row marker,
    // which NextPacket later uses to split both lists into packets.
    TtovParamsList in, out;
    for (const zonte::tools::TPacket& packet : packets) {
      for (const auto& v : packet) in.Add(v.name, v.value);
      in.AddRowMarker();
    }
    int32_t result = host.Process(in, out);
    if (result != 0) std::printf("ProcessData: %d\n", result);
    // Output and input packets are walked in step. When the input runs out first, inLast = inStart
    // - 1 gives an empty range.
    int32_t start = 0, last = 0, inStart = 0, inLast = 0;
    bool marker = false, inMarker = false;
    while (out.NextPacket(start, last, marker)) {
      if (!in.NextPacket(inStart, inLast, inMarker)) inLast = inStart - 1;
      // packetNo runs on across calls and files, so packets are numbered 1, 2, 3... for the whole
      // run.
      PrintChanges(in, inStart, inLast, out, start, last, ++packetNo);
      start = last + 1;
      inStart = inLast + 1;
    }
    // Blocks sent during this call are printed and delivered before the next call. The flush makes
    // output for packets read from standard input appear as each batch is processed.
    for (const zonte::host_driver::TSentBlock& block : zonte::host_driver::TakeSentBlocks()) {
      std::printf("sent to %u: %s\n", block.dataSourceId, Visible(block.bytes).c_str());
      deliveries.Deliver(block.dataSourceId, block.bytes);
    }
    std::fflush(stdout);
  };
  // ParseArgs raises perCall to at least 1, so the loop below always advances. 5 packets with
  // --per-call 2 make calls of 2, 2 and 1 packets.
  const size_t perCall = static_cast<size_t>(o.perCall);
  unsigned leftOut = 0;
  for (const std::string& file : o.packetFiles) {
    if (file == "-") {
      leftOut += zonte::tools::ReadPacketStream(std::cin, perCall, process);
      continue;
    }
    std::vector<zonte::tools::TPacket> packets = zonte::tools::ParsePacketFile(ReadFile(file));
    for (size_t p = 0; p < packets.size(); p += perCall)
      process({packets.begin() + static_cast<ptrdiff_t>(p),
               packets.begin() + static_cast<ptrdiff_t>(std::min(packets.size(), p + perCall))});
  }
  // The log is taken once, after all packets. Each line's first byte holds the level plus one in
  // its low seven bits, so a first byte of 3 (or 0x83) prints as level 2. A last line without
  // "\r\n" runs to the end, and pos then passes the size and stops the loop.
  std::string log = host.TakeLog();
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find("\r\n", pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    if (!line.empty())
      std::printf("log level %d: %s\n", (static_cast<unsigned char>(line[0]) & 0x7F) - 1,
                  line.substr(1).c_str());
    pos = end + 2;
  }
  deliveries.ReportIdleTargets();
  if (deliveries.Failures() > 0)
    std::fprintf(stderr, "zonte-host: %u deliveries failed\n", deliveries.Failures());
  return deliveries.Failures() > 0 || leftOut > 0 ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Help is checked before packet files, so "--help" alone exits with 0. An exception from
    // parsing or from Run exits with 1.
    TOptions options = zonte::tools::ParseArgs(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(Usage().c_str(), stdout);
      std::fputs(zonte::tools::PacketFileHelp(), stdout);
      return 0;
    }
    if (options.packetFiles.empty()) {
      std::fputs(Usage().c_str(), stderr);
      return 2;
    }
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zonte-host: %s\n", e.what());
    return 1;
  }
}
