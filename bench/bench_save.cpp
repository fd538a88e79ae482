// Save of a document holding one 15 MB string, as the user does it: the document opened in the
// document editor of the workspace in a shown window, one key typed into the string, Save. The
// row's counters: the whole process's CPU for the Save (plan, encode, send, answer, the results
// shown again and painted), and the longest gap between painted frames of the window meanwhile,
// while another thread asks for a repaint every 25 ms as a clock or an expose would (in other
// runs than those timed for CPU). Next to it the driver's replace of the same document, without
// the UI. Then Save's plan of documents whose guards would not fit one statement or whose paths
// are long (a name of megabytes, numbers deep down, a wide array of numbers): CPU and the peak
// memory the plan adds. Then wide documents (4,000, 40,000 and 200,000 top-level members, with
// plain names and with names that share one hash of the name check, and an array of 200,000 small
// objects): the whole process's CPU for opening one in the panel (its text and the editor, laid
// out, painted and settled), for its card in the results, and for Save's plan of an edit (read and
// checked, and planned against the stored document), with the ratios asked of them at the end;
// these are written in-process, not stored (the test server takes minutes over 200,000 members).
// Then Save's plan of large documents (100,000 equal small documents, 10,000 equal chains 12 deep
// and 400,000 different small documents, each moved to another parent, and an array of 100,000
// Int32 with one element edited; arrays reversed, sorted and rotated, members wrapped under their
// own names, 200,000 members renamed or one edited, a wide array 90 levels down, chains 60 deep
// moved, a 15 MB string with one character edited, and shapes a stored document could choose to
// be costly: chains of equal values under equal names, 150 deep or 20 deep and many, moved under
// another name together or each on its own, a tree of equal values under equal names renamed
// throughout, long shared names, numbers of one text in two types, arrays of equal arrays, a wide
// array under long names, every document of an array under a long name edited, nested arrays set
// whole; and edits that reach every value: a document pasted over by an unrelated one as wide, an
// array of numbers cut into arrays of ten, turned into a document or retyped as texts, every
// member wrapped in a document, 1,000,000 members renamed, 400,000 small arrays or scalars of five
// types moved to another parent), each beside the reading of its two texts: CPU, the peak memory
// against the document's BSON and the edited text, and the size of what the plan sends. The server
// is KORVANE_TEST_MONGO_URI's, else a private one started for the run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mongoc/mongoc.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_memory.h"
#include "bench/bench_qt_main.h"
#include "bench/bench_server.h"
#include "editor/vexa/widget.h"
#include "platform/mongo/bson_json.h"
#include "platform/mongo/document_json.h"
#include "platform/runtime/qt_pump.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "src/app_state.h"
#include "src/db_operations.h"
#include "src/kit/navigation.h"
#include "src/save/document_save.h"
#include "src/save/json_text.h"
#include "src/startup.h"
#include "src/workspace/document_editor.h"
#include "src/workspace/query.h"
#include "src/workspace/results.h"
#include "tests/support/colliding_names.h"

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

// The program's window, as it is shown.
QWidget* shownWindow() {
  QWidget* top = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) top = w;
  }
  return top;
}

