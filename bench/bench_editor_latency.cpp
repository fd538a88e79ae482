// Keystroke latency of the whole editor in an offscreen window: a key pressed on the native
// surface, the pump handing it to the view model, the frame sent back, and the surface laying out
// and painting the editor core's line. One row per document and caret place: pretty-printed JSON
// of 1 KB, 1 MB and 16 MB, a 15 MB string value, and minified JSON of 4 MB and 15 MB on one line,
// with the caret at the start, the middle or the end of its line. Next to it, in the same run and
// window, the surface's own echo: the same key from press to the paint of the surface's local
// copy. Also per row: a repaint where the caret is (frame), the time from construction to the
// first painted frame (open) and the peak memory the row added over the process before it.
// BM_EditorResize/<document>: the window resized, to the editor painted at the new size.
//
// The number of keys per row is 200; KORVANE_LATENCY_KEYS sets another (a slow build's figures).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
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

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- documents ----

std::string minifiedRecord(std::mt19937& rng) {
  return "{\"_id\":\"" + std::to_string(rng()) +
         "\",\"name\":\"item /* not a comment */\",\"tags\":[\"a\",\"b\"],\"qty\":" +
         std::to_string(rng() % 1000) + "},";
}

// One JSON array on a single line.
std::string minifiedText(std::size_t bytes) {
  std::string text = bench::jsonArrayText(bytes, "{}]", minifiedRecord);
  text.erase(1, 1);  // the generator's line break after "["
  return text;
}

// A document whose one value is a long string of words.
std::string stringValueText(std::size_t bytes) {
  std::string text = "{\n  \"_id\": \"65f1c0ffee\",\n  \"value\": \"";
  static const char* const words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "value "};
  std::mt19937 rng(42);
  while (text.size() < bytes) text += words[rng() % 6];
  text += "\"\n}\n";
  return text;
}

std::string prettyText(std::size_t bytes) {
  return bench::jsonArrayText(bytes, "  {}\n]", bench::itemRecord);
}

enum Document { kPretty1k, kPretty1m, kPretty16m, kString15m, kMinified4m, kMinified15m };
enum Caret { kStart, kMiddle, kEnd };

std::string documentText(int document) {
  switch (document) {
    case kPretty1k:
      return prettyText(1 << 10);
    case kPretty1m:
      return prettyText(1 << 20);
    case kPretty16m:
      return prettyText(16 << 20);
    case kString15m:
      return stringValueText(15 << 20);
    case kMinified4m:
      return minifiedText(4 << 20);
    default:
      return minifiedText(15 << 20);
  }
}

// ---- painting ----

// Counts the surface's paints, and notes the first one that showed the key on the core's copy of
// the watched line: the line the view model sent has the key's byte at the caret and the length
// of the core's line.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(NativeViewHandle handle) : handle_(handle) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    ++paints;
    if (corePainted || lineNumber == 0) return false;
    if (auto* view = surface::view_for_handle(handle_)) {
      auto it = view->line_cache.find(lineNumber);
      if (it == view->line_cache.end()) return false;
      // A long line is held as the part around the caret.
      const surface::CachedLine& cached = it->second;
      if (cached.start + cached.text.size() + cached.tail == expectedSize &&
          column >= cached.start && cached.text.compare(column - cached.start, 1, "x") == 0) {
        corePainted = true;
      }
    }
    return false;
  }
  std::int32_t lineNumber = 0;  // 1-based, as the surface numbers lines
  std::size_t expectedSize = 0;
  std::size_t column = 0;
  int paints = 0;
  bool corePainted = false;

 private:
  NativeViewHandle handle_;
};

// Notes a paint of the surface made after the view model took the surface's present size.
class SizedPaintWatch : public QObject {
 public:
  SizedPaintWatch(QWidget* surface, const EditorViewModel& vm) : surface_(surface), vm_(vm) {
    surface_->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint &&
        surface_->width() == static_cast<int>(vm_.viewport().widthPx()) &&
        surface_->height() == static_cast<int>(vm_.viewport().heightPx())) {
      painted = true;
    }
    return false;
  }
  bool painted = false;

 private:
  QWidget* surface_;
  const EditorViewModel& vm_;
};

struct Percentiles {
  double median = 0, p99 = 0;
};
Percentiles percentiles(std::vector<double> ms) {
  if (ms.empty()) return {};
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99)};
}

