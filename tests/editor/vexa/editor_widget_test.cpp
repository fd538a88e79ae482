// The editor widget end to end, offscreen: placed in a toolkit stack, driven through the real
// surface window by simulated keys and mouse, pumped by the run time's timer.
#include "editor/vexa/widget.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

#include "native-surface/src/view.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"

namespace korvane::editor {
namespace {

// Runs the event loop (and so the run time's timers) until the condition holds.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// The first x from `fromX` whose column holds the dark theme's caret bar through the first row
// (`row` high); -1 when none does.
int firstCaretBar(const QImage& image, int fromX, double row) {
  const QRgb caretColor = QColor::fromRgbF(0.918f, 0.918f, 0.918f).rgb();
  for (int x = fromX; x < image.width(); ++x) {
    bool bar = true;
    for (int y = 2; y < static_cast<int>(row) - 2 && bar; ++y) {
      bar = image.pixel(x, y) == caretColor;
    }
    if (bar) return x;
  }
  return -1;
}

// Whether anything but the background is drawn in the first row between x `from` and `to`.
bool inkedInFirstRow(const QImage& image, QRgb background, double row, double from, double to) {
  for (int x = static_cast<int>(std::ceil(from)); x < static_cast<int>(to); ++x) {
    for (int y = 0; y < static_cast<int>(row); ++y) {
      if (image.pixel(x, y) != background) return true;
    }
  }
  return false;
}

class EditorWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { open("{\n  \"name\": \"korvane\"\n}"); }
  void TearDown() override {
    editor.reset();
    if (window != platform::kNoHandle) platform::ui_inspect_close_window(window);
    platform::ui_inspect_process_events();
  }

  void open(std::string content) {
    EditorOptions options;
    options.content = std::move(content);
    options.language = "json";
    options.fontSize = 13;
    editor = std::make_unique<EditorWidget>(600, 200, options);
    ASSERT_GT(editor->widget, 0);
    stack = platform::ui_vstack_create(16);
    platform::ui_widget_add_child(stack, editor->widget);
    window = platform::ui_app_create("Editor", 700, 400);
    platform::ui_app_set_body(window, stack);
    platform::ui_inspect_show_window(window);
    platform::ui_inspect_process_events();
    handle = editor->editor().nativeHandle();
    surface =
        reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle)));
    ASSERT_NE(surface, nullptr);
  }

  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(surface, &press);
  }
  void type(const QString& text) {
    for (QChar c : text) key(Qt::Key_unknown, Qt::NoModifier, QString(c));
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, surface->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(surface, &event);
  }
  bool contentBecomes(const std::string& expected) {
    return waitUntil([&] { return editor->content() == expected; });
  }
  // The lines the surface shows, once a frame with them was painted.
  std::vector<std::string> shownLines() {
    std::vector<std::string> out;
    if (auto* view = surface::view_for_handle(handle)) {
      for (const auto& line : view->lines) out.push_back(line.text);
    }
    return out;
  }

  std::unique_ptr<EditorWidget> editor;
  platform::UiHandle window = platform::kNoHandle;
  platform::UiHandle stack = platform::kNoHandle;
  NativeViewHandle handle = 0;
  QWidget* surface = nullptr;
};

TEST_F(EditorWidgetTest, KeyClicksChangeTheContentAndTheFrameFollows) {
  // The surface takes the editor's font size and line height.
  EXPECT_EQ(surface::view_for_handle(handle)->text_renderer->family, "Menlo");
  key(Qt::Key_End);
  type("x");
  ASSERT_TRUE(contentBecomes("{x\n  \"name\": \"korvane\"\n}")) << editor->content();
  ASSERT_TRUE(waitUntil([&] {
    auto lines = shownLines();
    return !lines.empty() && lines.front() == "{x";
  }));
  EXPECT_EQ(surface::view_for_handle(handle)->frame_line_height, 19.5);
  EXPECT_EQ(surface->width(), surfaceEditorFFI().getViewWidth(handle));
}

