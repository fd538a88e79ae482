// The Qt layer of the native surface on its own: what the widget reports to its sink, the
// painter, fonts and the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

#include "platform/surface/qt_surface.h"

namespace korvane::platform::surface {
namespace {

// Records every call as one line of text; takes the keys it is told to.
class RecordingSink final : public InputSink {
 public:
  bool keyDown(SurfaceKey key, KeyModifiers m) override {
    log.push_back("key " + std::to_string(static_cast<int>(key)) + (m.shift ? " shift" : "") +
                  (m.ctrl ? " ctrl" : "") + (m.alt ? " alt" : ""));
    return takesKey(key, m);
  }
  bool takesKey(SurfaceKey key, KeyModifiers) const override { return key == taken; }
  void character(char32_t cp) override { log.push_back("char " + std::to_string(cp)); }
  void leftButtonDown(double x, double y, int clicks, KeyModifiers m) override {
    log.push_back(at("down", x, y) + (clicks == 1 ? "" : " x" + std::to_string(clicks)) +
                  (m.shift ? " shift" : "") + (m.ctrl ? " ctrl" : "") + (m.alt ? " alt" : ""));
  }
  void leftButtonDrag(double x, double y) override { log.push_back(at("drag", x, y)); }
  void rightButtonDown(double x, double y) override { log.push_back(at("right", x, y)); }
  void wheel(int delta) override { log.push_back("wheel " + std::to_string(delta)); }
  void wheelSideways(int delta) override { log.push_back("sideways " + std::to_string(delta)); }
  void focusChanged(bool focused) override { log.push_back(focused ? "focus" : "blur"); }
  void resized(int w, int h) override {
    log.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void paint(Painter& painter) override {
    painter.clear(Rgba{0, 0, 1, 1});
    painter.fillRect(10, 10, 20, 20, Rgba{1, 0, 0, 1});
    painter.drawLine(0, 30, 40, 30, 1, Rgba{0, 1, 0, 1});
  }

  static std::string at(const char* what, double x, double y) {
    return std::string(what) + " " + std::to_string(static_cast<int>(x)) + "," +
           std::to_string(static_cast<int>(y));
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }

  SurfaceKey taken = SurfaceKey::Tab;
  std::vector<std::string> log;
};

class SurfaceWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top = std::make_unique<QWidget>();
    top->resize(200, 100);
    top->show();
    window =
        qt_surface_platform().createWindow(reinterpret_cast<std::uintptr_t>(top.get()), 0, 0, sink);
    widget = reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(window->nativeHandle()));
    QApplication::processEvents();
    sink.take();
  }
  void TearDown() override {
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool sendKey(int key, Qt::KeyboardModifiers m, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, m, text);
    QApplication::sendEvent(widget, &press);
    return press.isAccepted();
  }

  RecordingSink sink;
  std::unique_ptr<QWidget> top;
  std::unique_ptr<SurfaceWindow> window;
  QWidget* widget = nullptr;
};

TEST_F(SurfaceWidgetTest, FillsItsParentAndReportsSize) {
  EXPECT_EQ(widget->parentWidget(), top.get());
  EXPECT_EQ(widget->size(), QSize(200, 100));
  top->resize(300, 120);
  widget->resize(300, 120);
  EXPECT_EQ(sink.take(), (std::vector<std::string>{"size 300x120"}));
}

