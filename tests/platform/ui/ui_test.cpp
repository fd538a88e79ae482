// The toolkit over Qt (offscreen): layout rules, field texts, deferred clearing, styling read
// back through the inspection API, and the traps around windows and scroll views.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "tests/platform/ui/window_test_support.h"

namespace korvane::platform {
namespace {

// Builds small widget trees through UiHandle calls, shows them in a Qt window, and compares what
// the ui_inspect functions read back with exact pixels, texts and colours. The usual path is to
// create widgets, add them to a parent, call showInWindow, change something, run
// ui_inspect_process_events and read again; layout and releases may wait for that event pass, so
// geometry read before it can be stale. Where inspection has no answer, a test searches
// QApplication's widgets for the Qt object behind a handle. The lazy stack tests at the end also
// check when a stack's content gets built, not only how it looks.
class UiTest : public WindowTest {};

// An empty stack serves as a block of known height. Its width stays free, so a test that measures
// along x must set that too.
UiHandle fixedBox(int height) {
  UiHandle box = ui_vstack_create(0);
  ui_widget_set_height(box, height);
  return box;
}

TEST_F(UiTest, StacksKeepOrderAndSpacingAndHiddenChildrenTakeNoSpace) {
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical ? "vstack" : "hstack");
    UiHandle stack = vertical ? ui_vstack_create(10) : ui_hstack_create(10);
    UiHandle a = fixedBox(20), b = fixedBox(20), c = fixedBox(20);
    // In the hstack round the boxes are measured along x, where fixedBox fixes nothing; 20 both
    // ways lets one set of numbers serve both directions.
    for (UiHandle h : {a, b, c}) ui_widget_set_width(h, 20);
    ui_widget_add_child(stack, a);
    ui_widget_add_child(stack, b);
    ui_widget_add_child(stack, c);
    UiHandle outer = ui_vstack_create(0);
    ui_widget_add_child(outer, stack);
    // The spacer gives the window's spare height somewhere to go, so it does not end up in the
    // stack being measured.
    ui_widget_add_child(outer, ui_spacer_create());
    showInWindow(outer);

    EXPECT_EQ(ui_inspect_children(stack), (std::vector<UiHandle>{a, b, c}));
    EXPECT_EQ(ui_inspect_spacing(stack), 10);
    // Reads the position along the stack's own axis. It asks for the geometry at each call, so the
    // same lambda gives fresh numbers after b is hidden.
    auto pos = [&](UiHandle h) {
      UiRect r = ui_inspect_geometry(h);
      return vertical ? r.y : r.x;
    };
    // Start to start is one box and one spacing: 20 + 10 = 30.
    EXPECT_EQ(pos(b) - pos(a), 30);
    EXPECT_EQ(pos(c) - pos(b), 30);

    ui_widget_set_hidden(b, true);
    ui_inspect_process_events();
    EXPECT_TRUE(ui_inspect_hidden(b));
    EXPECT_FALSE(ui_inspect_visible(b));
    // Hiding b must take away its 20 pixels and one of the two spacings: c goes from 60 to 30 past
    // a. If only the box went, the distance would be 40.
    EXPECT_EQ(pos(c) - pos(a), 30) << "the hidden child left a gap";
    closeWindow();
  }
}

TEST_F(UiTest, HuggingAndSpacersShareTheFreeSpace) {
  UiHandle column = ui_vstack_create(0);
  UiHandle top = fixedBox(40);
  UiHandle stretchy = ui_vstack_create(0);
  ui_widget_add_child(column, top);
  ui_widget_add_child(column, stretchy);
  // Of the three children, the one with hugging 1 has to take the spare height; the top box is
  // fixed at 40 and the row, at 750, keeps its natural height.
  ui_widget_set_hugging(stretchy, 1);
  UiHandle row = ui_hstack_create(0);
  UiHandle fixed = ui_text_create("left");
  ui_widget_add_child(row, fixed);
  ui_widget_add_child(row, ui_spacer_create());
  UiHandle right = ui_button_create("right", {});
  ui_widget_add_child(row, right);
  ui_widget_set_hugging(row, 750);
  ui_widget_add_child(column, row);
  showInWindow(column, 400, 300);

  UiRect all = ui_inspect_geometry(column);
  UiRect s = ui_inspect_geometry(stretchy), r = ui_inspect_geometry(row);
  EXPECT_EQ(s.y, 40);
  // With no spacing the edges meet exactly: 40, then the stretchy part, then the row, which ends
  // at the column's bottom. A pixel lost or shared wrongly breaks one of these equalities.
  EXPECT_EQ(s.y + s.height, r.y);
  EXPECT_EQ(r.y + r.height, all.height) << "the stretching child took the free height";
  UiRect b = ui_inspect_geometry(right);
  EXPECT_EQ(b.x + b.width, all.width) << "the spacer pushed the button to the right edge";
  EXPECT_LT(ui_inspect_geometry(fixed).width, 100) << "the label kept its natural width";
  EXPECT_EQ(ui_inspect_hugging(row), 750);
}

