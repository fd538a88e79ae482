// Save of a document holding one 15 MB string, as the user does it: the document opened in the
// document editor of the workspace in a shown window, one key typed into the string, Save. The
// row's counters: the whole process's CPU for the Save (plan, encode, send, answer, the results
// shown again and painted), and the longest gap between painted frames of the window meanwhile,
// while another thread asks for a repaint every 25 ms as a clock or an expose would (in other
// runs than those timed for CPU). Next to it the driver's replace of the same document, without
// the UI. The server is
// KORVANE_TEST_MONGO_URI's, else a private one started for the run.
#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_qt_main.h"
#include "bench/bench_server.h"
#include "editor/vexa/widget.h"
#include "platform/runtime/qt_pump.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/startup.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"
#include "src/workspace/results.h"

namespace {

using namespace korvane;
using namespace korvane::platform;
using Clock = std::chrono::steady_clock;

constexpr const char* kCollection = "big";
constexpr size_t kStringBytes = 15u << 20;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Words, so the value looks like text and not one repeated byte.
std::string longString(size_t bytes) {
  static const char* const words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "value "};
  std::string s;
  s.reserve(bytes + 8);
  for (size_t i = 0; s.size() < bytes; ++i) s += words[(i * 7 + i / 3) % 6];
  s.resize(bytes);
  return s;
}

void fillDocument(bson_t* doc, int) {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
  BSON_APPEND_OID(doc, "_id", &oid);
  BSON_APPEND_UTF8(doc, "name", "big");
  const std::string value = longString(kStringBytes);
  bson_append_utf8(doc, "value", -1, value.data(), static_cast<int>(value.size()));
}

// Paint events of every widget, timed.
class PaintClock : public QObject {
 public:
  std::vector<Clock::time_point> paints;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) paints.push_back(Clock::now());
    return false;
  }
};

struct Fixture : bench::ServerDatabase {
  UiHandle window = kNoHandle;
  std::string workDir;

  Fixture() : ServerDatabase("kv_bench_save_") {
    if (!error.empty()) return;
    if (!seed(kCollection, 1, fillDocument)) return;
    // The program's store and logo are relative to its working directory.
    char pattern[] = "/tmp/korvane-bench-save-XXXXXX";
    if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) {
      error = "cannot make a working directory";
      return;
    }
    workDir = pattern;
    setenv("KORVANE_DARK", "1", 1);
    app() = AppState{};
    UiHandle root = buildApplication();
    window = ui_app_create("Korvane", 1100, 750);
    ui_app_set_body(window, root);
    ui_inspect_show_window(window);
    ui_inspect_process_events();
    if (!connectMongo(uri)) {
      error = "connect failed";
      return;
    }
    showScreen(kWorkspaceScreenNumber);
    runQuery(db, kCollection, "{}");
    ui_inspect_process_events();
  }
  ~Fixture() {
    std::error_code ignored;
    if (!workDir.empty()) std::filesystem::remove_all(workDir, ignored);
  }

  // The document opened from the find's answer and one key typed at the end of the string.
  bool openAndEdit() {
    std::string answer = findDocuments(db, kCollection, "{}");
    size_t begin = answer.find('{'), end = answer.rfind('}');
    if (begin == std::string::npos || end == std::string::npos) return false;
    editDocument(answer.substr(begin, end - begin + 1));
    ui_inspect_process_events();
    editor::EditorWidget* widget = documentEditorWidget();
    if (!widget) return false;
    editor::EditorComponent& e = widget->editor();
    // {, "name": "big", "value": "...": the caret before the closing quote of the third line.
    e.onKeyDown("ArrowDown");
    e.onKeyDown("ArrowDown");
    e.onKeyDown("End");
    e.onKeyDown("ArrowLeft");
    e.onTextInput("x");
    e.flushEvents();
    ui_inspect_process_events();
    return widget->content().find("x\"\n}") != std::string::npos;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Save(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) top = w;
  }
  PaintClock clock;
  qApp->installEventFilter(&clock);
  // Every other run has the repaint requests: those measure the gaps, the others the CPU (the
  // requested repaints of the whole window would be counted as the Save's, and a window repaints
  // only where something changed).
  double cpu = 0, maxGap = 0;
  int run = 0, cpuRuns = 0;
  for (auto _ : state) {
    const bool ticking = run++ % 2 == 1;
    state.PauseTiming();
    if (!f.openAndEdit()) {
      qApp->removeEventFilter(&clock);
      return state.SkipWithError("the edit did not reach the editor");
    }
    clock.paints.clear();
    std::atomic<bool> saving{ticking};
    std::thread ticker([&] {
      while (saving) {
        QMetaObject::invokeMethod(
            top, [top] { top->update(); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    });
    state.ResumeTiming();

    Clock::time_point start = Clock::now();
    double cpuStart = bench::processCpuMs();
    saveDocumentChanges();
    // The results shown again: the card of the saved document built, laid out and painted.
    ui_inspect_process_events();
    top->repaint();
    if (!ticking) {
      cpu += bench::processCpuMs() - cpuStart;
      ++cpuRuns;
    }
    Clock::time_point end = Clock::now();

    state.PauseTiming();
    saving = false;
    ticker.join();
    if (ticking) {
      Clock::time_point last = start;
      for (Clock::time_point p : clock.paints) {
        if (p < start || p > end) continue;
        maxGap = std::max(maxGap, msBetween(last, p));
        last = p;
      }
      maxGap = std::max(maxGap, msBetween(last, end));
    }
    std::string status = ui_inspect_text(app().workspaceStatusLine);
    state.ResumeTiming();
    if (status != "Document saved") {
      qApp->removeEventFilter(&clock);
      return state.SkipWithError(("Save answered: " + status.substr(0, 200)).c_str());
    }
  }
  qApp->removeEventFilter(&clock);
  state.counters["cpu_ms"] = cpu / std::max(cpuRuns, 1);
  state.counters["max_paint_gap_ms"] = maxGap;
}

// The same document written back by the driver: the BSON built and the replace sent and answered.
void BM_DriverReplace(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  mongoc_collection_t* coll = mongoc_client_get_collection(f.raw, f.db.c_str(), kCollection);
  const std::string value = longString(kStringBytes);
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4b");
  bson_t filter = BSON_INITIALIZER;
  BSON_APPEND_OID(&filter, "_id", &oid);
  bool ok = true;
  bson_error_t err;
  bench::timedProcessCpu(state, [&] {
    bson_t doc;
    bson_init(&doc);
    BSON_APPEND_UTF8(&doc, "name", "big");
    bson_append_utf8(&doc, "value", -1, value.data(), static_cast<int>(value.size()));
    ok = ok && mongoc_collection_replace_one(coll, &filter, &doc, nullptr, nullptr, &err);
    bson_destroy(&doc);
  });
  bson_destroy(&filter);
  mongoc_collection_destroy(coll);
  if (!ok) state.SkipWithError(err.message);
}

BENCHMARK(BM_Save)
    ->Name("BM_Save/string_15m")
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverReplace)
    ->Name("BM_DriverReplace/string_15m")
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  korvane::bench::runWithApplication(argc, argv, "bench_save");
  return 0;
}
