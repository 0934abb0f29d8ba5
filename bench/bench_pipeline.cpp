// ProcessData end to end through the library's export, the copies of the
// params lists in both directions included, beside the encoder alone on the
// same packets. "rss_after_calls" reports the peak resident size of long runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encoding/zonter.h"
#include "framework/call_record.h"
#include "ole/variant.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

using zonte::TPluginCallRecord;
using zonte::TtovParamsList;
using zonte::ole::Variant;
using TEntry = int32_t(__attribute__((stdcall)) *)(TPluginCallRecord*);

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The example packet of the JSON text (7 values, a nested name) or a 20-value
// packet of doubles, integers, short texts, a date, a Boolean and nested names.
std::vector<std::pair<std::string, Variant>> Packet(int kind) {
  std::vector<std::pair<std::string, Variant>> v;
  if (kind == 7) {
    v = {{"T", Variant::FromDouble(21.5)},       {"N", Variant::FromInt32(7)},
         {"S", Variant::FromAnsi("He said \"hi\"/ok")}, {"B", Variant::FromBool(true)},
         {"D", Variant::FromDate(45293.1278435185)}, {"pos/x", Variant::FromInt32(1)},
         {"pos/y", Variant::FromInt32(2)}};
    return v;
  }
  for (int i = 0; i < 6; ++i) v.push_back({"Temp" + std::to_string(i), Variant::FromDouble(20.125 + i * 1.5)});
  for (int i = 0; i < 6; ++i) v.push_back({"Count" + std::to_string(i), Variant::FromInt32(1000 * i + 7)});
  for (int i = 0; i < 4; ++i) v.push_back({"Tag" + std::to_string(i), Variant::FromAnsi("unit-" + std::to_string(i))});
  v.push_back({"Stamp", Variant::FromDate(45293.5)});
  v.push_back({"Alarm", Variant::FromBool(false)});
  v.push_back({"pos/x", Variant::FromDouble(1.25)});
  v.push_back({"pos/y", Variant::FromDouble(-2.5)});
  return v;
}

class TLibrary {
 public:
  TLibrary() {
    std::string self = zonte::platform::HostProcessFileName();
    std::string dir = self.substr(0, self.find_last_of("/\\") + 1);
    module_ = zonte::platform::LoadModule(dir + "libzonte.so");
    if (!module_) std::fprintf(stderr, "%s\n", zonte::platform::LastModuleError().c_str());
    auto entry = [&](const char* n) {
      return reinterpret_cast<TEntry>(zonte::platform::ModuleProcAddress(module_, n));
    };
    create_ = entry("CreatePluginInstance");
    command_ = entry("ExecutePluginCommand");
    process_ = entry("ProcessData");
    free_ = entry("FreePluginInstance");
    { std::ofstream ini("bench-pipeline.ini"); ini << "[Common]\nFormat=0\n"; }
    TtovParamsList params;
    TPluginCallRecord record = Record(&params);
    create_(&record);
    instance_ = record.Instance;
    TtovParamsList load;
    load.Add("COMMAND", Variant::FromAnsi("LOAD"));
    load.Add("INI-FILE", Variant::FromAnsi("bench-pipeline.ini"));
    record = Record(&load);
    command_(&record);
  }
  bool Ok() const { return process_ != nullptr && instance_ != 0; }

  int32_t Process(TtovParamsList& in, TtovParamsList& out) {
    TPluginCallRecord record = Record(&params_);
    record.ModuleTypes = 1u << 5;
    record.InSlot.Kind = zonte::skParamsObject;
    record.InSlot.Value = Address(&in);
    record.OutSlot.Kind = zonte::skParamsObject;
    record.OutSlot.Value = Address(&out);
    return process_(&record);
  }

 private:
  TPluginCallRecord Record(const void* params) {
    TPluginCallRecord record{};
    record.Size = zonte::kCallRecordSize;
    record.Instance = instance_;
    record.Params = Address(params);
    return record;
  }
  zonte::platform::ModuleHandle module_ = 0;
  TEntry create_{}, command_{}, process_{}, free_{};
  uint32_t instance_ = 0;
  TtovParamsList params_;
};

TLibrary& Library() {
  static TLibrary library;
  return library;
}

TtovParamsList* BuildList(int kind, int packets) {
  auto* list = new TtovParamsList;
  auto values = Packet(kind);
  for (int p = 0; p < packets; ++p) {
    for (const auto& [name, value] : values) list->Add(name, value);
    list->AddRowMarker();
  }
  return list;
}

// args: packet kind (7 or 20 values), packets per call.
void BM_ProcessDataEndToEnd(benchmark::State& state) {
  TLibrary& lib = Library();
  if (!lib.Ok()) {
    state.SkipWithError("library not loaded");
    return;
  }
  std::unique_ptr<TtovParamsList> in(BuildList(static_cast<int>(state.range(0)),
                                               static_cast<int>(state.range(1))));
  for (auto _ : state) {
    TtovParamsList out;
    if (lib.Process(*in, out) != 0) state.SkipWithError("ProcessData failed");
    benchmark::DoNotOptimize(out.Count());
  }
  state.counters["per_packet_ns"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(1)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessDataEndToEnd)->Args({7, 1})->Args({7, 100})->Args({20, 1})->Args({20, 100});

// The encoder alone: AddValue of every value and the compact text, per packet.
void BM_EncoderOnly(benchmark::State& state) {
  auto values = Packet(static_cast<int>(state.range(0)));
  zonte::encoding::TZonter zonter(zonte::encoding::kZonterJson);
  zonter.PathDelimiter = "/";
  std::string text;
  for (auto _ : state) {
    for (const auto& [name, value] : values) zonter.AddValue(name, value);
    zonter.Generate(true, text);
    text += "\r\n";
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_packet_ns"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EncoderOnly)->Arg(7)->Arg(20);

// Peak resident size after a number of single-packet calls (memory must stay flat).
void BM_RssAfterCalls(benchmark::State& state) {
  TLibrary& lib = Library();
  if (!lib.Ok()) {
    state.SkipWithError("library not loaded");
    return;
  }
  std::unique_ptr<TtovParamsList> in(BuildList(7, 1));
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      TtovParamsList out;
      lib.Process(*in, out);
    }
  }
#if !defined(_WIN32)
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
#endif
}
BENCHMARK(BM_RssAfterCalls)->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
