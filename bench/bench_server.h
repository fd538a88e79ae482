// What the benchmarks that read the test server share: a private database seeded over libmongoc
// and the whole process's CPU time.
#pragma once

#include <benchmark/benchmark.h>
#include <mongoc/mongoc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "src/data/telemetry.h"

namespace korvane::bench {

inline double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs `body` once an iteration; the counter process_cpu_ms, also returned, is the mean CPU time
// of the whole process (every thread) for one run.
template <typename Body>
double timedProcessCpu(benchmark::State& state, Body body) {
  double cpu = 0;
  for (auto _ : state) {
    double start = processCpuMs();
    body();
    cpu += processCpuMs() - start;
  }
  double mean = cpu / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = mean;
  return mean;
}

// A database of this process on the server KORVANE_TEST_MONGO_URI names, dropped at the end.
// `error` says why the benchmarks cannot run.
struct ServerDatabase {
  std::string uri, db, error;
  mongoc_client_t* raw = nullptr;

  explicit ServerDatabase(const std::string& prefix) : db(prefix + std::to_string(::getpid())) {
    const char* env = std::getenv("KORVANE_TEST_MONGO_URI");
    if (!env || !*env) {
      error = "KORVANE_TEST_MONGO_URI is not set";
      return;
    }
    uri = env;
    // The connect's usage event goes nowhere (and reads no store in the working directory).
    korvane::telemetry() = korvane::Telemetry({});
    mongoc_init();
    raw = mongoc_client_new(uri.c_str());
    if (!raw) error = "KORVANE_TEST_MONGO_URI is not a valid address";
  }
  ~ServerDatabase() {
    if (!raw) return;
    mongoc_database_t* d = mongoc_client_get_database(raw, db.c_str());
    mongoc_database_drop(d, nullptr);
    mongoc_database_destroy(d);
    mongoc_client_destroy(raw);
  }
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // `documents` documents, each filled by `fill(doc, i)`, inserted in one bulk write.
  template <typename Fill>
  bool seed(const std::string& collection, int documents, Fill fill) {
    mongoc_collection_t* coll = mongoc_client_get_collection(raw, db.c_str(), collection.c_str());
    mongoc_bulk_operation_t* bulk =
        mongoc_collection_create_bulk_operation_with_opts(coll, nullptr);
    for (int i = 0; i < documents; ++i) {
      bson_t doc;
      bson_init(&doc);
      fill(&doc, i);
      mongoc_bulk_operation_insert(bulk, &doc);
      bson_destroy(&doc);
    }
    bson_error_t err;
    bool ok = mongoc_bulk_operation_execute(bulk, nullptr, &err) != 0;
    if (!ok) error = std::string("seeding failed: ") + err.message;
    mongoc_bulk_operation_destroy(bulk);
    mongoc_collection_destroy(coll);
    return ok;
  }
};

}  // namespace korvane::bench
