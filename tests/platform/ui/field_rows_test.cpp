// Rows of keys and values drawn by one widget must look, wrap and inspect exactly as the stacks of
// labels they replace: each row a top-aligned stack of the key, a spacer and the value.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "platform/ui/widget_registry.h"
#include "tests/platform/ui/window_test_support.h"

namespace korvane::platform {
namespace {

struct Field {
  std::string key, value;
};

const UiTextStyle kKeyStyle{"", 12, -1, 0.45, 0.45, 0.5, 1};
const UiTextStyle kValueStyle{"Monospace", 12, -1, 0.1, 0.1, 0.15, 1};

UiHandle card() {
  UiHandle c = ui_vstack_create(0);
  ui_widget_set_background(c, 0.97, 0.96, 0.94, 1);
  ui_widget_set_corner_radius(c, 10);
  ui_widget_set_edge_insets(c, 12, 16, 12, 16);
  return c;
}

UiHandle styled(UiHandle text, const UiTextStyle& s) {
  ui_widget_set_font_size(text, s.size);
  if (!s.family.empty()) ui_text_set_font_family(text, s.family);
  ui_text_set_color(text, s.r, s.g, s.b, s.a);
  return text;
}

// The rows as stacks of labels, one widget per row, key, spacer and value.
UiHandle stackedCard(const std::vector<Field>& fields) {
  UiHandle c = card();
  for (const Field& f : fields) {
    UiHandle row = ui_hstack_create(8);
    ui_hstack_align_top(row);
    ui_widget_add_child(row, styled(ui_text_create(f.key), kKeyStyle));
    ui_widget_add_child(row, ui_spacer_create());
    ui_widget_add_child(row,
                        styled(ui_text_create_prepared(ui_text_prepare(f.value)), kValueStyle));
    ui_widget_add_child(c, row);
  }
  return c;
}

UiHandle drawnCard(const std::vector<Field>& fields) {
  UiHandle c = card();
  UiHandle rows = ui_field_rows_create(0, 8, kKeyStyle, kValueStyle);
  for (const Field& f : fields) ui_field_rows_add(rows, f.key, ui_text_prepare(f.value));
  ui_widget_add_child(c, rows);
  return c;
}

class FieldRowsTest : public WindowTest {
 protected:
  // Both cards in one scrolled column, so they get the same width.
  void show(UiHandle stacked, UiHandle drawn, int width) {
    UiHandle column = ui_vstack_create(10);
    ui_widget_add_child(column, stacked);
    ui_widget_add_child(column, drawn);
    UiHandle scroll = ui_scrollview_create();
    ui_scrollview_set_child(scroll, column);
    showInWindow(scroll, width, 500);
  }
  void resize(int width) {
    QWidget* window = windowWidget();
    ASSERT_NE(window, nullptr);
    window->resize(width, 500);
    ui_inspect_process_events();
  }
};

std::string repeated(const std::string& piece, size_t length) {
  std::string out;
  while (out.size() < length) out += piece;
  return out.substr(0, length);
}

// Where each row, key, spacer and value is relative to its card, what it says, in which font,
// and the spacing it answers.
std::vector<std::string> described(UiHandle card) {
  UiRect origin = ui_inspect_geometry(card);
  std::vector<std::string> out;
  auto describe = [&](UiHandle h) {
    UiRect g = ui_inspect_geometry(h);
    UiFontInfo f = ui_inspect_font(h);
    auto color = ui_inspect_text_color(h);
    out.push_back(std::string(ui_kind_name(ui_inspect_kind(h))) + " " +
                  std::to_string(g.x - origin.x) + "," + std::to_string(g.y - origin.y) + " " +
                  std::to_string(g.width) + "x" + std::to_string(g.height) + " " +
                  ui_inspect_text(h).substr(0, 40) + " " + f.family + "/" + std::to_string(f.size) +
                  "/" + std::to_string(f.qtWeight) + " " +
                  (color ? std::to_string(color->r) : "-") + " spacing " +
                  std::to_string(ui_inspect_spacing(h)));
  };
  for (UiHandle row : ui_inspect_children(card)) {
    describe(row);
    EXPECT_EQ(ui_inspect_parent(row), card);
    EXPECT_EQ(ui_inspect_spacing(row), 8);
    for (UiHandle part : ui_inspect_children(row)) {
      describe(part);
      EXPECT_EQ(ui_inspect_parent(part), row);
    }
  }
  return out;
}

TEST_F(FieldRowsTest, RowsLookWrapAndInspectAsStacksOfLabels) {
  const std::vector<Field> fields = {
      {"name", "Ann"},
      {"a rather longer key than most", "1"},
      {"note", repeated("the server closed the connection while reading ", 260)},
      {"uri", repeated("mongodb://user:secret@shard-0.example.com,", 200)},
      {"empty", ""},
      {"lines", "first line\nsecond line\n\nfourth"},
      {"rtl",
       "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
       "\xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85"},
      {"cjk",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3"
       "\x83\x88"},
      {"spaces", "  tab\tand  spaces  "},
      {repeated("a key with no room to spare beside its value ", 120), "[1,2,3]"},
  };
  UiHandle stacked = stackedCard(fields);
  UiHandle drawn = drawnCard(fields);
  show(stacked, drawn, 640);
  // Wide, wrapping, below the texts' minimum widths, and back.
  for (int width : {640, 420, 260, 120, 40, 700}) {
    SCOPED_TRACE(width);
    resize(width);
    EXPECT_EQ(described(drawn), described(stacked));
    QImage expected = grab(stacked, "field_rows_stacked");
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(grab(drawn, "field_rows_drawn") == expected);
  }
}

// A font given to the card after the rows are shown reaches their keys and values as it reaches
// labels: remeasured, laid out again and repainted alike.
TEST_F(FieldRowsTest, AFontChangeAfterShowingReachesEveryRow) {
  const std::vector<Field> fields = {{"name", "Ann"},
                                     {"notes", "a text that wraps at some width or other"}};
  UiHandle stacked = stackedCard(fields);
  UiHandle drawn = drawnCard(fields);
  show(stacked, drawn, 300);
  const std::vector<std::string> before = described(drawn);
  for (UiHandle c : {stacked, drawn}) ui_widget_set_font_weight(c, 12, 0.7);
  ui_inspect_process_events();
  EXPECT_NE(described(drawn), before);
  EXPECT_EQ(described(drawn), described(stacked));
  QImage expected = grab(stacked, "font_stacked");
  ASSERT_FALSE(expected.isNull());
  EXPECT_TRUE(grab(drawn, "font_drawn") == expected);
}

// A value of megabytes keeps the widget that lays out only the lines in view; the row around it
// still looks and inspects as a stack would.
TEST_F(FieldRowsTest, AHugeValueKeepsItsOwnWidgetInItsRow) {
  const std::vector<Field> fields = {
      {"before", "1"},
      {"huge", repeated("0123456789abcdef ", 30000)},
      {"after", "2"},
  };
  UiHandle stacked = stackedCard(fields);
  UiHandle drawn = drawnCard(fields);
  show(stacked, drawn, 500);
  EXPECT_EQ(described(drawn), described(stacked));
  auto rows = ui_inspect_children(drawn);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(ui_inspect_text(ui_inspect_children(rows[1])[2]), fields[1].value);
  QImage expected = grab(stacked, "field_rows_huge_stacked");
  ASSERT_FALSE(expected.isNull());
  EXPECT_TRUE(grab(drawn, "field_rows_huge_drawn") == expected);
}

// A row, key, spacer or value found by inspection is painted by the rows' widget: styling,
// hiding, filling or emptying it must leave the card as it was, not reach the whole widget (whose
// layout holds every row).
TEST_F(FieldRowsTest, InspectedPartsAreNoWidgetsToChange) {
  const std::vector<Field> fields = {{"name", "Ann"}, {"notes", "a text that wraps at some width"}};
  UiHandle drawn = drawnCard(fields);
  show(card(), drawn, 400);
  const QImage before = grab(drawn, "field_rows_parts_before");
  const std::vector<std::string> described_before = described(drawn);
  std::vector<UiHandle> parts;
  for (UiHandle row : ui_inspect_children(drawn)) {
    parts.push_back(row);
    for (UiHandle part : ui_inspect_children(row)) parts.push_back(part);
  }
  ASSERT_EQ(parts.size(), 8u);
  for (UiHandle part : parts) {
    ui_widget_clear_children(part);
    ui_widget_add_child(part, ui_text_create("added"));
    ui_text_set_string(part, "changed");
    ui_text_set_color(part, 1, 0, 0, 1);
    ui_widget_set_font_size(part, 30);
    ui_widget_set_background(part, 0, 0, 1, 1);
    ui_widget_set_edge_insets(part, 9, 9, 9, 9);
    ui_widget_set_hidden(part, true);
    ui_inspect_process_events();
  }
  EXPECT_EQ(described(drawn), described_before);
  for (UiHandle part : parts) EXPECT_FALSE(ui_inspect_hidden(part));
  EXPECT_TRUE(grab(drawn, "field_rows_parts_after") == before);
}

// Assistive technology finds every key and value as static text, a row at a time, where each is
// painted.
TEST_F(FieldRowsTest, EachKeyAndValueIsAccessibleText) {
  const std::vector<Field> fields = {
      {"name", "Ann"}, {"age", "42"}, {"big", std::string(25000, 'x')}};
  UiHandle c = drawnCard(fields);
  show(card(), c, 500);
  QWidget* rowsWidget = nullptr;
  for (UiHandle h : ui_inspect_live_handles()) {
    if (ui_inspect_kind(h) == UiKind::FieldRows) rowsWidget = detail::entryFor(h)->widget;
  }
  ASSERT_NE(rowsWidget, nullptr);
  QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(rowsWidget);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->childCount(), 3);
  auto inspected = ui_inspect_children(c);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* row = rows->child(i);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->parent(), rows);
    EXPECT_EQ(rows->indexOfChild(row), i);
    ASSERT_EQ(row->childCount(), 2);
    auto parts = ui_inspect_children(inspected[static_cast<size_t>(i)]);
    for (int j = 0; j < 2; ++j) {
      QAccessibleInterface* text = row->child(j);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->role(), QAccessible::StaticText);
      // Navigable both ways, the huge value's own widget included.
      EXPECT_EQ(text->parent(), row);
      EXPECT_EQ(row->indexOfChild(text), j);
      if (i == 2 && j == 1) {
        // What is told about the huge value's own widget (shown, moved) names the same text.
        QWidget* own = detail::entryFor(parts[2])->widget;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(own), text);
      }
      EXPECT_EQ(text->text(QAccessible::Name).toStdString(),
                j == 0 ? fields[static_cast<size_t>(i)].key : fields[static_cast<size_t>(i)].value);
      UiRect g = ui_inspect_geometry(parts[j == 0 ? 0 : 2]);
      QRect screen = text->rect();
      QPoint inWindow = rowsWidget->window()->mapFromGlobal(screen.topLeft());
      EXPECT_EQ((std::vector<int>{inWindow.x(), inWindow.y(), screen.width(), screen.height()}),
                (std::vector<int>{g.x, g.y, g.width, g.height}));
      EXPECT_EQ(row->childAt(screen.center().x(), screen.center().y()), text);
    }
  }
}

}  // namespace
}  // namespace korvane::platform