// A row's children fill its height unless it keeps them at the top, which also applies to
// children added before it was asked to.
TEST_F(UiTest, TopAlignedRowKeepsChildrenAtTheirNaturalHeight) {
  UiHandle column = ui_vstack_create(0);
  std::vector<std::pair<UiHandle, UiHandle>> rows;
  // -1 never aligns the row, 0 aligns it after its children are added, 1 before. The first round
  // is therefore index 0 in rows, the only one expected to fill.
  for (int alignBefore : {-1, 0, 1}) {
    UiHandle row = ui_hstack_create(8);
    if (alignBefore == 1) ui_hstack_align_top(row);
    UiHandle key = ui_text_create("key");
    std::string words;
    // 200 times five characters makes 1000, far more than fits in a window 300 wide, so the value
    // must wrap onto many lines and make the row tall.
    for (int i = 0; i < 200; ++i) words += "word ";
    UiHandle value = ui_text_create(words);
    ui_widget_add_child(row, key);
    ui_widget_add_child(row, value);
    if (alignBefore == 0) ui_hstack_align_top(row);
    ui_widget_add_child(column, row);
    rows.emplace_back(key, value);
  }
  showInWindow(column, 300, 600);
  for (size_t i = 0; i < rows.size(); ++i) {
    UiRect key = ui_inspect_geometry(rows[i].first), value = ui_inspect_geometry(rows[i].second);
    EXPECT_EQ(key.y, value.y) << i;
    // Font metrics differ between machines, so the heights are only bounded: over 80 means more
    // than five lines of 16, and under 30 means a single line.
    EXPECT_GT(value.height, 5 * 16) << i << ": the value wraps";
    if (i == 0) {
      EXPECT_EQ(key.height, value.height) << "filled";
    } else {
      EXPECT_LT(key.height, 30) << i << ": one line at the top";
    }
  }
}

TEST_F(UiTest, ScrollContentKeepsItsNaturalHeightAtTheTop) {
  UiHandle scroll = ui_scrollview_create();
  UiHandle content = ui_vstack_create(0);
  // The box is 50 high in a view of 400, so content that was stretched to fill the view would show
  // up as 400 instead of 50.
  ui_widget_add_child(content, fixedBox(50));
  ui_scrollview_set_child(scroll, content);
  showInWindow(scroll, 300, 400);
  UiRect c = ui_inspect_geometry(content);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.height, 50);
  EXPECT_EQ(c.width, ui_inspect_geometry(scroll).width);
  EXPECT_EQ(ui_inspect_children(scroll), std::vector<UiHandle>{content});
  // Qt keeps a viewport widget between a scroll area and its content; inspection has to skip it
  // and name the scroll view as the parent.
  EXPECT_EQ(ui_inspect_parent(content), scroll);
}

TEST_F(UiTest, TextFieldAnswersItsTextNeverThePlaceholder) {
  std::vector<std::string> changes;
  UiHandle field =
      ui_textfield_create("filter: {}", [&](const std::string& v) { changes.push_back(v); });
  EXPECT_EQ(ui_textfield_get_string(field), "");
  EXPECT_EQ(ui_inspect_placeholder(field), "filter: {}");
  ui_inspect_type(field, "{\"a\": 1}");
  EXPECT_EQ(ui_textfield_get_string(field), "{\"a\": 1}");
  ui_textfield_set_string(field, "");
  EXPECT_EQ(ui_textfield_get_string(field), "");
  // The handler runs once for the whole typed text, not once per character, and also when the
  // program sets the text, which is where the empty string comes from.
  EXPECT_EQ(changes, (std::vector<std::string>{"{\"a\": 1}", ""}));
}

