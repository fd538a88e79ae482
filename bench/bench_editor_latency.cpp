// Keystroke latency of the whole editor in an offscreen window: a key pressed on the native
// surface, the run time's 8 ms poll handing it to the view model, the frame sent back, and the
// surface painting the editor core's line. Median and 99th percentile over 1,000 keystrokes on
// JSON documents of 1 KB, 1 MB and 16 MB. Next to it, in the same run and window, the surface's
// own echo: the same key from press to the paint of the surface's local copy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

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

std::string jsonText(std::int64_t bytes) {
  return bench::jsonArrayText(static_cast<std::size_t>(bytes), "  {}\n]", bench::itemRecord);
}

// Notes each paint of the surface and whether the core's text of the watched line was on it.
class PaintWatch : public QObject {
 public:
  PaintWatch(NativeViewHandle handle, std::int32_t lineNumber)
      : handle_(handle), lineNumber_(lineNumber) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    ++paints;
    if (auto* view = surface::view_for_handle(handle_)) {
      auto it = view->line_cache.find(lineNumber_);
      if (it != view->line_cache.end() && it->second.text == expected) corePainted = true;
    }
    return false;
  }
  std::string expected;
  int paints = 0;
  bool corePainted = false;

 private:
  NativeViewHandle handle_;
  std::int32_t lineNumber_;
};

struct Percentiles {
  double median = 0, p99 = 0;
};
Percentiles percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99)};
}

void runLoopUntil(const std::function<bool()>& done) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents);
}

void BM_EditorLatency(benchmark::State& state) {
  EditorOptions options;
  options.content = jsonText(state.range(0));
  options.language = "json";
  options.fontSize = 13;
  const auto openStart = Clock::now();
  EditorWidget editor(600, 400, options);
  const platform::UiHandle stack = platform::ui_vstack_create(0);
  platform::ui_widget_add_child(stack, editor.widget);
  const platform::UiHandle window = platform::ui_app_create("Latency", 700, 500);
  platform::ui_app_set_body(window, stack);
  platform::ui_inspect_show_window(window);
  platform::ui_inspect_process_events();
  EditorComponent& component = editor.editor();
  const NativeViewHandle handle = component.nativeHandle();
  auto* surfaceWidget =
      reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle)));
  surfaceWidget->setFocus();

  // The caret in the middle of a line in the middle of the text, on screen.
  EditorViewModel& vm = component.viewModel();
  const std::int64_t line = component.document().buffer.getLineCount() / 2 + 1;
  vm.cursorManager().reset(line, 6);
  vm.viewport().revealLine(line, "center");
  vm.afterEdit();
  runLoopUntil([&] {
    auto* view = surface::view_for_handle(handle);
    return view && view->line_cache.contains(static_cast<std::int32_t>(line + 1));
  });
  const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - openStart).count();

  PaintWatch watch(handle, static_cast<std::int32_t>(line + 1));
  surfaceWidget->installEventFilter(&watch);
  // Keys come at any moment of the poll's period, as a user's do.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> phaseUs(0, 8000);
  std::vector<double> latency, echo;
  latency.reserve(1000);
  echo.reserve(1000);
  for (auto _ : state) {
    watch.expected = vm.document().buffer.getLine(line);
    watch.expected.insert(6, "x");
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
      if (echoMs < 0 && watch.paints > paintsBefore) {
        echoMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      if (Clock::now() - start > std::chrono::seconds(5)) {
        state.SkipWithError("the frame never arrived");
        break;
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000);
    latency.push_back(ms);
    echo.push_back(echoMs < 0 ? ms : echoMs);
    // Back to the same caret for the next key, outside the measured time.
    vm.cursorManager().reset(line, 6);
    vm.afterEdit();
    runLoopUntil([&] { return surface::view_for_handle(handle)->events.empty(); });
  }
  surfaceWidget->removeEventFilter(&watch);
  const Percentiles p = percentiles(latency);
  const Percentiles e = percentiles(echo);
  state.counters["median_ms"] = p.median;
  state.counters["p99_ms"] = p.p99;
  state.counters["echo_median_ms"] = e.median;
  state.counters["echo_p99_ms"] = e.p99;
  state.counters["open_ms"] = openMs;
  editor.dispose();
  platform::ui_inspect_close_window(window);
  platform::ui_inspect_process_events();
}

BENCHMARK(BM_EditorLatency)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  char name[] = "bench_editor_latency";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  platform::runtime_attach_qt();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::runtime_stop();
  return 0;
}