void BM_Save(benchmark::State& state) {
  auto& f = fixture();
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  QWidget* top = shownWindow();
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

// Wide documents.

// The reader's name check once hashed names so, with no key: for 16-byte names (two words, no
// tail).
uint64_t collidingHashStep(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

uint64_t inverseOdd(uint64_t m) {
  uint64_t x = m;  // Newton's iteration doubles the right bits each step
  for (int i = 0; i < 6; ++i) x *= 2 - m * x;
  return x;
}

// `count` distinct 16-byte names of printable characters (no quote, backslash, dot or "$") that
// all share one value of that hash: the first eight bytes count up, the last eight are what
// brings the hash to the one value, kept when they are all printable.
std::vector<std::string> collidingNames(size_t count) {
  static bool allowed[256] = {};
  for (int c = 0x20; c < 0x7f; ++c) allowed[c] = c != '"' && c != '\\' && c != '.' && c != '$';
  std::vector<unsigned char> alphabet;
  for (int c = 0; c < 256; ++c) {
    if (allowed[c]) alphabet.push_back(static_cast<unsigned char>(c));
  }
  const uint64_t h0 = 16 * 0x9E3779B97F4A7C15ull;
  const uint64_t target = 0x0123456789ABCDEFull;
  // The word before the second step that reaches `target`.
  const uint64_t before = (target ^ (target >> 32)) * inverseOdd(0xFF51AFD7ED558CCDull);
  std::vector<std::string> names;
  names.reserve(count);
  unsigned char first[8];
  for (uint64_t n = 0; names.size() < count; ++n) {
    uint64_t k = n;
    for (unsigned char& b : first) {
      b = alphabet[k % alphabet.size()];
      k /= alphabet.size();
    }
    uint64_t w1;
    std::memcpy(&w1, first, 8);
    const uint64_t w2 = collidingHashStep(h0, w1) ^ before;
    unsigned char second[8];
    std::memcpy(second, &w2, 8);
    bool ok = true;
    for (unsigned char b : second) ok = ok && allowed[b];
    if (!ok) continue;
    names.emplace_back(reinterpret_cast<const char*>(first), 8);
    names.back().append(reinterpret_cast<const char*>(second), 8);
  }
  return names;
}

// Plain and colliding names at the top level, plain names in a member "inner", or the array.
enum class Shape { Plain, Colliding, Nested, Array };

struct WideCase {
  Shape shape;
  size_t size;
  std::string collection() const {
    const char* kind = shape == Shape::Plain       ? "plain"
                       : shape == Shape::Colliding ? "colliding"
                       : shape == Shape::Nested    ? "nested"
                                                   : "array";
    return std::string("wide_") + kind + "_" + std::to_string(size);
  }
};

// Values of three kinds, member by member: an Int32, a text, an Int64.
void appendWideValue(bson_t* doc, const char* name, size_t i) {
  switch (i % 3) {
    case 0:
      BSON_APPEND_INT32(doc, name, static_cast<int32_t>(i));
      break;
    case 1:
      BSON_APPEND_UTF8(doc, name, ("text " + std::to_string(i)).c_str());
      break;
    default:
      BSON_APPEND_INT64(doc, name, static_cast<int64_t>(i) * 1000003);
  }
}

void fillWide(bson_t* doc, const WideCase& c) {
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4c");
  BSON_APPEND_OID(doc, "_id", &oid);
  if (c.shape == Shape::Array) {
    bson_t items, item;
    BSON_APPEND_ARRAY_BEGIN(doc, "items", &items);
    for (size_t i = 0; i < c.size; ++i) {
      const std::string index = std::to_string(i);
      BSON_APPEND_DOCUMENT_BEGIN(&items, index.c_str(), &item);
      BSON_APPEND_INT32(&item, "n", static_cast<int32_t>(i));
      BSON_APPEND_UTF8(&item, "s", ("item " + index).c_str());
      bson_append_document_end(&items, &item);
    }
    bson_append_array_end(doc, &items);
    return;
  }
  const std::vector<std::string> names =
      c.shape == Shape::Colliding ? collidingNames(c.size) : testing::plainNames(c.size);
  bson_t inner;
  bson_t* members = doc;
  if (c.shape == Shape::Nested) {
    BSON_APPEND_DOCUMENT_BEGIN(doc, "inner", &inner);
    members = &inner;
  }
  for (size_t i = 0; i < names.size(); ++i) appendWideValue(members, names[i].c_str(), i);
  if (c.shape == Shape::Nested) bson_append_document_end(doc, &inner);
}

// A wide document as the panel holds it: the find's text, the editor's text, the stored texts.
struct WideDocument {
  std::string error;
  std::string answer, document, editorText;
  StoredLookup stored;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// A member's line of the editor's text ("  "name": value," or the last, without its comma) with
// its value changed, its kind kept: a text gains a letter, a number a leading digit.
std::string changedValue(std::string line) {
  const bool comma = !line.empty() && line.back() == ',';
  if (comma) line.pop_back();
  if (!line.empty() && line.back() == '"') {
    line.insert(line.size() - 1, "x");
  } else {
    line.insert(line.find(": ") + 2, "1");
  }
  if (comma) line += ',';
  return line;
}

// The edits a plan is measured on. On a wide object: "one" changes the last member's value,
// renames the one in the middle, removes the one at a quarter and adds one; "all" changes every
// value (inside "inner" for the nested one). On the array: "one" changes one element in the middle,
// "insert" adds one in front.
std::string editedText(const WideCase& c, const std::string& text, const std::string& edit) {
  std::vector<std::string> lines = linesOf(text);
  if (c.shape == Shape::Array) {
    // {, "items": [, then four lines an element: {, "n": ..., "s": ..., }.
    if (edit == "insert") {
      lines.insert(lines.begin() + 2, "    {\"n\": -1, \"s\": \"new\"},");
    } else {
      const size_t n = 2 + 4 * (c.size / 2) + 1;
      lines[n] = changedValue(lines[n]);
    }
    return joined(lines);
  }
  // {, then a member a line, then } (nested: {, "inner": {, the members, }, }).
  const size_t nesting = c.shape == Shape::Nested ? 1 : 0;
  const size_t first = 1 + nesting, last = lines.size() - 2 - nesting;
  if (edit == "all") {
    for (size_t i = first; i <= last; ++i) lines[i] = changedValue(lines[i]);
    return joined(lines);
  }
  lines[last] = changedValue(lines[last]) + ",";
  lines.insert(lines.begin() + static_cast<long>(last) + 1, "  \"added\": 1");
  const size_t middle = first + c.size / 2;
  lines[middle].insert(lines[middle].find('"', lines[middle].find('"') + 1), "_renamed");
  lines.erase(lines.begin() + static_cast<long>(first + c.size / 4));
  return joined(lines);
}

// Made once, on first use, as the find and the stored read write it (the test server takes
// minutes to store and find a document of 200,000 members: the document is written here by the
// program's own writers, and the panel's read of the stored document finds none).
WideDocument& wideDocument(const WideCase& c) {
  static std::map<std::string, std::unique_ptr<WideDocument>> documents;
  auto& slot = documents[c.collection()];
  if (slot) return *slot;
  slot = std::make_unique<WideDocument>();
  WideDocument& w = *slot;
  if (auto& f = fixture(); !f.error.empty()) {
    w.error = f.error;
    return w;
  }
  bson_t doc;
  bson_init(&doc);
  fillWide(&doc, c);
  w.document = bson_json_from_document(&doc);
  w.stored.found = true;
  w.stored.shown = w.document;
  w.stored.exact = bson_json_exact_from_document(&doc);
  bson_destroy(&doc);
  if (w.document.empty() || w.stored.exact.empty()) {
    w.error = "the document could not be written";
    return w;
  }
  w.answer = "[" + w.document + "]";

  w.editorText = formatJson(stripIdField(w.document));
  return w;
}

// The process's CPU from `start` until the window went quiet (workers included: the editor parses
// a large text on one); the quiet stretch that tells it, a few idle ticks, is not counted.
double cpuUntilQuiet(double start) {
  double last = bench::processCpuMs(), quietFrom = last;
  for (int quiet = 0; quiet < 5;) {
    ui_inspect_process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double now = bench::processCpuMs();
    if (now - last < 2) {
      if (quiet++ == 0) quietFrom = last;
    } else {
      quiet = 0;
    }
    last = now;
  }
  return quietFrom - start;
}

// By row name, the mean CPU of one run, for the summary.
std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}

// The median of a row's runs is its figure: this machine's other work (page faults, a neighbour's
// load) lands on single runs, and a mean would carry it into the ratios.
void recordFigure(benchmark::State& state, const std::string& name,
                  const std::vector<double>& runs) {
  const double figure = bench::median(runs);
  state.counters["cpu_ms"] = figure;
  figures()[name] = figure;
}

// The whole process's CPU for `step`, what it shows laid out and painted, until the window is
// quiet (the quiet stretch not counted: a fixed sum of idle ticks). `untimed`, after each run,
// makes ready for the next and says what went wrong, if anything.
template <class Step, class Untimed>
void timedShowing(benchmark::State& state, const std::string& row, Step step, Untimed untimed) {
  QWidget* top = shownWindow();
  std::vector<double> runs;
  for (auto _ : state) {
    const double start = bench::processCpuMs();
    step();
    ui_inspect_process_events();
    if (top) top->repaint();
    runs.push_back(cpuUntilQuiet(start));
    state.PauseTiming();
    const std::string error = untimed();
    state.ResumeTiming();
    if (!error.empty()) return state.SkipWithError(error.c_str());
  }
  recordFigure(state, row, runs);
}

// The document opened in the panel from its card's Edit: its text and the editor.
void BM_OpenWide(benchmark::State& state, WideCase c) {
  WideDocument& w = wideDocument(c);
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  timedShowing(
      state, "open " + c.collection(), [&] { editDocument(w.document); },
      [&]() -> std::string {
        editor::EditorWidget* widget = documentEditorWidget();
        const bool opened = widget && widget->content() == w.editorText;
        closeDocumentEditor();
        ui_inspect_process_events();
        return opened ? "" : "the editor does not hold the document's text";
      });
}

// The results showing the document's card. A fresh answer each time, as each find makes one.
void BM_ShowWide(benchmark::State& state, WideCase c) {
  WideDocument& w = wideDocument(c);
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  std::string reply = w.answer;
  timedShowing(
      state, "show " + c.collection(), [&] { renderResults(std::move(reply)); },
      [&]() -> std::string {
        reply = w.answer;
        return "";
      });
}

// Save's plan of an edit: the edited text read and checked with the opened one (the draft, which
// the reader's checks take part of), then planned against the stored document read just now.
void BM_PlanWide(benchmark::State& state, WideCase c, std::string edit) {
  WideDocument& w = wideDocument(c);
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  const std::string text = editedText(c, w.editorText, edit);
  std::vector<double> draftCpu, planCpu;
  std::string error;
  for (auto _ : state) {
    const double start = bench::processCpuMs();
    save::SaveDraft draft = save::draftDocumentSave(w.document, text);
    const double drafted = bench::processCpuMs();
    save::SavePlan plan =
        save::planDocumentSave(draft, w.stored.shown, w.stored.exact, w.stored.exact);
    planCpu.push_back(bench::processCpuMs() - drafted);
    draftCpu.push_back(drafted - start);
    if (!plan.error.empty() || plan.update.empty()) error = plan.error.substr(0, 200);
  }
  if (!error.empty() || planCpu.empty()) return state.SkipWithError(("the plan: " + error).c_str());
  state.counters["draft_cpu_ms"] = bench::median(draftCpu);
  recordFigure(state, "plan " + edit + " " + c.collection(), planCpu);
  figures()["draft " + edit + " " + c.collection()] = bench::median(draftCpu);
}

// ---- guarded plans ----

// A document whose plan builds many guards, or guards with long paths: its stored texts, the
// panel's text and an edit of one value in it.
struct GuardedCase {
  std::string name;
  std::string document, exact, edited;
};

// A member of a name of `nameBytes` holding `count` numbers (Int32, or Int32 and Int64 in turn).
GuardedCase longNameCase(const std::string& row, size_t nameBytes, size_t count, bool mixed) {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_INT32(&doc, "_id", 1);
  const std::string name(nameBytes, 'n');
  bson_t array;
  bson_append_array_begin(&doc, name.data(), static_cast<int>(name.size()), &array);
  for (size_t i = 0; i < count; ++i) {
    const std::string key = std::to_string(i);
    if (mixed && i % 2) {
      BSON_APPEND_INT64(&array, key.c_str(), static_cast<int64_t>(i));
    } else {
      BSON_APPEND_INT32(&array, key.c_str(), static_cast<int32_t>(i));
    }
  }
  bson_append_array_end(&doc, &array);
  GuardedCase c{row, bson_json_from_document(&doc), bson_json_exact_from_document(&doc), ""};
  bson_destroy(&doc);
  nlohmann::ordered_json edited = nlohmann::ordered_json::parse(c.document);
  edited.erase("_id");
  edited[name][count / 2] = -5;
  c.edited = edited.dump(2);
  return c;
}

// `doc` (canonical Extended JSON) as stored, its edited text left to fill.
GuardedCase storedCase(const std::string& row, const nlohmann::ordered_json& doc) {
  const std::string text = doc.dump();
  bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<ssize_t>(text.size()), nullptr);
  GuardedCase c{row, bson_json_from_document(b), bson_json_exact_from_document(b), ""};
  bson_destroy(b);
  return c;
}

// A member of a name of `nameBytes` holding a document of `count` numbers, every one edited.
GuardedCase longNameDocumentCase(const std::string& row, size_t nameBytes, size_t count) {
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  for (size_t i = 0; i < count; ++i) {
    members["k" + std::to_string(i)] = {{"$numberInt", std::to_string(i)}};
  }
  const std::string name(nameBytes, 'n');
  nlohmann::ordered_json doc = {{"_id", {{"$numberInt", "1"}}}, {name, members}};
  GuardedCase c = storedCase(row, doc);
  nlohmann::ordered_json edited = nlohmann::ordered_json::parse(c.document);
  edited.erase("_id");
  for (auto& [key, value] : edited[name].items()) value = -1;
  c.edited = edited.dump(2);
  return c;
}

// `count` Int32 `depth` documents down, each name of `nameBytes`.
GuardedCase deepCase(const std::string& row, size_t depth, size_t nameBytes, size_t count) {
  nlohmann::ordered_json numbers = nlohmann::ordered_json::array();
  for (size_t i = 0; i < count; ++i) numbers.push_back({{"$numberInt", std::to_string(i)}});
  nlohmann::ordered_json value = {{"a", numbers}};
  for (size_t d = 0; d < depth; ++d) {
    value = nlohmann::ordered_json{
        {std::string(nameBytes - 3, 'd') + std::to_string(100 + d), std::move(value)}};
  }
  nlohmann::ordered_json doc = {{"_id", {{"$numberInt", "1"}}}};
  doc.update(value);
  GuardedCase c = storedCase(row, doc);
  nlohmann::ordered_json edited = nlohmann::ordered_json::parse(c.document);
  edited.erase("_id");
  nlohmann::ordered_json* at = &edited;
  while (!at->contains("a")) at = &at->begin().value();
  (*at)["a"][count / 2] = -5;
  c.edited = edited.dump(2);
  return c;
}

// Save's plan against the stored document read just now, as the panel makes it: CPU, and the
// peak resident memory it adds over the process before it.
void BM_PlanGuarded(benchmark::State& state, std::function<GuardedCase()> make) {
  const GuardedCase c = make();
  std::vector<double> cpu, peak;
  std::string error;
  for (auto _ : state) {
    malloc_trim(0);
    const long before = bench::statusKb("VmRSS:");
    bench::resetPeakRss();
    const double start = bench::processCpuMs();
    try {
      save::SavePlan plan =
          save::planDocumentSave(c.document, c.edited, c.document, c.exact, c.exact);
      if (!plan.error.empty() || plan.update.empty()) error = "the plan: " + plan.error;
    } catch (const std::bad_alloc&) {
      error = "out of memory";
    }
    cpu.push_back(bench::processCpuMs() - start);
    peak.push_back(static_cast<double>(bench::statusKb("VmHWM:") - before) / 1024);
    if (!error.empty()) break;
  }
  if (!error.empty()) return state.SkipWithError(error.c_str());
  state.counters["peak_mb"] = bench::median(peak);
  state.counters["text_mb"] = static_cast<double>(c.document.size()) / (1 << 20);
  recordFigure(state, "guarded " + c.name, cpu);
}

void registerGuarded() {
  const std::pair<const char*, std::function<GuardedCase()>> rows[] = {
      {"name_1m_int32", [] { return longNameCase("name_1m_int32", 1u << 20, 1000, false); }},
      {"name_1m_mixed", [] { return longNameCase("name_1m_mixed", 1u << 20, 1000, true); }},
      {"name_15m_int32", [] { return longNameCase("name_15m_int32", 15u << 20, 1000, false); }},
      {"name_15m_mixed", [] { return longNameCase("name_15m_mixed", 15u << 20, 1000, true); }},
      {"name_1m_document_all",
       [] { return longNameDocumentCase("name_1m_document_all", 1u << 20, 1000); }},
      {"deep_50x40_10000", [] { return deepCase("deep_50x40_10000", 50, 40, 10000); }},
      {"deep_50x300k_10", [] { return deepCase("deep_50x300k_10", 50, 300u << 10, 10); }},
      {"deep_95x160k_10", [] { return deepCase("deep_95x160k_10", 95, 160u << 10, 10); }},
      {"array_250000_int32", [] { return longNameCase("array_250000_int32", 1, 250000, false); }},
      {"array_250000_mixed", [] { return longNameCase("array_250000_mixed", 1, 250000, true); }},
  };
  for (const auto& [name, make] : rows) {
    benchmark::RegisterBenchmark((std::string("BM_PlanGuarded/") + name).c_str(), BM_PlanGuarded,
                                 make)
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// ---- large plans beside their reading ----

// A large document, its edited text, and what the plan's figures are measured against: the size
// of its BSON and of the edited text.
struct LargeCase {
  std::string error;
  std::string document, exact, edited;
  size_t bsonBytes = 0;
};

double mib(size_t bytes) {
  return static_cast<double>(bytes) / (1 << 20);
}

// {v: Int64, b: binary, d: date}, the same in every copy (`i` unused) or differing by `i`.
void appendSmall(bson_t* parent, const char* key, size_t i, bool equal) {
  static const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bson_t item;
  BSON_APPEND_DOCUMENT_BEGIN(parent, key, &item);
  if (equal) {
    BSON_APPEND_INT64(&item, "v", 1234567890123);
    BSON_APPEND_BINARY(&item, "b", BSON_SUBTYPE_BINARY, bytes, sizeof bytes);
    BSON_APPEND_DATE_TIME(&item, "d", 1700000000000);
  } else {
    BSON_APPEND_INT64(&item, "v", static_cast<int64_t>(i) * 1000003);
    BSON_APPEND_DATE_TIME(&item, "d", 1700000000000 + static_cast<int64_t>(i) * 1000);
  }
  bson_append_document_end(parent, &item);
}

void appendDifferentSmall(bson_t* parent, const char* key, size_t i) {
  appendSmall(parent, key, i, false);
}

// `levels` documents down, each the member "x" of the one above, each holding an Int64 "v" when
// `valued` (`value`, growing by `step` a level): with no step the documents at each level, and
// their values, are equal across the chains.
void appendNested(bson_t* parent, const char* key, int levels, bool valued, int64_t value = 7,
                  int64_t step = 0) {
  // bson_t is over-aligned, which new[] keeps and a vector's allocator does not.
  auto chain = std::make_unique<bson_t[]>(static_cast<size_t>(levels));
  bson_t* at = parent;
  for (int d = 0; d < levels; ++d) {
    BSON_APPEND_DOCUMENT_BEGIN(at, d == 0 ? key : "x", &chain[d]);
    at = &chain[d];
    if (valued) BSON_APPEND_INT64(at, "v", value + d * step);
  }
  if (!valued) appendSmall(at, "x", 0, true);
  for (int d = levels - 1; d >= 0; --d) {
    bson_append_document_end(d ? &chain[d - 1] : parent, &chain[d]);
  }
}

// Twelve documents down, the equal small document at the bottom.
void appendChain(bson_t* parent, const char* key, size_t) {
  appendNested(parent, key, 12, false);
}

// 150 documents down, each level an equal Int64 beside the next, the names the same all the way
// up.
void appendLongChain(bson_t* parent, const char* key, size_t) {
  appendNested(parent, key, 150, true);
}

// 20 documents down, as the long chain: many chains short enough to be followed whole.
void appendShortChain(bson_t* parent, const char* key, size_t) {
  appendNested(parent, key, 20, true);
}

// 60 documents down, every level's value its own.
void appendDistinctChain(bson_t* parent, const char* key, size_t i) {
  appendNested(parent, key, 60, true, static_cast<int64_t>(i) * 100, 1);
}

// A large case's stored texts and size from `doc`, which it destroys.
LargeCase textsOf(bson_t& doc) {
  LargeCase c;
  c.document = bson_json_from_document(&doc);
  c.exact = bson_json_exact_from_document(&doc);
  c.bsonBytes = doc.len;
  bson_destroy(&doc);
  if (c.document.empty() || c.exact.empty()) c.error = "the document could not be written";
  return c;
}

// The stored document {_id, "a": {"k0": item, ...}, "q": {}}, and the editor's text of it with
// "a" moved into "q" (as `as`): every item is taken away and typed again under another parent.
// Each name starts with `prefixBytes` bytes the names share.
LargeCase movedCase(size_t count, void (*item)(bson_t*, const char*, size_t), const char* as = "a",
                    size_t prefixBytes = 0, bool apart = false) {
  bson_t doc = BSON_INITIALIZER, parent, q;
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4d");
  BSON_APPEND_OID(&doc, "_id", &oid);
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "a", &parent);
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    key.assign(prefixBytes, 'n').append(1, 'k').append(std::to_string(i));
    item(&parent, key.c_str(), i);
  }
  bson_append_document_end(&doc, &parent);
  BSON_APPEND_DOCUMENT_BEGIN(&doc, "q", &q);
  bson_append_document_end(&doc, &q);
  LargeCase c = textsOf(doc);
  if (!c.error.empty()) return c;
  // The program's own reader: the model's parse finds each of 100,000 names by walking the
  // object.
  nlohmann::ordered_json shown = save::readJson(c.document);
  nlohmann::ordered_json moved = nlohmann::ordered_json::object();
  if (apart) {
    // Each item on its own, as "r" and its name.
    auto& into = moved["q"];
    into = nlohmann::ordered_json::object();
    for (auto& [name, value] : shown["a"].items()) {
      into.get_ref<nlohmann::ordered_json::object_t&>().emplace_back("r" + name, std::move(value));
    }
  } else {
    moved["q"][as] = std::move(shown["a"]);
  }
  c.edited = formatJson(moved.dump());
  return c;
}

// A guarded case's texts, measured by its BSON.
LargeCase fromGuarded(GuardedCase g) {
  LargeCase c{"", std::move(g.document), std::move(g.exact), std::move(g.edited)};
  bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(c.exact.data()),
                                 static_cast<ssize_t>(c.exact.size()), nullptr);
  if (!b) {
    c.error = "the document could not be written";
    return c;
  }
  c.bsonBytes = b->len;
  bson_destroy(b);
  return c;
}

