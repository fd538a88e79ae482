// Fakes for the native surface's platform: a fixed-advance font, a recording painter and a
// platform whose windows count repaints and answer menus as told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native-surface/src/editor_view.h"
#include "platform/surface/surface_api.h"

namespace korvane::editor::surface::testing {

using namespace platform::surface;

// Every code point advances `advance` pixels in every face. Installed families report metrics.
class FixedFont final : public Font {
 public:
  FixedFont(double advance, bool installed, std::size_t* measuredBytes = nullptr)
      : advance_(advance), installed_(installed), measuredBytes_(measuredBytes) {}
  double measure(FontFace face, std::string_view utf8) const override;
  std::optional<FontMetrics> metrics() const override;

 private:
  double advance_;
  bool installed_;
  std::size_t* measuredBytes_;
};

struct PaintOp {
  enum Kind { Clear, Fill, Line, Text } kind;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  FontFace face = FontFace::Normal;
  Rgba color;
};

class RecordingPainter final : public Painter {
 public:
  void clear(Rgba color) override;
  void fillRect(double x0, double y0, double x1, double y1, Rgba color) override;
  void drawLine(double x0, double y0, double x1, double y1, double width, Rgba color) override;
  void drawText(const Font& font, FontFace face, double x, double y, std::string_view utf8,
                Rgba color) override;
  // Recorded as a text whose x1 is the right edge of its cells.
  void drawTextInCells(const Font& font, FontFace face, double x, double y, std::string_view utf8,
                       double width, Rgba color) override;

  std::vector<PaintOp> ops;
  std::vector<PaintOp> texts() const;
};

class FakeWindow final : public SurfaceWindow {
 public:
  explicit FakeWindow(InputSink* sink) : sink(sink) {}
  void detachSink() override { sink = nullptr; }
  void requestRepaint() override { ++repaints; }
  double dpiScale() const override { return scale; }
  void setParent(std::uint64_t p) override { parent = p; }
  std::uint64_t nativeHandle() const override { return 0x5000; }
  int runContextMenu(double x, double y, const std::vector<MenuItem>& items) override;

  InputSink* sink;
  int repaints = 0;
  double scale = 1;
  std::uint64_t parent = 0;
  int menuAnswer = 0;
  std::vector<MenuItem> menuItems;
  // Runs while the menu is open (e.g. destroys the view).
  std::function<void()> duringMenu;
  bool* destroyed = nullptr;
  ~FakeWindow() override {
    if (destroyed) *destroyed = true;
  }
};

class FakePlatform final : public SurfacePlatform {
 public:
  std::unique_ptr<SurfaceWindow> createWindow(std::uint64_t parent, int width, int height,
                                              InputSink& sink) override;
  std::unique_ptr<Font> openFont(std::string_view family, double size) override;
  // A write is read back as UTF-16, as the system clipboard would.
  void writeClipboard(std::string_view utf8) override;
  std::optional<std::u16string> readClipboard() override { return clipboard; }

  bool windowsFail = false;
  double advance = 8;
  // Bytes measured by every font this platform opened: what text layout would cost.
  std::size_t measuredBytes = 0;
  FakeWindow* lastWindow = nullptr;
  int windowWidth = 0, windowHeight = 0;
  std::uint64_t windowParent = 0;
  std::optional<std::u16string> clipboard;
  std::vector<std::string> written;
};

// Installs a fake platform for the test's lifetime and destroys the views it made.
class SurfaceFixture {
 public:
  SurfaceFixture();
  ~SurfaceFixture();
  ViewHandle create(double width = 800, double height = 600);

  FakePlatform platform;
  std::vector<ViewHandle> views;
};

}  // namespace korvane::editor::surface::testing