// A field keeps every character typed or pasted into it: a filter or a connection string is
// never cut short without a word (a line edit's own limit is 32,767 characters).
TEST_F(UiTest, TextFieldsKeepTextsOfAnyLength) {
  for (bool secure : {false, true}) {
    const std::string placeholder = secure ? "long secret" : "long filter";
    UiHandle field =
        secure ? ui_textfield_create_secure(placeholder) : ui_textfield_create(placeholder);
    // The lengths are the line edit's default limit, one past it, well past it, and a megabyte (1
    // << 20 = 1,048,576).
    for (size_t length : {size_t{32767}, size_t{32768}, size_t{40000}, size_t{1} << 20}) {
      SCOPED_TRACE(length);
      // The opening takes 6 characters and the closing 2, hence length - 8: for 32767 there are
      // 32759 x's and the whole is 32767 long.
      const std::string text = "{\"s\":\"" + std::string(length - 8, 'x') + "\"}";
      ui_textfield_set_string(field, text);
      EXPECT_EQ(ui_textfield_get_string(field).size(), length);
      // The field already holds this text, so the check below also shows that typing replaces the
      // content instead of adding to it.
      ui_inspect_type(field, text);
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, up to a
      // megabyte each.
      EXPECT_TRUE(ui_textfield_get_string(field) == text);
    }
    // Pasted as the user pastes it.
    QLineEdit* edit = nullptr;
    // The field was never put in a window, so it is looked for among all widgets. The placeholder
    // identifies it, which is why each round uses a different one.
    for (QWidget* w : QApplication::allWidgets()) {
      auto* line = qobject_cast<QLineEdit*>(w);
      if (line && line->placeholderText() == QString::fromStdString(placeholder)) edit = line;
    }
    ASSERT_NE(edit, nullptr);
    // The field still holds the megabyte from the last length; without clearing it the paste would
    // be added to that and the size would not match.
    edit->clear();
    const std::string pasted = std::string(40000, 'y');
    QApplication::clipboard()->setText(QString::fromStdString(pasted));
    edit->paste();
    EXPECT_EQ(ui_textfield_get_string(field).size(), pasted.size());
  }
}

TEST_F(UiTest, SecureFieldHidesWhatIsTypedButReportsIt) {
  std::vector<std::string> changes;
  UiHandle plain = ui_textfield_create("");
  UiHandle secure =
      ui_textfield_create_secure("pw", [&](const std::string& v) { changes.push_back(v); });
  EXPECT_FALSE(ui_inspect_masked(plain));
  EXPECT_TRUE(ui_inspect_masked(secure));
  // A secure field has the same kind as a plain one, so ui_inspect_masked is what tells them
  // apart.
  EXPECT_EQ(ui_inspect_kind(secure), UiKind::TextField);
  EXPECT_EQ(ui_inspect_placeholder(secure), "pw");
  ui_inspect_type(secure, "s3cr:t@");
  EXPECT_EQ(ui_textfield_get_string(secure), "s3cr:t@");
  EXPECT_EQ(changes, (std::vector<std::string>{"s3cr:t@"}));
}

TEST_F(UiTest, ClearingChildrenFromAChildsOwnClickHandlerIsSafe) {
  UiHandle list = ui_vstack_create(4);
  int clicks = 0;
  // Declared before it is created because the handler captures it by reference and needs the real
  // handle when the click comes.
  UiHandle button = kNoHandle;
  button = ui_button_create("Remove", [&] {
    ++clicks;
    // This removes the button whose handler is running. The widget must outlive the handler, so
    // the release waits, and the calls that follow still have a live button to work on.
    ui_widget_clear_children(list);
    // The handler goes on using its own widget after the clear.
    ui_text_set_string(button, "gone");
    // Added after the clear, so it must survive: the clear takes the children present when it is
    // called, not those that arrive before the release.
    ui_widget_add_child(list, ui_text_create("refilled"));
  });
  ui_widget_add_child(list, button);
  ui_widget_add_child(list, ui_text_create("sibling"));
  showInWindow(list);

  ui_inspect_click(button);
  EXPECT_EQ(clicks, 1);
  ui_inspect_process_events();
  // A kind of None is how inspection answers for a handle whose widget is gone.
  EXPECT_EQ(ui_inspect_kind(button), UiKind::None) << "released after the handler returned";
  auto children = ui_inspect_children(list);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(ui_inspect_text(children[0]), "refilled");
}

QAbstractButton* buttonTitled(const QString& text) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (auto* b : top->findChildren<QAbstractButton*>()) {
      if (b->text() == text) return b;
    }
  }
  return nullptr;
}

