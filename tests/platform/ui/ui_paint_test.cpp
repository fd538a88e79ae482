// The toolkit paints fills, rounded corners, gradients and text colours itself (no style sheet
// anywhere), lays out long stacks filled while on screen once per batch, and applies what was
// asked of a widget before it was placed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>
#include <QtTest/QTest>
#include <random>
#include <string>

#include "platform/ui/ui.h"
#include "platform/ui/ui_inspect.h"
#include "tests/platform/ui/window_test_support.h"

namespace korvane::platform {
namespace {

class UiPaintTest : public WindowTest {};

bool near(const QColor& c, int r, int g, int b, int tolerance = 6) {
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
         std::abs(c.blue() - b) <= tolerance;
}

// How many pixels of two images of one size differ by more than `steps` in a colour channel (by
// default one: a grab and a fresh image round a gradient differently).
int pixelsOff(const QImage& image, const QImage& want, int steps = 1) {
  int off = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor a = image.pixelColor(x, y), b = want.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > steps || std::abs(a.green() - b.green()) > steps ||
          std::abs(a.blue() - b.blue()) > steps) {
        ++off;
      }
    }
  }
  return off;
}

// What the window put on the screen, not a fresh rendering of its widgets.
QImage shownOnScreen(QWidget* window) {
  return window->screen()->grabWindow(window->winId()).toImage();
}

// Whether some pixel inside `rect` is close to the colour.
bool anyPixelNear(const QImage& image, const UiRect& rect, int r, int g, int b) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      if (near(image.pixelColor(x, y), r, g, b, 40)) return true;
    }
  }
  return false;
}

TEST_F(UiPaintTest, FillsCornersGradientsAndTextColoursArePaintedWithoutStyleSheets) {
  UiHandle body = ui_vstack_create(10);
  ui_widget_set_background(body, 0.1, 0.1, 0.1, 1);
  ui_widget_set_edge_insets(body, 10, 10, 10, 10);

  UiHandle header = ui_vstack_create(0);
  ui_widget_set_background_gradient(header, 1, 0, 0, 1, 0, 0, 1, 1, 1);
  ui_widget_set_height(header, 20);

  UiHandle card = ui_vstack_create(6);
  ui_widget_set_background(card, 0.2, 0.4, 0.6, 1);
  ui_widget_set_corner_radius(card, 10);
  ui_widget_set_edge_insets(card, 12, 16, 12, 16);
  UiHandle text = ui_text_create("MMMMMM");
  ui_widget_set_font_size(text, 20);
  ui_text_set_color(text, 1, 0, 0, 1);
  UiHandle flat = ui_button_create("WWWWWW", {});
  ui_button_set_bordered(flat, false);
  ui_button_set_text_color(flat, 0, 1, 0, 1);
  ui_widget_set_font_size(flat, 20);
  UiHandle filled = ui_button_create("Save", {});
  ui_widget_set_background(filled, 1, 0.624, 0.11, 1);
  ui_widget_set_corner_radius(filled, 8);
  ui_widget_set_edge_insets(filled, 12, 20, 12, 20);
  for (UiHandle child : {text, flat, filled}) ui_widget_add_child(card, child);

  ui_widget_add_child(body, header);
  ui_widget_add_child(body, card);
  showInWindow(body, 300, 260);
  QImage image = grab(window_, "ui_paint_test");
  ASSERT_FALSE(image.isNull());

  UiRect h = ui_inspect_geometry(header);
  EXPECT_TRUE(near(image.pixelColor(h.x + 1, h.y + 10), 255, 0, 0, 12)) << "gradient starts red";
  EXPECT_TRUE(near(image.pixelColor(h.x + h.width - 2, h.y + 10), 0, 0, 255, 12))
      << "and ends blue";

  UiRect c = ui_inspect_geometry(card);
  EXPECT_TRUE(near(image.pixelColor(c.x + c.width - 20, c.y + 6), 51, 102, 153)) << "card fill";
  EXPECT_TRUE(near(image.pixelColor(c.x, c.y), 26, 26, 26)) << "the corner is rounded off";
  EXPECT_TRUE(near(image.pixelColor(c.x + c.width - 1, c.y + c.height - 1), 26, 26, 26));

  EXPECT_TRUE(anyPixelNear(image, ui_inspect_geometry(text), 255, 0, 0)) << "text colour";
  UiRect f = ui_inspect_geometry(flat);
  EXPECT_TRUE(anyPixelNear(image, f, 0, 255, 0)) << "flat button's text colour";
  EXPECT_TRUE(near(image.pixelColor(f.x + 1, f.y + 1), 51, 102, 153))
      << "a flat button has no fill";
  UiRect b = ui_inspect_geometry(filled);
  EXPECT_TRUE(near(image.pixelColor(b.x + b.width / 2, b.y + 3), 255, 159, 28)) << "button fill";
  EXPECT_GE(b.height, 24 + 10) << "the insets pad the label";

  // The style-sheet style re-polishes whole subtrees on every reparenting: it must never engage.
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  for (QWidget* w : QApplication::allWidgets()) {
    EXPECT_TRUE(w->styleSheet().isEmpty()) << w->metaObject()->className();
    EXPECT_STRNE(w->style()->metaObject()->className(), "QStyleSheetStyle");
  }
}

