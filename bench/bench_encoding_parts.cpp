// The JSON encoder per kind of value: eight members of one kind, AddValue and
// compact generation, to see which kinds carry the per-value cost.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "encoding/zonter.h"

namespace {

using zonte::ole::Variant;
using namespace zonte::encoding;

std::vector<std::pair<std::string, Variant>> Members(int kind) {
  std::vector<std::pair<std::string, Variant>> v;
  for (int i = 0; i < 8; ++i) {
    std::string name = "Value" + std::to_string(i);
    switch (kind) {
      case 0:
        v.push_back({name, Variant::FromInt32(1000 * i + 7)});
        break;
      case 1:
        v.push_back({name, Variant::FromDouble(20.125 + i * 1.5)});
        break;
      case 2:
        v.push_back({name, Variant::FromWide(u"North-07")});
        break;
      case 3:
        v.push_back({name, Variant::FromDate(45293.1278435185 + i)});
        break;
      case 4:
        v.push_back({name, Variant::FromBool(i % 2 == 0)});
        break;
      default:
        v.push_back({"pos/" + name, Variant::FromInt32(i)});
        break;
    }
  }
  return v;
}

// args: kind (0 integer, 1 double, 2 text, 3 date, 4 Boolean, 5 nested
// integer), encoder (0 JSON, 1 XML-RPC).
void BM_MembersOfOneKind(benchmark::State& state) {
  const auto members = Members(static_cast<int>(state.range(0)));
  TZonter zonter(state.range(1) == 0 ? kZonterJson : kZonterXmlRpc);
  zonter.PathDelimiter = "/";
  std::string text;
  for (auto _ : state) {
    for (const auto& [name, value] : members) zonter.AddValue(name, value);
    text.assign(zonter.Generate(true));
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["per_value_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations() * members.size()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MembersOfOneKind)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