// An array of `count` documents under a name of `nameBytes`, the number in each one edited:
// every path to a part of it repeats the name.
LargeCase longNameDocumentsCase(size_t nameBytes, size_t count) {
  bson_t doc = BSON_INITIALIZER, array;
  bson_oid_t oid;
  bson_oid_init_from_string(&oid, "65a1b2c3d4e5f60718293a4d");
  BSON_APPEND_OID(&doc, "_id", &oid);
  const std::string name(nameBytes, 'n');
  BSON_APPEND_ARRAY_BEGIN(&doc, name.c_str(), &array);
  for (size_t i = 0; i < count; ++i) {
    bson_t item;
    const std::string key = std::to_string(i);
    BSON_APPEND_DOCUMENT_BEGIN(&array, key.c_str(), &item);
    BSON_APPEND_INT64(&item, "x", static_cast<int64_t>(i));
    BSON_APPEND_UTF8(&item, "s", "same");
    bson_append_document_end(&array, &item);
  }
  bson_append_array_end(&doc, &array);
  LargeCase c = textsOf(doc);
  if (!c.error.empty()) return c;
  nlohmann::ordered_json shown = save::readJson(c.document);
  shown.erase("_id");
  for (size_t i = 0; i < count; ++i) shown[name][i]["x"] = i + 1;
  c.edited = formatJson(shown.dump());
  return c;
}

