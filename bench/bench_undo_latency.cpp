// Undo, redo and the first key after opening, from the key pressed on the native surface to the
// editor's frame sent for it, in an offscreen window.
//
// BM_UndoRedo/<document>/<carets>/<key>: Ctrl+Z (undo) or Ctrl+Y (redo) of a typed "x" at every
// caret, the carets one a line from the document's middle on. Documents: 700,000 short lines
// (15 MB), a pretty-printed JSON array of 16 MB, and 40,001 short lines (1 MB). The baseline of a
// row with many carets is the row of the same key at one caret on the same document; the one-caret
// rows have the typing of one "x" (BM_UndoRedo/<document>/1/type) beside them.
// BM_FirstKey/<document>/first: Enter at the middle line, the first key after the editor opened
// the document and drew its first frame and then the caret's line; /later: the same key once
// several went before it.
//
// The keys per row are 20 (5 for the first key, each opening the document again);
// KORVANE_UNDO_KEYS sets another number.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_qt_main.h"
#include "bench/bench_text.h"
#include "editor/vexa/widget.h"
#include "native-surface/src/view.h"
#include "platform/runtime/qt_pump.h"
#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"

namespace {

using namespace korvane;
using namespace korvane::editor;
using Clock = std::chrono::steady_clock;

enum Document { kLines15m, kPretty16m, kLines1m };
const char* const kDocumentNames[] = {"lines_15m", "pretty_16m", "lines_1m"};

// `count` short JSON lines in an array, about 22 bytes each.
std::string shortLines(int count) {
  std::string text = "[\n";
  text.reserve(static_cast<std::size_t>(count) * 23 + 8);
  for (int i = 1; i < count - 1; ++i) text += "  {\"id\": " + std::to_string(100000 + i) + "},\n";
  text += "  {}\n]";
  return text;
}

std::string documentText(int document) {
  switch (document) {
    case kLines15m:
      return shortLines(700000);
    case kLines1m:
      return shortLines(40001);
    default:
      return bench::jsonArrayText(16 << 20, "  {}\n]", bench::itemRecord);
  }
}

void spinUntil(const std::function<bool()>& done) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents);
}

double median(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The document open in a shown window, its first frame drawn.
class Window {
 public:
  explicit Window(std::string text)
      : editor_(600, 400, options(std::move(text))),
        stack_(platform::ui_vstack_create(0)),
        window_(platform::ui_app_create("Undo", 700, 500)) {
    platform::ui_widget_add_child(stack_, editor_.widget);
    platform::ui_app_set_body(window_, stack_);
    handle_ = component().nativeHandle();
    surface_ = reinterpret_cast<QWidget*>(
        static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle_)));
    platform::ui_inspect_show_window(window_);
    spinUntil([&] { return component().coordinator().frameCount() > 0 && idle(); });
    surface_->setFocus();
  }
  ~Window() {
    editor_.dispose();
    platform::ui_inspect_close_window(window_);
    platform::ui_inspect_process_events();
  }

  EditorComponent& component() { return editor_.editor(); }
  EditorViewModel& vm() { return component().viewModel(); }
  bool idle() {
    const surface::EditorView* view = surface::view_for_handle(handle_);
    return view != nullptr && view->events.empty() && !component().coordinator().frameDue();
  }

  // One caret a line from `line` on, each at its line's end; the first is the primary.
  void placeCarets(std::int64_t line, int count) {
    const TextBuffer& buffer = component().document().buffer;
    std::vector<Cursor>& cursors = vm().cursorManager().cursors();
    cursors.clear();
    for (int i = 0; i < count; ++i) {
      Cursor c;
      c.line = line + i;
      c.column = buffer.getLineLength(c.line);
      c.desiredColumn = c.column;
      cursors.push_back(c);
    }
    vm().afterEdit();
    spinUntil([&] { return idle(); });
  }

  // Presses the key and answers the milliseconds to the frame the pump sent for it.
  double press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    spinUntil([&] { return idle(); });
    const std::uint64_t frames = component().coordinator().frameCount();
    const auto start = Clock::now();
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(surface_, &event);
    spinUntil([&] { return component().coordinator().frameCount() > frames && idle(); });
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

 private:
  static EditorOptions options(std::string text) {
    EditorOptions o;
    o.content = std::move(text);
    o.language = "json";
    o.fontSize = 13;
    return o;
  }

  EditorWidget editor_;
  const platform::UiHandle stack_;
  const platform::UiHandle window_;
  NativeViewHandle handle_ = 0;
  QWidget* surface_ = nullptr;
};

