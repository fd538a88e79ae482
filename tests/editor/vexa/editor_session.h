// An editor driven as a user drives it: keys, typed text, clicks and the clipboard go to the real
// Qt surface (offscreen), and a test-owned poll timer runs the event pump one tick at a time.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "editor/vexa/editor_component.h"
#include "native-surface/src/text_renderer.h"
#include "native-surface/src/view.h"
#include "tests/editor/vexa/bridge_fakes.h"

namespace korvane::editor::testing {

class EditorSession {
 public:
  explicit EditorSession(std::string text, std::string language = "json") {
    EditorOptions options;
    options.content = std::move(text);
    options.language = std::move(language);
    options.fontSize = 13;
    component = std::make_unique<EditorComponent>(600, 300, options);
    // The program names the language once the editor exists; that is what turns markdown on.
    component->setLanguage(options.language);
    // Time is the test's: quick keys merge into one undo step only when the test says so.
    component->viewModel().direct().setClock([this] { return now; });
    handle = component->nativeHandle();
    widget =
        reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle)));
    tick();
  }

  // One pump tick, a little later than the last.
  void tick(std::int64_t ms = 100) {
    now += ms;
    ASSERT_TRUE(timer.timer.tick);
    timer.timer.tick();
  }

  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(widget, &press);
  }
  void type(std::string_view utf8) {
    for (QChar c : QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) {
      key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
  }
  // A press and release at the start of `column` (cells) on `line`.
  void click(std::int64_t line, double column) {
    const EditorViewModel& vm = component->viewModel();
    const double lh = component->coordinator().lineHeight();
    const QPointF at(vm.gutterWidth() + column * vm.getCharWidth() + 1,
                     static_cast<double>(line) * lh + lh / 2 - vm.viewport().scroll.scrollTop());
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
  }
  // The point at `cell` cells into `line`, `down` (0 to 1) of the way down its row.
  QPointF pointAt(std::int64_t line, double cell, double down = 0.5) const {
    const EditorViewModel& vm = component->viewModel();
    const double lh = component->coordinator().lineHeight();
    return QPointF(vm.gutterWidth() + cell * vm.getCharWidth() - vm.viewport().scroll.scrollLeft(),
                   (static_cast<double>(line) + down) * lh - vm.viewport().scroll.scrollTop());
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
  }
  // A press and release at a point; `clicks` 2 adds the double click Qt reports, 3 one more
  // press right after it.
  void clickAt(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int clicks = 1) {
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    if (clicks < 2) return;
    mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, modifiers);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
    if (clicks < 3) return;
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
  }
  void wheel(int delta) {
    const QPointF at(50, 50);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
  }
  void setClipboard(std::string_view utf8) {
    QApplication::clipboard()->setText(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }

  std::string text() const { return component->getContent(); }
  surface::EditorView& view() const { return *surface::view_for_handle(handle); }

  // What differs between the lines the surface keeps for drawing and the view model's visible
  // lines: text, token colours and spans, background. Empty when they agree.
  std::string cacheMismatch() const {
    const surface::EditorView& v = view();
    for (const LineRenderData& line : component->viewModel().visibleLines()) {
      const auto cached = v.line_cache.find(static_cast<std::int32_t>(line.lineNumber + 1));
      const std::string at = "line " + std::to_string(line.lineNumber) + ": ";
      if (cached == v.line_cache.end()) return at + "not cached";
      if (cached->second.text != line.content) {
        return at + "text \"" + cached->second.text + "\", expected \"" + line.content + "\"";
      }
      const std::string drawn = tokensOf(cached->second);
      const std::string expected = tokensOf(line);
      if (drawn != expected) return at + "colours " + drawn + ", expected " + expected;
    }
    return {};
  }

  // What the surface draws, or what the view model says it should: the lines with their numbers
  // and tops, the carets and the selection rectangles, in view pixels.
  struct Drawn {
    std::set<std::string> lines;
    std::set<std::string> carets;
    std::set<std::string> rects;
    bool operator==(const Drawn&) const = default;
    // Only what can be seen in a window `height` high.
    Drawn within(double height, double row) const {
      Drawn out;
      const auto keep = [&](const std::set<std::string>& from, std::set<std::string>& to) {
        for (const std::string& item : from) {
          const double y = std::stod(item.substr(item.find('@') + 1));
          if (y + row > 0 && y < height) to.insert(item);
        }
      };
      keep(lines, out.lines);
      keep(carets, out.carets);
      keep(rects, out.rects);
      return out;
    }
    // Only carets and selection rectangles that reach into the columns from x `left` to
    // `right`: the editor does not send what is scrolled out sideways.
    Drawn sideways(double left, double right) const {
      Drawn out;
      out.lines = lines;
      const auto x = [](const std::string& item, char end) {
        return std::stod(item.substr(0, item.find(end))) / 100;
      };
      for (const std::string& caret : carets) {
        if (x(caret, '@') >= left && x(caret, '@') <= right) out.carets.insert(caret);
      }
      for (const std::string& rect : rects) {
        if (x(rect, '+') < right) out.rects.insert(rect);
      }
      return out;
    }
    std::string describe() const {
      std::string out;
      const auto list = [&](const char* name, const std::set<std::string>& items) {
        out += name;
        for (const std::string& item : items) out += " [" + item + "]";
        out += "\n";
      };
      list("lines", lines);
      list("carets", carets);
      list("rects", rects);
      return out;
    }
  };
  // Pixels to a hundredth, so that sums taken in another order compare equal.
  static std::string px(double v) { return std::to_string(std::llround(v * 100)); }
  static std::string point(double x, double y) { return px(x) + "@" + px(y); }

  Drawn drawn() const {
    const surface::EditorView& v = view();
    Drawn d;
    for (const auto& line : v.lines) {
      d.lines.insert(std::to_string(line.line_number) + ":" + std::to_string(line.start) + "@" +
                     px(line.y) + ":" + line.text);
    }
    if (v.caret) d.carets.insert(point(v.caret->x, v.caret->y));
    for (const auto& c : v.cursors) d.carets.insert(point(c.x, c.y));
    for (const auto& r : v.selections) {
      if (r.w > 0) d.rects.insert(px(r.x) + "+" + px(r.w) + "@" + px(r.y) + "+" + px(r.h));
    }
    return d;
  }

  // The same from the view model: lines at their row, carets on the character grid, and for
  // each selection a rectangle per visible line from its start to its end column, not reaching
  // over the gutter.
  Drawn expected() const {
    EditorViewModel& vm = component->viewModel();
    const double lh = component->coordinator().lineHeight();
    const ScrollState scroll = vm.scrollState();
    const double cw = vm.getCharWidth();
    const double gutter = vm.gutterWidth();
    const auto x = [&](std::int64_t line, std::int64_t column) {
      return static_cast<double>(vm.cellsBefore(line, column)) * cw + gutter - scroll.scrollLeft;
    };
    const auto top = [&](std::int64_t line) {
      return static_cast<double>(line) * lh - scroll.scrollTop;
    };
    Drawn d;
    for (const LineRenderData& line : vm.visibleLines()) {
      d.lines.insert(std::to_string(line.lineNumber + 1) + ":" + std::to_string(line.contentStart) +
                     "@" + px(top(line.lineNumber)) + ":" + line.content);
    }
    // The primary caret wherever it is, the others on the lines a frame shows.
    const LineRange shown = vm.viewport().getVisibleRange();
    for (const Cursor& c : vm.cursors()) {
      if (&c == &vm.cursors().front() || (c.line >= shown.startLine && c.line < shown.endLine)) {
        d.carets.insert(point(x(c.line, c.column), top(c.line)));
      }
    }
    const TextBuffer& buffer = vm.document().buffer;
    for (const SelectionRange& s : vm.selections()) {
      for (std::int64_t line = std::max(s.startLine, shown.startLine);
           line <= std::min(s.endLine, shown.endLine - 1); ++line) {
        const double left = std::max(gutter, x(line, line == s.startLine ? s.startColumn : 0));
        const double right = x(line, line == s.endLine ? s.endColumn : buffer.getLineLength(line));
        if (right - left > 0) {
          d.rects.insert(px(left) + "+" + px(right - left) + "@" + px(top(line)) + "+" + px(lh));
        }
      }
    }
    return d;
  }

  ScopedPollTimer timer;
  std::int64_t now = 1'000'000;
  std::unique_ptr<EditorComponent> component;
  NativeViewHandle handle = 0;
  QWidget* widget = nullptr;

 private:
  static std::string colour(std::string_view c) {
    if (!c.empty() && c.front() == '#') c.remove_prefix(1);
    std::string out(c);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
  }
  static std::string tokensOf(const surface::CachedLine& line) {
    std::string out;
    if (line.background) {
      out += "bg:" + std::to_string(line.background->r) + "," + std::to_string(line.background->g) +
             "," + std::to_string(line.background->b) + " ";
    }
    for (const auto& t : line.tokens) {
      out += std::to_string(t.s) + "-" + std::to_string(t.e) + ":" + colour(t.c) + " ";
    }
    return out;
  }
  static std::string tokensOf(const LineRenderData& line) {
    std::string out;
    if (!line.lineBg.empty()) {
      const auto bg = surface::parse_color(colour(line.lineBg));
      out += "bg:" + std::to_string(bg.r) + "," + std::to_string(bg.g) + "," +
             std::to_string(bg.b) + " ";
    }
    for (const auto& t : line.tokens) {
      out += std::to_string(t.startColumn) + "-" + std::to_string(t.endColumn) + ":" +
             colour(t.color) + " ";
    }
    return out;
  }
};

}  // namespace korvane::editor::testing