// Once a tick has drained the keys, the caret the surface draws is the core's, placed with the
// editor's own line height (19.5 for size 13), not a fixed one.
TEST_F(EditorWidgetTest, TheDrawnCaretFollowsTheCore) {
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  key(Qt::Key_End);
  type("!");
  ASSERT_TRUE(contentBecomes("{\n  \"name\": \"korvane\"\n}!")) << editor->content();
  const EditorComponent& component = editor->editor();
  const double cw = component.getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  ASSERT_TRUE(waitUntil([&] {
    const auto* view = surface::view_for_handle(handle);
    return view->caret && view->caret->x == gutter + 2 * cw && view->caret->y == 2 * 19.5;
  })) << surface::view_for_handle(handle)->caret->x
      << ", " << surface::view_for_handle(handle)->caret->y;
}

// On a line with multi-byte characters a click lands on the character under the pointer, typing
// goes there, and the drawn caret sits right after the character it follows: the text is drawn
// one character to a cell, and the editor counts cells, not bytes.
TEST_F(EditorWidgetTest, CaretAndClicksMeetTheDrawnTextOnNonAsciiLines) {
  const std::string latin = "\"customer\": \"Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m\"";
  const std::string cjk = "\xe5\xb1\xb1\xe7\x94\xb0 ok";  // two wide characters, two cells each
  editor->setContent(latin + "\n" + cjk);
  ASSERT_TRUE(waitUntil([&] {
    auto lines = shownLines();
    return lines.size() == 2 && lines[0] == latin && lines[1] == cjk;
  }));
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  const double row = 19.5;
  auto click = [&](double cell, int line) {
    const QPointF at(gutter + cell * cw, line * row + row / 2);
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  };
  // The drawn caret, once the core's caret reached the surface.
  auto caretAt = [&](double x, double y) {
    return waitUntil([&] {
      const auto* view = surface::view_for_handle(handle);
      return view->caret && view->caret->x == x && view->caret->y == y;
    });
  };

  // Right after "Zoë" (cell 16), then type there.
  click(16.2, 0);
  ASSERT_TRUE(waitUntil([&] { return editor->editor().getCursorColumn() == 17; }))
      << editor->editor().getCursorColumn();
  type("!");
  const std::string typed = "\"customer\": \"Zo\xc3\xab! \xc3\x85ngstr\xc3\xb6m\"";
  ASSERT_TRUE(contentBecomes(typed + "\n" + cjk)) << editor->content();
  ASSERT_TRUE(caretAt(gutter + 17 * cw, 0)) << surface::view_for_handle(handle)->caret->x;

  // On the right half of "ö" (cell 24): the caret goes after it, byte 28.
  click(24.7, 0);
  ASSERT_TRUE(waitUntil([&] { return editor->editor().getCursorColumn() == 28; }))
      << editor->editor().getCursorColumn();
  const double caretX = gutter + 25 * cw;
  ASSERT_TRUE(caretAt(caretX, 0)) << surface::view_for_handle(handle)->caret->x;

  // The pixels: the caret's bar stands at the end of the cell that holds "ö", "ö" is inked in its
  // own cell and "m" in the next one.
  surface->repaint();
  const QImage image = surface->grab().toImage();
  const QRgb background = image.pixel(static_cast<int>(gutter + 40 * cw), 60);
  auto inked = [&](double from, double to) {
    return inkedInFirstRow(image, background, row, from, to);
  };
  const int firstCaret = firstCaretBar(image, static_cast<int>(gutter), row);
  EXPECT_NEAR(firstCaret, caretX, 1.0);
  EXPECT_TRUE(inked(gutter + 24 * cw + 1, caretX - 1));     // ö
  EXPECT_TRUE(inked(caretX + 2, gutter + 26 * cw));         // m
  EXPECT_FALSE(inked(gutter + 27 * cw, gutter + 40 * cw));  // nothing drawn past the line's end

  // After "田" on the wide line (cell 4, byte 6): type there, the caret follows.
  click(4.3, 1);
  ASSERT_TRUE(waitUntil([&] { return editor->editor().getCursorColumn() == 6; }))
      << editor->editor().getCursorColumn();
  type("-");
  ASSERT_TRUE(contentBecomes(typed + "\n\xe5\xb1\xb1\xe7\x94\xb0- ok")) << editor->content();
  ASSERT_TRUE(caretAt(gutter + 5 * cw, row)) << surface::view_for_handle(handle)->caret->x;
}

