#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "tests/platform/ui/window_test_support.h"

namespace korvane::platform {
namespace {

constexpr int kSpacing = 4;
const std::string kEntry = "virtual entry ";

// A list of `count` virtual entries under a heading, in a 400 x 300 window. Entry i holds its
// text and (i % 4) more lines, so its height is known only once it is laid out; every estimate
// says 30.
class VirtualListTest : public WindowTest {
 protected:
  void build(size_t count, bool withButtons = false) {
    list_ = ui_vstack_create(kSpacing);
    fill(count, withButtons);
    scroll_ = ui_scrollview_create();
    ui_scrollview_set_child(scroll_, list_);
    showInWindow(scroll_, 400, 300);
  }

  // The heading and the entries, added to the list.
  void fill(size_t count, bool withButtons = false) {
    ui_widget_add_child(list_, ui_text_create("heading"));
    ui_vstack_add_virtual_children(
        list_, count, [](size_t) { return 30.0; },
        [withButtons](size_t i) {
          UiHandle entry = ui_vstack_create(0);
          ui_widget_add_child(entry, ui_text_create(kEntry + std::to_string(i)));
          for (size_t line = 0; line < i % 4; ++line)
            ui_widget_add_child(entry, ui_text_create("more"));
          if (withButtons) ui_widget_add_child(entry, ui_button_create("Act", [] {}));
          return entry;
        });
  }

  // Where the view ends, in the window.
  int viewBottom() {
    UiRect r = ui_inspect_geometry(scroll_);
    return r.y + r.height;
  }

  QScrollBar* bar() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* area = top->findChild<QScrollArea*>()) return area->verticalScrollBar();
    }
    return nullptr;
  }

  void scrollTo(int value) {
    bar()->setValue(value);
    ui_inspect_process_events();
  }

  // The entries that exist as widgets now, by index, without inspecting the list (which would
  // make every one).
  std::map<size_t, UiHandle> made() {
    std::map<size_t, UiHandle> out;
    for (UiHandle h : ui_inspect_live_handles()) {
      std::string text = ui_inspect_text(h);
      UiHandle entry = ui_inspect_parent(h);
      if (ui_inspect_kind(h) == UiKind::Text && text.rfind(kEntry, 0) == 0 &&
          ui_inspect_parent(entry) == list_) {
        out[std::stoul(text.substr(kEntry.size()))] = entry;
      }
    }
    return out;
  }

  // Made entries lie one under another with the list's spacing between, and cover the view
  // (none missing in it, none shown far from it).
  void expectLaidOutAroundTheView(size_t count) {
    auto entries = made();
    ASSERT_FALSE(entries.empty());
    std::vector<std::pair<size_t, UiRect>> shown;
    for (auto [i, h] : entries) {
      if (ui_inspect_visible(h)) shown.emplace_back(i, ui_inspect_geometry(h));
    }
    ASSERT_FALSE(shown.empty());
    for (size_t k = 1; k < shown.size(); ++k) {
      ASSERT_EQ(shown[k].first, shown[k - 1].first + 1) << "a gap among the made entries";
      const UiRect &above = shown[k - 1].second, &below = shown[k].second;
      EXPECT_EQ(below.y, above.y + above.height + kSpacing) << shown[k].first;
    }
    const UiRect& first = shown.front().second;
    const UiRect& last = shown.back().second;
    if (shown.front().first > 0) {
      EXPECT_LE(first.y, 0) << "the view's top is covered";
    }
    if (shown.back().first + 1 < count) {
      EXPECT_GE(last.y + last.height, viewBottom()) << "the view's bottom is covered";
    }
    EXPECT_GE(last.y + last.height, 0);
    EXPECT_LE(first.y, viewBottom());
    // A screenful and a margin of half a screen above and below.
    EXPECT_LE(shown.size(), 30u);
  }

  // The button of entry `index` if that entry exists now.
  QPushButton* buttonOf(size_t index) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      for (auto* b : top->findChildren<QPushButton*>()) {
        auto* label = b->parentWidget()->findChild<QLabel*>();
        if (label && label->text().toStdString() == kEntry + std::to_string(index)) return b;
      }
    }
    return nullptr;
  }

  UiHandle list_ = kNoHandle, scroll_ = kNoHandle;
};

