// Painting one frame of the native editor surface: 60 lines of a coloured JSON document with a
// caret and a selection, into an 1100x750 offscreen image, next to filling that image alone in
// the same run. The counter per_frame is the figure to compare (target: under 4 ms).
// BM_HugeLineFrame paints the same frame with one line holding a 15 MB string and places a click
// and the caret at that line's end, as typing there does: it should cost about what
// BM_PaintFrame does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <random>
#include <string>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/tokenizer.h"
#include "native-surface/src/view.h"
#include "platform/surface/qt_surface.h"

namespace {

namespace surface = korvane::editor::surface;

constexpr int kWidth = 1100;
constexpr int kHeight = 750;
constexpr int kLines = 60;

// Lines of pretty-printed documents as the document panel shows them.
std::vector<std::string> documentLines() {
  std::mt19937 rng(7);
  std::vector<std::string> lines;
  while (lines.size() < kLines) {
    const std::string id = std::to_string(rng());
    for (const std::string& line :
         {std::string("  {"), "    \"_id\": \"" + id + "\",",
          "    \"name\": \"item \\\"" + id + "\\\" with a longer description\",",
          "    \"qty\": " + std::to_string(rng() % 1000) + ",",
          "    \"price\": " + std::to_string(rng() % 100000) + ".25e-2,",
          std::string("    \"active\": true,"), std::string("    \"tags\": [\"a\", \"b\", null],"),
          std::string("    \"address\": {"), std::string("      \"city\": \"Z\\u00fcrich\","),
          "      \"zip\": " + std::to_string(rng() % 99999), std::string("    }"),
          std::string("  },")}) {
      lines.push_back(line);
    }
  }
  lines.resize(kLines);
  return lines;
}

// The line's colouring in the packed form the editor sends.
std::string packed(const std::string& line) {
  std::string out;
  for (const surface::RenderToken& t : surface::tokenize_line(line)) {
    out += std::to_string(t.s) + "," + std::to_string(t.e) + "," + t.c.substr(1) + "," +
           (t.st == "italic" ? "1" : "0") + "|";
  }
  return out;
}

// A view showing `lines` from the top, left inside an open frame.
surface::ViewHandle viewInFrame(const std::vector<std::string>& lines) {
  surface::ViewHandle v = surface::editor_create(kWidth, kHeight);
  surface::editor_set_font(v, "JetBrains Mono", 12);  // 60 lines of 12.5 fill the height
  for (int i = 0; i < kLines; ++i) {
    surface::editor_cache_line(v, i + 1, lines[static_cast<std::size_t>(i)],
                               packed(lines[static_cast<std::size_t>(i)]));
  }
  surface::editor_set_gutter_width(v, 52);
  surface::editor_begin_frame(v);
  surface::editor_set_viewport(v, 1, kLines, 0, 5000, 12.5);
  return v;
}

void paintInto(const surface::EditorView& view, QImage& image) {
  QPainter painter(&image);
  auto qtPainter = korvane::platform::surface::make_qt_painter(painter);
  surface::paint(view, *qtPainter);
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}

// Iterations as a time per iteration.
benchmark::Counter perIteration(const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

surface::ViewHandle frameView() {
  static const surface::ViewHandle view = [] {
    surface::ViewHandle v = viewInFrame(documentLines());
    surface::editor_set_cursor_pixel(v, 52 + 8 * 10, 12.5 * 20, 0);
    surface::editor_begin_selections(v, 2);
    surface::editor_add_selection_rect(v, 120, 12.5 * 5, 300, 12.5);
    surface::editor_add_selection_rect(v, 52, 12.5 * 6, 200, 12.5);
    surface::editor_end_frame(v);
    return v;
  }();
  return view;
}

void BM_PaintFrame(benchmark::State& state) {
  const surface::EditorView& view = *surface::view_for_handle(frameView());
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    paintInto(view, image);
  }
  state.counters["per_frame"] = perIteration(state);
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

surface::ViewHandle hugeLineView() {
  static const surface::ViewHandle view = [] {
    std::vector<std::string> lines = documentLines();
    lines[3] = "  \"s\": \"" + std::string(15 * 1024 * 1024, 'x') + "\",";
    surface::ViewHandle v = viewInFrame(lines);
    surface::editor_end_frame(v);
    return v;
  }();
  return view;
}

void BM_HugeLineFrame(benchmark::State& state) {
  surface::EditorView& view = *surface::view_for_handle(hugeLineView());
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const double end = 52 + 8.0 * (15 * 1024 * 1024 + 10);
  for (auto _ : state) {
    surface::on_mouse_down(view, 400, 12.5 * 3 + 2);
    surface::editor_clear_events(hugeLineView());
    surface::editor_set_cursor_pixel(hugeLineView(), end, 12.5 * 3, 0);
    paintInto(view, image);
  }
  state.counters["per_frame"] = perIteration(state);
}
BENCHMARK(BM_HugeLineFrame)->Unit(benchmark::kMillisecond);

// Pasting 64 KB of one line into the document panel's view, next to the frame above. The counter
// per_paste is the figure.
void BM_PasteLongRun(benchmark::State& state) {
  QGuiApplication::clipboard()->setText(QString(64 * 1024, QChar('y')));
  for (auto _ : state) {
    state.PauseTiming();
    surface::ViewHandle v = surface::editor_create(kWidth, kHeight);
    surface::editor_begin_frame(v);
    surface::editor_add_line(v, 1, "  \"s\": \"\",", "[]", 0);
    surface::editor_end_frame(v);
    surface::EditorView& view = *surface::view_for_handle(v);
    view.caret_line = 1;
    view.caret_column = 8;
    view.caret = surface::CursorData{0, 0, 0};
    state.ResumeTiming();
    surface::perform_selector(view, "paste:");
    benchmark::DoNotOptimize(view.lines.front().text.size());
    state.PauseTiming();
    surface::editor_destroy(v);
    state.ResumeTiming();
  }
  state.counters["per_paste"] = perIteration(state);
}
BENCHMARK(BM_PasteLongRun)->Unit(benchmark::kMillisecond);

// Baseline: the same image filled once per frame with nothing drawn on it.
void BM_FillImageOnly(benchmark::State& state) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), QColor(30, 30, 30));
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["per_frame"] = perIteration(state);
}
BENCHMARK(BM_FillImageOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char name[] = "bench_surface";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