// On a line far wider than the view, End scrolls the text sideways so the caret and the line's
// last characters show inside the widget; typing appears right before the caret.
TEST_F(EditorWidgetTest, LongLinesScrollSidewaysToTheCaret) {
  const std::string longLine = "\"" + std::string(3000, 'k') + "\": 1";
  editor->setContent(longLine + "\nshort");
  ASSERT_TRUE(waitUntil([&] {
    auto lines = shownLines();
    return !lines.empty() && lines[0] == longLine;
  }));
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  const double row = 19.5;
  struct Shot {
    QImage image;
    QRgb background;
  };
  auto grab = [&] {
    surface->repaint();
    QImage image = surface->grab().toImage();
    const QRgb background = image.pixel(static_cast<int>(gutter + 2), static_cast<int>(row * 3));
    return Shot{image, background};
  };
  auto firstCaret = [&](const Shot& shot) { return firstCaretBar(shot.image, 0, row); };
  auto inked = [&](const Shot& shot, double from, double to) {
    return inkedInFirstRow(shot.image, shot.background, row, from, to);
  };
  // The drawn caret, once the core's caret and scroll reached the surface.
  auto caretSettles = [&](std::int64_t column) {
    return waitUntil([&] {
      const auto* view = surface::view_for_handle(handle);
      const double left = editor->editor().viewModel().scrollState().scrollLeft;
      return editor->editor().getCursorColumn() == column && view->caret &&
             view->scroll_left == left &&
             view->caret->x == gutter + static_cast<double>(column) * cw - left;
    });
  };

  key(Qt::Key_End);
  const auto end = static_cast<std::int64_t>(longLine.size());
  ASSERT_TRUE(caretSettles(end)) << surface::view_for_handle(handle)->caret->x;
  Shot shot = grab();
  int caret = firstCaret(shot);
  ASSERT_GT(caret, static_cast<int>(gutter)) << caret;
  ASSERT_LT(caret, surface->width());
  // The line's last characters (": 1") are inked just before the caret, nothing after it.
  EXPECT_TRUE(inked(shot, caret - cw + 1, caret - 1));
  EXPECT_TRUE(inked(shot, caret - 4 * cw + 1, caret - 3 * cw - 1));  // the closing quote
  EXPECT_FALSE(inked(shot, caret + 3, surface->width()));
  // The gutter still shows the line number where it always does.
  EXPECT_TRUE(inked(shot, 0, gutter - 1));

  type("Q");
  ASSERT_TRUE(contentBecomes(longLine + "Q\nshort")) << editor->content().substr(3000);
  ASSERT_TRUE(caretSettles(end + 1)) << surface::view_for_handle(handle)->caret->x;
  shot = grab();
  const int after = firstCaret(shot);
  ASSERT_GT(after, static_cast<int>(gutter));
  ASSERT_LT(after, surface->width());
  EXPECT_TRUE(inked(shot, after - cw + 1, after - 1));  // the Q
  EXPECT_FALSE(inked(shot, after + 3, surface->width()));

  // Home brings the start of the line back.
  key(Qt::Key_Home);
  ASSERT_TRUE(caretSettles(0));
  EXPECT_EQ(surface::view_for_handle(handle)->scroll_left, 0);
}

TEST_F(EditorWidgetTest, TwoWidgetsEachWrapTheirOwnWindow) {
  EditorWidget second(600, 200, EditorOptions{});
  ASSERT_GT(second.widget, 0);
  EXPECT_NE(second.widget, editor->widget);
  platform::ui_widget_add_child(stack, second.widget);
  platform::ui_inspect_process_events();
  auto* secondSurface = reinterpret_cast<QWidget*>(
      static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(second.editor().nativeHandle())));
  ASSERT_NE(secondSurface, nullptr);
  ASSERT_NE(secondSurface, surface);
  // Placing the second widget placed the second window, next to the first.
  EXPECT_EQ(secondSurface->parentWidget(), surface->parentWidget());
  EXPECT_TRUE(secondSurface->isVisible());
}

