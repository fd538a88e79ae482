// The surface in a real Qt window (offscreen): simulated input reaches the queue, a frame paints,
// the context menu runs through its hook, and a destroyed view's window is harmless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include "native-surface/src/editor_view.h"
#include "native-surface/src/view.h"
#include "platform/surface/qt_surface.h"
#include "platform/ui/ui.h"

namespace korvane::editor::surface {
namespace {

using platform::surface::qt_surface_platform;
using platform::surface::set_context_menu_runner;

// A 400 by 200 view inside a shown host widget, holding "MMMM" at y 0 and "abc" at y 21. Input
// goes through sendEvent, which returns only after the widget has handled it, so a test can read
// the queue straight away.
class SurfaceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no platform set the view opens a real Qt widget. A fake left installed by another test
    // would break the cast of its handle below.
    set_surface_platform(nullptr);
    host = std::make_unique<QWidget>();
    host->resize(400, 200);
    host->show();
    view = editor_create(400, 200);
    editor_set_parent(view, reinterpret_cast<std::uintptr_t>(host.get()));
    widget = reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(editor_get_hwnd(view)));
    ASSERT_NE(widget, nullptr);
    // Lets the pending show and resize events run before the frame is built and any input is sent.
    QApplication::processEvents();
    editor_begin_frame(view);
    editor_add_line(view, 1, "MMMM", "[]", 0);
    editor_add_line(view, 2, "abc", "[]", 21);
    editor_end_frame(view);
    // Measured rather than fixed, so the positions in the tests hold for whatever font the machine
    // supplies.
    charWidth = editor_measure_text(view, "M");
    // The gutter is two digit cells plus 36 pixels of padding; an advance of 8 would give 52. Text
    // column n starts at gutter + n * charWidth as long as the view is not scrolled.
    gutter = charWidth * 2 + 36;
  }
  void TearDown() override {
    // The runner may hold references to a test's locals, which are gone by now, so it is cleared
    // before anything else.
    set_context_menu_runner({});
    // The view goes before the host, because a Qt parent deletes its children and would take the
    // view's window with it.
    editor_destroy(view);
    host.reset();
  }

  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(widget, &press);
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  // Copies the queue before clearing it, so each check sees only the events since the previous
  // drain.
  std::vector<EditorEvent> drain() {
    std::vector<EditorEvent> out = view_for_handle(view)->events;
    editor_clear_events(view);
    return out;
  }

  std::unique_ptr<QWidget> host;
  ViewHandle view = 0;
  QWidget* widget = nullptr;
  double charWidth = 0, gutter = 0;
};

TEST_F(SurfaceWindowTest, SimulatedInputReachesTheQueue) {
  EXPECT_EQ(editor_get_view_width(view), 400);
  EXPECT_EQ(editor_get_view_height(view), 200);
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::vector<EditorEvent> expected;
  };
  auto action = [](int code) { return EditorEvent{0, 0, kEventAction, 0, code}; };
  auto typed = [](std::uint32_t cp) { return EditorEvent{0, 0, kEventText, cp, 0}; };
  // Qt attaches a text to many control keys, such as \x1a to Ctrl+Z. A row with an action expects
  // that action alone, with no text event beside it, and Ctrl+Q and Alt+A queue nothing although
  // they carry text. The emoji is two UTF-16 units in its QString but must arrive as one event
  // with the whole code point.
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "\t", {action(kInsertTab)}},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", {action(kInsertBacktab)}},
      {Qt::Key_Tab, Qt::ShiftModifier, "", {action(kInsertBacktab)}},
      {Qt::Key_Backspace, Qt::ControlModifier, "\x7f", {action(kDeleteWordBackward)}},
      {Qt::Key_Backspace, Qt::ShiftModifier, "\b", {action(kDeleteBackward)}},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", {action(kCancelOperation)}},
      {Qt::Key_Z, Qt::ControlModifier, "\x1a", {action(kUndo)}},
      {Qt::Key_F, Qt::ControlModifier, "\x06", {action(kFind)}},
      {Qt::Key_PageDown, Qt::NoModifier, "", {action(kPageDown)}},
      {Qt::Key_Left, Qt::ControlModifier, "", {action(kMoveWordLeft)}},
      {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "\x03", {action(kCopy)}},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", {action(kInsertNewline)}},
      {Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(U"\U0001F600"), {typed(0x1F600)}},
      {Qt::Key_E, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"), {typed(0xE9)}},
      {Qt::Key_Q, Qt::ControlModifier, "\x11", {}},
      {Qt::Key_A, Qt::AltModifier, "a", {}},
      {Qt::Key_F5, Qt::NoModifier, "", {}},
  };
  for (const Case& c : cases) {
    key(c.key, c.modifiers, c.text);
    EXPECT_EQ(drain(), c.expected) << c.key << " " << c.text.toStdString();
  }
}

