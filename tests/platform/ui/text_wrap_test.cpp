// Texts narrower than their content wrap onto further lines instead of being cut or widening
// their column: at spaces where they can, anywhere inside a long run (a URI, a compact JSON
// value), with a height that follows the width they are given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "tests/platform/ui/window_test_support.h"

namespace korvane::platform {
namespace {

class TextWrapTest : public WindowTest {};

// Red text on white, so painted text is easy to find.
UiHandle redText(const std::string& text) {
  UiHandle label = ui_text_create(text);
  ui_widget_set_font_size(label, 14);
  ui_text_set_color(label, 1, 0, 0, 1);
  return label;
}

QFontMetrics metricsAt14() {
  QFont font = QApplication::font();
  font.setPixelSize(14);
  return QFontMetrics(font);
}

// Columns [x0, x1) of rows [y0, y1) holding a reddish pixel.
bool anyRed(const QImage& image, int x0, int y0, int x1, int y1) {
  for (int y = std::max(y0, 0); y < std::min(y1, image.height()); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 120 && c.blue() < 120) return true;
    }
  }
  return false;
}

std::string longUri() {
  std::string uri = "mongodb://reporting_user:secret@";
  for (int i = 0; uri.size() < 280; ++i) uri += "shard-" + std::to_string(i) + ".db.example.com,";
  uri += "x.example.com:27017/?replicaSet=rs0";
  return uri.substr(0, 300);
}

TEST_F(TextWrapTest, LongTextsWrapWithinTheirColumnAndShowEveryLine) {
  struct Case {
    const char* name;
    std::string text;
  };
  std::string sentence;
  while (sentence.size() < 300) sentence += "the server closed the connection while reading ";
  std::string json = R"({"items":[)";
  for (int i = 0; json.size() < 300; ++i)
    json += R"({"sku":"A-)" + std::to_string(i) + R"(","qty":2},)";
  json += "]}";
  const Case cases[] = {
      {"uri without spaces", longUri()},
      {"sentence", sentence},
      {"compact json", json},
  };
  QFontMetrics fm = metricsAt14();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiHandle column = ui_vstack_create(0);
    ui_widget_set_background(column, 1, 1, 1, 1);
    UiHandle label = redText(c.text);
    UiHandle below = ui_text_create("below");
    ui_widget_add_child(column, label);
    ui_widget_add_child(column, below);
    ui_widget_add_child(column, ui_spacer_create());
    showInWindow(column, 400, 600);

    EXPECT_EQ(ui_inspect_window_size(window_).width, 400);
    UiRect r = ui_inspect_geometry(label);
    EXPECT_LE(r.x + r.width, 400);
    // However it breaks, every line is at most the label's width: at least this many lines.
    int advance = fm.horizontalAdvance(QString::fromStdString(c.text));
    int minLines = (advance + r.width - 1) / r.width;
    ASSERT_GE(minLines, 3);
    EXPECT_GE(r.height, minLines * fm.height());
    EXPECT_LE(r.height, (minLines + 3) * fm.lineSpacing()) << "breaks little short of the edge";
    EXPECT_GE(ui_inspect_geometry(below).y, r.y + r.height) << "what follows moves down";

    // The text is painted down to its last line and never past the label's right edge.
    QImage image = grab(window_, "text_wrap");
    EXPECT_TRUE(anyRed(image, r.x, r.y + r.height - fm.height(), r.x + r.width, r.y + r.height));
    EXPECT_FALSE(anyRed(image, r.x + r.width, r.y, image.width(), r.y + r.height));
    closeWindow();
  }
}

TEST_F(TextWrapTest, BreaksAtASpaceRatherThanInsideAWordWhenItCan) {
  QFontMetrics fm = metricsAt14();
  std::string run(40, 'W');
  int runWidth = fm.horizontalAdvance(QString::fromStdString(run));
  UiHandle column = ui_vstack_create(0);
  ui_widget_set_background(column, 1, 1, 1, 1);
  UiHandle label = redText("ab " + run);
  ui_widget_add_child(column, label);
  ui_widget_add_child(column, ui_spacer_create());
  // Room for the run alone, not for "ab " before it.
  showInWindow(column, runWidth + 10, 300);
  UiRect r = ui_inspect_geometry(label);
  int firstLineEnd = fm.horizontalAdvance(QStringLiteral("ab ")) + 2;
  QImage image = grab(window_, "text_wrap_space");
  EXPECT_TRUE(anyRed(image, r.x, r.y, r.x + firstLineEnd, r.y + fm.height()));
  EXPECT_FALSE(anyRed(image, r.x + firstLineEnd, r.y, r.x + r.width, r.y + fm.height()))
      << "the first line holds \"ab\" only";
  EXPECT_GE(r.height, 2 * fm.height());
}