TEST_F(EditorWidgetTest, PasteTakesTheSystemClipboardAndCtrlZUndoes) {
  QApplication::clipboard()->setText("pasted\r\ntext");
  key(Qt::Key_V, Qt::ControlModifier, "\x16");
  ASSERT_TRUE(contentBecomes("pasted\ntext{\n  \"name\": \"korvane\"\n}")) << editor->content();
  key(Qt::Key_Z, Qt::ControlModifier, "\x1a");
  ASSERT_TRUE(contentBecomes("{\n  \"name\": \"korvane\"\n}")) << editor->content();

  // Copy writes the system clipboard.
  key(Qt::Key_A, Qt::ControlModifier, "\x01");
  key(Qt::Key_C, Qt::ControlModifier, "\x03");
  ASSERT_TRUE(waitUntil([] {
    return QApplication::clipboard()->text() == QString("{\n  \"name\": \"korvane\"\n}");
  }));
}

TEST_F(EditorWidgetTest, DragThenTypingReplacesTheDraggedSelection) {
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  const double line1 = 19.5 + 5;  // inside the second line
  // Drag over `"name"` (columns 2 to 8) on the second line.
  mouse(QEvent::MouseButtonPress, QPointF(gutter + 2 * cw, line1), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(gutter + 5 * cw, line1), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(gutter + 8 * cw, line1), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(gutter + 8 * cw, line1), Qt::LeftButton, Qt::NoButton);
  type("k");
  ASSERT_TRUE(contentBecomes("{\n  k: \"korvane\"\n}")) << editor->content();
}

// A double click selects the word under it and a triple click the line, so typing replaces them;
// the caret the surface draws is the core's, at the selection's end.
TEST_F(EditorWidgetTest, DoubleAndTripleClicksSelectAWordAndALine) {
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  const QPoint onName(qRound(gutter + 4.5 * cw), qRound(19.5 + 5));  // in `name`, second line
  QTest::mouseClick(surface, Qt::LeftButton, {}, onName);
  QTest::mouseDClick(surface, Qt::LeftButton, {}, onName);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, onName);
  ASSERT_TRUE(waitUntil([&] {
    const auto* view = surface::view_for_handle(handle);
    return view->caret && view->caret->x == gutter + 7 * cw && view->caret->y == 19.5;
  })) << surface::view_for_handle(handle)->caret->x;
  type("k");
  ASSERT_TRUE(contentBecomes("{\n  \"k\": \"korvane\"\n}")) << editor->content();

  QTest::mouseClick(surface, Qt::LeftButton, {}, onName);
  QTest::mouseDClick(surface, Qt::LeftButton, {}, onName);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, onName);
  QTest::mouseClick(surface, Qt::LeftButton, {}, onName);
  type("x");
  ASSERT_TRUE(contentBecomes("{\nx}")) << editor->content();
}

// The press of a double click on the right half of a word's last letter is on that letter: the
// word is selected, not the quote after it, and typing keeps the JSON whole.
TEST_F(EditorWidgetTest, DoubleClickOnTheRightHalfOfALastLetterSelectsItsWord) {
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  const QPoint onE(qRound(gutter + 6.8 * cw), qRound(19.5 + 5));  // `e` of `name`, second line
  QTest::mouseClick(surface, Qt::LeftButton, {}, onE);
  QTest::mouseDClick(surface, Qt::LeftButton, {}, onE);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, onE);
  type("k");
  ASSERT_TRUE(contentBecomes("{\n  \"k\": \"korvane\"\n}")) << editor->content();
}

