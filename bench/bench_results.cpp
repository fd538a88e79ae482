// What the user waits for after a find of 1,000 or 10,000 documents of about 1 KB: the reply
// parsed and its cards built, laid out and painted once in a shown window (renderResults), next
// to the find itself (findDocuments, wall and whole-process CPU) and plain libmongoc cursor
// iteration of the same documents (looking at each, and keeping their bytes as a find must). The
// program has shown cards once before any row, as it has after a user's first find. Also the
// resident memory after showing 10,000 cards once and after showing them five more times, and the
// cost of removing cards. Runs on the Qt platform of the environment (offscreen when there is no
// display). The server is KORVANE_TEST_MONGO_URI's, else a private one started for the run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mongoc/mongoc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_qt_main.h"
#include "bench/bench_server.h"
#include "platform/runtime/qt_pump.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"
#include "src/workspace/results.h"

namespace {

double residentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

// The window left quiet as between two of the user's finds, until what the last showing freed has
// gone back to the system (after a second of quiet) or `most` has passed. Without it, the release
// due since the rows before would fall inside the next measured showing, which a user never waits
// for.
void letWindowRest(std::chrono::milliseconds most) {
  const int released = korvane::platform::ui_inspect_freed_memory_releases();
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (korvane::platform::ui_inspect_freed_memory_releases() == released &&
         std::chrono::steady_clock::now() < deadline) {
    korvane::platform::ui_inspect_process_events();
    usleep(10000);
  }
}

// The resident memory the program keeps: read once the window has been quiet long enough for
// what the last showing freed to go back to the system (it goes then, not in the middle of work).
double keptResidentMb() {
  letWindowRest(std::chrono::seconds(5));
  return residentMb();
}

std::string collectionFor(int documents) {
  return "docs" + std::to_string(documents);
}

// Documents of about 1 KB with mixed value types: nine rows per card.
void fillDocument(bson_t* doc, int i) {
  static const std::string notes(600, 'x');
  bson_t child;
  BSON_APPEND_INT32(doc, "n", i);
  BSON_APPEND_UTF8(doc, "name", ("customer " + std::to_string(i)).c_str());
  BSON_APPEND_DOUBLE(doc, "total", i * 1.25);
  BSON_APPEND_DATE_TIME(doc, "at", 1700000000000LL + i);
  BSON_APPEND_BOOL(doc, "active", i % 2 == 0);
  BSON_APPEND_UTF8(doc, "notes", notes.c_str());
  BSON_APPEND_DOCUMENT_BEGIN(doc, "address", &child);
  BSON_APPEND_UTF8(&child, "street", "1 Long Road");
  BSON_APPEND_UTF8(&child, "city", "Somewhere");
  bson_append_document_end(doc, &child);
  BSON_APPEND_ARRAY_BEGIN(doc, "tags", &child);
  for (int t = 0; t < 10; ++t) BSON_APPEND_UTF8(&child, std::to_string(t).c_str(), "tag");
  bson_append_array_end(doc, &child);
}

// Sees whether the window was painted.
class PaintWatcher : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

// The cards of `answer` shown: built, laid out (deferred deletions of the previous ones too) and
// the window painted once, by the event loop as the user sees it, or here if the loop did not.
// The answer is handed over as the find's caller hands it: moved, not copied.
void showResults(std::string answer) {
  PaintWatcher watcher;
  QApplication::instance()->installEventFilter(&watcher);
  korvane::renderResults(std::move(answer));
  korvane::platform::ui_inspect_process_events();
  QApplication::instance()->removeEventFilter(&watcher);
  if (watcher.painted) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->repaint();
  }
}

struct Fixture : korvane::bench::ServerDatabase {
  std::map<int, std::string> answers;
  korvane::platform::UiHandle window = korvane::platform::kNoHandle;