// An array of `count` Int32, one element in the middle edited.
LargeCase editedArrayCase(size_t count) {
  return fromGuarded(longNameCase("", 1, count, false));
}

// The stored document {_id: 1, ...what `fill` appends}, its editor's text left to make.
template <class Fill>
LargeCase storedLarge(Fill fill) {
  bson_t doc = BSON_INITIALIZER;
  BSON_APPEND_INT32(&doc, "_id", 1);
  fill(&doc);
  return textsOf(doc);
}

// `c` with its editor's text: the stored document as the panel shows it, without `_id`, changed
// by `edit`.
template <class Edit>
LargeCase edited(LargeCase c, Edit edit) {
  if (!c.error.empty()) return c;
  nlohmann::ordered_json shown = save::readJson(c.document);
  shown.erase("_id");
  edit(shown);
  c.edited = formatJson(shown.dump());
  return c;
}

// Appends to an object without the model's search for the name (a walk over the members).
void appendMember(nlohmann::ordered_json& object, std::string name, nlohmann::ordered_json value) {
  object.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(std::move(name),
                                                                   std::move(value));
}

nlohmann::ordered_json::array_t& elements(nlohmann::ordered_json& shown, const char* name) {
  return shown[name].get_ref<nlohmann::ordered_json::array_t&>();
}

// `v` as Int32, Int64 or Double (v + 0.5) in turn, by `i`.
void appendMixed(bson_t* parent, const char* key, size_t i, int64_t v) {
  if (i % 3 == 0) {
    BSON_APPEND_INT32(parent, key, static_cast<int32_t>(v));
  } else if (i % 3 == 1) {
    BSON_APPEND_INT64(parent, key, v);
  } else {
    BSON_APPEND_DOUBLE(parent, key, static_cast<double>(v) + 0.5);
  }
}

// {v: Int64, s: a short text}, both differing by `i`.
void appendValueText(bson_t* parent, const char* key, size_t i) {
  bson_t item;
  BSON_APPEND_DOCUMENT_BEGIN(parent, key, &item);
  BSON_APPEND_INT64(&item, "v", static_cast<int64_t>(i) * 1000003);
  const std::string text = "item " + std::to_string(i) + " of the list, a short text";
  BSON_APPEND_UTF8(&item, "s", text.c_str());
  bson_append_document_end(parent, &item);
}

// "a": an array of `count` elements, the i-th appended by `item`.
template <class Item>
void appendArray(bson_t* doc, size_t count, Item item) {
  bson_t array;
  BSON_APPEND_ARRAY_BEGIN(doc, "a", &array);
  for (size_t i = 0; i < count; ++i) item(&array, std::to_string(i).c_str(), i);
  bson_append_array_end(doc, &array);
}

// 190 arrays or documents one inside the next under `doc`, the d-th named `name(d)`: `innermost`
// fills the last, and `beside(outer, d)` appends to the one holding the d-th after it.
template <class Name, class Innermost, class Beside>
void appendDeep(bson_t* doc, bool arrays, Name name, Innermost innermost, Beside beside) {
  constexpr size_t kLevels = 190;
  auto chain = std::make_unique<bson_t[]>(kLevels);
  bson_t* at = doc;
  for (size_t d = 0; d < kLevels; ++d) {
    const std::string key = name(d);
    if (arrays) {
      BSON_APPEND_ARRAY_BEGIN(at, key.c_str(), &chain[d]);
    } else {
      BSON_APPEND_DOCUMENT_BEGIN(at, key.c_str(), &chain[d]);
    }
    at = &chain[d];
  }
  innermost(at);
  for (size_t d = kLevels; d-- > 0;) {
    bson_t* outer = d ? &chain[d - 1] : doc;
    if (arrays) {
      bson_append_array_end(outer, &chain[d]);
    } else {
      bson_append_document_end(outer, &chain[d]);
    }
    beside(outer, d);
  }
}

// A value of the permutation i -> i * 7919 mod count (7919 is prime, count is not its multiple).
int64_t scattered(size_t i, size_t count) {
  return static_cast<int64_t>((i * 7919) % count);
}