TEST_F(SurfaceWindowTest, ClicksAndDragsReachTheQueueAndSelect) {
  // The press lands before the second M (y 5 is in the first line) and the drag ends after "ab" (y
  // 26 is in the second), which selects "MMM\nab".
  mouse(QEvent::MouseButtonPress, QPointF(gutter + charWidth, 5), Qt::LeftButton, Qt::LeftButton);
  // A widget has focus only in an active window, and the test window may not be active, so focus
  // is required only when it is.
  EXPECT_TRUE(widget->hasFocus() || !widget->isActiveWindow());
  mouse(QEvent::MouseMove, QPointF(gutter + 2 * charWidth, 26), Qt::NoButton, Qt::LeftButton);
  // A move with no button held must neither queue an event nor extend the selection, and the
  // release queues nothing either: four inputs give two events.
  mouse(QEvent::MouseMove, QPointF(gutter + 3 * charWidth, 26), Qt::NoButton, Qt::NoButton);
  mouse(QEvent::MouseButtonRelease, QPointF(gutter, 26), Qt::LeftButton, Qt::NoButton);
  auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, kEventMouseDown);
  EXPECT_DOUBLE_EQ(events[0].x, gutter + charWidth);
  EXPECT_EQ(events[1].kind, kEventMouseMove);
  EXPECT_DOUBLE_EQ(events[1].y, 26);
  EXPECT_EQ(selection_text(*view_for_handle(view)), "MMM\nab");
  // The second press of a double click goes with its count: the editor selects the word.
  mouse(QEvent::MouseButtonDblClick, QPointF(gutter, 26), Qt::LeftButton, Qt::LeftButton);
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, kEventMouseDown);
  EXPECT_EQ(events[0].command, 2);

  // An angle delta of -120 is one wheel notch downwards.
  QWheelEvent wheel(QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  EXPECT_TRUE(drain().empty());  // two lines fit: nothing to scroll
}

// A double click and a third press soon after queue presses with the click counts 1, 2 and 3; the
// line copy shows each as a plain click at the press.
TEST_F(SurfaceWindowTest, DoubleAndTripleClicksQueueTheirCounts) {
  // A quarter of a cell past column 1 still rounds to column 1, which leaves room for rounding to
  // whole pixels.
  const QPoint at(qRound(gutter + 1.25 * charWidth), 26);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  // Qt delivers the third press as an ordinary one, so its count of 3 has to come from the surface
  // relating it to the double click before it.
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  const auto events = drain();
  ASSERT_EQ(events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i], (EditorEvent{static_cast<double>(at.x()), 26, kEventMouseDown, 0, i + 1}));
  }
  const EditorView& v = *view_for_handle(view);
  EXPECT_EQ(v.caret_line, 2u);
  EXPECT_EQ(v.caret_column, 1u);
  EXPECT_EQ(selection_text(v), "");
}

