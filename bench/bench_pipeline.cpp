// ProcessData end to end through the library's export, beside the encoder
// alone on the same packets, and the memory of long runs.
//
// The host's lists are as cheap as a host can make them, and no method of
// theirs allocates once the lists have grown: the items of the list handed
// in, with their names, keys and values, are made once; GetItem hands out
// the item object itself (items live as long as their list, so their
// references need no count); GetValue hands a text out by reference to the
// host's own string, which the caller copies when it keeps it; the list that
// receives the result keeps its item objects and their storage from call to
// call, Add fills the next one and copies a text into the item's own
// buffer. What the host's methods cost alone is BM_HostMethods: the calls the
// library makes on the two lists in one ProcessData, without the library,
// each packet's output item with a text as long as the format's.
// The floor of a ProcessData is the host's methods plus the encoder alone on
// the same packets (BM_EncoderOnly, per format); each case is printed as a
// ratio to that floor and to the encoder alone. One instance per format.
// BM_ProcessDataRawLists is the older form of the case: both lists passed as
// raw list objects of the library's own layout, read and filled in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_report.h"
#include "encoding/csv_format.h"
#include "encoding/zonter.h"
#include "framework/call_record.h"
#include "ole/variant.h"
#include "params/params_intf.h"
#include "params/params_list.h"
#include "platform/module_lookup.h"
#include "platform/platform.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using namespace zonte;
using ole::Variant;
using TEntry = int32_t(ZONTE_STDCALL*)(TPluginCallRecord*);

}  // namespace

// The marker that the instruction-counting plugin watches for: one block
// that only returns, in the main executable, where qemu finds its name.
extern "C" __attribute__((noinline)) void zonte_insn_mark() {
  asm volatile("");
}

namespace {

uint32_t Address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// The example packet of the JSON text (7 values, a nested name) or a 20-value
// packet of doubles, integers, short texts, a date, a Boolean and nested
// names; texts as a host holds them, OLE strings.
std::vector<std::pair<std::string, Variant>> Packet(int kind) {
  std::vector<std::pair<std::string, Variant>> v;
  if (kind == 7) {
    v.push_back({"T", Variant::FromDouble(21.5)});
    v.push_back({"N", Variant::FromInt32(7)});
    v.push_back({"S", Variant::FromWide(u"He said \"hi\"/ok")});
    v.push_back({"B", Variant::FromBool(true)});
    v.push_back({"D", Variant::FromDate(45293.1278435185)});
    v.push_back({"pos/x", Variant::FromInt32(1)});
    v.push_back({"pos/y", Variant::FromInt32(2)});
    return v;
  }
  for (int i = 0; i < 6; ++i)
    v.push_back({"Temp" + std::to_string(i), Variant::FromDouble(20.125 + i * 1.5)});
  for (int i = 0; i < 6; ++i)
    v.push_back({"Count" + std::to_string(i), Variant::FromInt32(1000 * i + 7)});
  for (int i = 0; i < 4; ++i) {
    const std::string unit = "unit-" + std::to_string(i);
    v.push_back(
        {"Tag" + std::to_string(i), Variant::FromWide(std::u16string(unit.begin(), unit.end()))});
  }
  v.push_back({"Stamp", Variant::FromDate(45293.5)});
  v.push_back({"Alarm", Variant::FromBool(false)});
  v.push_back({"pos/x", Variant::FromDouble(1.25)});
  v.push_back({"pos/y", Variant::FromDouble(-2.5)});
  return v;
}

// ---- The host's list behind the A interface

constexpr HResult kFail = kEUnexpected;

// A name or key in a buffer of its own that the next one of its length or
// shorter overwrites.
class THostText {
 public:
  void Set(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n < sizeof inPlace_) {
      if (n > 0) std::memcpy(inPlace_, text, n);
      inPlace_[n] = 0;
      chars_ = inPlace_;
    } else {
      long_.assign(text, n);
      chars_ = long_.c_str();
    }
    size_ = n;
  }
  const char* Get() const { return size_ == 0 ? nullptr : chars_; }
  std::string_view View() const { return {chars_, size_}; }

 private:
  char inPlace_[64] = {};
  std::string long_;
  const char* chars_ = inPlace_;
  size_t size_ = 0;
};

bool IsPlainScalar(ole::VarType vt) {
  return vt <= ole::kVtDate || vt == ole::kVtBool || (vt >= ole::kVtI1 && vt <= ole::kVtUI8);
}

