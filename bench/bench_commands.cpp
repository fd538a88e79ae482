// Typing one character at 1,000 cursors in a 1 MB document through the command registry, next
// to the text buffer's own batch of the same 1,000 one-byte inserts measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/buffer/text_buffer.h"
#include "editor/core/commands/editing.h"
#include "editor/core/commands/registry.h"
#include "editor/core/cursor/cursor_manager.h"
#include "editor/core/document/document.h"
#include "editor/core/history/undo_manager.h"
#include "editor/core/viewport/viewport_manager.h"

namespace {

using namespace korvane::editor;

constexpr std::int64_t kBytes = 1 << 20;
constexpr std::size_t kCursors = 1000;

const std::string& jsonText() {
  static std::string text;
  if (text.empty()) {
    std::mt19937 rng(42);
    text += "[\n";
    while (static_cast<std::int64_t>(text.size()) < kBytes) {
      text += "  {\"_id\": \"" + std::to_string(rng()) +
              "\", \"name\": \"item\", \"qty\": " + std::to_string(rng() % 1000) + "},\n";
    }
    text.resize(kBytes);
  }
  return text;
}

class BenchEditor : public CommandEditor {
 public:
  BenchEditor() : doc("untitled", jsonText()), cursors(doc.buffer), undo(doc.buffer) {
    registerEditingCommands(registry);
  }
  Document& document() override { return doc; }
  CursorManager& cursorManager() override { return cursors; }
  UndoManager& undoManager() override { return undo; }
  ViewportManager& viewport() override { return view; }
  std::string& clipboardText() override { return clipboard; }

  Document doc;
  CursorManager cursors;
  UndoManager undo;
  ViewportManager view;
  std::string clipboard;
  CommandRegistry registry;
};

// One caret every few lines, column 4, spread over the whole document.
std::vector<Cursor> spreadCursors(const TextBuffer& buffer) {
  std::vector<Cursor> out;
  const std::int64_t step = (buffer.getLineCount() - 1) / static_cast<std::int64_t>(kCursors);
  for (std::size_t i = 0; i < kCursors; ++i) {
    Cursor c;
    c.line = static_cast<std::int64_t>(i) * step + 1;
    c.column = 4;
    c.desiredColumn = 4;
    out.push_back(c);
  }
  return out;
}

void BM_Commands_TypeAtThousandCursors(benchmark::State& state) {
  BenchEditor editor;
  const std::vector<Cursor> start = spreadCursors(editor.doc.buffer);
  CommandContext ctx{editor};
  const CommandArgs args = TypeArgs{"x"};
  for (auto _ : state) {
    editor.cursors.cursors() = start;
    editor.registry.execute("editor.action.type", ctx, args);
    state.PauseTiming();
    editor.undo.undo();
    state.ResumeTiming();
  }
  state.counters["cursors"] = static_cast<double>(kCursors);
}

void BM_TextBuffer_BatchOfThousandInserts(benchmark::State& state) {
  TextBuffer buffer(jsonText());
  std::vector<TextEdit> inserts, removals;
  for (const Cursor& c : spreadCursors(buffer)) {
    const std::int64_t offset = buffer.getLineOffset(c.line) + c.column;
    inserts.push_back(TextEdit{offset, 0, "x"});
  }
  // The inverse, against the text the inserts leave.
  for (std::size_t i = 0; i < inserts.size(); ++i) {
    removals.push_back(TextEdit{inserts[i].offset + static_cast<std::int64_t>(i), 1, ""});
  }
  for (auto _ : state) {
    buffer.applyEdits(inserts);
    state.PauseTiming();
    buffer.applyEdits(removals);
    state.ResumeTiming();
  }
  state.counters["edits"] = static_cast<double>(inserts.size());
}

BENCHMARK(BM_Commands_TypeAtThousandCursors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBuffer_BatchOfThousandInserts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