// Tall fills are painted in bands (so Qt's thread pool is not started): a gradient running down
// them and a rounded card come out as one fill of the whole rect does.
TEST_F(UiPaintTest, TallFillsPaintAsOneFillWould) {
  UiHandle body = ui_hstack_create(0);
  ui_widget_set_background(body, 0.1, 0.1, 0.1, 1);
  UiHandle gradient = ui_vstack_create(0);
  ui_widget_set_background_gradient(gradient, 1, 0.6, 0.1, 1, 0.2, 0.1, 0.9, 1, 0);
  UiHandle card = ui_vstack_create(0);
  ui_widget_set_background(card, 0.2, 0.4, 0.6, 0.8);
  ui_widget_set_corner_radius(card, 24);
  for (UiHandle w : {gradient, card}) {
    ui_widget_set_width(w, 150);
    ui_widget_set_height(w, 333);
    ui_widget_add_child(body, w);
  }
  showInWindow(body, 300, 333);
  QImage image = grab(window_, "ui_paint_tall").convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());

  QImage expected(image.size(), QImage::Format_RGB32);
  expected.fill(QColor::fromRgbF(0.1, 0.1, 0.1));
  QPainter p(&expected);
  UiRect g = ui_inspect_geometry(gradient), c = ui_inspect_geometry(card);
  QLinearGradient down(0, 0, 0, 1);
  down.setCoordinateMode(QGradient::ObjectBoundingMode);
  down.setColorAt(0, QColor::fromRgbF(1, 0.6, 0.1));
  down.setColorAt(1, QColor::fromRgbF(0.2, 0.1, 0.9));
  p.fillRect(QRect(g.x, g.y, g.width, g.height), QBrush(down));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0.2, 0.4, 0.6, 0.8));
  p.drawRoundedRect(QRectF(c.x, c.y, c.width, c.height), 24, 24);
  p.end();
  ASSERT_GT(g.height, 200);
  QImage want = expected.convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(pixelsOff(image, want), 0) << "pixels that differ from one fill of the whole rect";
}