// 100,000 numbers, Int32, Int64 and Double in turn, in an order their values do not follow.
LargeCase mixedNumbers() {
  return storedLarge([](bson_t* doc) {
    appendArray(doc, 100000, [](bson_t* a, const char* k, size_t i) {
      appendMixed(a, k, i, scattered(i, 100000));
    });
  });
}

// A binary tree `levels` deep of documents {x, y}, every leaf the Int64 7: every subtree equal to
// every other of its height, under the same two names at every depth.
void appendEqualTree(bson_t* parent, const char* key, int levels) {
  if (levels == 0) {
    BSON_APPEND_INT64(parent, key, 7);
    return;
  }
  bson_t node;
  BSON_APPEND_DOCUMENT_BEGIN(parent, key, &node);
  appendEqualTree(&node, "x", levels - 1);
  appendEqualTree(&node, "y", levels - 1);
  bson_append_document_end(parent, &node);
}

// The tree's names x and y typed as p and q at every node, `levels` down.
void renameTree(nlohmann::ordered_json& node, int levels) {
  if (levels == 0 || !node.is_object()) return;
  nlohmann::ordered_json renamed = nlohmann::ordered_json::object();
  for (auto& [key, value] : node.items()) {
    renameTree(value, levels - 1);
    appendMember(renamed, key == "x" ? "p" : "q", std::move(value));
  }
  node = std::move(renamed);
}

// "k0", "k1", ...: `count` members of `doc`, the i-th appended by `item`.
template <class Item>
void appendWide(bson_t* doc, size_t count, Item item) {
  std::string key;
  for (size_t i = 0; i < count; ++i)
    item(doc, key.assign(1, 'k').append(std::to_string(i)).c_str(), i);
}

// {_id: 1, "a": [0, 1, ...]}: `count` Int32.
LargeCase int32Array(size_t count) {
  return storedLarge([&](bson_t* doc) {
    appendArray(doc, count, [](bson_t* a, const char* k, size_t i) {
      BSON_APPEND_INT32(a, k, static_cast<int32_t>(i));
    });
  });
}

// Three Int32 differing by `i`.
void appendSmallArray(bson_t* parent, const char* key, size_t i) {
  bson_t array;
  BSON_APPEND_ARRAY_BEGIN(parent, key, &array);
  for (int32_t j = 0; j < 3; ++j) {
    BSON_APPEND_INT32(&array, std::to_string(j).c_str(), static_cast<int32_t>(i) * 3 + j);
  }
  bson_append_array_end(parent, &array);
}

// A binary, a date, an Int64, a Decimal128 or a double in turn, each differing by `i`.
void appendMixedScalar(bson_t* parent, const char* key, size_t i) {
  const int64_t v = static_cast<int64_t>(i);
  switch (i % 5) {
    case 0: {
      uint8_t bytes[8];
      for (size_t b = 0; b < sizeof bytes; ++b) bytes[b] = static_cast<uint8_t>(v >> (8 * b));
      BSON_APPEND_BINARY(parent, key, BSON_SUBTYPE_BINARY, bytes, sizeof bytes);
      break;
    }
    case 1:
      BSON_APPEND_DATE_TIME(parent, key, 1700000000000 + v * 1000);
      break;
    case 2:
      BSON_APPEND_INT64(parent, key, v * 1000003);
      break;
    case 3: {
      bson_decimal128_t d;
      bson_decimal128_from_string((std::to_string(v) + ".25").c_str(), &d);
      BSON_APPEND_DECIMAL128(parent, key, &d);
      break;
    }
    default:
      BSON_APPEND_DOUBLE(parent, key, static_cast<double>(v) + 0.5);
  }
}

// Each member's name typed again, its first letter an "r".
void renameWide(nlohmann::ordered_json& shown) {
  nlohmann::ordered_json renamed = nlohmann::ordered_json::object();
  for (auto& [key, value] : shown.items()) {
    appendMember(renamed, std::string(1, 'r').append(key, 1), std::move(value));
  }
  shown = std::move(renamed);
}

