// An editor driven as a user drives it: keys, typed text, clicks and the clipboard go to the real
// Qt surface (offscreen), and a test-owned poll timer runs the event pump one tick at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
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