struct THostItem {
  const ItovParamsListItemAVtbl* vtbl;
  THostText name;
  THostText key;
  int32_t paramType = 0;
  uint8_t state = 0;
  Variant value;                 // a text by reference to textBstr
  ole::Bstr textBstr = nullptr;  // made anew only when a text's length changes

  ~THostItem() { ole::SysFreeString(textBstr); }

  // The value stored: scalars as they stand, a text's characters into the
  // item's own string.
  void Store(const ole::RawVariant& v) {
    if (IsPlainScalar(v.vt) && IsPlainScalar(value.vt)) {
      std::memcpy(static_cast<ole::RawVariant*>(&value), &v, sizeof v);
      return;
    }
    if (v.vt != ole::kVtBstr) {
      ole::VariantCopy(value, v);
      return;
    }
    const uint32_t n = ole::SysStringLen(v.bstrVal);
    if (textBstr == nullptr || ole::SysStringLen(textBstr) != n) {
      ole::SysFreeString(textBstr);
      textBstr = ole::SysAllocStringLen(nullptr, n);
    }
    if (n > 0) std::memcpy(textBstr, v.bstrVal, n * sizeof(char16_t));
    if (value.vt != (ole::kVtBstr | ole::kVtByRef)) {
      ole::VariantClear(value);
      value.vt = ole::kVtBstr | ole::kVtByRef;
    }
    value.byref = &textBstr;
  }
};

THostItem* ItemOf(ItovParamsListItemA* self) {
  return reinterpret_cast<THostItem*>(self);
}

const ItovParamsListItemAVtbl kHostItemVtbl = {
    {[](IUnknownIntf* self, const Guid* iid, void** out) ZONTE_STDCALL -> HResult {
       *out = nullptr;
       if (*iid != kIidItovParamsListItemA) return kENoInterface;
       *out = self;
       return kSOk;
     },
     [](IUnknownIntf*) ZONTE_STDCALL -> uint32_t { return 1; },
     [](IUnknownIntf*) ZONTE_STDCALL -> uint32_t { return 1; }},
    [](ItovParamsListItemA* self, const char* key) ZONTE_STDCALL { ItemOf(self)->key.Set(key); },
    [](ItovParamsListItemA* self, int32_t value) ZONTE_STDCALL { ItemOf(self)->paramType = value; },
    [](ItovParamsListItemA* self, int32_t value)
        ZONTE_STDCALL { ItemOf(self)->state = static_cast<uint8_t>(value); },
    [](ItovParamsListItemA* self) ZONTE_STDCALL -> const char* { return ItemOf(self)->key.Get(); },
    [](ItovParamsListItemA* self) ZONTE_STDCALL -> int32_t { return ItemOf(self)->paramType; },
    [](ItovParamsListItemA* self) ZONTE_STDCALL -> uint8_t { return ItemOf(self)->state; },
    [](ItovParamsListItemA* self, const ole::RawVariant* value) ZONTE_STDCALL -> HResult {
      ItemOf(self)->Store(*value);
      return kSOk;
    },
    [](ItovParamsListItemA* self, ole::RawVariant* result) ZONTE_STDCALL -> HResult {
      // Scalars and references as they stand: nothing to allocate.
      std::memcpy(result, &ItemOf(self)->value, sizeof *result);
      return kSOk;
    },
    [](ItovParamsListItemA* self, const char* name) ZONTE_STDCALL { ItemOf(self)->name.Set(name); },
    [](ItovParamsListItemA* self) ZONTE_STDCALL -> const char* { return ItemOf(self)->name.Get(); },
    [](ItovParamsListItemA* self)
        ZONTE_STDCALL -> WireBool { return ItemOf(self)->paramType == kRowMarkerParamType; }};

class THostList {
 public:
  THostList() : vtbl_(&kVtbl) {}
  ItovParamsList_* Intf() { return reinterpret_cast<ItovParamsList_*>(this); }

  THostItem& Append(const std::string& name, const ole::RawVariant& value, int32_t paramType) {
    if (count_ == items_.size()) items_.push_back(std::make_unique<THostItem>());
    THostItem& item = *items_[count_++];
    item.vtbl = &kHostItemVtbl;
    item.name.Set(name.c_str());
    item.key.Set(AsciiLower(name).c_str());
    item.paramType = paramType;
    item.state = 2;
    item.Store(value);
    return item;
  }
  int32_t Count() const { return static_cast<int32_t>(count_); }
  const THostItem& Item(int32_t i) const { return *items_[i]; }

