// Save's plan when many values move at once, each row at 2,000 and 20,000 values: what pairs the
// values the edit took away with the new ones must cost n log n (about 13x for 10x the values),
// not the square (100x). Rows: an array of equal numbers renamed (every element equals every
// other), an array of equal documents renamed, an array of distinct strings that share their
// first 16 bytes renamed, an array of documents moved a level down while a copy of its text is
// typed beside it, a document 150 deep holding an array of equal numbers renamed, and two such
// documents in an array renamed (at 1,000 and 10,000 numbers each). Then a
// document holding the number 1 at each of its levels removed while the edit types 100,000 new
// members each 1, the document 1 and 100 levels deep: the deep one must cost within 2x the time
// and memory of the flat one. Then equal documents 12 deep renamed, one edited at the bottom,
// beside a copy typed first. Each row reports the peak of the heap during one plan (peak_MiB).
// (Wide documents are bench_save's.)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// The heap's size now and at its peak, counted by every allocation of the process.
namespace {
std::atomic<size_t> liveBytes{0}, peakBytes{0};
void* counted(void* p) {
  if (!p) throw std::bad_alloc();
  const size_t now = liveBytes += malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void uncounted(void* p) {
  if (!p) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  return counted(std::malloc(n ? n : 1));
}
void* operator new[](size_t n) {
  return counted(std::malloc(n ? n : 1));
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, size_t) noexcept {
  uncounted(p);
}

#include "src/save/document_save.h"

namespace {

using namespace korvane;

// An array of `count` items made by `item(i)`.
template <class Item>
std::string array(size_t count, Item item) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += item(i);
  }
  out += ']';
  return out;
}

// The plan of a save of `edited` over the document whose panel text is `shown` (beside the _id)
// and whose canonical form is `exact`.
void run(benchmark::State& state, const std::string& shown, const std::string& exact,
         const std::string& edited) {
  const std::string id = R"({"_id":{"$oid":"65a1b2c3d4e5f60718293a4b"},)";
  const std::string card = id + shown + "}", stored = id + exact + "}";
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = liveBytes.load();
    peakBytes = before;
    save::SavePlan plan = save::planDocumentSave(card, edited, card, stored, stored);
    peak = std::max(peak, peakBytes.load() - before);
    if (!plan.error.empty()) state.SkipWithError(plan.error.c_str());
    benchmark::DoNotOptimize(plan);
  }
  state.counters["values"] = static_cast<double>(state.range(0));
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1 << 20);
}

constexpr const char* kLong0 = R"({"$numberLong":"0"})";
constexpr const char* kLong5 = R"({"$numberLong":"5"})";
constexpr const char* kLong1 = R"({"$numberLong":"1"})";

void BM_EqualNumbersRenamed(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto of = [n](const std::string& value) { return array(n, [&](size_t) { return value; }); };
  run(state, R"("a":)" + of("0"), R"("a":)" + of(kLong0), R"({"b":)" + of("0") + "}");
}

void BM_EqualDocumentsRenamed(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto of = [n](const std::string& value) {
    return array(n, [&](size_t) { return R"({"k":)" + value + "}"; });
  };
  run(state, R"("a":)" + of("5"), R"("a":)" + of(kLong5), R"({"b":)" + of("5") + "}");
}

void BM_StringsOfOnePrefixRenamed(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string strings =
      array(n, [](size_t i) { return "\"shared prefix of sixteen " + std::to_string(i) + "\""; });
  run(state, R"("a":)" + strings, R"("a":)" + strings, R"({"b":)" + strings + "}");
}

void BM_ArrayMovedBesideACopy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto of = [n](const std::string& value) {
    return array(
        n, [&](size_t i) { return R"({"k":)" + value + R"(,"i":)" + std::to_string(i) + "}"; });
  };
  const std::string q = R"("q":{"y":true})";
  run(state, R"("d":)" + of("5") + "," + q, R"("d":)" + of(kLong5) + "," + q,
      R"({"q":{"y":true,"d":)" + of("5") + R"(},"z":)" + of("5") + "}");
}

// An array of `n` copies of `value` 150 documents down.
std::string deepArrayOf(size_t n, const std::string& value) {
  std::string open, close;
  for (int i = 0; i < 150; ++i) {
    open += R"({"x":)";
    close += '}';
  }
  return open + array(n, [&](size_t) { return value; }) + close;
}

// 150 documents deep, the array of equal numbers at the bottom.
void BM_DeepDocumentRenamed(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto deep = [n](const std::string& value) { return deepArrayOf(n, value); };
  run(state, R"("a":)" + deep("0"), R"("a":)" + deep(kLong0), R"({"b":)" + deep("0") + "}");
}

// A document `levels` deep holding 1 at each level, removed, and 100,000 new members each 1.
void BM_CopiesBesideARemovedDeepDocument(benchmark::State& state) {
  const int levels = static_cast<int>(state.range(0));
  std::string shown = "1", exact = kLong1;
  for (int i = 0; i < levels; ++i) {
    shown = R"({"v":1,"x":)" + shown + "}";
    exact = R"({"v":)" + std::string(kLong1) + R"(,"x":)" + exact + "}";
  }
  std::string edited = R"({"k":true)";
  for (int i = 0; i < 100000; ++i) edited += ",\"c" + std::to_string(i) + "\":1";
  edited += "}";
  const std::string kept = R"(,"k":true)";
  run(state, R"("a":)" + shown + kept, R"("a":)" + exact + kept, edited);
}

// Two equal documents 150 deep in an array, the array of equal numbers at the bottom of each.
void BM_TwinDeepDocumentsRenamed(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto deep = [n](const std::string& value) {
    const std::string one = deepArrayOf(n, value);
    return "[" + one + "," + one + "]";
  };
  run(state, R"("a":)" + deep("0"), R"("a":)" + deep(kLong0), R"({"b":)" + deep("0") + "}");
}
// `n` equal documents 12 deep in an array, each holding an Int64 at the bottom, renamed: the
// first gains a member at the bottom, and a copy of the others is typed first.
void BM_EqualDeepDocumentsRenamedOneEdited(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  auto deep = [](const std::string& bottom) {
    std::string open, close;
    for (int i = 0; i < 12; ++i) {
      open += R"({"x":)";
      close += '}';
    }
    return open + bottom + close;
  };
  auto of = [&](const std::string& value, bool edited) {
    return array(n, [&](size_t i) {
      return deep(R"({"k":)" + value + (edited && i == 0 ? R"(,"e":1})" : "}"));
    });
  };
  run(state, R"("a":)" + of("5", false), R"("a":)" + of(kLong5, false),
      R"({"c":)" + deep(R"({"k":5})") + R"(,"b":)" + of("5", true) + "}");
}
BENCHMARK(BM_EqualNumbersRenamed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualDocumentsRenamed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringsOfOnePrefixRenamed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayMovedBesideACopy)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepDocumentRenamed)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinDeepDocumentsRenamed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiesBesideARemovedDeepDocument)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualDeepDocumentsRenamedOneEdited)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