TEST_F(SurfaceWidgetTest, KeysAndCharacters) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    std::vector<std::string> expected;
  };
  const auto tab = std::to_string(static_cast<int>(SurfaceKey::Tab));
  const auto other = std::to_string(static_cast<int>(SurfaceKey::Other));
  const auto z = std::to_string(static_cast<int>(SurfaceKey::Z));
  const Case cases[] = {
      {Qt::Key_Tab, Qt::NoModifier, "\t", {"key " + tab}},  // taken: no character
      {Qt::Key_A,
       Qt::ShiftModifier,
       "A",
       {"key " + std::to_string(int(SurfaceKey::A)) + " shift", "char 65"}},
      {Qt::Key_unknown,
       Qt::NoModifier,
       QString::fromUcs4(U"\U0001F600"),
       {"key " + other, "char 128512"}},
      {Qt::Key_Z, Qt::ControlModifier, "\x1a", {"key " + z + " ctrl"}},
      {Qt::Key_Z, Qt::AltModifier, "z", {"key " + z + " alt"}},
      {Qt::Key_BraceLeft,
       Qt::ControlModifier | Qt::ShiftModifier,
       "",
       {"key " + std::to_string(int(SurfaceKey::BracketLeft)) + " shift ctrl"}},
  };
  for (const Case& c : cases) {
    sendKey(c.key, c.modifiers, c.text);
    EXPECT_EQ(sink.take(), c.expected) << c.key;
  }
  // A key the sink takes is kept from the window's shortcuts; others are not.
  QKeyEvent overrideTab(QEvent::ShortcutOverride, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(widget, &overrideTab);
  EXPECT_TRUE(overrideTab.isAccepted());
  QKeyEvent overrideF5(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
  overrideF5.ignore();
  QApplication::sendEvent(widget, &overrideF5);
  EXPECT_FALSE(overrideF5.isAccepted());
}

TEST_F(SurfaceWidgetTest, MouseWheelAndFocus) {
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, at, widget->mapToGlobal(at), b, bs, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
  };
  send(QEvent::MouseButtonPress, QPointF(5, 6), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, QPointF(7, 8), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, QPointF(9, 9), Qt::NoButton, Qt::NoButton);
  send(QEvent::MouseButtonRelease, QPointF(9, 9), Qt::LeftButton, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, QPointF(9, 9), Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonPress, QPointF(1, 2), Qt::RightButton, Qt::RightButton);
  QWheelEvent wheel(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  // A tilted wheel, and Shift with the vertical wheel, turn sideways.
  QWheelEvent tilt(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(120, 0),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &tilt);
  QWheelEvent shifted(QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &shifted);
  std::vector<std::string> log = sink.take();
  std::erase_if(log, [](const std::string& s) { return s == "focus" || s == "blur"; });
  EXPECT_EQ(log, (std::vector<std::string>{"down 5,6", "drag 7,8", "down 9,9 x2", "right 1,2",
                                           "wheel -120", "sideways 120", "sideways -120"}));
  EXPECT_EQ(widget->focusPolicy(), Qt::TabFocus);  // a right click does not take focus
}

// Qt's double click counts 2; a press soon after it and near it counts 3. A press too far, too
// late, after another button or after a triple click counts 1 again.
TEST_F(SurfaceWidgetTest, DoubleAndTripleClicks) {
  QStyleHints* hints = QGuiApplication::styleHints();
  const int distance = hints->mouseDoubleClickDistance();
  const QPoint at(20, 10);
  auto doubleClick = [&] {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  };
  auto clicks = [&] {
    std::vector<std::string> log = sink.take();
    std::erase_if(log, [](const std::string& s) { return s == "focus" || s == "blur"; });
    return log;
  };
  doubleClick();
  QTest::mouseClick(widget, Qt::LeftButton, {}, at + QPoint(distance / 2, 0));
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  const int nearX = at.x() + distance / 2;
  EXPECT_EQ(clicks(),
            (std::vector<std::string>{"down 20,10", "down 20,10 x2",
                                      "down " + std::to_string(nearX) + ",10 x3", "down 20,10"}));

  doubleClick();
  QTest::mouseClick(widget, Qt::LeftButton, {}, at + QPoint(distance + 1, 0));
  doubleClick();
  QTest::mouseClick(widget, Qt::RightButton, {}, at);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  const std::string farX = std::to_string(at.x() + distance + 1);
  EXPECT_EQ(clicks(),
            (std::vector<std::string>{"down 20,10", "down 20,10 x2", "down " + farX + ",10",
                                      "down 20,10", "down 20,10 x2", "right 20,10", "down 20,10"}));

  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(20);
  doubleClick();
  QThread::msleep(40);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  hints->setMouseDoubleClickInterval(interval);
  EXPECT_EQ(clicks(), (std::vector<std::string>{"down 20,10", "down 20,10 x2", "down 20,10"}));
}

// A press reports Shift and Alt (extend, add a caret), a double click too; a drag has none.
TEST_F(SurfaceWidgetTest, ClicksCarryTheirModifiers) {
  const QPoint at(20, 10);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, at + QPoint(30, 0));
  QTest::mouseClick(widget, Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, at);
  QTest::mouseDClick(widget, Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, at);
  QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, at + QPoint(0, 40));
  QTest::mouseMove(widget, at + QPoint(60, 40));
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, at + QPoint(60, 40));
  std::vector<std::string> log = sink.take();
  std::erase_if(log, [](const std::string& s) { return s == "focus" || s == "blur"; });
  EXPECT_EQ(log,
            (std::vector<std::string>{"down 20,10 shift", "down 50,10 alt", "down 20,10 shift alt",
                                      "down 20,10 x2 shift", "down 20,50 shift", "drag 80,50"}));
}