// Handing back the pages of a value of megabytes stalls the window for tens of milliseconds and
// makes the next work fault its pages in again: it waits for a quiet window, never runs inside
// a blocking wait, and still comes.
TEST_F(UiTest, FreedMemoryIsHandedBackOnceTheWindowIsQuiet) {
  using Clock = std::chrono::steady_clock;
  // The other times in the test are multiples of this: work of 1.5 s has to outlast the quiet
  // time, and the final wait allows up to 4 s.
  constexpr auto kQuiet = std::chrono::milliseconds(1000);
  UiHandle list = ui_vstack_create(0);
  for (int i = 0; i < 20; ++i) ui_widget_add_child(list, ui_text_create("row"));
  showInWindow(list);
  // Earlier tests may have caused releases of their own, so the checks compare with this count and
  // not with zero.
  const int before = ui_inspect_freed_memory_releases();
  ui_widget_clear_children(list);
  ui_inspect_process_events();
  EXPECT_EQ(ui_inspect_freed_memory_releases(), before) << "not at once";

  // Work the user waits for, longer than the quiet time: the window paints meanwhile.
  waitFor(runtime_async<int>([&]() -> Outcome<int> {
    // 1000 * 3 / 2 = 1500 ms, so the quiet time runs out while the wait is still going on; a
    // release that looked only at the clock would happen here and raise the count.
    std::this_thread::sleep_for(kQuiet * 3 / 2);
    return 1;
  }));
  EXPECT_EQ(ui_inspect_freed_memory_releases(), before) << "not in the middle of a wait";

  const Clock::time_point deadline = Clock::now() + kQuiet * 4;
  // The loop ends as soon as the count moves, so the deadline costs time only on failure. Events
  // must be run in each round, since the release can come only from the event loop.
  while (ui_inspect_freed_memory_releases() == before && Clock::now() < deadline) {
    ui_inspect_process_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Exactly one more: the twenty rows cleared together lead to a single release, not one each.
  EXPECT_EQ(ui_inspect_freed_memory_releases(), before + 1) << "once the window is quiet";
}

// A control that leaves (hidden, its parent hidden, removed) while it has the keyboard leaves it
// with the window, where Space and Enter press nothing; so does a window activated with no
// control chosen, at its first showing too. A control the program focuses gets the keys.
TEST_F(UiTest, NoKeyReachesAControlTheUserDidNotChoose) {
  struct Row {
    const char* what;
    // False for the first showing only, where the point is that no control was ever chosen.
    bool focusFirst;
    std::function<void(UiHandle list, UiHandle listed)> leave;
  };
  const Row rows[] = {
      {"the window first shown", false, [](UiHandle, UiHandle) {}},
      {"the focused control hidden", true,
       [](UiHandle, UiHandle listed) { ui_widget_set_hidden(listed, true); }},
      {"its list hidden", true, [](UiHandle list, UiHandle) { ui_widget_set_hidden(list, true); }},
      {"its list cleared", true, [](UiHandle list, UiHandle) { ui_widget_clear_children(list); }},
      {"the window activated again", true,
       [](UiHandle list, UiHandle) {
         ui_widget_clear_children(list);
         // Read before the window is deactivated; afterwards there is no active window left to ask
         // for.
         QWidget* window = QApplication::activeWindow();
         QApplication::setActiveWindow(nullptr);
         QApplication::setActiveWindow(window);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int pressed = 0;
    UiHandle column = ui_vstack_create(4);
    UiHandle list = ui_vstack_create(4);
    UiHandle listed = ui_button_create("listed", [&] { ++pressed; });
    ui_widget_add_child(list, listed);
    ui_widget_add_child(column, list);
    // Qt by itself moves the focus to the next control when the focused one is hidden. This button
    // is there to receive it, and its handler shares the counter, so a key that lands on either
    // button is noticed.
    UiHandle next = ui_button_create("next", [&] { ++pressed; });
    ui_widget_add_child(column, next);
    showInWindow(column);
    QWidget* window = windowWidget();
    ASSERT_TRUE(window->isActiveWindow());
    if (row.focusFirst) {
      ui_widget_focus(listed);
      ASSERT_TRUE(ui_widget_has_focus(listed));
      // A container counts as having the focus when a widget inside it has it.
      ASSERT_TRUE(ui_widget_has_focus(column));
    }
    row.leave(list, listed);
    ui_inspect_process_events();
    EXPECT_EQ(QApplication::focusWidget(), window);
    // The key goes to the window, not to a chosen widget, so Qt's own routing decides who gets it,
    // as with a real keyboard.
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(pressed, 0);

    // What the program chooses, and only what is shown, takes the keys.
    ui_widget_set_hidden(list, true);
    // The control is inside a hidden list, or was already released in the rows that clear the
    // list. In both cases the request must have no effect and the question must answer false.
    ui_widget_focus(listed);
    EXPECT_FALSE(ui_widget_has_focus(listed));
    ui_widget_focus(next);
    EXPECT_TRUE(ui_widget_has_focus(next));
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    // The earlier keys pressed nothing, so the count of 1 comes from this Space alone.
    EXPECT_EQ(pressed, 1);
    closeWindow();
  }
}

// The close guard is asked however the window is closed; a refusal keeps it open and a test's
// clean-up closes it anyway.
TEST_F(UiTest, TheCloseGuardDecidesWhetherTheWindowCloses) {
  showInWindow(ui_vstack_create(0));
  QWidget* window = windowWidget();
  bool allow = false;
  int asked = 0;
  // Both variables are captured by reference, so changing allow later changes the answer of the
  // guard already installed.
  ui_app_set_close_guard(window_, [&] {
    ++asked;
    return allow;
  });
  ui_app_close(window_);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window->isVisible());
  QCloseEvent event;
  // sendEvent delivers the event at once, so its accepted flag can be read on return; a refusal
  // leaves it not accepted.
  QApplication::sendEvent(window, &event);
  EXPECT_FALSE(event.isAccepted());
  EXPECT_FALSE(window->close());
  // One question for each way of closing: ui_app_close, the close event sent directly, and
  // QWidget::close, which returns false when refused.
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(window->isVisible());

  allow = true;
  ui_app_close(window_);
  EXPECT_EQ(asked, 4);
  EXPECT_FALSE(window->isVisible());

  showInWindow(ui_vstack_create(0));
  // A guard that refuses every time shows that ui_inspect_close_window does not depend on its
  // answer.
  ui_app_set_close_guard(window_, [] { return false; });
  window = windowWidget();
  ui_inspect_close_window(window_);
  EXPECT_FALSE(window->isVisible());
  // The window is already closed, so the fixture is left with no handle to it.
  window_ = kNoHandle;
}

TEST_F(UiTest, ScrollViewsNeverScrollSideways) {
  UiHandle scroll = ui_scrollview_create();
  UiHandle content = ui_vstack_create(0);
  UiHandle wide = ui_vstack_create(0);
  // 2000 pixels in a view of 300: under Qt's default policy this would bring up a horizontal
  // scroll bar.
  ui_widget_set_width(wide, 2000);
  ui_widget_set_height(wide, 20);
  ui_widget_add_child(content, wide);
  ui_scrollview_set_child(scroll, content);
  showInWindow(scroll, 300, 200);
  QScrollArea* area = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = top->findChild<QScrollArea*>()) area = found;
  }
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

// A header with wide side insets in a narrower view: the insets give up their room before the
// text does, and at full width they stay exactly as asked. Ordinary insets never shrink.
TEST_F(UiTest, WideSideInsetsGiveWayBeforeTheContent) {
  // The side insets add up to 600. That cannot fit in 400, so they must shrink; in 1000 it leaves
  // 400 for the text, so they must not.
  for (int viewWidth : {400, 1000}) {
    SCOPED_TRACE(viewWidth);
    UiHandle scroll = ui_scrollview_create();
    UiHandle header = ui_vstack_create(0);
    UiHandle title = ui_text_create("Titleword");
    ui_widget_add_child(header, title);
    ui_widget_set_edge_insets(header, 10, 300, 10, 300);
    UiHandle list = ui_vstack_create(0);
    ui_widget_add_child(list, header);
    ui_scrollview_set_child(scroll, list);
    showInWindow(scroll, viewWidth, 200);

    UiRect h = ui_inspect_geometry(header);
    UiRect t = ui_inspect_geometry(title);
    EXPECT_LE(h.x + h.width, viewWidth);
    // Holds at both widths: only the side insets give way, the top one stays at 10.
    EXPECT_EQ(t.y - h.y, 10);
    if (viewWidth == 1000) {
      EXPECT_EQ(t.x - h.x, 300);
    } else {
      EXPECT_LT(t.x - h.x, 300);
      EXPECT_GE(t.x - h.x, 24);  // an ordinary margin stays
      // One line, whole: as wide as when there is room for everything.
      EXPECT_LE(t.height, 30);
      EXPECT_LE(t.x + t.width, h.x + h.width);
      // The word must not be squeezed to make room for the insets; 40 is a loose lower bound,
      // since its exact width depends on the font.
      EXPECT_GE(t.width, 40);
    }
    closeWindow();
  }
}

// Texts added to a list on screen are laid out before they are first shown; their insets hold
// all the same, on the first rebuild as on later ones.
TEST_F(UiTest, TextsAddedToAShownListKeepTheirInsets) {
  UiHandle scroll = ui_scrollview_create();
  UiHandle list = ui_vstack_create(2);
  ui_widget_set_edge_insets(list, 8, 8, 8, 8);
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 240, 300);
  // The first round fills a list that was shown empty, the second replaces texts already laid out;
  // both must come to the same numbers.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ui_widget_clear_children(list);
    ui_widget_add_child(list, ui_text_create("Loading..."));
    // The first text is added and removed again before any events run, so the list is filled twice
    // within one pass.
    ui_widget_clear_children(list);
    UiHandle heading = ui_text_create("Heading");
    ui_widget_set_edge_insets(heading, 6, 12, 10, 12);
    ui_widget_add_child(list, heading);
    // The same text without insets gives the bare height to measure the heading against, whatever
    // the font.
    UiHandle plain = ui_text_create("Heading");
    ui_widget_add_child(list, plain);
    ui_inspect_process_events();
    UiRect h = ui_inspect_geometry(heading), p = ui_inspect_geometry(plain);
    // The top and bottom insets add 6 + 10 = 16 to the bare height. The next text starts after the
    // heading and the list's spacing of 2.
    EXPECT_EQ(h.height, p.height + 6 + 10);
    EXPECT_EQ(p.y - h.y, h.height + 2);
  }
}