 private:
  static THostList* Of(void* self) { return static_cast<THostList*>(self); }
  static std::string AsciiLower(std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
  }

  static const ItovParamsListAVtbl kVtbl;

  const ItovParamsListAVtbl* vtbl_;
  std::vector<std::unique_ptr<THostItem>> items_;  // the first count_ are the list
  size_t count_ = 0;
};

template <class... A>
HResult ZONTE_STDCALL Unsupported(A...) {
  return kFail;
}

const ItovParamsListAVtbl THostList::kVtbl = {
    {{[](IUnknownIntf* self, const Guid* iid, void** out) ZONTE_STDCALL -> HResult {
        *out = nullptr;
        if (*iid != kIidItovParamsListA) return kENoInterface;
        *out = self;
        return kSOk;
      },
      [](IUnknownIntf*) ZONTE_STDCALL -> uint32_t { return 1; },
      [](IUnknownIntf*) ZONTE_STDCALL -> uint32_t { return 1; }},
     [](ItovParamsList_* self) ZONTE_STDCALL -> int32_t { return Of(self)->Count(); },
     [](ItovParamsList_*) ZONTE_STDCALL -> int32_t { return 0; },
     [](ItovParamsList_*) ZONTE_STDCALL -> int32_t { return 0; },
     [](ItovParamsList_*, int32_t) ZONTE_STDCALL {},
     [](ItovParamsList_* self) ZONTE_STDCALL { Of(self)->count_ = 0; },
     [](ItovParamsList_*, int32_t) ZONTE_STDCALL {},
     [](ItovParamsList_*, int32_t, int32_t*, WireBool*) ZONTE_STDCALL -> WireBool { return 0; },
     [](ItovParamsList_*) ZONTE_STDCALL {},
     [](ItovParamsList_*, TtovParamsListWrap*) ZONTE_STDCALL {}},
    [](ItovParamsListA* self, int32_t index, ItovParamsListItemA** result)
        ZONTE_STDCALL -> HResult {
          THostList& list = *Of(self);
          *result = index >= 0 && index < list.Count()
                        ? reinterpret_cast<ItovParamsListItemA*>(list.items_[index].get())
                        : nullptr;
          return kSOk;
        },
    Unsupported<ItovParamsListA*, TtovParamsList*, WireBool*>,
    Unsupported<ItovParamsListA*, TtovParamsList*, int32_t, int32_t, WireBool*>,
    Unsupported<ItovParamsListA*, const char*, int32_t, int32_t, ItovParamsListItemA**>,
    Unsupported<ItovParamsListA*, const char*, int32_t, int32_t, int32_t*>,
    Unsupported<ItovParamsListA*, const char*, int32_t, int32_t, ole::RawVariant*>,
    Unsupported<ItovParamsListA*, const char*, const ole::RawVariant*, int32_t, int32_t,
                ole::RawVariant*>,
    [](ItovParamsListA* self, const char* name, const ole::RawVariant* value,
       ItovParamsListItemA** result) ZONTE_STDCALL -> HResult {
      THostList& list = *Of(self);
      if (list.count_ == list.items_.size()) list.items_.push_back(std::make_unique<THostItem>());
      THostItem& item = *list.items_[list.count_++];
      item.vtbl = &kHostItemVtbl;
      item.name.Set(name);
      item.paramType = 0;
      item.state = 2;
      item.Store(*value);
      *result = reinterpret_cast<ItovParamsListItemA*>(&item);
      return kSOk;
    },
    Unsupported<ItovParamsListA*, int32_t, const char*, const ole::RawVariant*,
                ItovParamsListItemA**>,
    Unsupported<ItovParamsListA*, const char*, const ole::RawVariant*, WireBool,
                ItovParamsListItemA**>,
    Unsupported<ItovParamsListA*, ItovParamsListItemA*, ItovParamsListItemA**>};

// An interface variable as the record's Params and slots point at it: the
// library reads 4 bytes at 16 past it, which must not be the list signature.
struct TIntfVariable {
  ItovParamsList_* intf;
  uint32_t readable[7] = {};
};