// Made once for both rows of a case.
const LargeCase& largeCase(const std::string& name) {
  static std::map<std::string, LargeCase> cases;
  if (auto it = cases.find(name); it != cases.end()) return it->second;
  LargeCase c;
  if (name == "moved_equal_small_100000") {
    c = movedCase(100000, [](bson_t* p, const char* k, size_t i) { appendSmall(p, k, i, true); });
  } else if (name == "moved_equal_chains_10000") {
    c = movedCase(10000, appendChain);
  } else if (name == "moved_renamed_long_chains_500") {
    c = movedCase(500, appendLongChain, "r");
  } else if (name == "moved_renamed_short_chains_2000") {
    c = movedCase(2000, appendShortChain, "r");
  } else if (name == "moved_apart_short_chains_2000") {
    c = movedCase(2000, appendShortChain, "r", 0, true);
  } else if (name == "moved_renamed_different_small_100000") {
    c = movedCase(100000, appendDifferentSmall, "r");
  } else if (name == "moved_different_small_400000") {
    c = movedCase(400000, appendDifferentSmall);
  } else if (name == "array_100000_int32_one_edited") {
    c = editedArrayCase(100000);
  } else if (name == "reversed_mixed_100000") {
    c = edited(mixedNumbers(), [](auto& shown) {
      auto& a = elements(shown, "a");
      std::reverse(a.begin(), a.end());
    });
  } else if (name == "sorted_mixed_100000") {
    c = edited(mixedNumbers(), [](auto& shown) {
      auto& a = elements(shown, "a");
      nlohmann::ordered_json::array_t sorted(a.size());
      for (size_t i = 0; i < a.size(); ++i) sorted[scattered(i, a.size())] = std::move(a[i]);
      a = std::move(sorted);
    });
  } else if (name == "reversed_value_text_20000") {
    c = edited(storedLarge([](bson_t* doc) { appendArray(doc, 20000, appendValueText); }),
               [](auto& shown) {
                 auto& a = elements(shown, "a");
                 std::reverse(a.begin(), a.end());
               });
  } else if (name == "rotated_equal_int32_100000") {
    // All but the first equal, so the rotation shows in the text.
    c = edited(storedLarge([](bson_t* doc) {
                 appendArray(doc, 100000, [](bson_t* a, const char* k, size_t i) {
                   BSON_APPEND_INT32(a, k, i == 0 ? 1 : 7);
                 });
               }),
               [](auto& shown) {
                 auto& a = elements(shown, "a");
                 std::rotate(a.begin(), a.begin() + 1, a.end());
               });
  } else if (name == "wrapped_20000") {
    // Small documents and Int64 in turn, each typed again inside a document under its own name.
    c = edited(storedLarge([](bson_t* doc) {
                 for (size_t i = 0; i < 20000; ++i) {
                   const std::string key = "k" + std::to_string(i);
                   if (i % 2) {
                     BSON_APPEND_INT64(doc, key.c_str(), static_cast<int64_t>(i) * 1000003);
                   } else {
                     appendValueText(doc, key.c_str(), i);
                   }
                 }
               }),
               [](auto& shown) {
                 for (auto& [key, value] : shown.items()) {
                   nlohmann::ordered_json wrap = nlohmann::ordered_json::object();
                   appendMember(wrap, key, std::move(value));
                   value = std::move(wrap);
                 }
               });
  } else if (name == "wide_renamed_200000" || name == "wide_one_edited_200000") {
    LargeCase wide = storedLarge([](bson_t* doc) {
      for (size_t i = 0; i < 200000; ++i) {
        appendMixed(doc, ("k" + std::to_string(i)).c_str(), i, static_cast<int64_t>(i));
      }
    });
    if (name == "wide_one_edited_200000") {
      c = edited(std::move(wide), [](auto& shown) { shown["k100000"] = -5; });
    } else {
      c = edited(std::move(wide), renameWide);
    }
  } else if (name == "deep_90_array_100000_one_edited") {
    // 88 documents under the top one, then the array: 90 levels.
    c = fromGuarded(deepCase("", 88, 8, 100000));
  } else if (name == "moved_renamed_distinct_chains_2000x60") {
    c = movedCase(2000, appendDistinctChain, "r");
  } else if (name == "string_15m_one_character") {
    c = edited(storedLarge([](bson_t* doc) {
                 const std::string value = longString(kStringBytes);
                 bson_append_utf8(doc, "s", -1, value.data(), static_cast<int>(value.size()));
               }),
               [](auto& shown) {
                 auto& s = shown["s"].template get_ref<std::string&>();
                 s[s.size() / 2] = s[s.size() / 2] == 'x' ? 'y' : 'x';
               });
  } else if (name == "equal_tree_17_renamed" || name == "equal_tree_17_one_leaf") {
    LargeCase tree = storedLarge([](bson_t* doc) { appendEqualTree(doc, "t", 17); });
    if (name == "equal_tree_17_renamed") {
      c = edited(std::move(tree), [](auto& shown) { renameTree(shown["t"], 17); });
    } else {
      c = edited(std::move(tree), [](auto& shown) {
        nlohmann::ordered_json* at = &shown["t"];
        while (at->is_object()) at = &(*at)["y"];
        *at = 8;
      });
    }
  } else if (name == "moved_renamed_long_names_1000x10k") {
    c = movedCase(
        1000,
        [](bson_t* p, const char* k, size_t i) {
          BSON_APPEND_INT64(p, k, static_cast<int64_t>(i));
        },
        "r", 10u << 10);
  } else if (name == "same_text_int32_int64_100000_shifted") {
    // 7 as Int32 and as Int64 in turn, all the same text: the first taken away, an 8 added.
    c = edited(storedLarge([](bson_t* doc) {
                 appendArray(doc, 100000, [](bson_t* a, const char* k, size_t i) {
                   if (i % 2) {
                     BSON_APPEND_INT64(a, k, 7);
                   } else {
                     BSON_APPEND_INT32(a, k, 7);
                   }
                 });
               }),
               [](auto& shown) {
                 auto& a = elements(shown, "a");
                 a.erase(a.begin());
                 a.emplace_back(8);
               });
  } else if (name == "arrays_of_equal_arrays_1000x100_shifted") {
    // 1,000 arrays of 100 sevens, all Int32 or all Int64 in turn: the first array taken away and
    // one number in the middle edited.
    c = edited(storedLarge([](bson_t* doc) {
                 appendArray(doc, 1000, [](bson_t* a, const char* k, size_t i) {
                   bson_t inner;
                   BSON_APPEND_ARRAY_BEGIN(a, k, &inner);
                   for (size_t j = 0; j < 100; ++j) {
                     const std::string key = std::to_string(j);
                     if (i % 2) {
                       BSON_APPEND_INT64(&inner, key.c_str(), 7);
                     } else {
                       BSON_APPEND_INT32(&inner, key.c_str(), 7);
                     }
                   }
                   bson_append_array_end(a, &inner);
                 });
               }),
               [](auto& shown) {
                 auto& a = elements(shown, "a");
                 a.erase(a.begin());
                 a[a.size() / 2][50] = 8;
               });
  } else if (name == "long_name_documents_10000_all_edited") {
    c = longNameDocumentsCase(1u << 20, 10000);
  } else if (name == "deep_90_long_names_array_10000_one_edited") {
    // 88 names of 100 KB on the way down: every path to the array is 8.8 MB.
    c = fromGuarded(deepCase("", 88, 100u << 10, 10000));
  } else if (name == "nested_arrays_88x1000_first_taken") {
    // Each array holds 1,000 Int32 and then the next one, 88 arrays down; the first number of the
    // outermost taken away, so the whole chain is set and guarded, its paths as long as it is deep.
    c = edited(storedLarge([](bson_t* doc) {
                 constexpr size_t kLevels = 88;
                 auto chain = std::make_unique<bson_t[]>(kLevels);
                 bson_t* at = doc;
                 for (size_t d = 0; d < kLevels; ++d) {
                   BSON_APPEND_ARRAY_BEGIN(at, d == 0 ? "a" : "1000", &chain[d]);
                   at = &chain[d];
                   for (size_t i = 0; i < 1000; ++i) {
                     BSON_APPEND_INT32(at, std::to_string(i).c_str(), static_cast<int32_t>(i));
                   }
                 }
                 for (size_t d = kLevels; d-- > 0;) {
                   bson_append_array_end(d ? &chain[d - 1] : doc, &chain[d]);
                 }
               }),
               [](auto& shown) {
                 auto& a = elements(shown, "a");
                 a.erase(a.begin());
               });
  } else if (name == "nested_arrays_190_last_edited" || name == "nested_arrays_190_each_sorted") {
    // 190 arrays one inside the next, the innermost of 30,000 Int32; the last number edited, or
    // beside each inner array [3, 1, 2], every one sorted, the innermost too: each level is an
    // array edited in place around the next.
    const bool sorted = name == "nested_arrays_190_each_sorted";
    c = edited(storedLarge([&](bson_t* doc) {
                 appendDeep(
                     doc, true, [](size_t d) { return d == 0 ? "n" : "0"; },
                     [&](bson_t* at) {
                       for (size_t i = 0; i < 30000; ++i) {
                         const int32_t v =
                             sorted ? static_cast<int32_t>(3 - (i + 2) % 3) : int32_t(i);
                         BSON_APPEND_INT32(at, std::to_string(i).c_str(), v);
                       }
                     },
                     [&](bson_t* outer, size_t d) {
                       if (!sorted || d == 0) return;
                       bson_t small;
                       BSON_APPEND_ARRAY_BEGIN(outer, "1", &small);
                       for (int32_t k = 0; k < 3; ++k) {
                         BSON_APPEND_INT32(&small, std::to_string(k).c_str(), 3 - (k + 2) % 3);
                       }
                       bson_append_array_end(outer, &small);
                     });
               }),
               [&](auto& shown) {
                 auto* a = &shown["n"];
                 while (a->is_array() && !a->empty() && (*a)[0].is_array()) {
                   if (sorted && a->size() > 1) std::sort((*a)[1].begin(), (*a)[1].end());
                   a = &(*a)[0];
                 }
                 if (sorted) {
                   std::sort(a->begin(), a->end());
                 } else {
                   a->back() = -1;
                 }
               });
  } else if (name == "chain_190_every_level_renamed" || name == "escaped_chain_190_bottom_edited") {
    // 190 documents one inside the next, each with 100 Int32 beside it and 2,000 at the bottom:
    // every level renamed, so each is built again around the next; or a text with an escape
    // beside each (read by the model reader) and the first of 50,000 at the bottom edited.
    const bool renamed = name == "chain_190_every_level_renamed";
    c = edited(storedLarge([&](bson_t* doc) {
                 appendDeep(
                     doc, false, [](size_t d) { return "d" + std::to_string(d); },
                     [&](bson_t* at) {
                       appendArray(at, renamed ? 2000 : 50000,
                                   [](bson_t* array, const char* key, size_t i) {
                                     BSON_APPEND_INT32(array, key, static_cast<int32_t>(i));
                                   });
                     },
                     [&](bson_t* outer, size_t d) {
                       const std::string sibling = "s" + std::to_string(d);
                       if (!renamed) {
                         BSON_APPEND_UTF8(outer, sibling.c_str(), "caf\xc3\xa9");
                         return;
                       }
                       bson_t array;
                       BSON_APPEND_ARRAY_BEGIN(outer, sibling.c_str(), &array);
                       for (int32_t k = 0; k < 100; ++k) {
                         BSON_APPEND_INT32(&array, std::to_string(k).c_str(), k);
                       }
                       bson_append_array_end(outer, &array);
                     });
               }),
               [&](auto& shown) {
                 auto* at = &shown;
                 for (size_t d = 0; d < 190; ++d) {
                   const std::string from = "d" + std::to_string(d);
                   if (!renamed) {
                     at = &(*at)[from];
                     continue;
                   }
                   nlohmann::ordered_json renamedLevel = nlohmann::ordered_json::object();
                   for (auto& [key, value] : at->items()) {
                     renamedLevel[key == from ? "e" + std::to_string(d) : key] = std::move(value);
                   }
                   *at = std::move(renamedLevel);
                   at = &(*at)["e" + std::to_string(d)];
                 }
                 if (!renamed) (*at)["a"][0] = -1;
               });
    // An escaped text is read by the model reader, which other texts skip.
    if (!renamed) {
      for (size_t at = c.edited.find("caf\xc3\xa9"); at != std::string::npos;
           at = c.edited.find("caf\xc3\xa9", at)) {
        c.edited.replace(at, 5, "caf\\u00e9");
      }
    }
  } else if (name == "deep_190_10000_members_edited") {
    // 190 documents one inside the next, the innermost of 10,000 Int32 members, each edited:
    // 10,000 paths under one parent 190 levels down.
    c = edited(storedLarge([](bson_t* doc) {
                 appendDeep(
                     doc, false, [](size_t) { return "dddd"; },
                     [](bson_t* at) {
                       for (int32_t i = 0; i < 10000; ++i) {
                         BSON_APPEND_INT32(at, ("m" + std::to_string(i)).c_str(), i);
                       }
                     },
                     [](bson_t*, size_t) {});
               }),
               [](auto& shown) {
                 auto* at = &shown;
                 for (size_t d = 0; d < 190; ++d) at = &(*at)["dddd"];
                 for (auto& [key, value] : at->items()) value = value.template get<int64_t>() + 1;
               });
  } else if (name == "pasted_unrelated_160000" || name == "pasted_unrelated_640000") {
    // Numbers of three types, the whole document replaced by another as wide: every name and
    // every value of other texts than any stored one.
    const size_t count = name == "pasted_unrelated_160000" ? 160000 : 640000;
    c = edited(storedLarge([&](bson_t* doc) {
                 appendWide(doc, count, [](bson_t* d, const char* k, size_t i) {
                   appendMixed(d, k, i, static_cast<int64_t>(i));
                 });
               }),
               [&](auto& shown) {
                 nlohmann::ordered_json pasted = nlohmann::ordered_json::object();
                 for (size_t i = 0; i < count; ++i) {
                   nlohmann::ordered_json value;
                   if (i % 3 == 0) {
                     value = count + i;
                   } else if (i % 3 == 1) {
                     value = "pasted " + std::to_string(i);
                   } else {
                     value = static_cast<double>(count + i) + 0.25;
                   }
                   appendMember(pasted, std::string(1, 'p').append(std::to_string(i)),
                                std::move(value));
                 }
                 shown = std::move(pasted);
               });
  } else if (name == "array_cut_into_tens_1000000") {
    // The numbers kept in order, each ten an array of its own.
    c = edited(int32Array(1000000), [](auto& shown) {
      auto& a = elements(shown, "a");
      nlohmann::ordered_json::array_t tens;
      tens.reserve(a.size() / 10);
      for (size_t i = 0; i < a.size(); i += 10) {
        nlohmann::ordered_json ten = nlohmann::ordered_json::array();
        for (size_t j = i; j < std::min(i + 10, a.size()); ++j) ten.push_back(std::move(a[j]));
        tens.push_back(std::move(ten));
      }
      a = std::move(tens);
    });
  } else if (name == "array_to_document_400000") {
    // Each element typed again as the member of its index.
    c = edited(int32Array(400000), [](auto& shown) {
      auto& a = elements(shown, "a");
      nlohmann::ordered_json members = nlohmann::ordered_json::object();
      for (size_t i = 0; i < a.size(); ++i) {
        appendMember(members, std::to_string(i), std::move(a[i]));
      }
      shown["a"] = std::move(members);
    });
  } else if (name == "every_value_wrapped_400000") {
    // Numbers of three types, each typed again as the one member "v" of a document.
    c = edited(storedLarge([](bson_t* doc) {
                 appendWide(doc, 400000, [](bson_t* d, const char* k, size_t i) {
                   appendMixed(d, k, i, static_cast<int64_t>(i));
                 });
               }),
               [](auto& shown) {
                 for (auto& [key, value] : shown.items()) {
                   nlohmann::ordered_json wrap = nlohmann::ordered_json::object();
                   appendMember(wrap, "v", std::move(value));
                   value = std::move(wrap);
                 }
               });
  } else if (name == "retyped_as_strings_250000" || name == "retyped_as_strings_1000000") {
    // Every number typed again as its text in quotes.
    c = edited(int32Array(name == "retyped_as_strings_250000" ? 250000 : 1000000), [](auto& shown) {
      for (auto& v : elements(shown, "a")) v = std::to_string(v.template get<int64_t>());
    });
  } else if (name == "wide_int32_renamed_1000000") {
    c = edited(storedLarge([](bson_t* doc) {
                 appendWide(doc, 1000000, [](bson_t* d, const char* k, size_t i) {
                   BSON_APPEND_INT32(d, k, static_cast<int32_t>(i));
                 });
               }),
               renameWide);
  } else if (name == "moved_small_arrays_400000") {
    c = movedCase(400000, appendSmallArray);
  } else if (name == "moved_mixed_scalars_400000") {
    c = movedCase(400000, appendMixedScalar);
  } else {
    c.error = "no such case";
  }
  return cases.emplace(name, std::move(c)).first->second;
}