// After a double click the pointer's shake is no drag, which would shrink the selected word; a
// move past the drag distance is one, and so is any move after a single press.
TEST_F(SurfaceWidgetTest, AShakeAfterADoubleClickIsNoDrag) {
  const int far = QGuiApplication::styleHints()->startDragDistance();
  const QPoint at(20, 10);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseMove(widget, at + QPoint(1, 0));
  QTest::mouseMove(widget, at + QPoint(far, 0));
  QTest::mouseMove(widget, at + QPoint(1, 0));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseMove(widget, at + QPoint(1, 0));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  std::vector<std::string> log = sink.take();
  std::erase_if(log, [](const std::string& s) { return s == "focus" || s == "blur"; });
  EXPECT_EQ(log, (std::vector<std::string>{"down 20,10", "down 20,10 x2",
                                           "drag " + std::to_string(20 + far) + ",10", "drag 21,10",
                                           "down 20,10", "drag 21,10"}));
}

TEST_F(SurfaceWidgetTest, PaintsThroughThePainterAndStopsWhenDetached) {
  QImage image = widget->grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(15, 15), QColor(255, 0, 0));
  EXPECT_GT(image.pixelColor(20, 30).green(), 100);
  window->detachSink();
  sendKey(Qt::Key_A, Qt::NoModifier, "a");
  QImage detached = widget->grab().toImage();
  EXPECT_NE(detached.pixelColor(15, 15), QColor(255, 0, 0));
  EXPECT_TRUE(sink.take().empty());
}

TEST_F(SurfaceWidgetTest, DefaultMenuRunnerIsReplaceable) {
  QString seen;
  set_context_menu_runner([&](QMenu& menu, const QPoint&) -> QAction* {
    seen = menu.actions()[0]->text();
    return menu.actions()[0];
  });
  EXPECT_EQ(window->runContextMenu(1, 1, {{"Cut", 7}, {"", 0}}), 7);
  EXPECT_EQ(seen, "Cut");
  set_context_menu_runner({});
}

// Text held to its cells is squeezed sideways when the font draws it wider, and drawn as it is
// when it fits.
TEST(QtSurfacePlatformTest, TextInCellsStaysInItsCells) {
  auto font = qt_surface_platform().openFont("No Such Family", 14);
  const double advance = font->measure(FontFace::Normal, "WWW");
  ASSERT_GT(advance, 12);
  // The rightmost column with ink, -1 for none.
  const auto inkRight = [&](double width, bool inCells) {
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter qp(&image);
      auto painter = make_qt_painter(qp);
      if (inCells) {
        painter->drawTextInCells(*font, FontFace::Normal, 10, 5, "WWW", width, Rgba{1, 1, 1, 1});
      } else {
        painter->drawText(*font, FontFace::Normal, 10, 5, "WWW", Rgba{1, 1, 1, 1});
      }
    }
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) > 60) right = std::max(right, x);
      }
    }
    return right;
  };
  const int natural = inkRight(0, false);
  EXPECT_GT(natural, 10 + advance - 4);
  EXPECT_EQ(inkRight(advance + 20, true), natural);  // room enough: drawn as it is
  const int squeezed = inkRight(12, true);
  EXPECT_GT(squeezed, 10 + 6);
  EXPECT_LE(squeezed, 10 + 12);
}