// Ten thousand entries: a screenful exists at any time, laid out where the whole list would put
// it, from the top to the very end and back, wherever the scroll bar is dragged.
TEST_F(VirtualListTest, OnlyEntriesNearTheViewExistWhereverTheListIsScrolled) {
  constexpr size_t kCount = 10000;
  build(kCount);
  expectLaidOutAroundTheView(kCount);
  EXPECT_EQ(made().begin()->first, 0u);

  // Dragged to the end: the last entry ends at the view's bottom, as heights are corrected.
  scrollTo(bar()->maximum());
  auto atEnd = made();
  ASSERT_TRUE(atEnd.count(kCount - 1));
  UiRect last = ui_inspect_geometry(atEnd[kCount - 1]);
  EXPECT_EQ(last.y + last.height, viewBottom());
  EXPECT_EQ(bar()->value(), bar()->maximum());
  EXPECT_FALSE(atEnd.count(0)) << "far entries are released";
  expectLaidOutAroundTheView(kCount);

  std::mt19937 random(29);
  for (int step = 0; step < 25; ++step) {
    scrollTo(std::uniform_int_distribution<int>(0, bar()->maximum())(random));
    SCOPED_TRACE(step);
    expectLaidOutAroundTheView(kCount);
  }

  scrollTo(0);
  auto atTop = made();
  ASSERT_TRUE(atTop.count(0));
  EXPECT_GT(ui_inspect_geometry(atTop[0]).y, 0) << "the heading is above the first entry";
}

// Scrolled a little at a time (a wheel), the entries in view move by exactly that much, even as
// entries coming in above the view turn out taller or shorter than estimated.
TEST_F(VirtualListTest, TheViewKeepsItsPlaceAsEntriesAboveItAreLaidOut) {
  build(2000);
  scrollTo(bar()->maximum() / 2);
  auto entries = made();
  size_t watched = entries.rbegin()->first;  // the lowest made entry
  for (auto [i, h] : entries) {
    UiRect r = ui_inspect_geometry(h);
    if (r.y >= 0 && r.y < viewBottom()) {
      watched = i;
      break;
    }
  }
  int y = ui_inspect_geometry(entries[watched]).y;
  for (int step = 0; step < 12 && y + 20 < viewBottom(); ++step) {
    scrollTo(bar()->value() - 20);
    auto now = made();
    ASSERT_TRUE(now.count(watched)) << step;
    int moved = ui_inspect_geometry(now[watched]).y;
    EXPECT_EQ(moved, y + 20) << step;
    y = moved;
  }
}

// The entry holding the keyboard focus stays while the user scrolls far away, so the focus and
// what it acts on are not lost; clearing the list takes every entry, that one too.
TEST_F(VirtualListTest, TheFocusedEntryIsKeptUntilTheListIsCleared) {
  build(3000, true);
  auto first = made();
  ASSERT_TRUE(first.count(1));
  UiHandle entry = first[1];
  auto children = ui_inspect_children(entry);
  UiHandle button = children.back();
  ASSERT_EQ(ui_inspect_kind(button), UiKind::Button);
  QPointer<QWidget> focusable = buttonOf(1);
  ASSERT_TRUE(focusable);
  focusable->setFocus();

  scrollTo(bar()->maximum());
  auto far = made();
  EXPECT_TRUE(far.count(1)) << "the focused entry was released";
  EXPECT_FALSE(far.count(2));
  ASSERT_TRUE(focusable);
  EXPECT_EQ(focusable->window()->focusWidget(), focusable);

  ui_widget_clear_children(list_);
  ui_inspect_process_events();
  EXPECT_TRUE(made().empty());
  EXPECT_EQ(ui_inspect_kind(entry), UiKind::None);
}