// By row name, the peak memory of a large case's rows and its budget, for the summary.
struct LargeFigures {
  double peakMb = -1, bsonMb = 0, textMb = 0, budgetMb = 0, sentMb = 0;
  // The plan's own: over what the draft holds once it has read the two texts.
  double planPeakMb = -1;
};
std::map<std::string, LargeFigures>& largeFigures() {
  static std::map<std::string, LargeFigures> f;
  return f;
}

// The sizes the memory is held to: 32 times the BSON and twice the edited text.
void sizeCounters(benchmark::State& state, const std::string& row, const LargeCase& c,
                  double peakMb) {
  const double budget = 32 * mib(c.bsonBytes) + 2 * mib(c.edited.size());
  largeFigures()[row] = {peakMb, mib(c.bsonBytes), mib(c.edited.size()), budget};
  state.counters["peak_mb"] = peakMb;
  state.counters["bson_mb"] = mib(c.bsonBytes);
  state.counters["text_mb"] = mib(c.edited.size());
  state.counters["budget_mb"] = budget;
  state.counters["x_budget"] = peakMb / budget;
}

// CPU and the peak resident memory `body` adds over the process before it, each run's.
template <class Body>
void measured(Body body, std::vector<double>& cpu, std::vector<double>& peak) {
  malloc_trim(0);
  const long before = bench::statusKb("VmRSS:");
  bench::resetPeakRss();
  const double start = bench::processCpuMs();
  body();
  cpu.push_back(bench::processCpuMs() - start);
  peak.push_back(static_cast<double>(bench::statusKb("VmHWM:") - before) / 1024);
}

// The baseline: the two texts read as the draft reads them, the edited one by the editor's reader
// and the opened one by the stored texts' reader.
void BM_ReadTexts(benchmark::State& state, std::string name) {
  const LargeCase& c = largeCase(name);
  if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
  const bool literals = c.document.find("$numberDecimal") != std::string::npos;
  std::vector<double> cpu, peak;
  std::string error;
  for (auto _ : state) {
    measured(
        [&] {
          std::optional<save::JsonDocument> edited = save::parseEdited(c.edited, literals, error);
          save::JsonDocument opened = save::readDocument(c.document);
          if (!edited || !opened.root().is_object()) error = "the texts: " + error;
          benchmark::DoNotOptimize(opened);
        },
        cpu, peak);
  }
  if (!error.empty()) return state.SkipWithError(error.c_str());
  sizeCounters(state, "read " + name, c, bench::median(peak));
  recordFigure(state, "read " + name, cpu);
}