// A gradient running left to right comes out as one fill of its rect does, pixel for pixel: at odd
// places and sizes (one row, one column, taller than the rows it is copied in, at the window's
// edge), opaque or letting what lies beneath show through (a plain fill, a gradient running down);
// and a part of it painted again shows the same pixels as before.
TEST_F(UiPaintTest, LeftToRightGradientsPaintAsOneFillWouldWholeAndInPart) {
  struct Case {
    int left, top, width, height;
    double alphaFrom, alphaTo;
    bool beneathRunsDown;
  };
  const Case cases[] = {
      {0, 0, 300, 170, 1, 1, false},  {7, 3, 1, 40, 1, 1, false},
      {13, 5, 257, 1, 1, 1, false},   {3, 9, 190, 53, 1, 1, false},
      {5, 2, 120, 77, 1, 0.6, false}, {11, 4, 233, 150, 0.3, 0.02, true},
  };
  // The toolkit takes colours in whole steps of 1/255.
  auto steps = [](double r, double g, double b, double a = 1) {
    return QColor(qRound(r * 255), qRound(g * 255), qRound(b * 255), qRound(a * 255));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.left << ","
                                      << c.top << ", alpha " << c.alphaFrom << " to " << c.alphaTo);
    UiHandle body = ui_vstack_create(0);
    if (c.beneathRunsDown) {
      ui_widget_set_background_gradient(body, 0.1, 0.8, 0.3, 1, 0.9, 0.9, 0.1, 1, 0);
    } else {
      ui_widget_set_background(body, 0.1, 0.8, 0.3, 1);
    }
    ui_widget_set_edge_insets(body, c.top, c.left, 0, 0);
    UiHandle gradient = ui_vstack_create(0);
    ui_widget_set_background_gradient(gradient, 1, 0.62, 0.11, c.alphaFrom, 0.18, 0.09, 0.93,
                                      c.alphaTo, 1);
    ui_widget_set_width(gradient, c.width);
    ui_widget_set_height(gradient, c.height);
    ui_widget_add_child(body, gradient);
    ui_widget_add_child(body, ui_spacer_create());
    showInWindow(body, 300, 180);
    QWidget* window = windowWidget();
    ASSERT_NE(window, nullptr);
    auto screen = [&] {
      ui_inspect_process_events();
      return shownOnScreen(window);
    };
    QImage image = screen();
    ASSERT_FALSE(image.isNull());

    UiRect b = ui_inspect_geometry(body), g = ui_inspect_geometry(gradient);
    ASSERT_EQ(g.width, c.width);
    ASSERT_EQ(g.height, c.height);
    QImage expected(image.size(), image.format());
    QPainter p(&expected);
    QLinearGradient down(0, 0, 0, 1), across(0, 0, 1, 0);
    for (QLinearGradient* each : {&down, &across}) {
      each->setCoordinateMode(QGradient::ObjectBoundingMode);
    }
    down.setColorAt(0, steps(0.1, 0.8, 0.3));
    down.setColorAt(1, steps(0.9, 0.9, 0.1));
    p.fillRect(QRect(b.x, b.y, b.width, b.height),
               c.beneathRunsDown ? QBrush(down) : QBrush(steps(0.1, 0.8, 0.3)));
    across.setColorAt(0, steps(1, 0.62, 0.11, c.alphaFrom));
    across.setColorAt(1, steps(0.18, 0.09, 0.93, c.alphaTo));
    p.fillRect(QRect(g.x, g.y, g.width, g.height), QBrush(across));
    p.end();
    EXPECT_EQ(pixelsOff(image, expected, 0), 0) << "pixels that differ from one fill";

    // A part away from the gradient's edges painted again.
    QWidget* painted = window->childAt(g.x + g.width / 2, g.y + g.height / 2);
    ASSERT_NE(painted, nullptr);
    painted->repaint(g.width / 3, g.height / 4, std::max(1, g.width / 2),
                     std::max(1, g.height / 2));
    EXPECT_EQ(pixelsOff(screen(), expected, 0), 0) << "pixels that differ once a part is repainted";
    closeWindow();
  }
}