enum Key { kUndo, kRedo, kType };
const char* const kKeyNames[] = {"undo", "redo", "type"};

void BM_UndoRedo(benchmark::State& state, int document, int carets, int key) {
  malloc_trim(0);
  Window window(documentText(document));
  EditorViewModel& vm = window.vm();
  const std::int64_t first = vm.document().buffer.getLineCount() / 2 - carets / 2;
  std::vector<double> ms;
  for (auto _ : state) {
    window.placeCarets(first, carets);
    double took = 0;
    if (key == kType) {
      took = window.press(Qt::Key_X, Qt::NoModifier, "x");
      vm.executeCommand("editor.action.undo");
    } else {
      vm.executeCommand("editor.action.type", TypeArgs{"x"});
      if (key == kUndo) {
        took = window.press(Qt::Key_Z, Qt::ControlModifier);
      } else {
        vm.executeCommand("editor.action.undo");
        took = window.press(Qt::Key_Y, Qt::ControlModifier);
        vm.executeCommand("editor.action.undo");
      }
    }
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
  }
  state.counters["median_ms"] = median(ms);
  state.counters["carets"] = carets;
}

void BM_FirstKey(benchmark::State& state, int document, bool later) {
  const std::string text = documentText(document);
  std::vector<double> ms;
  for (auto _ : state) {
    malloc_trim(0);
    auto window = std::make_unique<Window>(text);
    // The caret's line on screen first, as it is when a user types there.
    window->placeCarets(window->vm().document().buffer.getLineCount() / 2, 1);
    if (later) {
      for (int i = 0; i < 4; ++i) window->press(Qt::Key_Return, Qt::NoModifier, "\r");
    }
    const double took = window->press(Qt::Key_Return, Qt::NoModifier, "\r");
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
    window.reset();
  }
  state.counters["median_ms"] = median(ms);
}

int keysPerRow(int fallback) {
  const char* keys = std::getenv("KORVANE_UNDO_KEYS");
  const int n = keys != nullptr ? std::atoi(keys) : 0;
  return n > 0 ? n : fallback;
}

void registerRows() {
  struct Row {
    int document;
    int carets;
    int key;
  };
  const Row rows[] = {
      {kLines15m, 1, kType},    {kLines15m, 1, kUndo},    {kLines15m, 1, kRedo},
      {kLines15m, 1000, kUndo}, {kLines15m, 1000, kRedo}, {kPretty16m, 1, kType},
      {kPretty16m, 1, kUndo},   {kPretty16m, 1, kRedo},   {kLines1m, 1, kType},
      {kLines1m, 1, kUndo},     {kLines1m, 1, kRedo},     {kLines1m, 40000, kUndo},
      {kLines1m, 40000, kRedo},
  };
  for (const Row& row : rows) {
    const std::string name = std::string("BM_UndoRedo/") + kDocumentNames[row.document] + '/' +
                             std::to_string(row.carets) + '/' + kKeyNames[row.key];
    benchmark::RegisterBenchmark(name.c_str(), BM_UndoRedo, row.document, row.carets, row.key)
        ->Iterations(keysPerRow(20))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const bool later : {false, true}) {
    const std::string name =
        std::string("BM_FirstKey/") + kDocumentNames[kPretty16m] + (later ? "/later" : "/first");
    benchmark::RegisterBenchmark(name.c_str(), BM_FirstKey, kPretty16m, later)
        ->Iterations(keysPerRow(5))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  korvane::bench::runEditorLatency(argc, argv, "bench_undo_latency", registerRows);
  return 0;
}