TEST_F(UiTest, AnExceptionEndsTheClickHandlerOnly) {
  int after = 0;
  UiHandle failing = ui_button_create("Fail", [] { throw std::runtime_error("boom"); });
  UiHandle counting = ui_button_create("Count", [&] { ++after; });
  ui_inspect_click(failing);
  ui_inspect_click(counting);
  EXPECT_EQ(after, 1);
  // An int is not a std::exception, so this passes only if whatever a handler throws is caught.
  // The typed text must also stay in the field although its handler failed.
  UiHandle field = ui_textfield_create("", [](const std::string&) { throw 42; });
  ui_inspect_type(field, "x");
  EXPECT_EQ(ui_textfield_get_string(field), "x");
}

TEST_F(UiTest, StylingReadsBack) {
  UiHandle text = ui_text_create("Korvane");
  ui_widget_set_font_size(text, 38);
  ui_text_set_font_family(text, "Rubik");
  // The weight call takes the size as well, and it must not undo the family set just before it.
  ui_widget_set_font_weight(text, 38, 0.7);
  ui_text_set_color(text, 1, 1, 1, 0.85);
  UiFontInfo font = ui_inspect_font(text);
  EXPECT_EQ(font.family, "Rubik") << "the requested family, whether installed or not";
  EXPECT_EQ(font.size, 38);
  EXPECT_DOUBLE_EQ(font.weight, 0.7);
  // Only bounded, not pinned to one value: 0.7 has to come out heavier than 500, which is Medium
  // on Qt's scale.
  EXPECT_GT(font.qtWeight, 500);
  EXPECT_EQ(ui_inspect_text_color(text), (UiColor{1, 1, 1, 0.85}));

  UiHandle plain = ui_text_create("plain");
  // A colour never set reads back as an empty optional and a weight never set as -1, so neither
  // can be mistaken for a chosen value.
  EXPECT_FALSE(ui_inspect_text_color(plain).has_value());
  EXPECT_EQ(ui_inspect_font(plain).weight, -1);

  UiHandle card = ui_vstack_create(12);
  ui_widget_set_background(card, 0.2, 0.3, 0.4, 1);
  ui_widget_set_corner_radius(card, 14);
  // Four different numbers, so that two sides swapped on the way in or out would be noticed.
  ui_widget_set_edge_insets(card, 28, 32, 24, 30);
  EXPECT_EQ(ui_inspect_background(card), (UiColor{0.2, 0.3, 0.4, 1}));
  EXPECT_EQ(ui_inspect_corner_radius(card), 14);
  EXPECT_EQ(ui_inspect_edge_insets(card), (UiInsets{28, 32, 24, 30}));

  UiHandle header = ui_vstack_create(8);
  // The first four numbers are the starting colour, the next four the ending one; the ninth is not
  // read back here.
  ui_widget_set_background_gradient(header, 1, 0.624, 0.11, 1, 1, 0.749, 0.412, 1, 1);
  auto g = ui_inspect_gradient(header);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->from, (UiColor{1, 0.624, 0.11, 1}));
  EXPECT_EQ(g->to, (UiColor{1, 0.749, 0.412, 1}));

  UiHandle button = ui_button_create("About", {});
  EXPECT_TRUE(ui_inspect_bordered(button));
  ui_button_set_bordered(button, false);
  ui_button_set_text_color(button, 0.42, 0.443, 0.58, 1);
  EXPECT_FALSE(ui_inspect_bordered(button));
  EXPECT_EQ(ui_inspect_text_color(button), (UiColor{0.42, 0.443, 0.58, 1}));

  UiHandle image = ui_image_create("logo/missing.png");
  ui_widget_set_width(image, 56);
  ui_widget_set_height(image, 56);
  EXPECT_EQ(ui_inspect_fixed_width(image), 56);
  EXPECT_EQ(ui_inspect_fixed_height(image), 56);
  // No width was set on the card, and -1 stands for that.
  EXPECT_EQ(ui_inspect_fixed_width(card), -1);
}

