// Cursor moves and merges with many cursors, occurrence selection in a 1 MB document, undo of a
// long typing run, and keys pressed at many carets through the editor's pump, each next to a
// plain baseline doing the minimal work in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/pumped_editor.h"
#include "editor/core/buffer/text_buffer.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/history/undo_manager.h"

namespace {

using korvane::editor::Cursor;
using korvane::editor::CursorManager;
using korvane::editor::RecordedEvent;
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

// ---- keys at many carets ----

// One minified JSON line holding `quotes` double quotes, four to a record.
std::string quotedLine(std::int64_t quotes) {
  std::string line = "[";
  for (std::int64_t i = 0; i < quotes / 4; ++i) {
    line += "{\"k" + std::to_string(i % 100) + "\":\"v" + std::to_string(i % 7) + "\"},";
  }
  line += "{}]";
  return line;
}

// An editor on one line of quotes.
struct PumpedEditor : korvane::bench::PumpedEditor {
  using korvane::bench::PumpedEditor::PumpedEditor;
  // The text again, the first quote selected, and (Ctrl+Shift+L) every quote when `all`.
  void selectQuotes(bool all) {
    component->setContent(content);
    tick({});
    auto& cursors = component->viewModel().cursorManager();
    cursors.reset(0, 3);
    cursors.primary().selectionAnchor = korvane::editor::Position{0, 2};
    if (all) tick({RecordedEvent{2, 0, 41, 0, 0}});
    ffi.reset();
  }
};

const RecordedEvent kTypedX{1, 'x', 0, 0, 0};

// One key typed at every quote of one line (Ctrl+Shift+L on a quote, then "x"), through the pump:
// the view model's edit at each caret and the frame the tick sends.
void BM_ManyCarets(benchmark::State& state) {
  PumpedEditor editor(quotedLine(state.range(0)));
  std::size_t carets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    editor.selectQuotes(true);
    carets = editor.component->viewModel().cursors().size();
    state.ResumeTiming();
    editor.tick({kTypedX});
  }
  state.counters["carets"] = static_cast<double>(carets);
  if (editor.component->viewModel().cursors().size() != carets) {
    state.SkipWithError("the carets did not survive the key");
  }
}
BENCHMARK(BM_ManyCarets)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Baseline: the same key on the same line at one caret, the first quote selected.
void BM_ManyCarets_Baseline(benchmark::State& state) {
  PumpedEditor editor(quotedLine(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    editor.selectQuotes(false);
    state.ResumeTiming();
    editor.tick({kTypedX});
  }
}
BENCHMARK(BM_ManyCarets_Baseline)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Other keys at every quote of the line, each through the pump as a user's would come: a key
// whose work grew with the carets times the carets shows here as a row four times the 10,000
// row's ratio at 40,000. `before` is pressed first, untimed.
void BM_ManyCaretsKey(benchmark::State& state, std::vector<RecordedEvent> before,
                      std::vector<RecordedEvent> key) {
  PumpedEditor editor(quotedLine(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    editor.selectQuotes(true);
    editor.ffi.clipboard = "p1\np2";
    if (!before.empty()) editor.tick(before);
    state.ResumeTiming();
    editor.tick(key);
  }
  state.counters["carets"] = static_cast<double>(editor.component->viewModel().cursors().size());
}

RecordedEvent action(int code) {
  return RecordedEvent{2, 0, code, 0, 0};
}

void registerKeyRows() {
  const std::vector<
      std::pair<const char*, std::pair<std::vector<RecordedEvent>, std::vector<RecordedEvent>>>>
      keys = {
          {"enter", {{}, {action(9)}}},
          {"backspace", {{}, {action(10)}}},
          {"delete", {{}, {action(11)}}},
          {"tab", {{}, {action(12)}}},
          {"shift_tab", {{action(12)}, {action(38)}}},
          {"paste_two_lines", {{}, {action(24)}}},
          {"cut", {{}, {action(22)}}},
          {"open_bracket", {{action(2)}, {RecordedEvent{1, '(', 0, 0, 0}}}},
          {"overtype_quote", {{action(1)}, {RecordedEvent{1, '"', 0, 0, 0}}}},
          {"undo", {{kTypedX}, {action(25)}}},
          {"add_next_occurrence", {{}, {action(40)}}},
          {"select_all_occurrences", {{}, {action(41)}}},
      };
  for (const auto& [name, events] : keys) {
    benchmark::RegisterBenchmark((std::string("BM_ManyCaretsKey/") + name).c_str(),
                                 BM_ManyCaretsKey, events.first, events.second)
        ->Arg(10000)
        ->Arg(40000)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerKeyRows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
