// Text buffer edits and lookups on JSON-like documents of 1 MB and 16 MB, each next to a
// std::string baseline of the same size measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"

namespace {

using korvane::editor::TextBuffer;
using korvane::editor::TextEdit;
using korvane::editor::TextSnapshot;

const std::string& jsonText(std::int64_t bytes) {
  static std::string oneMb, sixteenMb;
  std::string& text = bytes <= (1 << 20) ? oneMb : sixteenMb;
  if (text.empty()) {
    std::mt19937 rng(42);
    text.reserve(bytes + 128);
    text += "[\n";
    while (static_cast<std::int64_t>(text.size()) < bytes) {
      text += "  {\"_id\": \"" + std::to_string(rng()) +
              "\", \"name\": \"item\", \"qty\": " + std::to_string(rng() % 1000) + "},\n";
    }
    text.resize(bytes);
  }
  return text;
}

std::vector<std::int64_t> randomOffsets(std::int64_t max, std::size_t count, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<std::int64_t> out(count);
  for (auto& o : out) o = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(max));
  return out;
}

constexpr std::size_t kOffsets = 4096;

// Edits change the size; going back to the original text now and then keeps it near the
// nominal size without timing the reset.
template <typename Text>
void reset(benchmark::State& state, Text& text) {
  state.PauseTiming();
  text = Text(jsonText(state.range(0)));
  state.ResumeTiming();
}

void BM_TextBuffer_InsertByte(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  auto offsets = randomOffsets(buffer.getLength(), kOffsets, 1);
  std::size_t i = 0;
  for (auto _ : state) {
    buffer.insert(offsets[i++ % kOffsets], "x");
    if (i % kOffsets == 0) reset(state, buffer);
  }
}

void BM_String_InsertByte(benchmark::State& state) {
  std::string text = jsonText(state.range(0));
  auto offsets = randomOffsets(text.size(), kOffsets, 1);
  std::size_t i = 0;
  for (auto _ : state) {
    text.insert(offsets[i++ % kOffsets], 1, 'x');
    benchmark::DoNotOptimize(text.data());
    if (i % kOffsets == 0) reset(state, text);
  }
}

void BM_TextBuffer_DeleteByte(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  auto offsets = randomOffsets(buffer.getLength() / 2, kOffsets, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.delete_(offsets[i++ % kOffsets], 1));
    if (i % kOffsets == 0) reset(state, buffer);
  }
}

void BM_String_EraseByte(benchmark::State& state) {
  std::string text = jsonText(state.range(0));
  auto offsets = randomOffsets(text.size() / 2, kOffsets, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    text.erase(offsets[i++ % kOffsets], 1);
    benchmark::DoNotOptimize(text.data());
    if (i % kOffsets == 0) reset(state, text);
  }
}

// A snapshot held across every edit: the worst case for copy-on-write.
void BM_TextBuffer_InsertByteUnderSnapshot(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  auto offsets = randomOffsets(buffer.getLength(), kOffsets, 3);
  std::size_t i = 0;
  for (auto _ : state) {
    TextSnapshot snap = buffer.snapshot();
    buffer.insert(offsets[i++ % kOffsets], "x");
    benchmark::DoNotOptimize(snap);
    if (i % kOffsets == 0) reset(state, buffer);
  }
}

// One keystroke with 1,000 cursors.
void BM_TextBuffer_Batch1000(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  std::vector<std::vector<TextEdit>> batches;
  for (unsigned seed = 0; seed < 8; ++seed) {
    std::vector<TextEdit> edits;
    for (std::int64_t o : randomOffsets(buffer.getLength(), 1000, 100 + seed)) {
      edits.push_back({o, 0, "x"});
    }
    batches.push_back(std::move(edits));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    buffer.applyEdits(batches[i++ % batches.size()]);
    if (i % batches.size() == 0) reset(state, buffer);
  }
}

void BM_String_Batch1000(benchmark::State& state) {
  std::string text = jsonText(state.range(0));
  std::vector<std::vector<std::int64_t>> batches;
  for (unsigned seed = 0; seed < 8; ++seed) {
    auto offsets = randomOffsets(text.size(), 1000, 100 + seed);
    std::sort(offsets.rbegin(), offsets.rend());
    batches.push_back(std::move(offsets));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    for (std::int64_t o : batches[i++ % batches.size()]) text.insert(o, 1, 'x');
    benchmark::DoNotOptimize(text.data());
    if (i % batches.size() == 0) reset(state, text);
  }
}

void BM_TextBuffer_OffsetToLine(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  auto offsets = randomOffsets(buffer.getLength(), kOffsets, 4);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(buffer.getOffsetLine(offsets[i++ % kOffsets]));
}

void BM_TextBuffer_GetLine(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  auto lines = randomOffsets(buffer.getLineCount(), kOffsets, 5);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(buffer.getLine(lines[i++ % kOffsets]));
}