TEST_F(UiTest, TextsAreShownAsTheyAre) {
  UiHandle text = ui_text_create("<b>not bold</b> & more");
  EXPECT_EQ(ui_inspect_text(text), "<b>not bold</b> & more");
  // Short texts and those of megabytes alike are drawn as plain text, never as markup.
  const std::string longText = "<b>" + std::string(30000, 'x') + "</b>";
  // The handle is not kept: the label is found below by its text among all widgets, which works
  // without a window.
  ui_text_create(longText);
  for (const std::string& shown : {std::string("<b>not bold</b> & more"), longText}) {
    const QLabel* label = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
      auto* l = qobject_cast<QLabel*>(w);
      if (l && l->text() == QString::fromStdString(shown)) label = l;
    }
    ASSERT_NE(label, nullptr) << shown.size();
    // Qt's default for a label is to guess the format from the text, and a leading <b> would be
    // taken for markup.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << shown.size();
  }
  UiHandle button = ui_button_create("Save & close", {});
  // Qt reads an & in a button's text as a shortcut mark; the caller still has to get back the text
  // it gave.
  EXPECT_EQ(ui_inspect_text(button), "Save & close");
}

TEST_F(UiTest, WidgetsBuiltBeforeTheWindowNeverShowAsWindows) {
  UiHandle text = ui_text_create("early");
  // In Qt, showing a widget that has no parent opens it as a window of its own, so un-hiding it
  // here may only be remembered until it has a place.
  ui_widget_set_hidden(text, false);
  UiHandle stack = ui_vstack_create(0);
  ui_widget_set_hidden(stack, false);
  ui_inspect_process_events();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
  }
  EXPECT_FALSE(ui_inspect_hidden(text));
  // Hidden tells what was asked for, visible whether the widget is on screen; before there is a
  // window both are false.
  EXPECT_FALSE(ui_inspect_visible(text));
}