// What lies beneath a container whose surface covers it is not painted; beneath one that leaves
// anything showing through (a translucent fill or stop, rounded corners, a fill made translucent
// after it was shown) it still is.
TEST_F(UiPaintTest, WhatShowsThroughASurfaceIsStillPaintedBeneathIt) {
  struct Case {
    UiColor from, to;
    bool gradient;
    double radius;
  };
  const UiColor opaque{0.2, 0.4, 0.6, 1}, translucent{0.2, 0.4, 0.6, 0.5};
  const UiColor red{0.9, 0.1, 0.1, 1};
  const Case cases[] = {
      {opaque, opaque, false, 0},  {translucent, translucent, false, 0},
      {opaque, opaque, false, 12}, {red, opaque, true, 0},
      {red, translucent, true, 0}, {opaque, opaque, false, 0},  // made translucent once shown
  };
  UiHandle body = ui_hstack_create(0);
  ui_widget_set_background(body, 0.1, 0.8, 0.3, 1);
  ui_widget_set_edge_insets(body, 10, 10, 10, 10);
  std::vector<UiHandle> boxes;
  for (const Case& c : cases) {
    UiHandle box = ui_vstack_create(0);
    if (c.gradient) {
      ui_widget_set_background_gradient(box, c.from.r, c.from.g, c.from.b, c.from.a, c.to.r, c.to.g,
                                        c.to.b, c.to.a, 0);
    } else {
      ui_widget_set_background(box, c.from.r, c.from.g, c.from.b, c.from.a);
    }
    ui_widget_set_corner_radius(box, c.radius);
    ui_widget_set_width(box, 40);
    ui_widget_set_height(box, 60);
    ui_widget_add_child(body, box);
    boxes.push_back(box);
  }
  // A scroll view fills behind its content; it covers its part of the window too.
  UiHandle scroll = ui_scrollview_create();
  ui_widget_set_background(scroll, translucent.r, translucent.g, translucent.b, translucent.a);
  ui_widget_set_width(scroll, 40);
  ui_widget_set_height(scroll, 60);
  ui_widget_add_child(body, scroll);
  showInWindow(body, 330, 80);
  ui_widget_set_background(boxes.back(), translucent.r, translucent.g, translucent.b,
                           translucent.a);
  QImage image = grab(window_, "ui_paint_beneath").convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());

  QImage expected(image.size(), QImage::Format_ARGB32);
  expected.fill(QColor::fromRgbF(0.1, 0.8, 0.3));
  QPainter p(&expected);
  p.setPen(Qt::NoPen);
  auto color = [](const UiColor& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); };
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Case& c = cases[i];
    UiRect r = ui_inspect_geometry(boxes[i]);
    QBrush brush(color(i + 1 == boxes.size() ? translucent : c.from));
    if (c.gradient) {
      QLinearGradient down(0, 0, 0, 1);
      down.setCoordinateMode(QGradient::ObjectBoundingMode);
      down.setColorAt(0, color(c.from));
      down.setColorAt(1, color(c.to));
      brush = QBrush(down);
    }
    p.setBrush(brush);
    p.setRenderHint(QPainter::Antialiasing, c.radius > 0);
    p.drawRoundedRect(QRectF(r.x, r.y, r.width, r.height), c.radius, c.radius);
  }
  UiRect s = ui_inspect_geometry(scroll);
  p.fillRect(QRect(s.x, s.y, s.width, s.height), color(translucent));
  p.end();
  EXPECT_EQ(pixelsOff(image, expected), 0)
      << "pixels that differ from the surfaces laid over the window's fill";
}