  Fixture() : ServerDatabase("kv_bench_results_") {
    if (!error.empty()) return;
    for (int n : {1000, 10000}) {
      if (!seed(collectionFor(n), n, fillDocument)) return;
    }
    if (!korvane::connectMongo(uri)) {
      error = "connect failed";
      return;
    }
    for (int n : {1000, 10000}) answers[n] = korvane::findDocuments(db, collectionFor(n), "{}");

    // The results list as the workspace holds it: a stack in a scroll view in a shown window.
    using namespace korvane::platform;
    auto& s = korvane::app();
    s.resultsColumn = ui_vstack_create(0);
    s.editorPanel = ui_vstack_create(0);
    s.resultsList = ui_vstack_create(10);
    ui_widget_set_edge_insets(s.resultsList, 4, 4, 16, 4);
    UiHandle scroll = ui_scrollview_create();
    ui_scrollview_set_child(scroll, s.resultsList);
    window = ui_app_create("bench", 1100, 750);
    ui_app_set_body(window, scroll);
    ui_inspect_show_window(window);
    ui_inspect_process_events();
    // What a user pays once, at the first showing after start (the cards' fonts looked up and
    // loaded, their glyphs drawn once), is not any row's work.
    showResults(answers[1000]);
    korvane::renderResults("[]");
    letWindowRest(std::chrono::seconds(5));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Mean whole-process CPU per run, by benchmark and document count, for the closing summary.
std::map<std::string, std::map<int64_t, double>> cpuMs;
double rssFirstMb = 0, rssLastMb = 0;

// Wall time is the benchmark's time; whole-process CPU (every thread) is the counter.
template <typename Body>
void timed(benchmark::State& state, const char* name, Body body) {
  cpuMs[name][state.range(0)] = korvane::bench::timedProcessCpu(state, body);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The mean of `cpu` (summed over the runs) as the row's figure.
void recordCpu(benchmark::State& state, const char* name, double cpu) {
  double mean = cpu / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = mean;
  cpuMs[name][state.range(0)] = mean;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A plain libmongoc cursor over the documents on this thread: it only looks at each document, or
// keeps its bytes (copied into one buffer, the least a find that hands back every document does;
// findDocuments' own baseline, as in bench_find).
void plainCursor(benchmark::State& state, const char* name, bool keepBytes) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  mongoc_collection_t* coll = mongoc_client_get_collection(
      f.raw, f.db.c_str(), collectionFor(static_cast<int>(state.range(0))).c_str());
  bson_t filter = BSON_INITIALIZER;
  timed(state, name, [&] {
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
    const bson_t* doc;
    int64_t bytes = 0;
    std::string kept;
    while (mongoc_cursor_next(cursor, &doc)) {
      bytes += doc->len;
      if (keepBytes) kept.append(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len);
    }
    mongoc_cursor_destroy(cursor);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(kept);
  });
  mongoc_collection_destroy(coll);
}

void BM_PlainCursor(benchmark::State& state) {
  plainCursor(state, "plain cursor", false);
}

void BM_PlainCursorKeepingBytes(benchmark::State& state) {
  plainCursor(state, "plain cursor keeping bytes", true);
}

void BM_FindDocuments(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  std::string coll = collectionFor(static_cast<int>(state.range(0)));
  timed(state, "findDocuments",
        [&] { benchmark::DoNotOptimize(korvane::findDocuments(f.db, coll, "{}")); });
}

void BM_ShowResults(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  const std::string& answer = f.answers[static_cast<int>(state.range(0))];
  // Each showing takes the place of a list of as many cards, as a user's next find does. The first
  // would otherwise replace an empty list left alone a while, which cost 3-5 ms more in every run
  // here (a list of cards left alone as long costs nothing more to replace).
  showResults(answer);
  letWindowRest(std::chrono::seconds(2));
  double cpu = 0;
  for (auto _ : state) {
    // A fresh answer each time, as each find makes one; copying it is not the showing's work.
    state.PauseTiming();
    std::string reply = answer;
    state.ResumeTiming();
    double start = korvane::bench::processCpuMs();
    showResults(std::move(reply));
    cpu += korvane::bench::processCpuMs() - start;
  }
  recordCpu(state, "show", cpu);
  korvane::renderResults("[]");
  korvane::platform::ui_inspect_process_events();
}

// Removing the cards alone: a showing of them replaced by an empty list, the window painted.
void BM_RemoveResults(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  const std::string& answer = f.answers[static_cast<int>(state.range(0))];
  letWindowRest(std::chrono::seconds(2));
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    showResults(answer);
    state.ResumeTiming();
    double start = korvane::bench::processCpuMs();
    showResults("[]");
    cpu += korvane::bench::processCpuMs() - start;
  }
  recordCpu(state, "remove", cpu);
}

// Resident memory after the first showing of 10,000 cards and after five more.
void BM_ResidentMemory(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  const std::string& answer = f.answers[10000];
  // What the set-up freed is handed back first, so only the cards' memory is compared.
  malloc_trim(0);
  double before = residentMb(), first = 0, last = 0;
  for (auto _ : state) {
    showResults(answer);
    first = keptResidentMb();
    for (int i = 0; i < 5; ++i) showResults(answer);
    last = keptResidentMb();
  }
  korvane::renderResults("[]");
  korvane::platform::ui_inspect_process_events();
  rssFirstMb = first;
  rssLastMb = last;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_first_mb"] = first;
  state.counters["rss_after_5_more_mb"] = last;
}

// First, so what it measures is the cards' memory, not what earlier runs left in the heap.
BENCHMARK(BM_ResidentMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCursor)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCursorKeepingBytes)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDocuments)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowResults)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveResults)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The figures next to their baselines.
void printSummary() {
  for (int64_t n : {1000, 10000}) {
    double cursor = cpuMs["plain cursor"][n], show = cpuMs["show"][n];
    double keeping = cpuMs["plain cursor keeping bytes"][n];
    double find = cpuMs["findDocuments"][n], remove = cpuMs["remove"][n];
    if (cursor <= 0 || keeping <= 0) continue;
    std::printf(
        "%lld documents, process CPU: showing the cards %.1f ms, %.2fx a plain cursor (%.1f ms); "
        "removing them %.1f ms (%.2f us a card); findDocuments %.1f ms, %.2fx a plain cursor "
        "keeping the bytes (%.1f ms; its wait on the server included: bench_find is the find's own "
        "measure)\n",
        static_cast<long long>(n), show, show / cursor, cursor, remove,
        remove * 1000 / static_cast<double>(n), find, find / keeping, keeping);
  }
  if (rssFirstMb > 0) {
    std::printf(
        "resident memory: %.1f MB after the first showing of 10,000, %.1f MB after five "
        "more (%+.1f%%)\n",
        rssFirstMb, rssLastMb, (rssLastMb / rssFirstMb - 1) * 100);
  }
}

}  // namespace

int main(int argc, char** argv) {
  korvane::bench::runWithApplication(argc, argv, "bench_results");
  printSummary();
  return 0;
}
