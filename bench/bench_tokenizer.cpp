// Colouring every line of a 16 MB pretty-printed JSON text and of a 100,000-line TypeScript file,
// next to two baselines over the same bytes measured in the same run: a plain class-table scan of
// the text in memory (the memory-bound floor) and the same scan through the editor's line reads
// (the floor of any per-line colouring). The counter lines_per_s is the figure to compare.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "bench/bench_text.h"
#include "editor/core/buffer/text_buffer.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"

namespace {

using korvane::editor::EditorTheme;
using korvane::editor::KeywordSyntaxEngine;
using korvane::editor::LineTokens;
using korvane::editor::TextBuffer;

const EditorTheme& theme() {
  static const EditorTheme t = [] {
    EditorTheme e;
    e.foreground = "#d4d4d4";
    e.tokens.keyword = "#569cd6";
    e.tokens.string = "#ce9178";
    e.tokens.comment = "#6a9955";
    e.tokens.variableName = "#9cdcfe";
    e.tokens.typeName = "#4ec9b0";
    e.tokens.functionName = "#dcdcaa";
    e.tokens.number = "#b5cea8";
    e.tokens.operator_ = "#d4d4d4";
    e.tokens.punctuation = "#d4d4d4";
    e.tokens.bool_ = "#569cd6";
    return e;
  }();
  return t;
}

// Documents as the document panel shows them: pretty-printed, nested, with escapes and numbers.
const TextBuffer& jsonBuffer() {
  static const TextBuffer buffer = [] {
    return TextBuffer(korvane::bench::jsonArrayText(16u << 20, "  {}\n]\n", [](std::mt19937& rng) {
      const std::string id = std::to_string(rng());
      return "  {\n    \"_id\": \"" + id + "\",\n    \"name\": \"item \\\"" + id +
             "\\\"\",\n    \"qty\": " + std::to_string(rng() % 1000) +
             ",\n    \"price\": " + std::to_string(rng() % 100000) + ".25e-2,\n" +
             "    \"active\": true,\n    \"tags\": [\"a\", \"b\", null],\n" +
             "    \"address\": {\n      \"city\": \"Z\\u00fcrich\",\n      \"zip\": " +
             std::to_string(rng() % 99999) + "\n    }\n  },\n";
    }));
  }();
  return buffer;
}

const TextBuffer& sourceBuffer() {
  static const TextBuffer buffer = [] {
    static const char* const kLines[] = {
        "/**",
        " * Loads the documents of one collection.",
        " */",
        "export async function loadDocuments(db: Database, name: string): Promise<Doc[]> {",
        "  const filter = { status: \"active\", count: { $gt: 10 } }; // default filter",
        "  let total = 0x1F + 1_000 * 2.5e3;",
        "  for (const doc of await db.collection(name).find(filter)) {",
        "    if (doc._id === undefined || doc.value !== null) {",
        "      total += doc.size ?? 0;",
        "    }",
        "  }",
        "  const label = `docs: ${total}`;",
        "  return this.cache.get(name) /* cached */ || [];",
        "}",
        "",
        "class Store<T> extends Base implements Iterable<T> {",
        "  private readonly items: Map<string, T> = new Map();",
        "  get size(): number { return this.items.size; }",
        "}",
        "",
    };
    return TextBuffer(korvane::bench::cycledLines(kLines, 100000));
  }();
  return buffer;
}

const TextBuffer& bufferFor(std::int64_t which) {
  return which == 0 ? jsonBuffer() : sourceBuffer();
}
const char* languageFor(std::int64_t which) {
  return which == 0 ? "json" : "typescript";
}

void setCounters(benchmark::State& state, const TextBuffer& buffer) {
  const auto lines = buffer.getLineCount();
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * buffer.getLength());
}

// Floor: one class-table lookup per byte of the text, read straight from memory.
void BM_ByteTableScan(benchmark::State& state) {
  const TextBuffer& buffer = bufferFor(state.range(0));
  const std::string text = buffer.getText();
  for (auto _ : state) {
    std::uint64_t classes = 0;
    for (char c : text)
      classes += korvane::editor::byte_class::kTable[static_cast<unsigned char>(c)];
    benchmark::DoNotOptimize(classes);
  }
  setCounters(state, buffer);
}

// Baseline: read every line, as the colouring does, and look every byte up in the class table.
void BM_LineReadByteScan(benchmark::State& state) {
  const TextBuffer& buffer = bufferFor(state.range(0));
  for (auto _ : state) {
    std::uint64_t classes = 0;
    for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
      for (char c : buffer.getLine(line)) {
        classes += korvane::editor::byte_class::kTable[static_cast<unsigned char>(c)];
      }
    }
    benchmark::DoNotOptimize(classes);
  }
  setCounters(state, buffer);
}

// Every line coloured by the engine after one parse, as the editor draws them.
void BM_TokenizeAllLines(benchmark::State& state) {
  const TextBuffer& buffer = bufferFor(state.range(0));
  KeywordSyntaxEngine engine;
  engine.setLanguage(languageFor(state.range(0)));
  engine.parse(buffer);
  for (auto _ : state) {
    std::size_t tokens = 0;
    for (std::int64_t line = 0; line < buffer.getLineCount(); ++line) {
      LineTokens t = engine.getLineTokens(buffer, line, theme());
      tokens += t.size();
    }
    benchmark::DoNotOptimize(tokens);
  }
  setCounters(state, buffer);
}

// The whole-text pass after each edit: the block-comment record.
void BM_Parse(benchmark::State& state) {
  const TextBuffer& buffer = bufferFor(state.range(0));
  KeywordSyntaxEngine engine;
  engine.setLanguage(languageFor(state.range(0)));
  for (auto _ : state) {
    engine.parse(buffer);
    benchmark::DoNotOptimize(engine.blockDepthCache().data());
  }
  setCounters(state, buffer);
}

// The other whole-text pass after each edit.
void BM_FoldRanges(benchmark::State& state) {
  const TextBuffer& buffer = bufferFor(state.range(0));
  KeywordSyntaxEngine engine;
  for (auto _ : state) {
    auto ranges = engine.getFoldRanges(buffer);
    benchmark::DoNotOptimize(ranges.data());
  }
  setCounters(state, buffer);
}

// Arg 0: the 16 MB JSON text; arg 1: the 100,000-line source file.
BENCHMARK(BM_ByteTableScan)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReadByteScan)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeAllLines)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FoldRanges)->ArgName("source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
