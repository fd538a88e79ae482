// Find of 10,000 documents of about 1 KB: findDocuments (worker, cursor, our JSON writer,
// completion queue, blocking wait) against a plain libmongoc cursor on this thread that keeps the
// whole answer (each document's bytes copied into one buffer, the least a find that hands back
// every document does).
//
// The two are measured in the same process, alternated (the order swapped every pair, so neither
// always runs on the other's warm caches), by the whole process's CPU time (every thread; the
// server's time is its own). On a shared machine a run's baseline moves by a third between runs,
// so each BM_FindCpu row is the median of kPairs runs and the findDocuments row carries the
// median of the pairs' own ratios (x_plain_cursor).
//
// BM_FindAgain makes the finds as the program does, one after another with the memory freed in
// between handed back to the system (see findAgainChild), counting the page faults too.
//
// BM_WriteJson times the writers alone on the same documents built in memory (no server).
// The server is KORVANE_TEST_MONGO_URI's, else a private one started for the run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mongoc/mongoc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_server.h"
#include "platform/mongo/bson_json.h"
#include "src/app_state.h"
#include "src/db_operations.h"

extern char** environ;

namespace {

constexpr int kDocuments = 10000;
constexpr int kPairs = 15;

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

// Every document's bytes by the plain cursor; empty when it did not see every document.
std::string plainCursorBytes(mongoc_client_t* client, const std::string& db) {
  mongoc_collection_t* coll = mongoc_client_get_collection(client, db.c_str(), "docs");
  bson_t filter = BSON_INITIALIZER;
  mongoc_cursor_t* cursor = mongoc_collection_find_with_opts(coll, &filter, nullptr, nullptr);
  const bson_t* doc;
  std::string out;
  int n = 0;
  while (mongoc_cursor_next(cursor, &doc)) {
    ++n;
    out.append(reinterpret_cast<const char*>(bson_get_data(doc)), doc->len);
  }
  mongoc_cursor_destroy(cursor);
  mongoc_collection_destroy(coll);
  if (n != kDocuments) out.clear();
  return out;
}

// The answer as findDocuments gives it; empty when it is not a list.
std::string findDocumentsAnswer(const std::string& db) {
  std::string answer = korvane::findDocuments(db, "docs", std::string("{}"));
  if (answer.size() <= 2 || answer[0] != '[') answer.clear();
  return answer;
}

// One find by the plain cursor; false when it did not see every document.
bool plainCursorKeepingBytes(Fixture& f) {
  std::string out = plainCursorBytes(f.raw, f.db);
  benchmark::DoNotOptimize(out);
  return !out.empty();
}

// One find by findDocuments; false when the answer is not a list.
bool findDocuments(Fixture& f) {
  std::string answer = findDocumentsAnswer(f.db);
  benchmark::DoNotOptimize(answer);
  return !answer.empty();
}

using korvane::bench::median;

// The median of the pairs' ratios find / plain.
double medianRatio(const std::vector<double>& find, const std::vector<double>& plain) {
  std::vector<double> ratios;
  for (size_t i = 0; i < find.size(); ++i) ratios.push_back(find[i] / plain[i]);
  return median(ratios);
}

// One unmeasured find each way (the first loads and connects what later ones reuse), then `pairs`
// pairs with the order swapped every pair, so neither way always runs on the other's warm caches.
// `find(plain, measured)` makes one find, by the plain cursor or by findDocuments.
template <typename Find>
void alternated(int pairs, Find find) {
  find(true, false);
  find(false, false);
  for (int i = 0; i < pairs; ++i) {
    find(i % 2 == 0, true);
    find(i % 2 != 0, true);
  }
}

// Process CPU (ms) of each find, both ways, in kPairs alternated pairs; empty with `error` set
// when the server cannot be used.
struct Pairs {
  std::vector<double> plain, find;
  std::string error;
};

const Pairs& pairs() {
  static const Pairs measured = [] {
    Pairs p;
    auto& f = fixture();
    p.error = f.error;
    if (!p.error.empty()) return p;
    using korvane::bench::processCpuMs;
    alternated(kPairs, [&](bool plain, bool measured) {
      const double start = processCpuMs();
      // Each answer is freed inside its own find's span.
      const bool ok = plain ? plainCursorKeepingBytes(f) : findDocuments(f);
      const double used = processCpuMs() - start;
      if (measured) (plain ? p.plain : p.find).push_back(used);
      if (!ok && p.error.empty()) p.error = "a find did not answer every document";
    });
    return p;
  }();
  return measured;
}

// The row's time is the median process CPU of one find, taken from the alternated pairs; false
// (the row skipped) when `error` says they could not be made.
bool reportMedian(benchmark::State& state, const std::string& error,
                  const std::vector<double>& cpuMs) {
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  const double ms = median(cpuMs);
  for (auto _ : state) state.SetIterationTime(ms / 1e3);
  state.counters["min_ms"] = *std::min_element(cpuMs.begin(), cpuMs.end());
  state.counters["max_ms"] = *std::max_element(cpuMs.begin(), cpuMs.end());
  state.counters["runs"] = static_cast<double>(cpuMs.size());
  return true;
}

void BM_FindCpu_PlainCursorKeepingBytes(benchmark::State& state) {
  reportMedian(state, pairs().error, pairs().plain);
}

void BM_FindCpu_FindDocuments(benchmark::State& state) {
  const Pairs& p = pairs();
  if (reportMedian(state, p.error, p.find)) {
    state.counters["x_plain_cursor"] = medianRatio(p.find, p.plain);
  }
}

// Finds as the program makes them, one after another: the cards hold the last answer until the
// next one replaces it, and freed memory goes back to the system once the window has been quiet
// for a second (malloc_trim), so a find made after reading the results writes into pages the
// system hands out afresh. Measured in a child process that keeps the allocator's own settings
// (this process's, set in main, keep such pages), each way holding its last answer, alternated.
constexpr const char* kAgainFlag = "--find-again-child";
constexpr int kAgainPairs = 4;

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The child, started as `<this program> --find-again-child <db> <uri>`: kAgainPairs alternated
// pairs, a line for each measured find: "<way> <process CPU ms> <minor page faults>".
int findAgainChild(const std::string& db, const char* uri) {
  korvane::telemetry() = korvane::Telemetry({});
  mongoc_init();
  mongoc_client_t* raw = mongoc_client_new(uri);
  if (!raw || !korvane::connectMongo(uri)) return 2;
  std::string heldPlain, heldFind;
  alternated(kAgainPairs, [&](bool plain, bool measured) {
    // The quiet second after the last showing.
    malloc_trim(0);
    using korvane::bench::processCpuMs;
    const double cpu = processCpuMs();
    const long faults = minorFaults();
    std::string answer = plain ? plainCursorBytes(raw, db) : findDocumentsAnswer(db);
    const double used = processCpuMs() - cpu;
    const long faulted = minorFaults() - faults;
    if (answer.empty()) std::exit(3);
    (plain ? heldPlain : heldFind) = std::move(answer);
    if (measured) std::printf("%s %.3f %ld\n", plain ? "plain" : "find", used, faulted);
  });
  std::fflush(stdout);
  mongoc_client_destroy(raw);
  return 0;
}

struct Again {
  std::vector<double> plain, find, plainFaults, findFaults;
  std::string error;
};

const Again& again() {
  static const Again measured = [] {
    Again a;
    auto& f = fixture();
    a.error = f.error;
    if (!a.error.empty()) return a;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
      a.error = "cannot find this program to start it again";
      return a;
    }
    self[n] = 0;
    // This program again, started directly (no shell), its output read through a pipe.
    int out[2];
    if (pipe(out) != 0) {
      a.error = "cannot make a pipe for the child process";
      return a;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {self, const_cast<char*>(kAgainFlag), f.db.data(), f.uri.data(), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    FILE* child = started ? fdopen(out[0], "r") : nullptr;
    if (!child) {
      close(out[0]);
      a.error = "cannot start the child process";
      return a;
    }
    char way[16];
    double cpu = 0, faults = 0;
    while (std::fscanf(child, "%15s %lf %lf", way, &cpu, &faults) == 3) {
      const bool plain = std::string(way) == "plain";
      (plain ? a.plain : a.find).push_back(cpu);
      (plain ? a.plainFaults : a.findFaults).push_back(faults);
    }
    std::fclose(child);
    int status = 0;
    const bool exited =
        waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exited || a.plain.size() != kAgainPairs || a.find.size() != kAgainPairs) {
      a.error = "the child process's finds failed";
    }
    return a;
  }();
  return measured;
}

void BM_FindAgain_PlainCursorKeepingBytes(benchmark::State& state) {
  const Again& a = again();
  if (reportMedian(state, a.error, a.plain)) state.counters["page_faults"] = median(a.plainFaults);
}

void BM_FindAgain_FindDocuments(benchmark::State& state) {
  const Again& a = again();
  if (!reportMedian(state, a.error, a.find)) return;
  state.counters["page_faults"] = median(a.findFaults);
  state.counters["x_plain_cursor"] = medianRatio(a.find, a.plain);
}

// The same documents, held in memory, each with an ObjectId as the server adds. (Wrapped: bson_t's
// alignment attribute does not carry into a container's element type.)
struct Held {
  const bson_t* doc;
};

const std::vector<Held>& heldDocuments() {
  static const std::vector<Held> docs = [] {
    std::vector<Held> out;
    for (int i = 0; i < kDocuments; ++i) {
      bson_t* doc = bson_new();
      bson_oid_t id;
      bson_oid_init(&id, nullptr);
      BSON_APPEND_OID(doc, "_id", &id);
      fillDocument(doc, i);
      out.push_back({doc});
    }
    return out;
  }();
  return docs;
}

// Writes every held document into a new text each time (growing as a find's answer grows), or
// into one kept with room for everything (the writing alone).
template <typename WriteAll>
void intoText(benchmark::State& state, bool reserved, WriteAll writeAll) {
  std::string out;
  if (reserved) out.reserve(16 << 20);
  for (auto _ : state) {
    if (reserved) {
      out.clear();
    } else {
      out = std::string();
    }
    writeAll(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

void copyBytes(benchmark::State& state, bool reserved) {
  intoText(state, reserved, [](std::string& out) {
    for (Held h : heldDocuments()) {
      out.append(reinterpret_cast<const char*>(bson_get_data(h.doc)), h.doc->len);
    }
  });
}

void writeOurs(benchmark::State& state, bool reserved) {
  intoText(state, reserved, [](std::string& out) {
    korvane::platform::BsonJsonWriter writer(out);
    writer.text("[");
    for (Held h : heldDocuments()) {
      writer.document(h.doc);
      writer.text(",");
    }
  });
}

void BM_WriteJson_LibbsonRelaxed(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = "[";
    for (Held h : heldDocuments()) {
      size_t len = 0;
      char* json = bson_as_relaxed_extended_json(h.doc, &len);
      out.append(json, len);
      out += ',';
      bson_free(json);
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kDocuments);
}

BENCHMARK(BM_FindCpu_PlainCursorKeepingBytes)
    ->Name("BM_FindCpu/plain_cursor_keeping_bytes")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_FindCpu_FindDocuments)
    ->Name("BM_FindCpu/findDocuments")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_FindAgain_PlainCursorKeepingBytes)
    ->Name("BM_FindAgain/plain_cursor_keeping_bytes")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_FindAgain_FindDocuments)
    ->Name("BM_FindAgain/findDocuments")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK_CAPTURE(copyBytes, growing, false)
    ->Name("BM_WriteJson/copy_bytes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeOurs, growing, false)
    ->Name("BM_WriteJson/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyBytes, reserved, true)
    ->Name("BM_WriteJson/copy_bytes_reserved")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeOurs, reserved, true)
    ->Name("BM_WriteJson/ours_reserved")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJson_LibbsonRelaxed)
    ->Name("BM_WriteJson/libbson_relaxed")
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Before Google Benchmark reads the arguments, which it would refuse.
  if (argc > 1 && std::strcmp(argv[1], kAgainFlag) == 0) {
    return argc == 4 ? findAgainChild(argv[2], argv[3]) : 2;
  }
  // Both contenders' 10 MB texts come from memory the allocator keeps. Otherwise glibc's moving
  // thresholds decide, run by run, whether a growing text gets fresh pages from the kernel
  // (thousands of page faults, tens of ms) and on which side, and the ratio flips between runs.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // One arena for every thread: findDocuments writes on whichever worker is free, and each
  // worker's own arena would otherwise take fresh pages for its first answer (about 4,500 faults,
  // +18 ms, in two or three of the pairs), while the plain cursor always reuses the main arena.
  mallopt(M_ARENA_MAX, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
