// Keys at many carets, from the key's arrival at the pump to the frame sent: Backspace, Delete,
// Tab, Shift+Tab, a typed letter, Enter and a two-line paste, at 1,000 carets on a text of
// 700,000 short lines (15 MB) and at 40,000 carets, one a line, on a text of 40,001 lines (1 MB).
// Each row has its baseline in the same run: the same key at one caret on the same text
// (BM_ManyCaretKeys/<key>/<text>/one). The carets stand at column 4 of lines in a row, placed
// before each key, and every key is taken back (untimed) before the next.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/pumped_editor.h"

namespace {

using korvane::bench::PumpedEditor;
using korvane::editor::Cursor;
using korvane::editor::RecordedEvent;

// JSON of `lines` short lines: an array of small records, one a line.
std::string shortLines(std::int64_t lines) {
  std::string text = "[\n";
  for (std::int64_t i = 1; i + 1 < lines; ++i) {
    text += "  {\"n\": " + std::to_string(i % 100000) + ", \"v\": \"abc\"},\n";
  }
  text += "]";
  return text;
}

struct Key {
  const char* name;
  RecordedEvent event;
};

RecordedEvent action(int code) {
  return RecordedEvent{2, 0, code, 0, 0};
}

const Key kKeys[] = {
    {"backspace", action(10)},
    {"delete", action(11)},
    {"tab", action(12)},
    {"shift_tab", action(38)},
    {"type", RecordedEvent{1, 'x', 0, 0, 0}},
    {"enter", action(9)},
    {"paste", action(24)},
};

struct Text {
  const char* name;
  std::int64_t lines;
  std::int64_t carets;
};

const Text kTexts[] = {{"15mb_1000", 700000, 1000}, {"1mb_40000", 40001, 40000}};

// One editor per text, kept across its rows: opening 15 MB is not what is measured.
PumpedEditor& editorFor(const Text& text) {
  static std::unique_ptr<PumpedEditor> editor;
  static const Text* current = nullptr;
  if (current != &text) {
    editor.reset();
    editor = std::make_unique<PumpedEditor>(shortLines(text.lines));
    editor->tick({});
    // The first key after opening waits for the opening's parse: a row of its own elsewhere.
    editor->tick({RecordedEvent{1, 'x', 0, 0, 0}});
    editor->tick({action(25)});
    // Rows measure keys once the opening's parse is in.
    editor->component->viewModel().updateFoldRanges();
    current = &text;
  }
  return *editor;
}

// Seconds from the key handed to the pump to the frame sent.
double timedTick(PumpedEditor& editor, RecordedEvent event) {
  const auto start = std::chrono::steady_clock::now();
  editor.tick({event});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `count` carets at column 4 of the lines from `first` on, in a row.
void placeCarets(PumpedEditor& editor, std::int64_t first, std::int64_t count) {
  auto& cursors = editor.component->viewModel().cursors();
  cursors.clear();
  for (std::int64_t line = first; line < first + count; ++line) {
    cursors.push_back(Cursor{line, 4, std::nullopt, 4});
  }
}

void BM_ManyCaretKeys(benchmark::State& state, const Key& key, const Text& text, bool many) {
  PumpedEditor& editor = editorFor(text);
  editor.ffi.clipboard = "p1\np2";
  const std::int64_t count = many ? text.carets : 1;
  // Lines in the middle of the text, the view on them.
  const std::int64_t first = text.lines / 2 - count / 2;
  std::size_t carets = 0;
  for (auto _ : state) {
    placeCarets(editor, first, count);
    editor.component->viewModel().revealCaret();
    editor.tick({});
    carets = editor.component->viewModel().cursors().size();
    state.SetIterationTime(timedTick(editor, key.event));
    // Taken back, so every key meets the same text.
    editor.tick({action(25)});
    editor.ffi.reset();
  }
  state.counters["carets"] = static_cast<double>(carets);
  if (editor.component->viewModel().document().buffer.getLineCount() != text.lines) {
    state.SkipWithError("undo did not bring the text back");
  }
}

// Long lines of `a` runs that end in a 4-byte character and `&`: every `&` selected (Ctrl+Shift+L
// on the first), and a word step right from each (Ctrl+Right). The baselines: the next `&` added
// (Ctrl+D), and the same word step at one caret.
std::string longRunLines() {
  std::string text;
  const int runs[] = {4093, 4094, 4095, 4093, 4095};
  for (int line = 0; line < 3; ++line) {
    for (int run = 0; run < 4 + line; ++run) {
      text += std::string(static_cast<std::size_t>(runs[(line + run) % 5]), 'a');
      text += "\xf0\x9f\x98\x80&";
    }
    text += '\n';
  }
  return text;
}

void BM_LongLineCarets(benchmark::State& state, bool selectAll, bool many) {
  PumpedEditor editor(longRunLines());
  editor.tick({});
  auto& vm = editor.component->viewModel();
  const std::int64_t amp = static_cast<std::int64_t>(editor.content.find('&'));
  editor.tick({RecordedEvent{1, 'x', 0, 0, 0}});
  editor.tick({action(25)});
  for (auto _ : state) {
    vm.cursorManager().reset(0, amp);
    vm.cursors().front().selectionAnchor = korvane::editor::Position{0, amp};
    vm.cursors().front().column = amp + 1;
    if (!selectAll && many) editor.tick({action(41)});
    editor.tick({});
    state.SetIterationTime(timedTick(editor, selectAll ? action(many ? 41 : 40) : action(14)));
  }
  state.counters["carets"] = static_cast<double>(vm.cursors().size());
}

void registerRows() {
  for (const bool selectAll : {true, false}) {
    for (const bool many : {true, false}) {
      const std::string name = std::string("BM_LongLineCarets/") +
                               (selectAll ? "select_all_occurrences" : "word_right") +
                               (many ? "/many" : "/one");
      benchmark::RegisterBenchmark(name.c_str(), BM_LongLineCarets, selectAll, many)
          ->Iterations(20)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const Text& text : kTexts) {
    for (const Key& key : kKeys) {
      for (const bool many : {true, false}) {
        const std::string name = std::string("BM_ManyCaretKeys/") + key.name + "/" + text.name +
                                 (many ? "/many" : "/one");
        benchmark::RegisterBenchmark(name.c_str(), BM_ManyCaretKeys, key, text, many)
            ->Iterations(10)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerRows();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