// Entries made above the view come into being after those below it; Tab still goes down the
// list, through every made entry's button in order.
TEST_F(VirtualListTest, TabGoesDownTheListWhateverOrderEntriesWereMadeIn) {
  build(3000, true);
  scrollTo(bar()->maximum() / 2);
  for (int step = 0; step < 15; ++step) scrollTo(bar()->value() - 40);
  auto entries = made();
  ASSERT_GT(entries.size(), 5u);
  auto indexOf = [&](QWidget* button) {
    auto* label = button->parentWidget()->findChild<QLabel*>();
    return std::stoul(label->text().toStdString().substr(kEntry.size()));
  };
  std::vector<QPushButton*> buttons;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (auto* b : top->findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text() == "Act") buttons.push_back(b);
    }
  }
  ASSERT_EQ(buttons.size(), entries.size());
  QWidget* first = *std::min_element(buttons.begin(), buttons.end(),
                                     [&](auto* a, auto* b) { return indexOf(a) < indexOf(b); });
  std::vector<size_t> order;
  QWidget* w = first;
  do {
    if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == "Act")
      order.push_back(indexOf(b));
    w = w->nextInFocusChain();
  } while (w != first);
  ASSERT_EQ(order.size(), entries.size());
  for (size_t k = 1; k < order.size(); ++k) EXPECT_EQ(order[k], order[k - 1] + 1) << k;
}

// From the first made entry Shift+Tab goes to the entry just above it, and from the last made
// one Tab goes to the entry just below, though neither exists yet: it is made and brought into
// view, step after step, as when the neighbour was there.
TEST_F(VirtualListTest, TabAndShiftTabReachTheNeighbourBeyondTheMadeEntries) {
  for (bool forward : {false, true}) {
    SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
    build(3000, true);
    scrollTo(bar()->maximum() / 2);
    auto entries = made();
    size_t from = forward ? entries.rbegin()->first : entries.begin()->first;
    QWidget* button = buttonOf(from);
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QWidget* window = button->window();
    for (int step = 1; step <= 12; ++step) {
      QWidget* focus = window->focusWidget();
      ASSERT_NE(focus, nullptr);
      QKeyEvent press(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
      QApplication::sendEvent(focus, &press);
      ui_inspect_process_events();
      size_t expected = forward ? from + step : from - step;
      QWidget* now = window->focusWidget();
      ASSERT_EQ(now, buttonOf(expected)) << "step " << step;
      auto* area = window->findChild<QScrollArea*>();
      QRect r(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
      EXPECT_TRUE(area->viewport()->rect().contains(r)) << "step " << step;
    }
    closeWindow();
  }
}

// What inspection sees: every entry in order after the heading, each reporting the list as its
// parent, the ones far from the view too.
TEST_F(VirtualListTest, InspectionReportsEveryEntryInOrder) {
  build(60);
  auto children = ui_inspect_children(list_);
  ASSERT_EQ(children.size(), 61u);
  EXPECT_EQ(ui_inspect_text(children[0]), "heading");
  for (size_t i = 0; i < 60; ++i) {
    auto inside = ui_inspect_children(children[i + 1]);
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(ui_inspect_text(inside[0]), kEntry + std::to_string(i));
    EXPECT_EQ(ui_inspect_parent(children[i + 1]), list_);
  }
  // Kept once inspected, so the handles stay good while the list scrolls.
  scrollTo(bar()->maximum());
  EXPECT_EQ(ui_inspect_children(list_), children);
  UiRect last = ui_inspect_geometry(children.back());
  EXPECT_EQ(last.y + last.height, viewBottom());
}

// Paint events each entry's text receives, by text.
class EntryPaints : public QObject {
 public:
  EntryPaints() { QApplication::instance()->installEventFilter(this); }
  ~EntryPaints() override { QApplication::instance()->removeEventFilter(this); }
  std::map<std::string, int> counts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* label = event->type() == QEvent::Paint ? qobject_cast<QLabel*>(watched) : nullptr;
    if (label && label->text().startsWith(QString::fromStdString(kEntry))) {
      ++counts[label->text().toStdString()];
    }
    return false;
  }
};

// A list shown in place of another paints each entry in view once: entries shown while a
// repaint of the window is due join that repaint instead of asking for one of their own.
TEST_F(VirtualListTest, AListShownInPlaceOfAnotherPaintsEachEntryOnce) {
  build(1000);
  for (int showing = 0; showing < 3; ++showing) {
    SCOPED_TRACE(showing);
    EntryPaints paints;
    ui_widget_clear_children(list_);
    fill(1000);
    ui_inspect_process_events();
    ASSERT_GE(paints.counts.size(), 5u);
    for (const auto& [text, count] : paints.counts) EXPECT_EQ(count, 1) << text;
  }
}

}  // namespace
}  // namespace korvane::platform
