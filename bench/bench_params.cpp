// The pieces of one ProcessData call that are not encoding, one by one: the
// copy of the host's list through the list interface, the hand-back into the
// out list, the list's own operations and the name conversions on the way.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "encoding/zonter.h"
#include "framework/tov_plugin.h"
#include "ole/variant.h"
#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/platform.h"

namespace {

using zonte::IntfRef;
using zonte::ItovParamsList_;
using zonte::ItovParamsListA;
using zonte::ItovParamsListW;
using zonte::TtovParamsList;
using zonte::TtovParamsListWrap;
using zonte::ole::Variant;

// The example packet of the pipeline benchmark (7 values) and a row marker.
std::unique_ptr<TtovParamsList> Packet() {
  auto list = std::make_unique<TtovParamsList>();
  list->Add("T", Variant::FromDouble(21.5));
  list->Add("N", Variant::FromInt32(7));
  list->Add("S", Variant::FromAnsi("He said \"hi\"/ok"));
  list->Add("B", Variant::FromBool(true));
  list->Add("D", Variant::FromDate(45293.1278435185));
  list->Add("pos/x", Variant::FromInt32(1));
  list->Add("pos/y", Variant::FromInt32(2));
  list->AddRowMarker();
  return list;
}

void PerItem(benchmark::State& state, int64_t items) {
  state.counters["per_item_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations() * items),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The host's list through an A wrapper into a local list, as ProcessData does.
void BM_LoadFromIntf(benchmark::State& state) {
  auto in = Packet();
  IntfRef<ItovParamsList_> intf(zonte::AsListBase(TtovParamsListWrap::NewIntfA(in.get(), true)));
  for (auto _ : state) {
    TtovParamsList local;
    local.LoadFromIntf(intf.Get());
    benchmark::DoNotOptimize(local.Count());
  }
  PerItem(state, in->Count());
}
BENCHMARK(BM_LoadFromIntf);

// The same copy without the interface: the floor of what a copy costs.
void BM_AddItemsDirect(benchmark::State& state) {
  auto in = Packet();
  for (auto _ : state) {
    TtovParamsList local;
    local.AddItems(in.get());
    benchmark::DoNotOptimize(local.Count());
  }
  PerItem(state, in->Count());
}
BENCHMARK(BM_AddItemsDirect);

// The hand-back: the out slot as a W wrapper (as the call snapshot makes it),
// cleared and filled from an A wrapper of the local list.
void BM_CopyToIntf(benchmark::State& state) {
  auto local = Packet();
  for (auto _ : state) {
    TtovParamsList out;
    IntfRef<ItovParamsList_> target(zonte::AsListBase(TtovParamsListWrap::NewIntfW(&out, true)));
    target->vtbl->Clear(target.Get());
    IntfRef<ItovParamsListA> source(TtovParamsListWrap::NewIntfA(local.get(), true));
    zonte::CopyToIntf(zonte::AsListBase(source.Get()), target.Get(), 0, -1);
    benchmark::DoNotOptimize(out.Count());
  }
  PerItem(state, local->Count());
}
BENCHMARK(BM_CopyToIntf);

// The hand-back as a call does it: the local list made, handed back by copy
// (arg 0) or by moving its items (arg 1), then both lists freed.
void BM_HandBack(benchmark::State& state) {
  const bool move = state.range(0) != 0;
  for (auto _ : state) {
    auto local = Packet();
    TtovParamsList out;
    IntfRef<ItovParamsList_> target(zonte::AsListBase(TtovParamsListWrap::NewIntfW(&out, true)));
    target->vtbl->Clear(target.Get());
    if (move) {
      zonte::MoveToIntf(*local, target.Get());
    } else {
      IntfRef<ItovParamsListA> source(TtovParamsListWrap::NewIntfA(local.get(), true));
      zonte::CopyToIntf(zonte::AsListBase(source.Get()), target.Get(), 0, -1);
    }
    benchmark::DoNotOptimize(out.Count());
  }
}
BENCHMARK(BM_HandBack)->Arg(0)->Arg(1);

// One GetItem and its release: the item wrapper with its name copies.
void BM_GetItemRelease(benchmark::State& state) {
  auto in = Packet();
  IntfRef<ItovParamsListA> intf(TtovParamsListWrap::NewIntfA(in.get(), true));
  for (auto _ : state) {
    IntfRef<zonte::ItovParamsListItemA> item;
    intf->vtbl->GetItem(intf.Get(), 5, item.Put());
    benchmark::DoNotOptimize(item.Get());
  }
}
BENCHMARK(BM_GetItemRelease);

// Value copies of the three kinds of values in the packet.
void BM_VariantCopy(benchmark::State& state) {
  Variant values[] = {Variant::FromDouble(21.5), Variant::FromAnsi("He said \"hi\"/ok"),
                      Variant::FromDate(45293.1278435185)};
  const Variant& value = values[state.range(0)];
  for (auto _ : state) {
    Variant copy(value);
    benchmark::DoNotOptimize(&copy);
  }
}
BENCHMARK(BM_VariantCopy)->DenseRange(0, 2);

void BM_ListAddItem(benchmark::State& state) {
  const Variant value = Variant::FromDouble(21.5);
  for (auto _ : state) {
    TtovParamsList list;
    list.Add("pos/x", value);
    benchmark::DoNotOptimize(list.Count());
  }
}
BENCHMARK(BM_ListAddItem);

void BM_NameRoundTrip(benchmark::State& state) {
  const std::string name = "pos/x";
  for (auto _ : state) {
    std::string back = zonte::platform::WideToAnsi(zonte::platform::AnsiToWide(name));
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_NameRoundTrip);

void BM_AnsiLowerCase(benchmark::State& state) {
  const std::string name = "Temp1";
  for (auto _ : state) {
    std::string lower = zonte::platform::AnsiLowerCase(name);
    benchmark::DoNotOptimize(lower.data());
  }
}
BENCHMARK(BM_AnsiLowerCase);

void BM_IsStandardItem(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zonte::IsStandardItem("pos/x"));
}
BENCHMARK(BM_IsStandardItem);

void BM_FindItem(benchmark::State& state) {
  auto in = Packet();
  for (auto _ : state) benchmark::DoNotOptimize(in->FindItem("FULL_DATA_PACKET", 0, 7));
}
BENCHMARK(BM_FindItem);

void BM_NextPacket(benchmark::State& state) {
  auto in = Packet();
  int32_t last = 0;
  bool marker = false;
  for (auto _ : state) benchmark::DoNotOptimize(in->NextPacket(0, last, marker));
}
BENCHMARK(BM_NextPacket);

void BM_NewDelete(benchmark::State& state) {
  for (auto _ : state) {
    char* block = new char[16];
    benchmark::DoNotOptimize(block);
    delete[] block;
  }
}
BENCHMARK(BM_NewDelete);

void BM_ItemConstruct(benchmark::State& state) {
  const Variant value = Variant::FromDouble(21.5);
  for (auto _ : state) {
    zonte::TtovParamsListItem item("pos/x", value);
    benchmark::DoNotOptimize(&item);
  }
}
BENCHMARK(BM_ItemConstruct);

void BM_AnsiStr(benchmark::State& state) {
  for (auto _ : state) {
    zonte::AnsiStr text("pos/x");
    benchmark::DoNotOptimize(&text);
  }
}
BENCHMARK(BM_AnsiStr);

void BM_ItemConstructMoved(benchmark::State& state) {
  for (auto _ : state) {
    zonte::TtovParamsListItem item("pos/x", Variant::FromDouble(21.5));
    benchmark::DoNotOptimize(&item);
  }
}
BENCHMARK(BM_ItemConstructMoved);

void BM_ToListValue(benchmark::State& state) {
  const Variant value = Variant::FromDouble(21.5);
  for (auto _ : state) {
    Variant copy = zonte::ToListValue(value);
    benchmark::DoNotOptimize(&copy);
  }
}
BENCHMARK(BM_ToListValue);

// The encoder as one ProcessData call uses it: made for the call, one packet
// (arg 1) or the same encoder for the next packet (arg 0).
void BM_ZonterPerCall(benchmark::State& state) {
  auto in = Packet();
  const bool fresh = state.range(0) != 0;
  auto reused = std::make_unique<zonte::encoding::TZonter>(zonte::encoding::kZonterJson);
  reused->PathDelimiter = "/";
  std::string text;
  for (auto _ : state) {
    std::unique_ptr<zonte::encoding::TZonter> made;
    zonte::encoding::TZonter* zonter = reused.get();
    if (fresh) {
      made = std::make_unique<zonte::encoding::TZonter>(zonte::encoding::kZonterJson);
      made->PathDelimiter = "/";
      zonter = made.get();
    }
    for (int32_t i = 0; i + 1 < in->Count(); ++i)
      zonter->AddValue(in->Items(i)->Name(), in->Items(i)->Value());
    text.assign(zonter->Generate(false));
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ZonterPerCall)->Arg(0)->Arg(1);

// The packet's text into the list: to an OLE string and a new item.
void BM_PacketTextItem(benchmark::State& state) {
  const std::string text(state.range(0), 'x');
  for (auto _ : state) {
    TtovParamsList list;
    list.Insert(0, "FULL_DATA_PACKET", Variant::FromAnsi(text));
    benchmark::DoNotOptimize(list.Count());
  }
}
BENCHMARK(BM_PacketTextItem)->Arg(120)->Arg(400);

void BM_AnsiToWide(benchmark::State& state) {
  const std::string text(state.range(0), 'x');
  for (auto _ : state) {
    std::u16string wide = zonte::platform::AnsiToWide(text);
    benchmark::DoNotOptimize(wide.data());
  }
}
BENCHMARK(BM_AnsiToWide)->Arg(16)->Arg(120);

void BM_FromAnsi(benchmark::State& state) {
  const std::string text(state.range(0), 'x');
  for (auto _ : state) {
    Variant value = Variant::FromAnsi(text);
    benchmark::DoNotOptimize(&value);
  }
}
BENCHMARK(BM_FromAnsi)->Arg(120);

}  // namespace

BENCHMARK_MAIN();
