// Producing the visible lines of one 60-line frame scrolled to the middle of a 16 MB JSON text and
// of a 100,000-line TypeScript file with the direct tokenizers, next to copying the same 60 lines'
// text in the same run (the baseline). Arguments: 0 JSON, 1 TypeScript. The frame benchmarks run
// with the editor's start-state cache warm, as a redrawn frame finds it; the "AfterEdit" ones make
// an edit near the top of the text before every frame, and "FirstFrame" starts from an empty
// cache, which costs one pass over the lines above the frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_text.h"
#include "editor/core/document/document.h"
#include "editor/view_model/editor_view_model.h"

namespace {

using korvane::editor::Document;
using korvane::editor::EditorViewModel;

constexpr double kLineHeight = 21;
// The viewport adds 10 lines of overscan on each side and one partly shown line.
constexpr double kShownRows = 39;

std::string jsonText() {
  return korvane::bench::jsonArrayText(16u << 20, "  {}\n]\n", [](std::mt19937& rng) {
    const std::string id = std::to_string(rng());
    return "  {\n    \"_id\": \"" + id + "\",\n    \"name\": \"item \\\"" + id +
           "\\\"\",\n    \"qty\": " + std::to_string(rng() % 1000) +
           ",\n    \"price\": " + std::to_string(rng() % 100000) +
           ".25e-2,\n    \"active\": true,\n" +
           "    \"tags\": [\"a\", \"b\", null],\n    \"note\": \"/* not a comment */\"\n  },\n";
  });
}

std::string sourceText() {
  static const char* const kLines[] = {
      "/**",
      " * Loads the documents of one collection.",
      " */",
      "export async function loadDocuments(db: Database, name: string): Promise<Doc[]> {",
      "  const filter = { status: \"active\", count: { $gt: 10 } }; // default filter",
      "  let total = 0x1F + 1_000 * 2.5e3;",
      "  for (const doc of await db.collection(name).find(filter)) {",
      "    if (doc._id === undefined || doc.value !== null) {",
      "      total += doc.size ?? 0; /* running",
      "         total */",
      "    }",
      "  }",
      "  const label = `docs: ${total}`;",
      "  return this.cache.get(name) /* cached */ || [];",
      "}",
      "",
  };
  return korvane::bench::cycledLines(kLines, 100000);
}

struct Editor {
  std::unique_ptr<Document> document;
  std::unique_ptr<EditorViewModel> model;
};

Editor& editorFor(std::int64_t which) {
  static Editor editors[2];
  Editor& editor = editors[which];
  if (!editor.document) {
    editor.document = std::make_unique<Document>(which == 0 ? "file:///docs.json" : "file:///a.ts",
                                                 which == 0 ? jsonText() : sourceText(),
                                                 which == 0 ? "json" : "typescript");
    editor.model = std::make_unique<EditorViewModel>(*editor.document);
    EditorViewModel& model = *editor.model;
    model.setDirectTokens(1);
    model.directSyntax().getDirectLanguageConfig(which == 0 ? "json" : "typescript");
    const std::int64_t lines = editor.document->buffer.getLineCount();
    model.viewport().update(800, kShownRows * kLineHeight);
    model.viewport().setTotalLines(lines);
    model.viewport().scroll.scrollTo(static_cast<double>(lines / 2) * kLineHeight);
  }
  return editor;
}

void setCounters(benchmark::State& state, const EditorViewModel& model) {
  const auto range = model.viewport().getVisibleRange();
  state.counters["frame_lines"] = static_cast<double>(range.endLine - range.startLine);
  state.counters["first_line"] = static_cast<double>(range.startLine);
}

// Baseline: the frame's lines copied out of the buffer, nothing else.
void BM_CopyFrameText(benchmark::State& state) {
  Editor& editor = editorFor(state.range(0));
  const auto range = editor.model->viewport().getVisibleRange();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (std::int64_t line = range.startLine; line < range.endLine; ++line) {
      std::string text = editor.document->buffer.getLine(line);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
    benchmark::DoNotOptimize(bytes);
  }
  setCounters(state, *editor.model);
}

void BM_VisibleLines(benchmark::State& state) {
  Editor& editor = editorFor(state.range(0));
  editor.model->visibleLines();  // warms the start-state cache
  for (auto _ : state) {
    auto lines = editor.model->visibleLines();
    benchmark::DoNotOptimize(lines.data());
  }
  setCounters(state, *editor.model);
}

// One typed byte on line 5 and its removal, then a frame: the cached states above the frame are
// carried again only over the edited line.
void BM_VisibleLinesAfterEdit(benchmark::State& state) {
  Editor& editor = editorFor(state.range(0));
  auto& buffer = editor.document->buffer;
  editor.model->visibleLines();
  for (auto _ : state) {
    const std::int64_t offset = buffer.getLineOffset(5) + 2;
    buffer.insert(offset, "x");
    auto lines = editor.model->visibleLines();
    benchmark::DoNotOptimize(lines.data());
    buffer.delete_(offset, 1);
  }
  editor.model->visibleLines();
  setCounters(state, *editor.model);
}

// The first frame after the whole text was replaced: the states of every line above are found.
void BM_VisibleLinesFirstFrame(benchmark::State& state) {
  Editor& editor = editorFor(state.range(0));
  for (auto _ : state) {
    editor.model->directSyntax().invalidateAll();
    auto lines = editor.model->visibleLines();
    benchmark::DoNotOptimize(lines.data());
  }
  setCounters(state, *editor.model);
}

BENCHMARK(BM_CopyFrameText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleLinesAfterEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VisibleLinesFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
