// 1,000 result cards: parsing a find answer and building its cards (renderResults) against the
// find itself (findDocuments) in the same run. Needs KORVANE_TEST_MONGO_URI; runs offscreen.
#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "platform/runtime/qt_pump.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/workspace/results.h"

namespace {

constexpr int kDocuments = 1000;

struct Fixture {
  std::string db = "kv_bench_results_" + std::to_string(::getpid()), error, answer;
  mongoc_client_t* raw = nullptr;

  Fixture() {
    const char* env = std::getenv("KORVANE_TEST_MONGO_URI");
    if (!env || !*env) {
      error = "KORVANE_TEST_MONGO_URI is not set";
      return;
    }
    raw = mongoc_client_new(env);
    mongoc_collection_t* coll = mongoc_client_get_collection(raw, db.c_str(), "docs");
    mongoc_bulk_operation_t* bulk =
        mongoc_collection_create_bulk_operation_with_opts(coll, nullptr);
    for (int i = 0; i < kDocuments; ++i) {
      bson_t doc, child;
      bson_init(&doc);
      BSON_APPEND_INT32(&doc, "n", i);
      BSON_APPEND_UTF8(&doc, "name", ("customer " + std::to_string(i)).c_str());
      BSON_APPEND_DOUBLE(&doc, "total", i * 1.25);
      BSON_APPEND_DATE_TIME(&doc, "at", 1700000000000LL + i);
      BSON_APPEND_DOCUMENT_BEGIN(&doc, "address", &child);
      BSON_APPEND_UTF8(&child, "city", "Somewhere");
      bson_append_document_end(&doc, &child);
      mongoc_bulk_operation_insert(bulk, &doc);
      bson_destroy(&doc);
    }
    bson_error_t err;
    if (!mongoc_bulk_operation_execute(bulk, nullptr, &err)) error = err.message;
    mongoc_bulk_operation_destroy(bulk);
    mongoc_collection_destroy(coll);
    if (!error.empty()) return;
    if (!korvane::connectMongo(env)) error = "connect failed";
    answer = korvane::findDocuments(db, "docs", std::string("{}"));
    auto& s = korvane::app();
    s.resultsColumn = korvane::platform::ui_vstack_create(0);
    s.resultsList = korvane::platform::ui_vstack_create(8);
    s.editorPanel = korvane::platform::ui_vstack_create(0);
    s.currentDatabase = db;
    s.currentCollection = "docs";
  }
  ~Fixture() {
    if (!raw) return;
    mongoc_database_t* d = mongoc_client_get_database(raw, db.c_str());
    mongoc_database_drop(d, nullptr);
    mongoc_database_destroy(d);
    mongoc_client_destroy(raw);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_FindDocuments(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvane::findDocuments(f.db, "docs", std::string("{}")));
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void BM_RenderResults(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  for (auto _ : state) {
    korvane::renderResults(f.answer);
    // Deletion of the previous cards is deferred; let it happen inside the measurement.
    korvane::platform::ui_inspect_process_events();
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The same cards put into a list already on screen (as in the workspace), laid out and painted.
void BM_RenderResultsShown(benchmark::State& state) {
  using namespace korvane::platform;
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  auto& s = korvane::app();
  UiHandle hiddenList = s.resultsList;
  static UiHandle shownList = kNoHandle, window = kNoHandle;
  if (window == kNoHandle) {
    shownList = ui_vstack_create(8);
    UiHandle scroll = ui_scrollview_create();
    ui_scrollview_set_child(scroll, shownList);
    window = ui_app_create("bench", 1100, 750);
    ui_app_set_body(window, scroll);
    ui_inspect_show_window(window);
  }
  s.resultsList = shownList;
  for (auto _ : state) {
    korvane::renderResults(f.answer);
    ui_inspect_process_events();
  }
  s.resultsList = hiddenList;
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

BENCHMARK(BM_FindDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderResults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderResultsShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char name[] = "bench_results";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  korvane::platform::runtime_attach_qt();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
