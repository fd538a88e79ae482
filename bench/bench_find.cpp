// Find of 10,000 documents of about 1 KB: findDocuments (worker, cursor, our JSON writer,
// completion queue, blocking wait) against plain libmongoc cursor iteration on this thread, alone
// and with the least work that keeps the whole answer (each document's bytes copied into one
// buffer), and with libbson's own JSON writer.
// Both also report the whole process's CPU time (every thread), and their ratio is printed at the
// end. The server is KORVANE_TEST_MONGO_URI's, else a private one started for the run.
#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_server.h"
#include "platform/mongo/bson_json.h"
#include "platform/runtime/runtime.h"
#include "src/app_state.h"
#include "src/data/telemetry.h"
#include "src/db_operations.h"

namespace {

constexpr int kDocuments = 10000;

// Mixed value types, about 1 KB each.
void fillDocument(bson_t* doc, int i) {
  static const std::string text(600, 'x');
  bson_t child;
  BSON_APPEND_INT32(doc, "n", i);
  BSON_APPEND_INT64(doc, "big", 9007199254740993LL + i);
  BSON_APPEND_DOUBLE(doc, "price", i * 1.25);
  BSON_APPEND_DATE_TIME(doc, "at", 1700000000000LL + i);
  BSON_APPEND_UTF8(doc, "name", ("customer \"" + std::to_string(i) + "\"\n\xC3\xA9").c_str());
  BSON_APPEND_UTF8(doc, "notes", text.c_str());
  BSON_APPEND_DOCUMENT_BEGIN(doc, "address", &child);
  BSON_APPEND_UTF8(&child, "street", "1 Long Road");
  BSON_APPEND_UTF8(&child, "city", "Somewhere");
  BSON_APPEND_INT32(&child, "zip", 12345);
  bson_append_document_end(doc, &child);
  BSON_APPEND_ARRAY_BEGIN(doc, "tags", &child);
  for (int t = 0; t < 20; ++t) BSON_APPEND_UTF8(&child, std::to_string(t).c_str(), "tag");
  bson_append_array_end(doc, &child);
}

struct Fixture : korvane::bench::ServerDatabase {
  Fixture() : ServerDatabase("kv_bench_find_") {
    if (!error.empty() || !seed("docs", kDocuments, fillDocument)) return;
    if (!korvane::connectMongo(uri)) error = "connect failed: " + korvane::app().lastConnectError;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Mean whole-process CPU per find, for the closing ratio.
double plainCursorCpuMs = 0, findDocumentsCpuMs = 0;

// What the plain cursor does with each document: nothing, one copy of its bytes into a single
// buffer (the least a find that hands back the whole answer does), or libbson's relaxed Extended
// JSON appended to one text.
enum class PerDocument { Nothing, CopyBytes, LibbsonJson };

double plainCursor(benchmark::State& state, PerDocument what) {
  auto& f = fixture();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return 0;
  }
  mongoc_collection_t* coll = mongoc_client_get_collection(f.raw, f.db.c_str(), "docs");
  bson_t filter = BSON_INITIALIZER;
  int64_t n = 0;
  double cpu = korvane::bench::timedProcessCpu(state, [&] {
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
    const bson_t* doc;
    int64_t bytes = 0;
    std::string out;
    n = 0;
    while (mongoc_cursor_next(cursor, &doc)) {
      ++n;
      bytes += doc->len;
      if (what == PerDocument::CopyBytes) {
        out.append(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len);
      } else if (what == PerDocument::LibbsonJson) {
        size_t len = 0;
        char* json = bson_as_relaxed_extended_json(doc, &len);
        out.append(json, len);
        out += ',';
        bson_free(json);
      }
    }
    mongoc_cursor_destroy(cursor);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(out);
  });
  if (n != kDocuments) state.SkipWithError("wrong document count");
  mongoc_collection_destroy(coll);
  state.SetItemsProcessed(state.iterations() * kDocuments);
  return cpu;
}

double plainCursorCopyCpuMs = 0, plainCursorLibbsonCpuMs = 0;

void BM_PlainCursor(benchmark::State& state) {
  plainCursorCpuMs = plainCursor(state, PerDocument::Nothing);
}
void BM_PlainCursorCopyBytes(benchmark::State& state) {
  plainCursorCopyCpuMs = plainCursor(state, PerDocument::CopyBytes);
}
void BM_PlainCursorLibbsonJson(benchmark::State& state) {
  plainCursorLibbsonCpuMs = plainCursor(state, PerDocument::LibbsonJson);
}

void BM_FindDocuments(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  size_t size = 0;
  bool failed = false;
  findDocumentsCpuMs = korvane::bench::timedProcessCpu(state, [&] {
    std::string answer = korvane::findDocuments(f.db, "docs", std::string("{}"));
    failed = failed || answer.size() < 2 || answer[0] != '[';
    size = answer.size();
    benchmark::DoNotOptimize(answer);
  });
  if (failed) state.SkipWithError("find failed");
  state.counters["answer_bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

// The writer alone, on the same documents held in memory, against libbson's relaxed writer.
struct Held {
  bson_t* doc;
};

std::vector<Held>& heldDocuments() {
  static std::vector<Held> docs = [] {
    std::vector<Held> out;
    auto& f = fixture();
    if (!f.error.empty()) return out;
    mongoc_collection_t* coll = mongoc_client_get_collection(f.raw, f.db.c_str(), "docs");
    bson_t filter = BSON_INITIALIZER;
    mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
    const bson_t* doc;
    while (mongoc_cursor_next(cursor, &doc)) out.push_back({bson_copy(doc)});
    mongoc_cursor_destroy(cursor);
    mongoc_collection_destroy(coll);
    return out;
  }();
  return docs;
}

void BM_WriteJsonLibbsonRelaxed(benchmark::State& state) {
  auto& docs = heldDocuments();
  if (docs.empty()) return state.SkipWithError("no documents");
  for (auto _ : state) {
    std::string out = "[";
    for (const Held& h : docs) {
      size_t len = 0;
      char* json = bson_as_relaxed_extended_json(h.doc, &len);
      out.append(json, len);
      out += ',';
      bson_free(json);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * docs.size());
}

void BM_WriteJsonOurs(benchmark::State& state) {
  auto& docs = heldDocuments();
  if (docs.empty()) return state.SkipWithError("no documents");
  for (auto _ : state) {
    std::string out;
    {
      korvane::platform::BsonJsonWriter writer(out);
      writer.text("[");
      for (const Held& h : docs) {
        writer.document(h.doc);
        writer.text(",");
      }
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * docs.size());
}

// Wall-clock time: findDocuments does its work on a worker thread (its CPU is in the counter).
BENCHMARK(BM_PlainCursor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainCursorCopyBytes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainCursorLibbsonJson)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FindDocuments)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WriteJsonLibbsonRelaxed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJsonOurs)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto ratio = [](const char* baseline, double baselineMs) {
    if (baselineMs <= 0 || findDocumentsCpuMs <= 0) return;
    std::printf("process CPU per find: findDocuments %.1f ms, %s %.1f ms, ratio %.2f\n",
                findDocumentsCpuMs, baseline, baselineMs, findDocumentsCpuMs / baselineMs);
  };
  ratio("plain cursor", plainCursorCpuMs);
  ratio("plain cursor + copy of each document's bytes", plainCursorCopyCpuMs);
  ratio("plain cursor + libbson relaxed JSON", plainCursorLibbsonCpuMs);
  return 0;
}