TEST_F(TextWrapTest, HeightFollowsTheWidthAndALongValueWrapsBesideItsKey) {
  // A card row as the results show them: key, free space, value; inside a scroll view.
  UiHandle list = ui_vstack_create(8);
  UiHandle row = ui_hstack_create(8);
  UiHandle key = ui_text_create("address");
  UiHandle value = ui_text_create(longUri());
  ui_widget_add_child(row, key);
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(row, value);
  UiHandle shortRow = ui_hstack_create(8);
  UiHandle shortValue = ui_text_create("42");
  ui_widget_add_child(shortRow, ui_text_create("total"));
  ui_widget_add_child(shortRow, ui_spacer_create());
  ui_widget_add_child(shortRow, shortValue);
  ui_widget_add_child(list, row);
  ui_widget_add_child(list, shortRow);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 400, 500);

  QFontMetrics fm(QApplication::font());
  UiRect k = ui_inspect_geometry(key), v = ui_inspect_geometry(value);
  EXPECT_GE(k.width + 1, fm.horizontalAdvance(QStringLiteral("address"))) << "the key stays whole";
  EXPECT_LE(v.x + v.width, 400);
  EXPECT_GE(v.height, 3 * fm.height());
  EXPECT_GE(ui_inspect_geometry(row).height, v.height);
  EXPECT_GE(ui_inspect_geometry(shortRow).y, v.y + v.height);
  UiRect s = ui_inspect_geometry(shortValue);
  EXPECT_GT(s.x, 300) << "a short value keeps its place at the end of its row";
  EXPECT_LE(ui_inspect_geometry(list).width, 400) << "no sideways scrolling";

  QWidget* window = windowWidget();
  ASSERT_NE(window, nullptr);
  int wrappedHeight = v.height;
  window->resize(3000, 500);
  ui_inspect_process_events();
  EXPECT_EQ(ui_inspect_geometry(value).height, fm.height()) << "one line once there is room";
  window->resize(400, 500);
  ui_inspect_process_events();
  EXPECT_EQ(ui_inspect_geometry(value).height, wrappedHeight);
}

// A text paints from the layout that measured it: after its text, its size and its width have
// changed in turn, it must look exactly as a text made afresh in that state, never as one kept
// from before.
TEST_F(TextWrapTest, ATextPaintsAsMadeAfreshAfterItsTextFontAndWidthChange) {
  std::string sentence;
  while (sentence.size() < 200) sentence += "the server closed the connection while reading ";
  UiHandle list = ui_vstack_create(4);
  ui_widget_set_background(list, 1, 1, 1, 1);
  UiHandle kept = redText("short");
  ui_widget_add_child(list, kept);
  showInWindow(list, 400, 400);
  QWidget* window = windowWidget();
  ASSERT_NE(window, nullptr);

  struct Step {
    const char* name;
    std::function<void()> change;
    std::string text;
    double size;
  };
  const Step steps[] = {
      {"as made", [] {}, "short", 14},
      {"wraps", [&] { ui_text_set_string(kept, sentence); }, sentence, 14},
      {"narrower", [&] { window->resize(250, 400); }, sentence, 14},
      {"larger", [&] { ui_widget_set_font_size(kept, 17); }, sentence, 17},
      {"wider", [&] { window->resize(420, 400); }, sentence, 17},
      {"fits again", [&] { ui_text_set_string(kept, "a key"); }, "a key", 17},
  };
  for (const Step& step : steps) {
    step.change();
    UiHandle fresh = redText(step.text);
    ui_widget_set_font_size(fresh, step.size);
    ui_widget_add_child(list, fresh);
    ui_inspect_process_events();
    std::string keptPath = ::testing::TempDir() + "text_kept.png";
    std::string freshPath = ::testing::TempDir() + "text_fresh.png";
    ASSERT_TRUE(ui_inspect_grab_png(kept, keptPath));
    ASSERT_TRUE(ui_inspect_grab_png(fresh, freshPath));
    QImage keptImage(QString::fromStdString(keptPath));
    EXPECT_FALSE(keptImage.isNull());
    EXPECT_TRUE(keptImage == QImage(QString::fromStdString(freshPath))) << step.name;
    ui_widget_set_hidden(fresh, true);
  }
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

// A value of megabytes: wrapped to the row's width like any other text, its first characters
// painted at the top of its row, its height enough for every line.
TEST_F(TextWrapTest, AHugeTextWrapsAndShowsItsStart) {
  std::string huge(2'000'000, 'x');
  UiHandle list = ui_vstack_create(8);
  ui_widget_set_background(list, 1, 1, 1, 1);
  UiHandle row = ui_hstack_create(8);
  UiHandle value = redText(huge);
  ui_widget_add_child(row, ui_text_create("big"));
  ui_widget_add_child(row, ui_spacer_create());
  ui_widget_add_child(row, value);
  ui_widget_add_child(list, row);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 400, 300);

  EXPECT_EQ(ui_inspect_text(value).size(), huge.size());
  UiRect v = ui_inspect_geometry(value);
  EXPECT_LE(v.x + v.width, 400);
  QFontMetrics fm = metricsAt14();
  long long lines = static_cast<long long>(huge.size()) * fm.horizontalAdvance(QLatin1Char('x')) /
                    std::max(v.width, 1);
  EXPECT_GE(v.height, lines * fm.height() * 9 / 10);
  QImage image = grab(window_, "text_wrap_huge");
  EXPECT_TRUE(anyRed(image, v.x, v.y, v.x + v.width, v.y + fm.height()));
  EXPECT_FALSE(anyRed(image, v.x + v.width, v.y, image.width(), image.height()));
}

