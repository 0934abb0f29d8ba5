// The number texts against the C library on the same mix of values: measured
// values, integers, small and large magnitudes, singles. The general form
// (the encoders', from a double's bits) against "%.15G"; the stored
// settings' form against "%.15g" and the OLE form against to_chars, which
// wrote them before.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "ole/number_digits.h"

namespace {

// 1024 values, 128 of each of eight kinds chosen by i % 8. They are made once from a fixed seed,
// so every run formats the same sequence. They are kept as long double, the type that
// BM_NumberText passes to AppendNumberText.
const std::vector<long double>& Mix() {
  static const std::vector<long double> values = [] {
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<long double> v;
    for (int i = 0; i < 1024; ++i) {
      switch (i % 8) {
        case 0:
          // Two decimals between -10000 and 10000: unit 0.25 gives round(500000) / 100 - 10000 =
          // -5000.
          v.push_back(std::round(unit(random) * 2000000) / 100 - 10000);
          break;  // 2 decimals
        case 1:
          v.push_back(std::floor(unit(random) * 1e6));
          break;  // integers
        case 2:
          v.push_back(unit(random));
          break;  // full digits
        case 3:
          // The exponent runs from -20 to 19, since random() % 40 lies in 0..39.
          v.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 40) - 20));
          break;
        case 4:
          // Rounded to float and widened back, so the value carries only single-precision digits.
          v.push_back(static_cast<float>(unit(random) * 100));
          break;  // singles
        case 5:
          // The exponent runs from -300 to 299, near the ends of the double range.
          v.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 600) - 300));
          break;
        case 6:
          v.push_back(-unit(random) * 1e5);
          break;
        default:
          v.push_back(std::round(unit(random) * 1e4) / 1e4);
          break;  // 4 decimals
      }
    }
    return v;
  }();
  return values;
}

void BM_NumberText(benchmark::State& state) {
  const auto& values = Mix();
  std::string out;
  out.reserve(64);
  size_t i = 0;
  for (auto _ : state) {
    out.clear();
    // & 1023 cycles through the mix without a bounds check. It relies on Mix holding exactly 1024
    // values, a power of two.
    zonte::AppendNumberText(out, values[i++ & 1023]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NumberText);

// Measured values only: a few decimals, magnitudes 0.001 to 1e6.
void BM_NumberTextMeasured(benchmark::State& state) {
  const double values[] = {21.5, -3.25, 1013.2, 0.0042, 99.999, 12345.678, 7.1, 123456.25};
  std::string out;
  out.reserve(64);
  size_t i = 0;
  for (auto _ : state) {
    out.clear();
    // & 7 cycles over the eight values in the same way.
    zonte::AppendNumberText(out, values[i++ & 7]);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_NumberTextMeasured);

const std::vector<uint64_t>& MixBits() {
  // Each value is narrowed to double and taken as its bits once, so the tests below time only the
  // text.
  static const std::vector<uint64_t> bits = [] {
    std::vector<uint64_t> v;
    for (long double x : Mix()) v.push_back(zonte::ole::BitsOfDouble(static_cast<double>(x)));
    return v;
  }();
  return bits;
}

// The encoders' form: a double's bits into a buffer.
void BM_GeneralDoubleText(benchmark::State& state) {
  const auto& bits = MixBits();
  char buffer[zonte::ole::kMaxNumberText];
  size_t i = 0;
  for (auto _ : state) {
    // Both the return and the buffer go through DoNotOptimize, so the write cannot be dropped.
    benchmark::DoNotOptimize(zonte::ole::WriteDoubleText(buffer, bits[i++ & 1023], '.'));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_GeneralDoubleText);

void BM_StoredSettingText(benchmark::State& state) {
  const auto& bits = MixBits();
  char buffer[zonte::ole::kMaxNumberText];
  size_t i = 0;
  for (auto _ : state) {
    // The same bits as BM_GeneralDoubleText; only the form argument differs.
    benchmark::DoNotOptimize(zonte::ole::WriteDoubleText(
        buffer, bits[i++ & 1023], zonte::ole::TNumberForm::kStoredSetting, '.'));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_StoredSettingText);

void BM_OleDoubleText(benchmark::State& state) {
  const auto& bits = MixBits();
  char buffer[zonte::ole::kMaxNumberText];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zonte::ole::WriteDoubleText(buffer, bits[i++ & 1023],
                                                         zonte::ole::TNumberForm::kOleDouble, '.'));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_OleDoubleText);

void BM_ToCharsG15(benchmark::State& state) {
  const auto& values = Mix();
  // Copied to doubles before the loop, so the conversion is not timed.
  std::vector<double> doubles(values.begin(), values.end());
  char buffer[64];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, doubles[i++ & 1023],
                                           std::chars_format::general, 15));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_ToCharsG15);

void BM_SnprintfG15(benchmark::State& state) {
  const auto& values = Mix();
  std::vector<double> doubles(values.begin(), values.end());
  char buffer[64];
  size_t i = 0;
  for (auto _ : state) {
    // The same 1024 doubles through snprintf with %.15G, the C library peer of
    // BM_GeneralDoubleText.
    benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15G", doubles[i++ & 1023]));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_SnprintfG15);

}  // namespace

BENCHMARK_MAIN();