// Runs are drawn from shaped glyphs kept across frames; every pixel must be what QPainter's own
// text drawing gives for the same text, face, colour and place, the first time and from the
// cache, whatever the script, fallback font or fractional position.
TEST(QtSurfacePlatformTest, TextDrawsAsQPainterDrawsIt) {
  auto font = qt_surface_platform().openFont("No Such Family", 13);
  struct Case {
    const char* text;
    FontFace face;
    double x, y;
  };
  const Case cases[] = {
      {"{\"name\": \"item 12\",", FontFace::Normal, 10, 4},
      {"  \"qty\": 1234567890  ", FontFace::Bold, 10.3, 4.7},
      {"// a comment", FontFace::Italic, 33.828125, 21.5},
      {"caf\xC3\xA9 e\xCC\x81", FontFace::Normal, 7.8, 0.25},                    // é both ways
      {"\xE6\xBC\xA2\xE5\xAD\x97 kanji", FontFace::Normal, 2.1, 3},              // fallback font
      {"\xF0\x9F\x98\x80 ok", FontFace::Normal, 0.9, 3},                         // emoji
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 abc", FontFace::Normal, 5, 3},  // right to left
      {"abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D  ", FontFace::Bold, 5, 3},
      {"-x", FontFace::Normal, -3.3, 2},
  };
  const Rgba color{0.85f, 0.55f, 0.2f, 1};
  const auto render = [&](const Case& c, bool ours, qreal scale) {
    QImage image(static_cast<int>(260 * scale), static_cast<int>(40 * scale), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter qp(&image);
    qp.translate(3, 2);  // as a child widget's painter is
    if (ours) {
      make_qt_painter(qp)->drawText(*font, c.face, c.x, c.y, c.text, color);
    } else {
      QFont face(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
      if (QFontDatabase::hasFamily(QStringLiteral("JetBrains Mono")))
        face.setFamily("JetBrains Mono");
      face.setStyleHint(QFont::Monospace);
      face.setPixelSize(13);
      face.setWeight(c.face == FontFace::Bold ? QFont::Bold : QFont::Normal);
      face.setItalic(c.face == FontFace::Italic);
      face.setStretch(QFont::Unstretched);
      qp.setFont(face);
      qp.setPen(QColor::fromRgbF(color.r, color.g, color.b));
      qp.drawText(QPointF(c.x, c.y + QFontMetricsF(face).ascent()), QString::fromUtf8(c.text));
    }
    return image;
  };
  // A screen of twice the pixel density draws the same runs at twice the detail.
  for (const qreal scale : {1.0, 2.0}) {
    for (const Case& c : cases) {
      const QImage expected = render(c, false, scale);
      EXPECT_EQ(render(c, true, scale), expected) << c.text << " (first time) x" << scale;
      EXPECT_EQ(render(c, true, scale), expected) << c.text << " (from the cache) x" << scale;
    }
  }
  // Runs drawn once scroll away and make room: a run kept among the older ones, and one dropped
  // and shaped again, still draw as QPainter draws them.
  const auto drawMany = [&](int count, int from) {
    QImage scratch(400, 20, QImage::Format_RGB32);
    QPainter qp(&scratch);
    auto painter = make_qt_painter(qp);
    for (int i = from; i < from + count; ++i) {
      painter->drawText(*font, FontFace::Normal, 0, 0, "line " + std::to_string(i), color);
    }
  };
  const Case& kept = cases[1];
  const QImage expected = render(kept, false, 1);
  drawMany(5000, 0);
  EXPECT_EQ(render(kept, true, 1), expected) << "kept among the older runs";
  drawMany(10000, 5000);
  EXPECT_EQ(render(kept, true, 1), expected) << "dropped and shaped again";
}

TEST(QtSurfacePlatformTest, ClipboardAndFonts) {
  SurfacePlatform& platform = qt_surface_platform();
  platform.writeClipboard(
      "a\xF0\x9F\x98\x80"
      "b");
  auto units = platform.readClipboard();
  ASSERT_TRUE(units);
  EXPECT_EQ(*units, u"a\U0001F600b");
  QApplication::clipboard()->clear();
  EXPECT_FALSE(platform.readClipboard());

  auto missing = platform.openFont("No Such Family", 14);
  EXPECT_FALSE(missing->metrics());
  EXPECT_GT(missing->measure(FontFace::Normal, "M"), 0);
  EXPECT_EQ(missing->measure(FontFace::Italic, ""), 0);
}

}  // namespace
}  // namespace korvane::platform::surface
