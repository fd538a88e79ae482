// Cursor moves and merges with many cursors, occurrence selection in a 1 MB document and undo
// of a long typing run, each next to a plain baseline doing the minimal work in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/history/undo_manager.h"

namespace {

using korvane::editor::Cursor;
using korvane::editor::CursorManager;
using korvane::editor::TextBuffer;
using korvane::editor::TextEdit;
using korvane::editor::UndoManager;

std::string jsonLines(std::int64_t bytes) {
  std::string text = "[\n";
  for (int i = 0; static_cast<std::int64_t>(text.size()) < bytes; ++i) {
    text += "  {\"_id\": \"" + std::to_string(i) + "\", \"name\": \"item\", \"qty\": 7},\n";
  }
  text.resize(static_cast<std::size_t>(bytes));
  return text;
}

std::vector<Cursor> oneCursorPerLine(std::int64_t count) {
  std::vector<Cursor> cursors;
  for (std::int64_t line = 1; line <= count; ++line) {
    Cursor c;
    c.line = line;
    c.column = 4;
    c.desiredColumn = 4;
    cursors.push_back(c);
  }
  return cursors;
}

std::size_t countOccurrences(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (auto m = text.find(word); m != std::string::npos; m = text.find(word, m + word.size())) {
    ++count;
  }
  return count;
}

// Every cursor one character right, then the sort and merge.
void BM_Cursors_MoveRight(benchmark::State& state) {
  TextBuffer buffer(jsonLines(1 << 20));
  CursorManager cm(buffer);
  const auto start = oneCursorPerLine(state.range(0));
  for (auto _ : state) {
    cm.cursors() = start;
    cm.move("right", false);
    benchmark::DoNotOptimize(cm.cursors().data());
  }
}
BENCHMARK(BM_Cursors_MoveRight)->Arg(10000);

// Baseline: copying the cursors and bumping each column.
void BM_Cursors_MoveRight_Baseline(benchmark::State& state) {
  TextBuffer buffer(jsonLines(1 << 20));
  const auto start = oneCursorPerLine(state.range(0));
  std::vector<Cursor> cursors;
  for (auto _ : state) {
    cursors = start;
    for (Cursor& c : cursors) c.desiredColumn = ++c.column;
    benchmark::DoNotOptimize(cursors.data());
  }
}
BENCHMARK(BM_Cursors_MoveRight_Baseline)->Arg(10000);

// "name" occurs once per line: about 23k selections in 1 MB. The caret stands inside the word
// "name" (column 16 starts it), so the word under it is what both benchmarks count.
void BM_Cursors_SelectAllOccurrences(benchmark::State& state) {
  TextBuffer buffer(jsonLines(1 << 20));
  CursorManager cm(buffer);
  for (auto _ : state) {
    cm.reset(1, 17);
    cm.selectAllOccurrences();
    benchmark::DoNotOptimize(cm.cursors().size());
  }
  state.counters["cursors"] = static_cast<double>(cm.cursors().size());
  if (cm.cursors().size() != countOccurrences(buffer.getText(), "name")) {
    state.SkipWithError("selected a different word than the baseline counts");
  }
}
BENCHMARK(BM_Cursors_SelectAllOccurrences)->Unit(benchmark::kMillisecond);

// Baseline: counting the same occurrences with std::string::find.
void BM_Cursors_SelectAllOccurrences_Baseline(benchmark::State& state) {
  TextBuffer buffer(jsonLines(1 << 20));
  for (auto _ : state) {
    const std::size_t count = countOccurrences(buffer.getText(), "name");
    benchmark::DoNotOptimize(count);
    state.counters["cursors"] = static_cast<double>(count);
  }
}
BENCHMARK(BM_Cursors_SelectAllOccurrences_Baseline)->Unit(benchmark::kMillisecond);

// Undo and redo of 1000 keystrokes merged into one entry.
void BM_Undo_CoalescedRun(benchmark::State& state) {
  TextBuffer buffer(jsonLines(state.range(0)));
  std::int64_t now = 0;
  UndoManager undo(buffer, [&now] { return now; });
  const std::vector<Cursor> cursors(1);
  for (std::int64_t i = 0; i < 1000; ++i) {
    const std::vector<TextEdit> edits{{100 + i, 0, "x"}};
    buffer.applyEdits(edits);
    undo.push(edits, {""}, cursors, cursors);
    now += 10;
  }
  for (auto _ : state) {
    undo.undo();
    undo.redo();
  }
}
BENCHMARK(BM_Undo_CoalescedRun)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// Baseline: the same 1000 one-byte deletions and insertions applied straight to the buffer.
void BM_Undo_CoalescedRun_Baseline(benchmark::State& state) {
  TextBuffer buffer(jsonLines(state.range(0)));
  for (auto _ : state) {
    for (std::int64_t i = 999; i >= 0; --i) buffer.applyEdits({{100 + i, 1, ""}});
    for (std::int64_t i = 0; i < 1000; ++i) buffer.applyEdits({{100 + i, 0, "x"}});
  }
}
BENCHMARK(BM_Undo_CoalescedRun_Baseline)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