// Shift+click extends the selection from the caret to the press, so typing replaces the range;
// Alt+click adds a caret at the press.
TEST_F(EditorWidgetTest, ShiftClickExtendsAndAltClickAddsACaret) {
  const double cw = editor->editor().getCharWidth();
  const double gutter = editor->editor().viewModel().gutterWidth();
  auto at = [&](double column, int line) {
    return QPoint(qRound(gutter + column * cw), qRound(19.5 * line + 5));
  };
  // Around `"name"` on the second line.
  QTest::mouseClick(surface, Qt::LeftButton, {}, at(2, 1));
  QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, at(8, 1));
  type("k");
  ASSERT_TRUE(contentBecomes("{\n  k: \"korvane\"\n}")) << editor->content();

  // Across lines, from the first line's end to the last line's start.
  QTest::mouseClick(surface, Qt::LeftButton, {}, at(1, 0));
  QTest::mouseClick(surface, Qt::LeftButton, Qt::ShiftModifier, at(0, 2));
  type("x");
  ASSERT_TRUE(contentBecomes("{x}")) << editor->content();

  QTest::mouseClick(surface, Qt::LeftButton, {}, at(1, 0));
  QTest::mouseClick(surface, Qt::LeftButton, Qt::AltModifier, at(3, 0));
  const auto& cursors = editor->editor().viewModel().cursorManager().cursors();
  auto columns = [&] {
    std::vector<std::int64_t> out;
    for (const auto& c : cursors) out.push_back(c.line == 0 ? c.column : -1);
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return cursors.size() == 2; }));
  EXPECT_EQ(columns(), (std::vector<std::int64_t>{1, 3}));
  // Typing lands at both carets.
  type("z");
  ASSERT_TRUE(contentBecomes("{zx}z")) << editor->content();
  EXPECT_EQ(columns(), (std::vector<std::int64_t>{2, 5}));
}

TEST_F(EditorWidgetTest, NonBmpCharacterArrivesWhole) {
  key(Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"));
  ASSERT_TRUE(contentBecomes("\xF0\x9F\x98\x80{\n  \"name\": \"korvane\"\n}")) << editor->content();
}

TEST_F(EditorWidgetTest, WheelScrollsTheEditorAndTheFrameFollows) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  editor->setContent(text);
  ASSERT_TRUE(waitUntil([&] {
    return surface::view_for_handle(handle)->frame_has_viewport && !shownLines().empty() &&
           shownLines().front() == "line 0";
  }));
  QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(surface, &wheel);
  EditorViewModel& vm = editor->editor().viewModel();
  ASSERT_TRUE(waitUntil([&] {
    auto* view = surface::view_for_handle(handle);
    return vm.scrollState().scrollTop > 0 && view->frame_scroll_top == vm.scrollState().scrollTop;
  })) << vm.scrollState().scrollTop;
  // A click maps through the scrolled geometry onto the line drawn there.
  const double top = vm.scrollState().scrollTop;
  const double y = 10 * 19.5 - top + 5;
  mouse(QEvent::MouseButtonPress, QPointF(editor->editor().viewModel().gutterWidth(), y),
        Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(editor->editor().viewModel().gutterWidth(), y),
        Qt::LeftButton, Qt::NoButton);
  ASSERT_TRUE(waitUntil([&] { return editor->editor().getCursorLine() == 10; }))
      << editor->editor().getCursorLine();
}

// As the document panel does: the old editor disposed, the stack emptied, a new editor placed.
TEST_F(EditorWidgetTest, AHundredOpeningsInARowEachTakeInput) {
  for (int i = 0; i < 100; ++i) {
    editor->dispose();
    EXPECT_EQ(surface::view_for_handle(handle), nullptr);
    platform::ui_widget_clear_children(stack);
    EditorOptions options;
    options.content = "doc " + std::to_string(i);
    editor = std::make_unique<EditorWidget>(600, 200, options);
    ASSERT_GT(editor->widget, 0);
    platform::ui_widget_add_child(stack, editor->widget);
    platform::ui_inspect_process_events();
    handle = editor->editor().nativeHandle();
    surface =
        reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(surfaceEditorFFI().getHwnd(handle)));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(editor->editor().editorSlot(), 0);
    type("!");
    ASSERT_TRUE(contentBecomes("!doc " + std::to_string(i))) << i << ": " << editor->content();
  }
}

}  // namespace
}  // namespace korvane::editor
