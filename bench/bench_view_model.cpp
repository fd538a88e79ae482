// One keystroke in an open editor: typing a character through the view model, the after-edit
// work, and the visible lines of one 60-line frame, on JSON documents of 1 MB and 16 MB. Next to
// it, in the same run, the text buffer's own single-byte insert on the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_text.h"
#include "editor/core/buffer/text_buffer.h"
#include "editor/core/document/document.h"
#include "editor/core/tokenizer/keyword_syntax_engine.h"
#include "editor/view_model/editor_view_model.h"

namespace {

using namespace korvane::editor;

// Pretty-printed documents, as the editor shows them: nested objects and arrays, so the text has
// many fold ranges and deep indentation.
const std::string& jsonText(std::int64_t bytes) {
  static std::string oneMb, sixteenMb;
  std::string& text = bytes <= (1 << 20) ? oneMb : sixteenMb;
  if (text.empty()) {
    text = korvane::bench::jsonArrayText(static_cast<std::size_t>(bytes), "  {}\n]\n",
                                         korvane::bench::itemRecord);
  }
  return text;
}

constexpr double kFrameLines = 60;

struct OpenEditor {
  explicit OpenEditor(std::int64_t bytes) : document("doc.json", jsonText(bytes)) {
    vm = std::make_unique<EditorViewModel>(document, nullptr, &engine);
    vm->setVexaMode(true);
    vm->setDirectTokens(1);
    vm->directSyntax().getDirectLanguageConfig("json");
    vm->onResize(800, kFrameLines * vm->viewport().lineHeightCache.baseLineHeight());
    // The caret in the middle of a line in the middle of the text.
    const std::int64_t line = document.buffer.getLineCount() / 2 + 1;
    vm->cursorManager().reset(line, 6);
    vm->afterEdit();
  }

  Document document;
  KeywordSyntaxEngine engine;
  std::unique_ptr<EditorViewModel> vm;
};

void BM_ViewModel_KeystrokeToFrame(benchmark::State& state) {
  OpenEditor editor(state.range(0));
  const TypeArgs key{"x"};
  std::size_t lines = 0;
  for (auto _ : state) {
    editor.vm->executeCommand("editor.action.type", key);
    const auto frame = editor.vm->visibleLines();
    lines += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["frameLines"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}

// A line break moves every line below it: the per-line state and the fold ranges shift.
void BM_ViewModel_EnterToFrame(benchmark::State& state) {
  OpenEditor editor(state.range(0));
  for (auto _ : state) {
    editor.vm->executeCommand("editor.action.insertLineAfter");
    const auto frame = editor.vm->visibleLines();
    benchmark::DoNotOptimize(frame.data());
  }
}

// Baseline: the buffer's own edit, same text, same place.
void BM_TextBuffer_SingleInsert(benchmark::State& state) {
  TextBuffer buffer(jsonText(state.range(0)));
  const std::int64_t line = buffer.getLineCount() / 2 + 1;
  std::int64_t offset = buffer.getLineOffset(line) + 6;
  for (auto _ : state) {
    buffer.insert(offset++, "x");
  }
}

// The same keystroke and frame with the after-edit work done the literal way: a full parse and a
// full fold scan, for comparison.
void BM_ViewModel_KeystrokeFullRecompute(benchmark::State& state) {
  OpenEditor editor(state.range(0));
  const TypeArgs key{"x"};
  for (auto _ : state) {
    editor.vm->executeCommand("editor.action.type", key);
    editor.engine.parse(editor.document.buffer);
    editor.vm->foldState().setAvailableRanges(editor.engine.getFoldRanges(editor.document.buffer));
    const auto frame = editor.vm->visibleLines();
    benchmark::DoNotOptimize(frame.data());
  }
}

}  // namespace

BENCHMARK(BM_TextBuffer_SingleInsert)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewModel_KeystrokeToFrame)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewModel_EnterToFrame)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewModel_KeystrokeFullRecompute)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