bool runLoopUntil(const std::function<bool()>& done, int limitMs = 60000) {
  QElapsedTimer guard;
  guard.start();
  while (!done()) {
    if (guard.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

// The caret's line: the text's long line where it has one, else the first, middle or last line.
std::int64_t caretLine(const TextBuffer& buffer, int caret) {
  const std::int64_t count = buffer.getLineCount();
  for (std::int64_t line = 0; line < std::min<std::int64_t>(count, 8); ++line) {
    if (buffer.getLineLength(line) > 100000) return line;
  }
  if (caret == kStart) return 0;
  if (caret == kMiddle) return count / 2;
  return count - 1;
}

std::int64_t caretColumn(const TextBuffer& buffer, std::int64_t line, int caret) {
  const std::int64_t length = buffer.getLineLength(line);
  if (caret == kStart) return 0;
  if (caret == kEnd) return length;
  // The middle, moved back to a character's start.
  std::int64_t column = length / 2;
  const std::int64_t start = buffer.getLineOffset(line);
  while (column > 0 &&
         (static_cast<unsigned char>(buffer.getTextRange(start + column, start + column + 1)[0]) &
          0xC0) == 0x80) {
    --column;
  }
  return column;
}

// An editor holding the document in a shown window, its first frame painted.
struct OpenEditor {
  OpenEditor(EditorOptions& options, const char* title)
      : editor(600, 400, options),
        stack(platform::ui_vstack_create(0)),
        window(platform::ui_app_create(title, 700, 500)) {
    // The text is the editor's now: the caller's copy would count as the row's memory.
    options.content.clear();
    options.content.shrink_to_fit();
    platform::ui_widget_add_child(stack, editor.widget);
    platform::ui_app_set_body(window, stack);
    surfaceWidget =
        reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle)));
    surfaceWidget->installEventFilter(&watch);
    platform::ui_inspect_show_window(window);
    opened = runLoopUntil([&] {
      auto* view = surface::view_for_handle(handle);
      return view && view->line_cache.contains(1) && watch.paints > 0;
    });
  }
  ~OpenEditor() {
    surfaceWidget->removeEventFilter(&watch);
    editor.dispose();
    platform::ui_inspect_close_window(window);
    platform::ui_inspect_process_events();
  }

  // Places the only caret and waits until the surface holds its line.
  void placeCaret(std::int64_t line, std::int64_t column) {
    EditorViewModel& vm = editor.editor().viewModel();
    vm.cursorManager().reset(line, column);
    vm.revealCaret();
    vm.afterEdit();
    runLoopUntil([&] {
      auto* view = surface::view_for_handle(handle);
      return view->events.empty() && view->line_cache.contains(static_cast<std::int32_t>(line + 1));
    });
  }

  EditorWidget editor;
  const platform::UiHandle stack;
  const platform::UiHandle window;
  const NativeViewHandle handle = editor.editor().nativeHandle();
  QWidget* surfaceWidget = nullptr;
  PaintWatch watch{handle};
  bool opened = false;
};

EditorOptions documentOptions(int document) {
  EditorOptions options;
  options.content = documentText(document);
  options.language = "json";
  options.fontSize = 13;
  return options;
}

