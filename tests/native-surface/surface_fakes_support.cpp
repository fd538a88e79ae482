/*
 * Gives tests predictable text widths, a log of paint calls in call order, and windows and a
 * clipboard they can inspect. The fixture installs its platform before any view is created, so
 * that the code under test gets its windows and fonts from here. Its destructor removes the views
 * before the platform.
 */
#include "native-surface/surface_fakes.h"

namespace korvane::editor::surface::testing {
namespace {

// Expects well-formed UTF-8, since the lead byte alone decides the length. E5 B1 B1 starts with
// 0x5 and takes six bits from each following byte: 0x5, 0x171, 0x5C71.
std::u32string decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

double FixedFont::measure(FontFace, std::string_view utf8) const {
  // The counter lives outside the font, so this const method can add to it and the total outlasts
  // the font.
  if (measuredBytes_) *measuredBytes_ += utf8.size();
  return advance_ * static_cast<double>(decode(utf8).size());
}

std::optional<FontMetrics> FixedFont::metrics() const {
  if (!installed_) return std::nullopt;
  return FontMetrics{11.2, 2.9, 1.5};
}

void RecordingPainter::clear(Rgba color) {
  ops.push_back({PaintOp::Clear, 0, 0, 0, 0, {}, {}, color});
}

void RecordingPainter::fillRect(double x0, double y0, double x1, double y1, Rgba color) {
  ops.push_back({PaintOp::Fill, x0, y0, x1, y1, {}, {}, color});
}

void RecordingPainter::drawLine(double x0, double y0, double x1, double y1, double, Rgba color) {
  ops.push_back({PaintOp::Line, x0, y0, x1, y1, {}, {}, color});
}

void RecordingPainter::drawText(const Font&, FontFace face, double x, double y,
                                std::string_view utf8, Rgba color) {
  // x1 stays 0, which tells a plain run from text held to its cells.
  ops.push_back({PaintOp::Text, x, y, 0, 0, std::string(utf8), face, color});
}

void RecordingPainter::drawTextInCells(const Font&, FontFace face, double x, double y,
                                       std::string_view utf8, double width, Rgba color) {
  ops.push_back({PaintOp::Text, x, y, x + width, 0, std::string(utf8), face, color});
}

std::vector<PaintOp> RecordingPainter::texts() const {
  std::vector<PaintOp> out;
  for (const PaintOp& op : ops) {
    if (op.kind == PaintOp::Text) out.push_back(op);
  }
  return out;
}

int FakeWindow::runContextMenu(double, double, const std::vector<MenuItem>& items) {
  menuItems = items;
  int answer = menuAnswer;  // the window may be gone once the menu closes
  if (duringMenu) duringMenu();
  return answer;
}

std::unique_ptr<SurfaceWindow> FakePlatform::createWindow(std::uint64_t parent, int width,
                                                          int height, InputSink& sink) {
  // Recorded before the failure check, so a test can see what was asked for even when no window
  // results.
  windowWidth = width;
  windowHeight = height;
  windowParent = parent;
  if (windowsFail) return nullptr;
  auto window = std::make_unique<FakeWindow>(&sink);
  // Not owned: the caller holds the window, and this pointer dangles once it is destroyed.
  lastWindow = window.get();
  return window;
}

std::unique_ptr<Font> FakePlatform::openFont(std::string_view family, double) {
  // Only "Mono" counts as installed and reports metrics; the size is ignored.
  return std::make_unique<FixedFont>(advance, family == "Mono", &measuredBytes);
}

void FakePlatform::writeClipboard(std::string_view utf8) {
  written.push_back(std::string(utf8));
  std::u16string units;
  for (char32_t cp : decode(utf8)) {
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xF600: its top ten bits give 0xD83D and its low ten give
      // 0xDE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  clipboard = units;
}

SurfaceFixture::SurfaceFixture() {
  set_surface_platform(&platform);
}

SurfaceFixture::~SurfaceFixture() {
  // Destroy the views while the platform they use is still installed.
  for (ViewHandle v : views) editor_destroy(v);
  set_surface_platform(nullptr);
}

ViewHandle SurfaceFixture::create(double width, double height) {
  ViewHandle v = editor_create(width, height);
  views.push_back(v);
  return v;
}

}  // namespace korvane::editor::surface::testing