THostList* NewHostList(int kind, int packets) {
  auto* list = new THostList;
  const auto values = Packet(kind);
  for (int p = 0; p < packets; ++p) {
    for (const auto& [name, value] : values) list->Append(name, value, 0);
    list->Append("$NEW_ROW$", Variant::Null(), kRowMarkerParamType);
  }
  return list;
}

// ---- The library

class TLibrary {
 public:
  explicit TLibrary(int format) {
    std::string self = platform::HostProcessFileName();
    std::string dir = self.substr(0, self.find_last_of("/\\") + 1);
    module_ = platform::LoadModule(dir + "libzonte.so");
    if (!module_) std::fprintf(stderr, "%s\n", platform::LastModuleError().c_str());
    auto entry = [&](const char* n) {
      return reinterpret_cast<TEntry>(platform::ModuleProcAddress(module_, n));
    };
    create_ = entry("CreatePluginInstance");
    command_ = entry("ExecutePluginCommand");
    process_ = entry("ProcessData");
    const std::string iniFile = "bench-pipeline-" + std::to_string(format) + ".ini";
    {
      std::ofstream ini(iniFile);
      ini << "[Common]\nFormat=" << format << "\n";
    }
    TtovParamsList params;
    TPluginCallRecord record = Record(Address(&params));
    if (create_) create_(&record);
    instance_ = record.Instance;
    TtovParamsList load;
    load.Add("COMMAND", Variant::FromAnsi("LOAD"));
    load.Add("INI-FILE", Variant::FromAnsi(iniFile));
    record = Record(Address(&load));
    if (command_ && command_(&record) != 0) instance_ = 0;
  }
  bool Ok() const { return process_ != nullptr && instance_ != 0; }

  // Both lists handed over as interface variables, as a host with lists of
  // its own does.
  int32_t Process(THostList& in, THostList& out) {
    TIntfVariable params{in.Intf()}, inVar{in.Intf()}, outVar{out.Intf()};
    TPluginCallRecord record = Record(Address(&params));
    record.ModuleTypes = zonte::ModuleTypeBit(zonte::kModuleTypeEncoder);
    record.InSlot.Kind = skParamsIntf;
    record.InSlot.Value = Address(&inVar);
    record.OutSlot.Kind = skParamsIntf;
    record.OutSlot.Value = Address(&outVar);
    return process_(&record);
  }

  // Both lists as raw list objects of the library's layout.
  int32_t Process(TtovParamsList& in, TtovParamsList& out) {
    TPluginCallRecord record = Record(Address(&in));
    record.ModuleTypes = zonte::ModuleTypeBit(zonte::kModuleTypeEncoder);
    record.InSlot.Kind = skParamsObject;
    record.InSlot.Value = Address(&in);
    record.OutSlot.Kind = skParamsObject;
    record.OutSlot.Value = Address(&out);
    return process_(&record);
  }

 private:
  TPluginCallRecord Record(uint32_t params) {
    TPluginCallRecord record{};
    record.Size = kCallRecordSize;
    record.Instance = instance_;
    record.Params = params;
    return record;
  }
  platform::ModuleHandle module_ = 0;
  TEntry create_{}, command_{}, process_{};
  uint32_t instance_ = 0;
};

// The formats by their stored numbers: JSON, XML-RPC, CSV, the typed list.
constexpr const char* kFormatNames[] = {"JSON", "XML-RPC", "CSV", "typed list"};

TLibrary& Library(int format = 0) {
  static TLibrary libraries[] = {TLibrary(0), TLibrary(1), TLibrary(2), TLibrary(3)};
  return libraries[format];
}