TEST_F(SurfaceWindowTest, ContextMenuThroughTheRunner) {
  QStringList labels;
  // Stands in for opening the menu, which would otherwise wait for a user. The action it returns
  // is treated as the chosen one.
  set_context_menu_runner([&](QMenu& menu, const QPoint&) -> QAction* {
    for (QAction* a : menu.actions()) labels << (a->isSeparator() ? "-" : a->text());
    return menu.actions()[1];  // Copy
  });
  mouse(QEvent::MouseButtonPress, QPointF(gutter, 5), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(gutter + 2 * charWidth, 5), Qt::NoButton, Qt::LeftButton);
  // Drops the press and move that made the selection, so the later check sees only what the menu
  // queued.
  drain();
  // The right press leaves the selection alone although it lands on the other line: Copy still
  // takes "MM" from the first. The press itself queues no mouse event.
  mouse(QEvent::MouseButtonPress, QPointF(gutter, 30), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(labels, (QStringList{"Cut", "Copy", "Paste", "-", "Select All"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "MM");
  EXPECT_EQ(drain(), (std::vector<EditorEvent>{{0, 0, kEventAction, 0, kCopy}}));

  // Returning null is a menu closed without a choice, which must queue nothing.
  set_context_menu_runner([](QMenu&, const QPoint&) -> QAction* { return nullptr; });
  mouse(QEvent::MouseButtonPress, QPointF(gutter, 30), Qt::RightButton, Qt::RightButton);
  EXPECT_TRUE(drain().empty());
}

TEST_F(SurfaceWindowTest, PaintedFrameShowsTextRightOfTheGutterAndTheCaret) {
  // Each part gets its own pure colour, so a pixel can be traced to the text (white), the line
  // numbers (blue) or the caret (red).
  editor_set_bg_color(view, 0, 0, 0);
  editor_set_fg_color(view, 1, 1, 1);
  editor_set_gutter_fg_color(view, 0, 0, 1);
  editor_set_cursor_color(view, 1, 0, 0);
  editor_set_cursor_pixel(view, gutter + 2 * charWidth, 21, 0);
  QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.width(), 400);
  // Starts past the last column, so a frame without any white text fails the upper bound below.
  int firstWhite = image.width();
  for (int y = 0; y < 42; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      // The threshold accepts slightly blended glyph edges yet leaves out the blue numbers and the
      // red caret, each of which has channels near 0.
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) firstWhite = std::min(firstWhite, x);
    }
  }
  EXPECT_GE(firstWhite, static_cast<int>(gutter));
  EXPECT_LT(firstWhite, static_cast<int>(gutter + charWidth));
  // A bar two pixels wide at the caret's x, on the second line.
  const double caretX = gutter + 2 * charWidth;
  std::vector<int> red;
  for (int x = 0; x < image.width(); ++x) {
    // Row 30 crosses the second line, which spans 21 to 42. The caret's x may be fractional, hence
    // the tolerance of one pixel below.
    if (image.pixelColor(x, 30) == QColor(255, 0, 0)) red.push_back(x);
  }
  ASSERT_FALSE(red.empty());
  EXPECT_NEAR(red.front(), caretX, 1);
  EXPECT_LE(red.back() - red.front(), 2);
  // Row 10 is in the first line, so red here would mean a caret that is too tall or on the wrong
  // line.
  EXPECT_NE(image.pixelColor(static_cast<int>(caretX), 10), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(5, 100), QColor(0, 0, 0));
}

TEST_F(SurfaceWindowTest, DestroyedViewLeavesAHarmlessWindow) {
  platform::UiHandle wrapped =
      platform::ui_widget_wrap_native(static_cast<long long>(editor_get_hwnd(view)));
  EXPECT_NE(wrapped, platform::kNoHandle);
  // Turns null by itself when the widget is deleted, so the test can observe the deletion without
  // touching a dangling pointer.
  QPointer<QWidget> guard(widget);
  ViewHandle old = view;
  editor_destroy(view);
  // Still there until the event loop turns: input and painting do nothing.
  key(Qt::Key_A, Qt::NoModifier, "a");
  mouse(QEvent::MouseButtonPress, QPointF(60, 5), Qt::LeftButton, Qt::LeftButton);
  (void)widget->grab();
  // Delivers the postponed deletion directly, without running an event loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  // The old handle no longer names a view: these calls must do nothing, and its event count reads
  // as 0.
  editor_invalidate(old);
  editor_set_parent(old, reinterpret_cast<std::uintptr_t>(host.get()));
  EXPECT_EQ(editor_event_count(old), 0);
  view = editor_create(10, 10);  // for TearDown
}

TEST(QtTextRendererTest, FallbackAndInstalledFonts) {
  // Takes the fallback path, which relies on this family not being installed. The ascent is then
  // estimated from the size: 0.8 * 14 = 11.2.
  TextRenderer missing(qt_surface_platform(), "Consolas", 14);
  EXPECT_EQ(missing.line_height, 21);
  EXPECT_DOUBLE_EQ(missing.ascent, 0.8 * 14);
  EXPECT_GT(missing.char_width, 0);
  // The substitute is monospace.
  EXPECT_DOUBLE_EQ(missing.measure_text_width(FontFace::Normal, "iiii"),
                   missing.measure_text_width(FontFace::Normal, "MMMM"));
  // Trailing spaces must count towards the width, or a caret placed after them would sit too far
  // left.
  EXPECT_GT(missing.measure_text_width(FontFace::Normal, "a  "),
            missing.measure_text_width(FontFace::Normal, "a"));
  EXPECT_EQ(missing.measure_text_width(FontFace::Bold, ""), 0);
  // Runs only where the family is installed; elsewhere the test passes without covering real
  // metrics.
  if (QFontDatabase::hasFamily("JetBrains Mono")) {
    TextRenderer installed(qt_surface_platform(), "JetBrains Mono", 13);
    // A font that is present supplies its own ascent, which should differ from the 0.8 estimate.
    EXPECT_NE(installed.ascent, 0.8 * 13);
    EXPECT_GT(installed.line_height, 13);
  }
}

}  // namespace
}  // namespace korvane::editor::surface
