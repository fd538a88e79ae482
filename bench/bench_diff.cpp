// Line diff of two 10,000-line texts with 1% of the lines changed, next to a baseline that
// only splits both texts into lines and hashes every line (work any line diff must do).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/diff/diff_compute.h"

namespace {

using namespace korvane::editor;

struct TextPair {
  std::string original;
  std::string modified;
};

const TextPair& texts() {
  static const TextPair pair = [] {
    std::mt19937 rng(7);
    TextPair p;
    for (int i = 0; i < 10000; ++i) {
      const std::string line = "    \"field" + std::to_string(i) + "\": " + std::to_string(rng());
      p.original += line + "\n";
      // 1%: a third changed, a third removed, a third with a new line added after it.
      switch (i % 100 == 50 ? rng() % 3 : 3) {
        case 0:
          p.modified += line + " changed\n";
          break;
        case 1:
          break;
        case 2:
          p.modified += line + "\n    \"added\": true\n";
          break;
        default:
          p.modified += line + "\n";
      }
    }
    return p;
  }();
  return pair;
}

void BM_ComputeDiff_10kLines_1pct(benchmark::State& state) {
  const TextPair& p = texts();
  for (auto _ : state) {
    DiffResult r = computeDiff(p.original, p.modified);
    benchmark::DoNotOptimize(r.hunks.data());
    state.counters["hunks"] = static_cast<double>(r.hunks.size());
  }
}

void BM_Baseline_SplitAndHash(benchmark::State& state) {
  const TextPair& p = texts();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::string_view text : {std::string_view(p.original), std::string_view(p.modified)}) {
      std::vector<std::string_view> lines;
      std::size_t start = 0;
      for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
           lf = text.find('\n', start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
      }
      lines.push_back(text.substr(start));
      for (std::string_view l : lines) sum += hashLine(l);
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_ComputeDiff_10kLines_1pct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_SplitAndHash)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