// Save's plan after its draft has read the two texts, against the stored document read just now;
// the peak memory is the draft's and the plan's together, as both are held while it plans, and
// beside it the plan's own, over what the draft holds once it has read the texts.
void BM_PlanLarge(benchmark::State& state, std::string name) {
  const LargeCase& c = largeCase(name);
  if (!c.error.empty()) return state.SkipWithError(c.error.c_str());
  std::vector<double> draftCpu, cpu, peak, planPeak;
  std::string error;
  size_t sent = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const long before = bench::statusKb("VmRSS:");
    bench::resetPeakRss();
    const double start = bench::processCpuMs();
    {
      save::SaveDraft draft = save::draftDocumentSave(c.document, c.edited);
      const double drafted = bench::processCpuMs();
      const long draftPeak = bench::statusKb("VmHWM:"), held = bench::statusKb("VmRSS:");
      bench::resetPeakRss();
      const double planStart = bench::processCpuMs();
      save::SavePlan plan = save::planDocumentSave(draft, c.document, c.exact, c.exact);
      const double planned = bench::processCpuMs();
      const long planHigh = bench::statusKb("VmHWM:");
      draftCpu.push_back(drafted - start);
      cpu.push_back(planned - planStart);
      peak.push_back(static_cast<double>(std::max(draftPeak, planHigh) - before) / 1024);
      planPeak.push_back(static_cast<double>(planHigh - held) / 1024);
      if (!plan.error.empty() || plan.update.empty()) error = "the plan: " + plan.error;
      sent = plan.update.size() + plan.guards.size();
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) return state.SkipWithError(error.substr(0, 200).c_str());
  sizeCounters(state, "plan " + name, c, bench::median(peak));
  largeFigures()["plan " + name].sentMb = mib(sent);
  largeFigures()["plan " + name].planPeakMb = bench::median(planPeak);
  state.counters["plan_peak_mb"] = bench::median(planPeak);
  state.counters["x_budget_plan"] =
      bench::median(planPeak) / largeFigures()["plan " + name].budgetMb;
  // The update and its guards: what the plan writes, beside what it reads.
  state.counters["sent_mb"] = mib(sent);
  state.counters["draft_cpu_ms"] = bench::median(draftCpu);
  recordFigure(state, "plan " + name, cpu);
  if (auto read = figures().find("read " + name); read != figures().end() && read->second > 0) {
    state.counters["read_cpu_ms"] = read->second;
    state.counters["x_read"] = figures()["plan " + name] / read->second;
  }
}

constexpr const char* kLargeCases[] = {"moved_equal_small_100000",
                                       "moved_equal_chains_10000",
                                       "moved_renamed_long_chains_500",
                                       "moved_renamed_short_chains_2000",
                                       "moved_apart_short_chains_2000",
                                       "moved_renamed_different_small_100000",
                                       "moved_different_small_400000",
                                       "array_100000_int32_one_edited",
                                       "reversed_mixed_100000",
                                       "sorted_mixed_100000",
                                       "reversed_value_text_20000",
                                       "rotated_equal_int32_100000",
                                       "wrapped_20000",
                                       "wide_renamed_200000",
                                       "wide_one_edited_200000",
                                       "deep_90_array_100000_one_edited",
                                       "moved_renamed_distinct_chains_2000x60",
                                       "string_15m_one_character",
                                       "equal_tree_17_renamed",
                                       "equal_tree_17_one_leaf",
                                       "moved_renamed_long_names_1000x10k",
                                       "same_text_int32_int64_100000_shifted",
                                       "arrays_of_equal_arrays_1000x100_shifted",
                                       "deep_90_long_names_array_10000_one_edited",
                                       "long_name_documents_10000_all_edited",
                                       "nested_arrays_88x1000_first_taken",
                                       "nested_arrays_190_last_edited",
                                       "nested_arrays_190_each_sorted",
                                       "chain_190_every_level_renamed",
                                       "escaped_chain_190_bottom_edited",
                                       "deep_190_10000_members_edited",
                                       "pasted_unrelated_160000",
                                       "pasted_unrelated_640000",
                                       "array_cut_into_tens_1000000",
                                       "array_to_document_400000",
                                       "every_value_wrapped_400000",
                                       "retyped_as_strings_250000",
                                       "retyped_as_strings_1000000",
                                       "wide_int32_renamed_1000000",
                                       "moved_small_arrays_400000",
                                       "moved_mixed_scalars_400000"};

void registerLarge() {
  for (const char* name : kLargeCases) {
    benchmark::RegisterBenchmark((std::string("BM_ReadTexts/") + name).c_str(), BM_ReadTexts,
                                 std::string(name))
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_PlanLarge/") + name).c_str(), BM_PlanLarge,
                                 std::string(name))
        ->Iterations(3)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// The large plans' figures: the plan's CPU over reading its two texts (asked: within some 10x),
// and the peak memory of draft and plan over 32 times the BSON and twice the edited text (asked:
// within 1x).
void printLargeSummary() {
  const auto& f = figures();
  for (const char* name : kLargeCases) {
    const auto plan = f.find(std::string("plan ") + name),
               read = f.find(std::string("read ") + name);
    const auto sizes = largeFigures().find(std::string("plan ") + name);
    if (plan == f.end() || read == f.end() || sizes == largeFigures().end()) continue;
    const LargeFigures& m = sizes->second;
    std::printf(
        "%-40s plan %9.1f ms / read %8.1f ms = %6.2fx; peak %8.1f MiB (BSON %.2f MiB, edited text "
        "%.2f MiB) / %8.1f MiB = %5.2fx, the plan's own %8.1f MiB = %5.2fx; sent %.2f MiB\n",
        name, plan->second, read->second, plan->second / std::max(read->second, 1e-9), m.peakMb,
        m.bsonMb, m.textMb, m.budgetMb, m.peakMb / m.budgetMb, m.planPeakMb,
        m.planPeakMb / m.budgetMb, m.sentMb);
  }
}

void registerWide() {
  for (Shape shape : {Shape::Plain, Shape::Colliding, Shape::Nested, Shape::Array}) {
    for (size_t size : {size_t{4000}, size_t{40000}, size_t{200000}}) {
      if (shape == Shape::Array && size != 200000) continue;
      if (shape == Shape::Nested && size == 200000) continue;
      const WideCase c{shape, size};
      // Runs enough that the smaller documents' figures hold still.
      const int runs = size >= 200000 ? 1 : size >= 40000 ? 5 : 15;
      benchmark::RegisterBenchmark(("BM_OpenWide/" + c.collection()).c_str(), BM_OpenWide, c)
          ->Iterations(runs)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("BM_ShowWide/" + c.collection()).c_str(), BM_ShowWide, c)
          ->Iterations(runs)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      for (const char* edit : shape == Shape::Array ? std::vector<const char*>{"one", "insert"}
                                                    : std::vector<const char*>{"one", "all"}) {
        benchmark::RegisterBenchmark(("BM_PlanWide/" + c.collection() + "/" + edit).c_str(),
                                     BM_PlanWide, c, std::string(edit))
            ->Iterations(runs)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

// The ratios asked of the wide documents: ten times the members within 15 times the CPU, names
// that share a hash within 1.5 times plain names.
void printWideSummary() {
  const auto& f = figures();
  auto figure = [&](const std::string& name) {
    auto it = f.find(name);
    return it == f.end() ? -1.0 : it->second;
  };
  auto ratio = [&](const std::string& what, const std::string& a, const std::string& b) {
    const double x = figure(a), y = figure(b);
    if (x < 0 || y <= 0) return;
    std::printf("%-58s %10.1f ms / %10.1f ms = %6.2fx\n", what.c_str(), x, y, x / y);
  };
  for (const char* row : {"open", "show", "plan one", "plan all", "draft one", "draft all"}) {
    for (const char* shape : {"plain", "colliding", "nested"}) {
      const std::string base = std::string(row) + " wide_" + shape + "_";
      ratio(std::string(row) + ", " + shape + ": 40,000 over 4,000", base + "40000", base + "4000");
      ratio(std::string(row) + ", " + shape + ": 200,000 over 40,000", base + "200000",
            base + "40000");
    }
    for (const char* size : {"4000", "40000", "200000"}) {
      ratio(std::string(row) + ", " + size + ": colliding over plain",
            std::string(row) + " wide_colliding_" + size, std::string(row) + " wide_plain_" + size);
    }
  }
  for (const auto& [name, ms] : f) {
    if (name.find("array") != std::string::npos) std::printf("%-58s %10.1f ms\n", name.c_str(), ms);
  }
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
  registerGuarded();
  registerLarge();
  registerWide();
  korvane::bench::runWithApplication(argc, argv, "bench_save");
  printWideSummary();
  printLargeSummary();
  return 0;
}