// Counts the paint events a widget is sent.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A scroll view's bar is repainted only when what it shows changed, and what the window puts on
// screen (not a fresh rendering of the bar) is always what a plain bar of the same state shows, in
// a light and a dark palette: through seeded steps of range, value and page changes, presses on
// the bar (looked at while held too), its list growing and shrinking, and changes undone before the
// window paints (which must not repaint it). The bar is taller than the bands it is drawn in.
TEST_F(UiPaintTest, AScrollBarOnScreenShowsItsStateAndRepaintsOnlyWhenItChanged) {
  UiHandle list = ui_vstack_create(0);
  UiHandle tall = ui_vstack_create(0);
  ui_widget_set_height(tall, 5000);
  ui_widget_add_child(list, tall);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 300, 450);
  QScrollBar* bar = nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* b = qobject_cast<QScrollBar*>(w);
    if (b && b->isVisible() && b->orientation() == Qt::Vertical) bar = b;
  }
  ASSERT_NE(bar, nullptr);
  ASSERT_GT(bar->height(), 400);
  PaintCounter counter;
  bar->installEventFilter(&counter);
  // A plain bar beside it, given the same state before each look.
  QScrollBar plain(Qt::Vertical, bar->window());
  plain.setGeometry(20, bar->mapTo(bar->window(), QPoint()).y(), bar->width(), bar->height());
  plain.show();
  auto onScreen = [&](const std::string& step) {
    // The view may set its bar again as it lays out: the bar's state once the window settled.
    QApplication::processEvents();
    plain.setRange(bar->minimum(), bar->maximum());
    plain.setPageStep(bar->pageStep());
    plain.setSingleStep(bar->singleStep());
    plain.setValue(bar->value());
    QApplication::processEvents();
    ASSERT_EQ(plain.maximum(), bar->maximum()) << step;
    ASSERT_EQ(plain.value(), bar->value()) << step;
    QWidget* window = bar->window();
    QImage screen = shownOnScreen(window);
    ASSERT_FALSE(screen.isNull());
    QImage got = screen.copy(QRect(bar->mapTo(window, QPoint()), bar->size()));
    QImage want = screen.copy(QRect(plain.mapTo(window, QPoint()), plain.size()));
    EXPECT_TRUE(got == want) << step;
  };

  int unchanged = 0;
  std::mt19937 random(29);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution(low, high)(random); };
  // Light, dark, and one of translucent colours.
  QPalette see(QColor(90, 120, 200, 110), QColor(200, 60, 60, 90));
  const std::pair<const char*, QPalette> palettes[] = {
      {"light", bar->palette()},
      {"dark", QPalette(QColor(62, 64, 70), QColor(32, 33, 36))},
      {"translucent", see}};
  for (const auto& [paletteName, palette] : palettes) {
    bar->setPalette(palette);
    plain.setPalette(palette);
    onScreen(std::string(paletteName) + ", shown");
    for (int step = 0; step < 40; ++step) {
      const int range = bar->maximum(), value = bar->value(), page = bar->pageStep();
      const int paintsBefore = counter.paints;
      const std::string name = std::string(paletteName) + ", step " + std::to_string(step) + ": ";
      std::string what;
      switch (pick(0, 6)) {
        case 0:
          what = "range";
          bar->setMaximum(pick(1, 20000));
          break;
        case 1:
          what = "value";
          bar->setValue(pick(0, bar->maximum()));
          break;
        case 2:
          what = "page step";
          bar->setPageStep(pick(10, 3000));
          break;
        case 3:
          what = "list height";
          ui_widget_set_height(tall, pick(600, 30000));
          break;
        case 4: {
          what = "press";
          onScreen(name + "before the press");
          const QPoint at(bar->width() / 2, pick(0, bar->height() - 1));
          for (QScrollBar* b : {bar, &plain}) QTest::mousePress(b, Qt::LeftButton, {}, at);
          if (pick(0, 1)) onScreen(name + "held");
          for (QScrollBar* b : {bar, &plain}) QTest::mouseRelease(b, Qt::LeftButton, {}, at);
          break;
        }
        default: {
          what = "changed and changed back";
          bar->setMaximum(range + pick(1, 5000));
          bar->setValue(pick(0, bar->maximum()));
          bar->setPageStep(page + 7);
          bar->setMaximum(range);
          bar->setPageStep(page);
          bar->setValue(value);
          QApplication::processEvents();
          // Unless the view set its bar as it laid out (a range set on the bar alone is put
          // right).
          if (bar->maximum() == range && bar->value() == value && bar->pageStep() == page) {
            EXPECT_EQ(counter.paints, paintsBefore) << name << "an unchanged bar repainted";
            ++unchanged;
          }
          break;
        }
      }
      onScreen(name + what);
    }
  }
  EXPECT_GT(unchanged, 10);
}