void PerPacket(benchmark::State& state, int64_t packets) {
  state.counters["per_packet_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations() * packets),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One instance's ProcessData on a host's lists of packets.
class TProcessDataCase {
 public:
  TProcessDataCase(int kind, int packets, int format)
      : lib_(Library(format)), packets_(packets), in_(NewHostList(kind, packets)) {}

  bool Ok() const { return lib_.Ok(); }
  bool Run() {
    const bool ok = lib_.Process(*in_, out_) == 0;
    benchmark::DoNotOptimize(out_.Count());
    return ok;
  }
  bool OutputComplete() const { return out_.Count() == in_->Count() + packets_; }

 private:
  TLibrary& lib_;
  int packets_;
  std::unique_ptr<THostList> in_;
  THostList out_;
};

// args: packet kind (7 or 20 values), packets per call, format.
void BM_ProcessDataEndToEnd(benchmark::State& state) {
  TProcessDataCase process(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                           static_cast<int>(state.range(2)));
  if (!process.Ok()) {
    state.SkipWithError("library not loaded");
    return;
  }
  for (auto _ : state)
    if (!process.Run()) state.SkipWithError("ProcessData failed");
  if (!process.OutputComplete()) state.SkipWithError("no output item");
  PerPacket(state, state.range(1));
}
BENCHMARK(BM_ProcessDataEndToEnd)
    ->ArgsProduct({{7, 20}, {1, 100}, {0, 1, 2, 3}})
    ->Apply(bench::Repeated);

// The encoder alone: AddValue of every value and the compact text, per
// packet; for the typed list its items joined.
class TEncoderOnly {
 public:
  TEncoderOnly(int kind, int format)
      : values_(Packet(kind)),
        format_(static_cast<encoding::TOutputFormat>(format)),
        zonter_(format_) {
    zonter_.PathDelimiter = "/";
  }

  void Run() {
    if (format_ == encoding::kProprietaryFormat) {
      text_.clear();
      for (const auto& [name, value] : values_) {
        if (!text_.empty()) text_ += ';';
        encoding::AppendNeutralProprietaryItem(
            text_, name, value, encoding::DefaultFormatSettings(), encoding::DefaultCsvFormat());
      }
      benchmark::DoNotOptimize(text_.data());
    } else {
      for (const auto& [name, value] : values_) zonter_.AddValue(name, value);
      view_ = zonter_.Generate(true);
      benchmark::DoNotOptimize(view_.data());
    }
  }
  // The text of the last run.
  std::string_view Text() const {
    return format_ == encoding::kProprietaryFormat ? std::string_view(text_) : view_;
  }

 private:
  std::vector<std::pair<std::string, Variant>> values_;
  encoding::TOutputFormat format_;
  encoding::TZonter zonter_;
  std::string text_;
  std::string_view view_;
};

// args: packet kind, format.
void BM_EncoderOnly(benchmark::State& state) {
  TEncoderOnly encoder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) encoder.Run();
  PerPacket(state, 1);
}
BENCHMARK(BM_EncoderOnly)->ArgsProduct({{7, 20}, {0, 1, 2, 3}})->Apply(bench::Repeated);

// The host's own part of one call: the items read from the list handed in,
// the list handed back cleared and filled, with the packet's text in the
// format (and the trailing line end that the settings add by default) as
// the output item of each packet: the host copies as many characters as it
// does from the library.
class THostMethods {
 public:
  THostMethods(int kind, int packets, int format)
      : packets_(packets), in_(NewHostList(kind, packets)), text_(PacketText(kind, format)) {}

  void Run() {
    ItovParamsListA* from = reinterpret_cast<ItovParamsListA*>(in_->Intf());
    ItovParamsListA* to = reinterpret_cast<ItovParamsListA*>(out_.Intf());
    const int32_t n = from->vtbl->base.GetCount(in_->Intf());
    for (int32_t i = 0; i < n; ++i) {
      ItovParamsListItemA* item = nullptr;
      from->vtbl->GetItem(from, i, &item);
      benchmark::DoNotOptimize(item->vtbl->GetName(item));
      ole::RawVariant value;
      item->vtbl->GetValue(item, &value);
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(item->vtbl->GetKey(item));
      benchmark::DoNotOptimize(item->vtbl->GetParamType(item));
      benchmark::DoNotOptimize(item->vtbl->GetState(item));
      item->vtbl->unknown.Release(AsUnknown(item));
    }
    to->vtbl->base.Clear(out_.Intf());
    int32_t packet = 0;
    for (int32_t i = 0; i < n; ++i) {
      const THostItem& source = in_->Item(i);
      const bool marker = source.paramType == kRowMarkerParamType;
      for (int copy = marker && packet++ < packets_ ? 2 : 1; copy > 0; --copy) {
        const bool output = copy == 2;
        ItovParamsListItemA* added = nullptr;
        to->vtbl->Add(to, output ? "FULL_DATA_PACKET" : source.name.Get(),
                      output ? &text_ : &source.value, &added);
        added->vtbl->SetKey(added, output ? "full_data_packet" : source.key.Get());
        added->vtbl->SetParamType(added, output ? 0 : source.paramType);
        added->vtbl->SetState(added, 2);
        added->vtbl->unknown.Release(AsUnknown(added));
      }
    }
    benchmark::DoNotOptimize(out_.Count());
  }

 private:
  static Variant PacketText(int kind, int format) {
    TEncoderOnly encoder(kind, format);
    encoder.Run();
    const std::string text = std::string(encoder.Text()) + "\r\n";
    return Variant::FromWide(std::u16string(text.begin(), text.end()));  // ASCII
  }

  int packets_;
  std::unique_ptr<THostList> in_;
  THostList out_;
  Variant text_;
};

void BM_HostMethods(benchmark::State& state) {
  const int packets = static_cast<int>(state.range(1));
  THostMethods host(static_cast<int>(state.range(0)), packets, static_cast<int>(state.range(2)));
  for (auto _ : state) host.Run();
  PerPacket(state, packets);
}
// args: packet kind, packets per call, format (of the text handed back).
BENCHMARK(BM_HostMethods)->ArgsProduct({{7, 20}, {1, 100}, {0, 1, 2, 3}})->Apply(bench::Repeated);

// The older form: raw list objects, the one handed back made per call.
void BM_ProcessDataRawLists(benchmark::State& state) {
  TLibrary& lib = Library();
  if (!lib.Ok()) {
    state.SkipWithError("library not loaded");
    return;
  }
  const int packets = static_cast<int>(state.range(1));
  TtovParamsList in;
  const auto values = Packet(static_cast<int>(state.range(0)));
  for (int p = 0; p < packets; ++p) {
    for (const auto& [name, value] : values) in.Add(name, value);
    in.AddRowMarker();
  }
  for (auto _ : state) {
    TtovParamsList out;
    if (lib.Process(in, out) != 0) state.SkipWithError("ProcessData failed");
    benchmark::DoNotOptimize(out.Count());
  }
  PerPacket(state, packets);
}
BENCHMARK(BM_ProcessDataRawLists)->Args({7, 1})->Args({20, 100})->Apply(bench::Repeated);

// Resident size after 10^4 single-packet calls and after 10^6: memory must
// stay flat.
size_t ResidentKb() {
#if !defined(_WIN32)
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 1024;
#else
  return 0;
#endif
}

void BM_ResidentSize(benchmark::State& state) {
  TLibrary& lib = Library();
  if (!lib.Ok()) {
    state.SkipWithError("library not loaded");
    return;
  }
  std::unique_ptr<THostList> in(NewHostList(7, 1));
  THostList out;
  size_t after1e4 = 0, after1e6 = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      lib.Process(*in, out);
      if (i + 1 == 10000) after1e4 = ResidentKb();
    }
    after1e6 = ResidentKb();
  }
  state.counters["rss_kb_after_1e4"] = static_cast<double>(after1e4);
  state.counters["rss_kb_after_1e6"] = static_cast<double>(after1e6);
}
BENCHMARK(BM_ResidentSize)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->ComputeStatistics("fastest", bench::Fastest);