TEST_F(UiTest, ChildrenWithoutStretchKeepTheirSizesAndLeaveTheRestAtTheEnd) {
  UiHandle column = ui_vstack_create(10);
  UiHandle a = ui_text_create("first"), b = ui_text_create("second");
  UiHandle button = ui_button_create("Go", {});
  for (UiHandle h : {a, b, button}) ui_widget_add_child(column, h);
  showInWindow(column, 300, 400);
  UiRect ra = ui_inspect_geometry(a), rb = ui_inspect_geometry(b), rc = ui_inspect_geometry(button);
  EXPECT_EQ(ra.y, 0);
  EXPECT_EQ(rb.y, ra.height + 10);
  EXPECT_EQ(rc.y, rb.y + rb.height + 10);
  EXPECT_EQ(rc.x, 0) << "a button in a column sits at the leading edge";
  EXPECT_LT(rc.width, 100);
  // In a column texts take the full 300 while a button keeps its natural width, bounded by 100
  // above.
  EXPECT_EQ(ra.width, ui_inspect_geometry(column).width) << "texts fill the column's width";
}

TEST_F(UiTest, ALongTextNeitherWidensTheWindowNorIsCutWhenThereIsRoom) {
  UiHandle column = ui_vstack_create(0);
  // One word of 400 letters has no space to break at, so its natural width is far beyond the
  // window's 300.
  UiHandle longText = ui_text_create(std::string(400, 'x'));
  UiHandle shortText = ui_text_create("Reconnecting...");
  ui_widget_add_child(column, longText);
  ui_widget_add_child(column, shortText);
  UiHandle app = showInWindow(column, 300, 200);
  EXPECT_EQ(ui_inspect_window_size(app).width, 300);
  EXPECT_LE(ui_inspect_geometry(longText).width, 300);
  UiHandle row = ui_hstack_create(0);
  UiHandle label = ui_text_create("Anonymous usage statistics");
  ui_widget_add_child(row, label);
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(column, row);
  // The row joined a window already on screen, so its layout has to run before the label is
  // measured.
  ui_inspect_process_events();
  EXPECT_GE(ui_inspect_geometry(label).width, 100) << "a short text keeps its natural width";
}

TEST_F(UiTest, WindowHasTitleSizeAndBody) {
  UiHandle body = ui_vstack_create(0);
  UiHandle app = showInWindow(body, 1100, 750);
  EXPECT_EQ(ui_inspect_window_title(app), "Test");
  UiRect size = ui_inspect_window_size(app);
  EXPECT_EQ(size.width, 1100);
  EXPECT_EQ(size.height, 750);
  EXPECT_EQ(ui_inspect_children(app), std::vector<UiHandle>{body});
  EXPECT_TRUE(ui_inspect_visible(body));
}

