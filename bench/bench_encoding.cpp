// The encoders per packet against peers doing the same work: AddValue plus
// compact generation against RapidJSON's Writer<StringBuffer> writing the same
// members, and the CSV line and proprietary items against a formatter built
// on snprintf. Each run reuses its encoder and buffers, as the pipeline does.
// The program prints the ratios to the peers at the end.
#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_report.h"
#include "encoding/csv_format.h"
#include "encoding/neutral_value.h"
#include "encoding/zonter.h"
#include "platform/platform.h"

namespace {

using zonte::ole::Variant;
using namespace zonte::encoding;
namespace ole = zonte::ole;

// One packet member: the name passed to AddValue or written as a key, and its value. A name
// holding "/" is a nested member, which BM_RapidJson splits at its first slash.
struct Named {
  std::string name;
  Variant value;
};

// Turns calendar parts into an OLE date double and wraps it, so the packets state dates as
// readable parts. The milliseconds go into the value, though SnprintfValue prints only whole
// seconds.
Variant Date(int y, int mo, int d, int h, int mi, int s, int ms) {
  double date = 0;
  ole::EncodeOleDate({y, mo, d, h, mi, s, ms}, date);
  return Variant::FromDate(date);
}

// Builds a one-dimensional double array with lower bound 0 by hand: the vector is created for
// values.size() elements, vt is set to array of R8, and the values are copied straight into
// pvData. For {1.5, 2} that is two elements and 16 bytes, which SnprintfValue prints as #{1.5,2}.
Variant Doubles(std::initializer_list<double> values) {
  Variant v;
  v.parray = ole::SafeArrayCreateVector(ole::kVtR8, 0, values.size());
  v.vt = ole::kVtArray | ole::kVtR8;
  std::memcpy(v.parray->pvData, values.begin(), values.size() * sizeof(double));
  return v;
}

const std::vector<Named>& ExamplePacket() {
  // Built once on first use and shared by every run and every benchmark that asks for it, so no
  // run times the packet's construction.
  static const std::vector<Named> p = [] {
    std::vector<Named> v;
    v.push_back({"T", Variant::FromDouble(21.5)});
    v.push_back({"N", Variant::FromInt32(7)});
    // The quotes in this text must be escaped in JSON, so the escaping path is part of each run.
    v.push_back({"S", Variant::FromWide(u"He said \"hi\"/ok")});
    v.push_back({"B", Variant::FromBool(true)});
    v.push_back({"D", Date(2024, 1, 2, 3, 4, 5, 678)});
    v.push_back({"pos/x", Variant::FromInt32(1)});
    v.push_back({"pos/y", Variant::FromInt32(2)});
    return v;
  }();
  return p;
}

// Doubles, integers, short texts, a date, a Boolean and two nested names.
const std::vector<Named>& TwentyPacket() {
  static const std::vector<Named> p = [] {
    std::vector<Named> v;
    // Magnitudes from 1e-7 to 12345.678 and both signs, so the number text is not one easy case.
    const double doubles[] = {21.5, -3.25, 1013.2, 0.0042, 99.999, 12345.678, 7.1, 1e-7};
    for (int i = 0; i < 8; ++i)
      v.push_back({"Value" + std::to_string(i), Variant::FromDouble(doubles[i])});
    const int ints[] = {7, -120, 65535, 1, 2000000};
    for (int i = 0; i < 5; ++i)
      v.push_back({"Count" + std::to_string(i), Variant::FromInt32(ints[i])});
    v.push_back({"Station", Variant::FromWide(u"North-07")});
    v.push_back({"Unit", Variant::FromWide(u"hPa")});
    v.push_back({"Status", Variant::FromWide(u"OK")});
    v.push_back({"Stamp", Date(2024, 1, 2, 3, 4, 5, 678)});
    v.push_back({"Valid", Variant::FromBool(true)});
    v.push_back({"pos/x", Variant::FromInt32(10)});
    v.push_back({"pos/y", Variant::FromInt32(20)});
    return v;
  }();
  return p;
}

// Used by the CSV and proprietary cases only. The text holds a quote, a backslash and a tab, so
// SnprintfValue takes each of its escaping branches. E and R add the null and array branches that
// the JSON packets lack.
const std::vector<Named>& CsvPacket() {
  static const std::vector<Named> p = [] {
    std::vector<Named> v;
    v.push_back({"T", Variant::FromDouble(21.5)});
    v.push_back({"N", Variant::FromInt32(7)});
    v.push_back({"S", Variant::FromWide(u"a\"b\\c\t")});
    v.push_back({"B", Variant::FromBool(true)});
    v.push_back({"D", Date(2024, 1, 2, 3, 4, 5, 0)});
    v.push_back({"E", Variant::Null()});
    v.push_back({"R", Doubles({1.5, 2})});
    return v;
  }();
  return p;
}

const std::vector<Named>& PacketOf(int which) {
  return which == 0 ? ExamplePacket() : TwentyPacket();
}

// The text stays in the encoder's storage, as the pipeline takes it.
void Encode(benchmark::State& state, TOutputFormat kind) {
  const std::vector<Named>& packet = PacketOf(static_cast<int>(state.range(0)));
  // The encoder is made once and reused by every iteration: each one adds all members and calls
  // Generate(true), so a run times AddValue plus generation and not construction. The label
  // reports the size of the last text, which is 0 if no iteration ran.
  TZonter zonter(kind);
  // Matches the slash in pos/x and pos/y, the same split that BM_RapidJson makes by hand.
  zonter.PathDelimiter = "/";
  std::string_view text;
  for (auto _ : state) {
    for (const Named& v : packet) zonter.AddValue(v.name, v.value);
    text = zonter.Generate(true);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_ZonterJson(benchmark::State& state) {
  Encode(state, kZonterJson);
}
void BM_ZonterXmlRpc(benchmark::State& state) {
  Encode(state, kZonterXmlRpc);
}

// RapidJSON writes the same members from the same values; the date text and
// the UTF-8 form of wide texts are made the same way for both.
template <class Writer>
void WriteValue(Writer& w, const Variant& v, std::string& scratch) {
  // Switches on the exact type, so arrays and any other type fall to default and write an empty
  // string. Both JSON packets use only these five types.
  switch (v.vt) {
    case ole::kVtR8:
      w.Double(v.dblVal);
      break;
    case ole::kVtI4:
      w.Int(v.lVal);
      break;
    case ole::kVtBool:
      w.Bool(v.boolVal != 0);
      break;
    case ole::kVtDate: {
      char buf[kJsonDateSize];
      const std::string_view date = JsonDateTextInto(buf, zonte::ole::BitsOfDouble(v.date));
      w.String(date.data(), static_cast<rapidjson::SizeType>(date.size()));
      break;
    }
    case ole::kVtBstr:
      // Cleared and reused across values and iterations, so the UTF-8 conversion does not allocate
      // once scratch has grown.
      scratch.clear();
      zonte::platform::AppendWideToUtf8(
          scratch, std::u16string_view(v.bstrVal, ole::SysStringLen(v.bstrVal)));
      w.String(scratch.data(), static_cast<rapidjson::SizeType>(scratch.size()));
      break;
    default:
      w.String("");
      break;
  }
}

void BM_RapidJson(benchmark::State& state) {
  const std::vector<Named>& packet = PacketOf(static_cast<int>(state.range(0)));
  rapidjson::StringBuffer buffer;
  std::string scratch;
  for (auto _ : state) {
    // Clear keeps the buffer's capacity, so later runs write into storage that has already grown.
    buffer.Clear();
    // A new writer each run: a RapidJSON Writer that has closed its root object takes no more
    // values without a Reset.
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    // The first slashed name opens one object keyed by its prefix. Every later slashed name is
    // written inside it, whatever its prefix, and the object stays open until the loop ends. This
    // relies on the slashed names coming last and sharing one prefix, as in both packets: pos/x
    // and pos/y give "pos":{"x":1,"y":2}.
    bool inGroup = false;
    for (const Named& v : packet) {
      const size_t slash = v.name.find('/');
      if (slash != std::string::npos) {
        if (!inGroup) {
          w.Key(v.name.data(), static_cast<rapidjson::SizeType>(slash));
          w.StartObject();
          inGroup = true;
        }
        // For "pos/x", slash is 3, so the key starts at data + 4 with length 5 - 3 - 1 = 1, that
        // is "x".
        w.Key(v.name.data() + slash + 1,
              static_cast<rapidjson::SizeType>(v.name.size() - slash - 1));
      } else {
        w.Key(v.name.data(), static_cast<rapidjson::SizeType>(v.name.size()));
      }
      WriteValue(w, v.value, scratch);
    }
    // The group is closed before the root, so the text ends in }}.
    if (inGroup) w.EndObject();
    w.EndObject();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetLabel(std::to_string(buffer.GetSize()) + " bytes");
}

// packet:0 is the example packet, packet:1 the 20-value packet.
BENCHMARK(BM_ZonterJson)->Arg(0)->Arg(1)->ArgName("packet")->Apply(bench::Repeated);
BENCHMARK(BM_RapidJson)->Arg(0)->Arg(1)->ArgName("packet")->Apply(bench::Repeated);
BENCHMARK(BM_ZonterXmlRpc)->Arg(0)->Arg(1)->ArgName("packet")->Apply(bench::Repeated);

// ---- CSV and proprietary against snprintf

void BM_ZonterCsv(benchmark::State& state) {
  // No PathDelimiter is set here. The text is also copied out with assign on each run, so the copy
  // is part of the measured time.
  TZonter zonter(kZonterCsv);
  std::string text;
  for (auto _ : state) {
    for (const Named& v : CsvPacket()) zonter.AddValue(v.name, v.value);
    text.assign(zonter.Generate(true));
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_Proprietary(benchmark::State& state) {
  const TFormatSettings& settings = DefaultFormatSettings();
  const TOpcCsvFormat& format = DefaultCsvFormat();
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (const Named& v : CsvPacket()) {
      if (!text.empty()) text.push_back(';');
      // Values that are not host-neutral are converted into a fresh copy on each run, so that
      // conversion counts in the time.
      if (IsHostNeutral(v.value)) {
        AppendProprietaryItem(text, v.name, v.value, settings, format);
      } else {
        const Variant neutral = HostNeutralCopy(v.value);
        AppendProprietaryItem(text, v.name, neutral, settings, format);
      }
    }
    benchmark::DoNotOptimize(text.data());
  }
}

// The straightforward formatter: one snprintf per value into a local buffer.
void SnprintfValue(std::string& out, const Variant& v) {
  // n stays 0 for a type the switch does not handle, so the final append adds nothing.
  char buf[64];
  int n = 0;
  // The type mask drops the array flag, so a double array reaches the kVtR8 case and is told apart
  // there by testing kVtArray.
  switch (v.vt & ole::kVtTypeMask) {
    case ole::kVtNull:
    case ole::kVtEmpty:
      out += "*NULL*";
      return;
    case ole::kVtI4:
      n = std::snprintf(buf, sizeof buf, "%d", v.lVal);
      break;
    case ole::kVtR8:
      if (v.vt & ole::kVtArray) {
        out += "#{";
        const double* d = static_cast<const double*>(v.parray->pvData);
        // Only the first dimension's element count is read. The first element gets no comma, so
        // {1.5, 2} gives #{1.5,2}.
        for (uint32_t i = 0; i < v.parray->rgsabound[0].cElements; ++i) {
          n = std::snprintf(buf, sizeof buf, i ? ",%.15G" : "%.15G", d[i]);
          out.append(buf, n);
        }
        out += "}";
        return;
      }
      // %.15G prints up to 15 significant digits without trailing zeros: 21.5 gives 21.5, and 1e-7
      // gives 1E-07.
      n = std::snprintf(buf, sizeof buf, "%.15G", v.dblVal);
      break;
    case ole::kVtBool:
      out += v.boolVal ? "TRUE" : "FALSE";
      return;
    case ole::kVtDate: {
      ole::DateTimeParts p;
      // Milliseconds are decoded but not printed: the CsvPacket date gives 2024-01-02 03:04:05.
      ole::DecodeOleDate(v.date, p);
      n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                        p.hour, p.minute, p.second);
      break;
    }
    case ole::kVtBstr: {
      out += '"';
      for (const char16_t* c = v.bstrVal; *c; ++c) {
        if (*c == '\\' || *c == '"') {
          out += '\\';
          out += static_cast<char>(*c);
        } else if (*c < 32) {
          n = std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(*c));
          out.append(buf, n);
        } else {
          out += static_cast<char>(*c);
        }
      }
      out += '"';
      return;
    }
  }
  out.append(buf, n);
}

void BM_SnprintfCsv(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (const Named& v : CsvPacket()) {
      if (!text.empty()) text.push_back(';');
      SnprintfValue(text, v.value);
    }
    benchmark::DoNotOptimize(text.data());
  }
}

void BM_SnprintfProprietary(benchmark::State& state) {
  std::string text;
  char head[64];
  for (auto _ : state) {
    text.clear();
    for (const Named& v : CsvPacket()) {
      if (!text.empty()) text.push_back(';');
      // Each item starts with the name and the numeric type code in brackets, as name[code]=,
      // followed by the value.
      const int n = std::snprintf(head, sizeof head, "%s[%u]=", v.name.c_str(), v.value.vt);
      text.append(head, n);
      SnprintfValue(text, v.value);
    }
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(BM_ZonterCsv)->Apply(bench::Repeated);
BENCHMARK(BM_SnprintfCsv)->Apply(bench::Repeated);
BENCHMARK(BM_Proprietary)->Apply(bench::Repeated);
BENCHMARK(BM_SnprintfProprietary)->Apply(bench::Repeated);

}  // namespace

int main(int argc, char** argv) {
  // Each entry gives a label, then two registered benchmarks, each followed by a number, and then
  // a last number. The names must match the registered ones exactly, including the /packet:N
  // suffix that ArgName adds to BM_ZonterJson, BM_RapidJson and BM_ZonterXmlRpc.
  return bench::RunWithComparisons(
      argc, argv,
      {{"compact JSON, example packet / RapidJSON", "BM_ZonterJson/packet:0", 1,
        "BM_RapidJson/packet:0", 1, 0.8},
       {"compact JSON, 20 values / RapidJSON", "BM_ZonterJson/packet:1", 1, "BM_RapidJson/packet:1",
        1, 0.8},
       {"XML-RPC compact, example / RapidJSON JSON", "BM_ZonterXmlRpc/packet:0", 1,
        "BM_RapidJson/packet:0", 1, 2.0},
       {"XML-RPC compact, 20 values / RapidJSON JSON", "BM_ZonterXmlRpc/packet:1", 1,
        "BM_RapidJson/packet:1", 1, 2.0},
       {"CSV / snprintf formatter", "BM_ZonterCsv", 1, "BM_SnprintfCsv", 1, 0.5},
       {"proprietary / snprintf formatter", "BM_Proprietary", 1, "BM_SnprintfProprietary", 1,
        0.5}});
}