// Each ProcessData case against its floor (the host's methods and the
// encoder, same packets, same run) and against the encoder alone.
std::vector<bench::Comparison> Comparisons() {
  std::vector<bench::Comparison> out;
  for (int format = 0; format < 4; ++format) {
    for (int kind : {7, 20}) {
      for (int packets : {1, 100}) {
        const std::string what = std::string(kFormatNames[format]) + ", " + std::to_string(kind) +
                                 " values, " + std::to_string(packets) +
                                 (packets == 1 ? " packet per call" : " packets per call");
        const std::string ours = "BM_ProcessDataEndToEnd/" + std::to_string(kind) + "/" +
                                 std::to_string(packets) + "/" + std::to_string(format);
        const std::string encoder =
            "BM_EncoderOnly/" + std::to_string(kind) + "/" + std::to_string(format);
        const std::string host = "BM_HostMethods/" + std::to_string(kind) + "/" +
                                 std::to_string(packets) + "/" + std::to_string(format);
        out.push_back({what + " / floor", ours, double(packets), host, double(packets),
                       packets == 1 ? 1.6 : 1.35, "", "", encoder, 1});
        out.push_back({what + " / encoder alone", ours, double(packets), encoder, 1, 0});
      }
    }
  }
  for (int kind : {7, 20}) {
    for (int packets : {1, 100}) {
      out.push_back(
          {"host's methods / encoder alone, " + std::to_string(kind) + " values, " +
               std::to_string(packets) + " per call",
           "BM_HostMethods/" + std::to_string(kind) + "/" + std::to_string(packets) + "/0",
           double(packets), "BM_EncoderOnly/" + std::to_string(kind) + "/0", 1, 0});
    }
  }
  out.push_back({"raw lists: JSON, 7 values, 1 packet / encoder alone",
                 "BM_ProcessDataRawLists/7/1", 1, "BM_EncoderOnly/7/0", 1, 0});
  out.push_back({"raw lists: JSON, 20 values, 100 packets / encoder alone",
                 "BM_ProcessDataRawLists/20/100", 100, "BM_EncoderOnly/20/0", 1, 0});
  out.push_back({"resident size after 10^6 calls / after 10^4", "BM_ResidentSize", 1,
                 "BM_ResidentSize", 1, 1.10, "rss_kb_after_1e6", "rss_kb_after_1e4"});
  return out;
}