TEST_F(UiTest, GrabWritesAPng) {
  UiHandle body = ui_vstack_create(0);
  ui_widget_set_background(body, 1, 0, 0, 1);
  showInWindow(body, 50, 40);
  std::string path = ::testing::TempDir() + "ui_grab_test.png";
  ASSERT_TRUE(ui_inspect_grab_png(body, path));
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  // The point lies well inside the 50 x 40 body, and PNG is lossless, so the colour must match
  // exactly.
  EXPECT_EQ(image.pixelColor(10, 10), QColor(255, 0, 0));
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

// Lazy stacks get an estimated height and a builder that runs only when their content is needed.
// ui_inspect_waiting tells whether it has yet to run, and asking does not make it run.
class LazyStackTest : public WindowTest {};

// Thousands of entries in a scroll view: each is made when it comes near the visible part (the
// first screen at once, the last when scrolled to) or when a test inspects it.
TEST_F(LazyStackTest, EntriesAreMadeNearTheViewWhenScrolledToOrWhenInspected) {
  UiHandle list = ui_vstack_create(4);
  std::vector<UiHandle> entries;
  // At the estimate of 40 each with a spacing of 4, the list is 2000 * 40 + 1999 * 4 = 87,996
  // pixels high, so a view of 300 is near only a few entries.
  for (int i = 0; i < 2000; ++i) {
    // The index is captured by value, since the builder may run long after this round of the loop
    // has ended.
    UiHandle entry = ui_lazy_vstack_create(0, 40, [i](UiHandle stack) {
      ui_widget_add_child(stack, ui_text_create("entry " + std::to_string(i)));
    });
    ui_widget_add_child(list, entry);
    entries.push_back(entry);
  }
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 400, 300);

  EXPECT_FALSE(ui_inspect_waiting(entries.front()));
  EXPECT_TRUE(ui_inspect_waiting(entries[1000]));
  EXPECT_TRUE(ui_inspect_waiting(entries.back()));
  // Once built, an entry drops the estimate of 40 for its real height, one line of text.
  EXPECT_LT(ui_inspect_geometry(entries.front()).height, 40) << "as tall as its content";

  QScrollArea* area = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // A hidden window may have a scroll area of its own; only the one on screen is wanted.
    if (!top->isVisible()) continue;
    if (auto* found = top->findChild<QScrollArea*>()) area = found;
  }
  ASSERT_NE(area, nullptr);
  // The maximum still rests on estimates. Building the last entries makes them shorter and the
  // list with them, and the end must stay in view through that.
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  ui_inspect_process_events();
  EXPECT_FALSE(ui_inspect_waiting(entries.back()));
  UiRect last = ui_inspect_geometry(entries.back());
  EXPECT_GE(last.y, 0);
  EXPECT_LE(last.y + last.height, 300) << "the last entry is in view";
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(entries.back()).at(0)), "entry 1999");

  // The jump to the end passed over the middle without building it. Asking for the children is
  // what builds this entry, so the order of these checks matters.
  EXPECT_TRUE(ui_inspect_waiting(entries[1000]));
  auto children = ui_inspect_children(entries[1000]);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(ui_inspect_text(children[0]), "entry 1000");
  EXPECT_FALSE(ui_inspect_waiting(entries[1000]));
}

// Entries built while their list is hidden (a screen made before it shows) are made once the
// list shows, without anything else happening.
TEST_F(LazyStackTest, EntriesOfAListShownLaterAreMadeWhenItShows) {
  UiHandle list = ui_vstack_create(4);
  ui_widget_set_hidden(list, true);
  UiHandle column = ui_vstack_create(0);
  ui_widget_add_child(column, list);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, column);
  showInWindow(scroll, 400, 300);
  std::vector<UiHandle> entries;
  for (int i = 0; i < 50; ++i) {
    // The window is already showing when these are added, but their list is hidden, so nothing
    // calls for them yet.
    UiHandle entry = ui_lazy_vstack_create(
        0, 40, [](UiHandle stack) { ui_widget_add_child(stack, ui_text_create("entry")); });
    ui_widget_add_child(list, entry);
    entries.push_back(entry);
  }
  ui_widget_set_hidden(list, false);
  // Plain Qt events are run, not the inspection helper, so the entries must come from the ordinary
  // event loop. Several turns let work posted in one turn run in the next.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(ui_inspect_waiting(entries.front()));
  // Fifty entries are estimated at 50 * 40 + 49 * 4 = 2196 pixels against a view of 300, so
  // showing the list must not build the last one.
  EXPECT_TRUE(ui_inspect_waiting(entries.back()));
}

}  // namespace
}  // namespace korvane::platform
