// Reading the texts sent to the server (a filter, an update) into BSON: the program's Extended JSON
// reader against libbson's own JSON reader on the same text, in the same process. Rows: an update
// holding one 15 MB string (the document panel's Save of a large value), and one of 100,000 small
// members of every plain kind. Then documents of 200,000 members with names of 16 bytes: plain
// ones, and ones that share one value in a simple hash (two kinds), which must read about as fast.
#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <string>
#include <vector>

#include "platform/mongo/extended_json.h"
#include "platform/mongo/extended_json_names.h"
#include "tests/support/colliding_names.h"

namespace {

using namespace korvane::platform;

std::string bigString() {
  static const char* const words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "value "};
  std::string s;
  constexpr size_t kBytes = 15u << 20;
  s.reserve(kBytes + 8);
  for (size_t i = 0; s.size() < kBytes; ++i) s += words[(i * 7 + i / 3) % 6];
  s.resize(kBytes);
  return s;
}

const std::string& updateText(int which) {
  static const std::string big =
      R"({"$set":{"value":")" + bigString() + R"("},"$currentDate":{"at":true}})";
  static const std::string many = [] {
    std::string s = R"({"$set":{)";
    for (int i = 0; i < 100000; ++i) {
      if (i) s += ',';
      s += "\"m" + std::to_string(i) + "\":";
      switch (i % 4) {
        case 0:
          s += std::to_string(i * 37);
          break;
        case 1:
          s += "\"text " + std::to_string(i) + "\"";
          break;
        case 2:
          s += std::to_string(i) + ".25";
          break;
        default:
          s += "[true,null,{\"n\":1}]";
      }
    }
    return s + "}}";
  }();
  return which == 0 ? big : many;
}

std::string documentNamed(const std::vector<std::string>& names) {
  std::string s = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += ',';
    s += '"' + names[i] + "\":" + std::to_string(i % 1000);
  }
  return s + "}";
}

enum Names { Plain, WordMixColliding, WordSumColliding };

const std::string& namesText(Names which) {
  constexpr size_t kMembers = 200000;
  static const std::string plain = documentNamed(korvane::testing::plainNames(kMembers));
  static const std::string mix = documentNamed(korvane::testing::wordMixCollidingNames(kMembers));
  static const std::string sum = documentNamed(korvane::testing::wordSumCollidingNames(kMembers));
  return which == Plain ? plain : which == WordMixColliding ? mix : sum;
}

void readOnce(benchmark::State& state, const std::string& text) {
  bson_t doc = BSON_INITIALIZER;
  std::string fault = extended_json_read(text, &doc, kJsonMaxDepth + kJsonWrapDepth);
  if (!fault.empty()) state.SkipWithError(fault.c_str());
  benchmark::DoNotOptimize(doc.len);
  bson_destroy(&doc);
}

void BM_ExtendedJsonRead(benchmark::State& state, int which) {
  const std::string& text = updateText(which);
  for (auto _ : state) readOnce(state, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ExtendedJsonReadNames(benchmark::State& state, Names which) {
  const std::string& text = namesText(which);
  for (auto _ : state) readOnce(state, text);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 200000));
}

// The name check alone on the plain names: with the run's keyed hash, and with one hash value for
// every name, as if the key had leaked, which costs a sort of the names, not a comparison of each
// with each.
void BM_NameCheck(benchmark::State& state, bool oneHash) {
  const std::string& text = namesText(Plain);
  ejson::Tape tape;
  if (!ejson::scanJson(text, kJsonMaxDepth, false, tape).empty()) state.SkipWithError("scan");
  const ejson::NameCheck::KeyTest noWrapperKeys = [](std::string_view) { return false; };
  const ejson::NameCheck::Hash one = [](std::string_view, std::string_view) -> uint64_t {
    return 42;
  };
  for (auto _ : state) {
    ejson::NameCheck check(text, tape, noWrapperKeys, oneHash ? one : nullptr);
    benchmark::DoNotOptimize(check.find(0).again);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 200000));
}

// The baseline: libbson's reader, which the program used before, on the same text.
void BM_LibbsonRead(benchmark::State& state, int which) {
  const std::string& text = updateText(which);
  for (auto _ : state) {
    bson_t doc;
    bson_error_t err;
    if (!bson_init_from_json(&doc, text.data(), static_cast<ssize_t>(text.size()), &err)) {
      state.SkipWithError(err.message);
      break;
    }
    benchmark::DoNotOptimize(doc.len);
    bson_destroy(&doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_ExtendedJsonRead, string_15m, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibbsonRead, string_15m, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtendedJsonRead, members_100k, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibbsonRead, members_100k, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtendedJsonReadNames, names_200k_plain, Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtendedJsonReadNames, names_200k_word_mix_colliding, WordMixColliding)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExtendedJsonReadNames, names_200k_word_sum_colliding, WordSumColliding)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameCheck, names_200k_keyed, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NameCheck, names_200k_one_hash, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