// ---- Instruction counts (scripts/bench-insns.sh)
//
// With --insn-marks the program times nothing: it runs each ProcessData case,
// the host's methods and the encoder alone a fixed number of times between
// two calls of zonte_insn_mark, which the instruction-counting plugin of
// qemu (bench/insn_count) notes, and prints one line per case: its name, the
// packets it handles per run and the runs between its two marks. Each case
// first runs a few times unmarked, so that the lists, the packet table and
// the encoder have grown to their size. --insn-case=NAME runs that case
// only (a profile's whole run is then that case); --insn-runs=N sets the
// runs of a single-packet case (a 100-packet case runs N/20 times).
// --insn-maps=FILE copies the program's memory map there at the end, for a
// profile's addresses to be named.

template <class Case>
void Marked(const std::string& name, int packets, int runs, Case& c) {
  for (int i = 0; i < 5; ++i) c.Run();
  zonte_insn_mark();
  for (int i = 0; i < runs; ++i) c.Run();
  zonte_insn_mark();
  std::printf("case %s %d %d\n", name.c_str(), packets, runs);
}

int InstructionMarks(const std::string& only, int singleRuns) {
  auto wanted = [&](const std::string& name) { return only.empty() || only == name; };
  auto runsFor = [&](int packets) {
    return packets == 1 ? singleRuns : std::max(1, singleRuns / 20);
  };
  int failures = 0;
  for (int kind : {7, 20}) {
    for (int packets : {1, 100}) {
      for (int format = 0; format < 4; ++format) {
        const std::string name = "ProcessData/" + std::to_string(kind) + "/" +
                                 std::to_string(packets) + "/" + std::to_string(format);
        if (!wanted(name)) continue;
        TProcessDataCase process(kind, packets, format);
        if (!process.Ok() || !process.Run() || !process.OutputComplete()) {
          std::fprintf(stderr, "%s failed\n", name.c_str());
          ++failures;
          continue;
        }
        Marked(name, packets, runsFor(packets), process);
      }
      for (int format = 0; format < 4; ++format) {
        const std::string host = "HostMethods/" + std::to_string(kind) + "/" +
                                 std::to_string(packets) + "/" + std::to_string(format);
        if (!wanted(host)) continue;
        THostMethods methods(kind, packets, format);
        Marked(host, packets, runsFor(packets), methods);
      }
    }
    for (int format = 0; format < 4; ++format) {
      const std::string name = "EncoderOnly/" + std::to_string(kind) + "/" + std::to_string(format);
      if (!wanted(name)) continue;
      TEncoderOnly encoder(kind, format);
      Marked(name, 1, singleRuns, encoder);
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool marks = false;
  std::string only;
  int runs = 400;
  std::string maps;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--insn-marks") marks = true;
    if (arg.substr(0, 11) == "--insn-case") marks = true, only = std::string(arg.substr(12));
    if (arg.substr(0, 11) == "--insn-runs") runs = std::atoi(argv[i] + 12);
    if (arg.substr(0, 11) == "--insn-maps") maps = std::string(arg.substr(12));
  }
  if (marks) {
    const int result = InstructionMarks(only, runs);
    if (!maps.empty()) {
      std::ifstream from("/proc/self/maps");
      std::ofstream(maps) << from.rdbuf();
    }
    return result;
  }
  return bench::RunWithComparisons(argc, argv, Comparisons());
}