// The long-text widget keeps its line breaking per width: every width asked in any order, and a
// text set anew, must give its own height, never one kept from before.
TEST_F(TextWrapTest, ALongTextsHeightFollowsEachWidthAndEachText) {
  UiHandle value = ui_text_create(std::string(30000, 'x'));
  QLabel* label = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (l && l->text().size() == 30000) label = l;
  }
  ASSERT_NE(label, nullptr);
  const int narrow = label->heightForWidth(200), wide = label->heightForWidth(800);
  EXPECT_GT(narrow, wide);
  const int middle = label->heightForWidth(400);
  EXPECT_GT(narrow, middle);
  EXPECT_GT(middle, wide);
  for (int width : {800, 200, 400, 800, 800, 200}) {
    EXPECT_EQ(label->heightForWidth(width), width == 200   ? narrow
                                            : width == 400 ? middle
                                                           : wide)
        << width;
  }
  ui_text_set_string(value, std::string(60000, 'x'));
  EXPECT_GT(label->heightForWidth(200), narrow);
  EXPECT_GT(label->heightForWidth(800), wide);
  EXPECT_GT(label->heightForWidth(400), middle);
}

// Lines as the long-text widget cuts them, a character at a time: `perLine` characters, a line
// break ending a line early, the two halves of a character outside the basic plane kept together.
long long linesCutOneByOne(const QString& text, qsizetype perLine) {
  long long lines = 0;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    ++lines;
    qsizetype end = std::min(start + perLine, n);
    qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
    if (newline >= 0 && newline < end) {
      start = newline + 1;
      continue;
    }
    if (end < n && end - start > 1 && text[end - 1].isHighSurrogate()) --end;
    start = end;
  }
  return std::max<long long>(lines, 1);
}

QLabel* labelShowing(qsizetype size) {
  for (QWidget* w : QApplication::allWidgets()) {
    auto* l = qobject_cast<QLabel*>(w);
    if (l && l->text().size() == size) return l;
  }
  return nullptr;
}

// Seeded random long texts of line breaks (single, doubled, first and last), letters and
// characters outside the basic plane: made from the text or prepared ahead (its line breaks
// found off the UI thread), then set anew, the widget's height at every width is its lines cut
// one by one.
TEST_F(TextWrapTest, ALongTextsLinesAreCutAtItsBreaksAndNeverInsideACharacter) {
  std::mt19937 random(28);
  const char* const pieces[] = {"a", "bc", "\n", "\n\n", "\xF0\x9F\x98\x80", "x y"};
  auto randomText = [&](size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
      size_t pick = std::uniform_int_distribution<size_t>(0, 99)(random);
      text += pieces[pick < 2 ? 2 : pick < 4 ? 3 : pick < 30 ? 4 : pick < 40 ? 5 : pick % 2];
    }
    return text;
  };
  for (int round = 0; round < 6; ++round) {
    const std::string first = randomText(40000 + round * 3000);
    const std::string second = "\n" + randomText(30000 + round * 5000) + "\n";
    const bool prepared = round % 2 == 1;
    UiHandle value =
        prepared ? ui_text_create_prepared(ui_text_prepare(first)) : ui_text_create(first);
    for (const std::string* text : {&first, &second}) {
      if (text == &second) ui_text_set_string(value, second);
      const QString shown = QString::fromStdString(*text);
      QLabel* label = labelShowing(shown.size());
      ASSERT_NE(label, nullptr);
      const QMargins m = label->contentsMargins();
      const qreal charWidth =
          std::max<qreal>(QFontMetricsF(label->font()).horizontalAdvance(QLatin1Char('M')), 1);
      for (int width : {37, 200, 611, 1000, 200, 3000}) {
        const int inner = std::max(width - m.left() - m.right(), 1);
        const auto perLine = std::max<qsizetype>(static_cast<qsizetype>(inner / charWidth), 1);
        EXPECT_EQ(label->heightForWidth(width),
                  linesCutOneByOne(shown, perLine) * QFontMetrics(label->font()).lineSpacing() +
                      m.top() + m.bottom())
            << "round " << round << (text == &second ? ", set anew" : "") << ", width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::platform