// Baseline for lookups: a flat string with a flat array of line starts.
struct FlatLines {
  std::string text;
  std::vector<std::int64_t> starts{0};
  explicit FlatLines(const std::string& t) : text(t) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts.push_back(i + 1);
  }
};

void BM_String_OffsetToLine(benchmark::State& state) {
  FlatLines flat(jsonText(state.range(0)));
  auto offsets = randomOffsets(flat.text.size(), kOffsets, 4);
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = std::upper_bound(flat.starts.begin(), flat.starts.end(), offsets[i++ % kOffsets]);
    benchmark::DoNotOptimize(it - flat.starts.begin() - 1);
  }
}

void BM_String_GetLine(benchmark::State& state) {
  FlatLines flat(jsonText(state.range(0)));
  auto lines = randomOffsets(flat.starts.size() - 1, kOffsets, 5);
  std::size_t i = 0;
  for (auto _ : state) {
    std::int64_t n = lines[i++ % kOffsets];
    benchmark::DoNotOptimize(
        flat.text.substr(flat.starts[n], flat.starts[n + 1] - 1 - flat.starts[n]));
  }
}

void BM_TextBuffer_Construct(benchmark::State& state) {
  const std::string& text = jsonText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(TextBuffer(text));
}

void BM_TextBuffer_RestoreSnapshot(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  TextSnapshot snap = buffer.snapshot();
  for (auto _ : state) {
    buffer.insert(0, "x");
    buffer.restoreSnapshot(snap);
  }
}

// A key at a caret on every line: all of the text but its ends replaced, as one change, by a text
// of about the same size (every line one byte longer, then back).
struct Stretches {
  std::string plain;
  std::string typed;
  explicit Stretches(const std::string& text) : plain(text.substr(2, text.size() - 4)) {
    typed.reserve(plain.size() + plain.size() / 16);
    for (char c : plain) {
      typed += c;
      if (c == '\n') typed += 'x';
    }
  }
};

void BM_TextBuffer_ReplaceStretch(benchmark::State& state) {
  const std::string& text = jsonText(state.range(0));
  const Stretches stretches(text);
  TextBuffer buffer(text);
  bool typed = false;
  for (auto _ : state) {
    const std::string& old = typed ? stretches.typed : stretches.plain;
    typed = !typed;
    buffer.replace(2, static_cast<std::int64_t>(old.size()),
                   typed ? stretches.typed : stretches.plain);
  }
}

// Baseline: the same replace in a flat string, one copy of the bytes.
void BM_String_ReplaceStretch(benchmark::State& state) {
  std::string text = jsonText(state.range(0));
  const Stretches stretches(text);
  bool typed = false;
  for (auto _ : state) {
    const std::string& old = typed ? stretches.typed : stretches.plain;
    typed = !typed;
    text.replace(2, old.size(), typed ? stretches.typed : stretches.plain);
    benchmark::DoNotOptimize(text.data());
  }
}

// Every line read in one piece with its line starts, as a pass over the carets' lines does.
void BM_TextBuffer_ReadAllLines(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(buffer.readLines(0, buffer.getLineCount()));
}

// Baseline: a copy of the flat text and a scan of it for the line starts.
void BM_String_ReadAllLines(benchmark::State& state) {
  const std::string& text = jsonText(state.range(0));
  for (auto _ : state) {
    std::string copy = text;
    std::vector<std::int64_t> starts{0};
    for (std::size_t at = copy.find('\n'); at != std::string::npos; at = copy.find('\n', at + 1))
      starts.push_back(static_cast<std::int64_t>(at) + 1);
    benchmark::DoNotOptimize(copy.data());
    benchmark::DoNotOptimize(starts.data());
  }
}

constexpr std::int64_t kOneMb = 1 << 20;
constexpr std::int64_t kSixteenMb = 16 << 20;

}  // namespace

BENCHMARK(BM_TextBuffer_InsertByte)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String_InsertByte)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextBuffer_DeleteByte)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String_EraseByte)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextBuffer_InsertByteUnderSnapshot)
    ->Arg(kOneMb)
    ->Arg(kSixteenMb)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextBuffer_Batch1000)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_String_Batch1000)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBuffer_OffsetToLine)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(BM_String_OffsetToLine)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(BM_TextBuffer_GetLine)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(BM_String_GetLine)->Arg(kOneMb)->Arg(kSixteenMb);
BENCHMARK(BM_TextBuffer_Construct)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBuffer_RestoreSnapshot)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_TextBuffer_ReplaceStretch)
    ->Arg(kOneMb)
    ->Arg(kSixteenMb)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String_ReplaceStretch)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextBuffer_ReadAllLines)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_String_ReadAllLines)->Arg(kOneMb)->Arg(kSixteenMb)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
