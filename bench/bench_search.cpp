// Search and replace over a 16 MB JSON text, each next to a plain baseline measured in the same
// run: a std::string::find loop for literal search, a lower-cased copy plus find for
// case-insensitive search, a bare PCRE2 JIT loop stopping at the same match cap for the regular
// expression, and a rebuilt
// std::string for replace-all.
#include <benchmark/benchmark.h>

// Must come before pcre2.h: the header uses it to map the unsuffixed pcre2_ names to the 8-bit
// library, so every offset below counts bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/search/replace.h"
#include "editor/core/search/search_engine.h"

namespace {

using namespace korvane::editor;

constexpr std::size_t kSixteenMb = 16u << 20;
const char* const kRegex = "\"email\": \"([a-z0-9.]+)@([a-z]+)\\.com\"";

// Pretty-printed documents of about 200 bytes, one field a line.
const std::string& jsonText() {
  // Built on the first call and shared by every row after it. The fixed seed keeps the text the
  // same from run to run.
  static const std::string text = [] {
    std::mt19937 rng(42);
    std::string t = "[\n";
    // The loop tests the size before it appends, so the last record can run past 16 MB; the extra
    // 512 bytes hold that overrun and the closing bracket without a reallocation.
    t.reserve(kSixteenMb + 512);
    for (int i = 0; t.size() < kSixteenMb; ++i) {
      t += "  {\n    \"_id\": \"" + std::to_string(rng()) + "\",\n    \"name\": \"user" +
           std::to_string(i) + "\",\n    \"email\": \"user" + std::to_string(i) +
           "@example.com\",\n    \"age\": " + std::to_string(rng() % 90) +
           ",\n    \"tags\": [\"a\", \"b\"]\n  },\n";
    }
    t += "]\n";
    return t;
  }();
  return text;
}

void BM_FindAll_Literal(benchmark::State& state) {
  // Filled before the loop, so neither building the text nor loading the buffer is timed.
  TextBuffer buffer(jsonText());
  for (auto _ : state) {
    auto matches = findAll(buffer, "example.com");
    benchmark::DoNotOptimize(matches.data());
    state.counters["matches"] = static_cast<double>(matches.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jsonText().size()));
}

void BM_Baseline_StringFindLoop(benchmark::State& state) {
  const std::string& text = jsonText();
  for (auto _ : state) {
    std::size_t count = 0;
    // The 11 is the length of "example.com": a hit at 100 resumes at 111, so hits never overlap.
    // Change it together with the needle.
    for (std::size_t at = text.find("example.com"); at != std::string::npos;
         at = text.find("example.com", at + 11)) {
      ++count;
    }
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = static_cast<double>(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_FindAll_LiteralCaseless(benchmark::State& state) {
  TextBuffer buffer(jsonText());
  SearchOptions options{false, false, false};
  for (auto _ : state) {
    // The text holds this host only in lower case, so a search that minded case would report 0
    // matches.
    auto matches = findAll(buffer, "EXAMPLE.COM", options);
    benchmark::DoNotOptimize(matches.data());
    state.counters["matches"] = static_cast<double>(matches.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jsonText().size()));
}

void BM_Baseline_LowerCopyFindLoop(benchmark::State& state) {
  const std::string& text = jsonText();
  for (auto _ : state) {
    // Copied inside the loop on purpose: the copy and the lowering are part of the cost being
    // compared.
    std::string lowered = text;
    // Lowers ASCII only ('E', 69, becomes 101, 'e') and leaves other bytes alone, so the length
    // and the offsets stay those of the original.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    std::size_t count = 0;
    for (std::size_t at = lowered.find("example.com"); at != std::string::npos;
         at = lowered.find("example.com", at + 11)) {
      ++count;
    }
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = static_cast<double>(count);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The search records at most kMaxRegexMatches hits and stops there, so both sides report the
// bytes up to the end of the last recorded hit, and the baseline stops at the same count.
void BM_FindAll_Regex(benchmark::State& state) {
  TextBuffer buffer(jsonText());
  SearchOptions options{true, true, false};
  std::int64_t scanned = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    auto matches = findAll(buffer, kRegex, options);
    benchmark::DoNotOptimize(matches.data());
    count = matches.size();
    // The end of the last hit, relying on matches in ascending order: offset 1000 and length 40
    // give 1040. back() on an empty result is undefined, hence the 0.
    scanned = matches.empty() ? 0 : matches.back().offset + matches.back().length;
  }
  state.counters["matches"] = static_cast<double>(count);
  state.SetBytesProcessed(state.iterations() * scanned);
  // Below the cap the search would have read on to the end of the text, and the bytes reported
  // above would be too few, so the row fails instead.
  if (count != static_cast<std::size_t>(kMaxRegexMatches)) {
    state.SkipWithError("the text no longer holds more matches than the cap");
  }
}

void BM_Baseline_Pcre2JitLoop(benchmark::State& state) {
  const std::string& text = jsonText();
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  // Compiled and JIT-compiled once, ahead of the loop, so the iterations time matching alone.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kRegex), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF, &error, &errorOffset, nullptr);
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  std::int64_t scanned = 0;
  for (auto _ : state) {
    // The text is valid UTF-8; checking it again on every call would dominate.
    std::size_t count = 0;
    PCRE2_SIZE start = 0;
    // The cap is tested first, so no match is tried after the last counted one. A negative result,
    // for no match or an error, also ends the loop.
    while (count < static_cast<std::size_t>(kMaxRegexMatches) &&
           pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                       PCRE2_NO_UTF_CHECK, md, nullptr) > 0) {
      // Entry 1 of the offset vector is the end of the whole match. The pattern cannot match an
      // empty string, so start moves forward each time.
      start = pcre2_get_ovector_pointer(md)[1];
      ++count;
    }
    benchmark::DoNotOptimize(count);
    state.counters["matches"] = static_cast<double>(count);
    scanned = static_cast<std::int64_t>(start);
  }
  state.SetBytesProcessed(state.iterations() * scanned);
  pcre2_match_data_free(md);
  pcre2_code_free(code);
}

// 100,000 occurrences of "user" in about 2.5 MB.
const std::string& replaceText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += "{\"name\": \"user" + std::to_string(i) + "\"}\n";
    return t;
  }();
  return text;
}

void BM_ReplaceAll_100k(benchmark::State& state) {
  for (auto _ : state) {
    // Replacing changes the buffer, and a second pass over it would find no "user" left, so each
    // iteration gets a fresh one with the clock stopped. Its destruction at the end of the body is
    // still timed.
    state.PauseTiming();
    TextBuffer buffer(replaceText());
    state.ResumeTiming();
    ReplaceAllResult r = replaceAll(buffer, "user", "customer");
    benchmark::DoNotOptimize(r.count);
    state.counters["replaced"] = static_cast<double>(r.count);
  }
}

void BM_Baseline_StringRebuild(benchmark::State& state) {
  const std::string& text = replaceText();
  for (auto _ : state) {
    std::string out;
    // "customer" is 4 bytes longer than "user", so this is the exact final size and the output
    // never regrows.
    out.reserve(text.size() + 100000 * 4);
    std::size_t from = 0, count = 0;
    for (std::size_t at = text.find("user"); at != std::string::npos;
         at = text.find("user", from)) {
      // Copies the gap since the last hit, then the replacement. In the first line the hit is at
      // 10: 10 bytes are copied and from becomes 14, where the next find starts.
      out.append(text, from, at - from);
      out += "customer";
      from = at + 4;
      ++count;
    }
    // The tail after the last hit, or the whole text if there was none.
    out.append(text, from);
    benchmark::DoNotOptimize(out.data());
    state.counters["replaced"] = static_cast<double>(count);
  }
}

}  // namespace

BENCHMARK(BM_FindAll_Literal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_StringFindLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll_LiteralCaseless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_LowerCopyFindLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll_Regex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Pcre2JitLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAll_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_StringRebuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
