// Number text speed: formatNumber and parseDouble against the C library's
// snprintf("%.15g") and strtod on the same inputs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "runtime/values/NumberText.h"

namespace {

// A mix of the numbers scripts show: fractions of every scale, short
// decimals and integers beyond the int32 fast path.
std::vector<double> benchmarkValues() {
  // The fixed seed gives the same values on each call, so both formatters work on equal inputs.
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> values;
  // The count is a power of two because the benchmarks wrap their index with & 1023; change both
  // together.
  for (int i = 0; i < 1024; ++i) {
    switch (i % 4) {
      case 0: values.push_back(unit(random)); break;
      case 1: values.push_back(unit(random) * 1e6 - 5e5); break;
      // Scales a fraction by a power of two from -100 to 99, which reaches very small and very
      // large magnitudes.
      case 2: values.push_back(std::ldexp(unit(random), static_cast<int>(random() % 200) - 100)); break;
      // Two decimals above three billion: a draw of 12345 gives 3000000123.45.
      default: values.push_back(static_cast<double>(random() % 100000) / 100.0 + 3e9); break;
    }
  }
  return values;
}

// The engine's formatter writes the texts for both parsers, so they read identical strings. Each
// is copied into a string while its NumberText still exists.
std::vector<std::string> benchmarkTexts() {
  std::vector<std::string> texts;
  for (double x : benchmarkValues()) texts.emplace_back(formatNumber(x).view());
  return texts;
}

void formatNumberEngine(benchmark::State& state) {
  const std::vector<double> values = benchmarkValues();
  size_t index = 0;
  for (auto _ : state) {
    // The index keeps counting and the mask wraps it: 1023 reads the last value, 1024 the first
    // again.
    NumberText text = formatNumber(values[index++ & 1023]);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(formatNumberEngine);

void formatNumberSnprintf(benchmark::State& state) {
  const std::vector<double> values = benchmarkValues();
  size_t index = 0;
  char buffer[64];
  for (auto _ : state) {
    // The longest text for this format is a sign, 15 digits, a point and a five-character
    // exponent, well within 64 bytes.
    const int length = std::snprintf(buffer, sizeof buffer, "%.15g", values[index++ & 1023]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(formatNumberSnprintf);

void parseDoubleEngine(benchmark::State& state) {
  const std::vector<std::string> texts = benchmarkTexts();
  size_t index = 0;
  for (auto _ : state) {
    double value = 0;
    const bool parsed = parseDouble(texts[index++ & 1023], &value, ParseExtent::kWholeText);
    benchmark::DoNotOptimize(parsed);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(parseDoubleEngine);

void parseDoubleStrtod(benchmark::State& state) {
  const std::vector<std::string> texts = benchmarkTexts();
  size_t index = 0;
  for (auto _ : state) {
    char* end = nullptr;
    const double value = std::strtod(texts[index++ & 1023].c_str(), &end);
    benchmark::DoNotOptimize(value);
    // Keeping end as well as value stops the compiler from dropping either output of the call.
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(parseDoubleStrtod);

}  // namespace