void BM_EditorLatency(benchmark::State& state, int document, int caret) {
  // What earlier rows freed goes back to the system first, so the row's own peak shows.
  malloc_trim(0);
  const long rssBeforeKb = bench::statusKb("VmRSS:");
  bench::resetPeakRss();
  EditorOptions options = documentOptions(document);
  const double textMb = static_cast<double>(options.content.size()) / (1 << 20);

  // Open: construction to the first painted frame.
  const auto openStart = Clock::now();
  OpenEditor open(options, "Latency");
  const double openMs = msSince(openStart);
  if (!open.opened) state.SkipWithError("the first frame never arrived");
  QWidget* surfaceWidget = open.surfaceWidget;
  PaintWatch& watch = open.watch;
  surfaceWidget->setFocus();

  const TextBuffer& buffer = open.editor.editor().document().buffer;
  const std::int64_t line = caretLine(buffer, caret);
  const std::int64_t column = caretColumn(buffer, line, caret);
  open.placeCaret(line, column);

  // A repaint where the caret is, laid out and painted.
  std::vector<double> frames;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    surfaceWidget->repaint();
    frames.push_back(msSince(start));
  }

  watch.lineNumber = static_cast<std::int32_t>(line + 1);
  watch.column = static_cast<std::size_t>(column);
  // Keys come at any moment of the poll's period, as a user's do.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> phaseUs(0, 8000);
  std::vector<double> latency, echo;
  for (auto _ : state) {
    watch.expectedSize = static_cast<std::size_t>(buffer.getLineLength(line)) + 1;
    watch.corePainted = false;
    const auto phaseEnd = Clock::now() + std::chrono::microseconds(phaseUs(rng));
    runLoopUntil([&] { return Clock::now() >= phaseEnd; });
    const int paintsBefore = watch.paints;
    double echoMs = -1;
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(surfaceWidget, &press);
    while (!watch.corePainted) {
      QApplication::processEvents(QEventLoop::AllEvents);
      if (echoMs < 0 && watch.paints > paintsBefore) echoMs = msSince(start);
      if (Clock::now() - start > std::chrono::seconds(60)) {
        state.SkipWithError("the frame never arrived");
        break;
      }
    }
    const double ms = msSince(start);
    state.SetIterationTime(ms / 1000);
    latency.push_back(ms);
    echo.push_back(echoMs < 0 ? ms : echoMs);
    // Back to the same caret for the next key, outside the measured time.
    open.placeCaret(line, column);
  }
  const Percentiles p = percentiles(latency);
  const Percentiles e = percentiles(echo);
  state.counters["median_ms"] = p.median;
  state.counters["p99_ms"] = p.p99;
  state.counters["echo_median_ms"] = e.median;
  state.counters["echo_p99_ms"] = e.p99;
  state.counters["frame_ms"] = percentiles(frames).median;
  state.counters["open_ms"] = openMs;
  state.counters["peak_rss_mb"] =
      static_cast<double>(bench::statusKb("VmHWM:") - rssBeforeKb) / 1024;
  state.counters["text_mb"] = textMb;
}

// Resizing the window with the document open: from the window's new size to the editor painted at
// it, the view model's frame for that size included. The sizes alternate, as a drag's steps do.
void BM_EditorResize(benchmark::State& state, int document) {
  EditorOptions options = documentOptions(document);
  OpenEditor open(options, "Resize");
  if (!open.opened) state.SkipWithError("the first frame never arrived");
  QWidget* surfaceWidget = open.surfaceWidget;
  // The caret in the middle of the document's long line (or its middle line), as a user's is.
  EditorViewModel& vm = open.editor.editor().viewModel();
  const TextBuffer& buffer = open.editor.editor().document().buffer;
  const std::int64_t line = caretLine(buffer, kMiddle);
  open.placeCaret(line, caretColumn(buffer, line, kMiddle));
  QWidget* top = surfaceWidget->window();
  // A paint counts once the view model has the surface's size: its frame for that size is in.
  SizedPaintWatch sized(surfaceWidget, vm);
  std::vector<double> ms;
  int step = 0;
  for (auto _ : state) {
    const int width = 740 + 40 * (step % 5);
    const int height = 500 + 20 * (step % 3);
    ++step;
    const auto start = Clock::now();
    top->resize(width, height);
    sized.painted = false;
    if (!runLoopUntil([&] {
          return sized.painted && surfaceWidget->window()->size() == QSize(width, height);
        })) {
      state.SkipWithError("the resized frame never arrived");
      break;
    }
    ms.push_back(msSince(start));
    state.SetIterationTime(ms.back() / 1000);
  }
  surfaceWidget->removeEventFilter(&sized);
  const Percentiles p = percentiles(ms);
  state.counters["median_ms"] = p.median;
  state.counters["p99_ms"] = p.p99;
}

int keysPerRow() {
  const char* keys = std::getenv("KORVANE_LATENCY_KEYS");
  const int n = keys != nullptr ? std::atoi(keys) : 0;
  return n > 0 ? n : 200;
}

void registerRows() {
  static const char* const documents[] = {"pretty_1k",  "pretty_1m",   "pretty_16m",
                                          "string_15m", "minified_4m", "minified_15m"};
  static const char* const carets[] = {"start", "middle", "end"};
  for (int d = 0; d < 6; ++d) {
    for (int c = 0; c < 3; ++c) {
      benchmark::RegisterBenchmark(
          (std::string("BM_EditorLatency/") + documents[d] + '/' + carets[c]).c_str(),
          BM_EditorLatency, d, c)
          ->Iterations(keysPerRow())
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (int d = 0; d < 6; ++d) {
    benchmark::RegisterBenchmark((std::string("BM_EditorResize/") + documents[d]).c_str(),
                                 BM_EditorResize, d)
        ->Iterations(50)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  korvane::bench::runEditorLatency(argc, argv, "bench_editor_latency", registerRows);
  return 0;
}