// Rows of a text and a spacer added to `list`; answers the texts.
std::vector<UiHandle> addRows(UiHandle list, const std::string& prefix, int count) {
  std::vector<UiHandle> texts;
  for (int i = 0; i < count; ++i) {
    UiHandle row = ui_hstack_create(4);
    UiHandle text = ui_text_create(prefix + std::to_string(i));
    ui_widget_set_height(text, 14);
    ui_widget_add_child(row, text);
    ui_widget_add_child(row, ui_spacer_create());
    ui_widget_add_child(list, row);
    texts.push_back(text);
  }
  return texts;
}

TEST_F(UiPaintTest, AStackFilledWhileOnScreenIsLaidOutBeforeInspection) {
  UiHandle list = ui_vstack_create(2);
  showInWindow(list, 400, 300);
  std::vector<UiHandle> texts = addRows(list, "row ", 12);
  for (int i : {0, 1, 6, 11}) {
    EXPECT_EQ(ui_inspect_geometry(texts[i]).y, i * 16) << i;
    EXPECT_EQ(ui_inspect_geometry(texts[i]).height, 14) << i;
    EXPECT_TRUE(ui_inspect_visible(texts[i]));
  }
}

TEST_F(UiPaintTest, ALongStackFilledWhileOnScreenIsLaidOutBeforePainting) {
  UiHandle list = ui_vstack_create(2);
  UiHandle scroll = ui_scrollview_create();
  ui_scrollview_set_child(scroll, list);
  showInWindow(scroll, 400, 300);
  addRows(list, "long row ", 400);
  // One turn of the event loop, then read from Qt as painting would.
  QApplication::processEvents();
  int checked = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QLabel* label : top->findChildren<QLabel*>()) {
      if (!label->text().startsWith("long row ")) continue;
      int i = label->text().mid(9).toInt();
      EXPECT_EQ(label->mapTo(label->window(), QPoint()).y(), i * 16) << i;
      EXPECT_EQ(label->height(), 14) << i;
      EXPECT_TRUE(label->isVisible());
      ++checked;
    }
  }
  EXPECT_EQ(checked, 400);
}

TEST_F(UiPaintTest, WhatIsAskedBeforePlacementHoldsOncePlaced) {
  UiHandle column = ui_vstack_create(0);
  UiHandle big = ui_text_create("Big");
  ui_widget_set_font_size(big, 40);
  ui_widget_set_font_weight(big, 40, 1);
  UiHandle hidden = ui_text_create("hidden");
  ui_widget_set_hidden(hidden, true);
  UiHandle shownAgain = ui_text_create("shown again");
  ui_widget_set_hidden(shownAgain, true);
  ui_widget_set_hidden(shownAgain, false);
  EXPECT_EQ(ui_inspect_font(big).size, 40) << "reads back before placement";
  UiHandle sized = ui_vstack_create(0);
  UiHandle inherits = ui_text_create("inherits");
  ui_widget_add_child(sized, inherits);
  ui_widget_set_font_size(sized, 30);
  EXPECT_EQ(ui_inspect_font(inherits).size, 30) << "a stack's font reaches what it holds";

  UiHandle inner = ui_vstack_create(0);
  for (UiHandle child : {big, hidden, shownAgain}) ui_widget_add_child(inner, child);
  ui_widget_add_child(column, inner);
  showInWindow(column, 300, 200);

  EXPECT_GE(ui_inspect_geometry(big).height, 40) << "the font size took effect";
  EXPECT_EQ(ui_inspect_font(big).size, 40);
  EXPECT_GT(ui_inspect_font(big).qtWeight, 600);
  EXPECT_FALSE(ui_inspect_visible(hidden));
  EXPECT_TRUE(ui_inspect_visible(shownAgain));
  EXPECT_TRUE(ui_inspect_visible(big));
}

}  // namespace
}  // namespace korvane::platform
