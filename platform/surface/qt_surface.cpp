#include "platform/surface/qt_surface.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <unordered_map>
#include <utility>

#include "text/keyed_hash.h"

namespace korvane::platform::surface {
namespace {

ContextMenuRunner& menuRunner() {
  static ContextMenuRunner runner;
  return runner;
}

QColor toQColor(Rgba c) {
  auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

// The monospace font that stands in for a family that is not installed.
QString substituteFamily() {
  static const QString family = [] {
    if (QFontDatabase::hasFamily(QStringLiteral("JetBrains Mono"))) {
      return QStringLiteral("JetBrains Mono");
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  }();
  return family;
}

// Texts as keys, looked up by string_view without a copy. The texts drawn are a document's, which
// anyone may have stored: hashed under this run's key, none can be chosen to share a bucket.
template <typename Value>
using TextMap =
    std::unordered_map<std::string, Value, korvane::text::KeyedTextHash, std::equal_to<>>;

// One run of text shaped in one face: its glyphs, with the baseline at y = 0 and the pen at
// x = 0. Shaping (itemising, font fallback, HarfBuzz) costs far more than drawing the glyphs, and
// an editor repaints the same runs frame after frame.
struct ShapedText {
  QList<QGlyphRun> runs;
};

class QtFont final : public Font {
 public:
  QtFont(std::string_view family, double size) {
    QString name = QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
    installed_ = QFontDatabase::hasFamily(name);
    int pixels = std::max(1, static_cast<int>(std::lround(std::isfinite(size) ? size : 14)));
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      QFont font(installed_ ? name : substituteFamily());
      font.setStyleHint(QFont::Monospace);
      font.setPixelSize(pixels);
      font.setWeight(i == 1 ? QFont::Bold : QFont::Normal);
      font.setItalic(i == 2);
      font.setStretch(QFont::Unstretched);
      faces_[i] = font;
      metrics_[i] = std::make_unique<QFontMetricsF>(font);
    }
  }

  double measure(FontFace face, std::string_view utf8) const override {
    if (utf8.empty()) return 0;
    // Single characters are measured on every paint that draws them on their own: keep those.
    const bool small = utf8.size() <= kCachedBytes;
    auto& cache = advances_[index(face)];
    if (small) {
      if (auto it = cache.find(utf8); it != cache.end()) return it->second;
    }
    const double advance = metricsOf(face).horizontalAdvance(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (small) {
      if (cache.size() >= kCachedTexts) cache.clear();
      cache.emplace(std::string(utf8), advance);
    }
    return advance;
  }

  std::optional<FontMetrics> metrics() const override {
    if (!installed_) return std::nullopt;
    const QFontMetricsF& m = *metrics_[0];
    return FontMetrics{m.ascent(), m.descent(), m.leading()};
  }

  const QFont& font(FontFace face) const { return faces_[index(face)]; }
  const QFontMetricsF& metricsOf(FontFace face) const { return *metrics_[index(face)]; }

  // The text shaped in the face, as QPainter::drawText would shape it on one line, from a cache
  // of the runs drawn lately. Keyed by the exact text in this font's face: colours are the pen's
  // and positions the caller's, so nothing else can make an entry stale.
  const ShapedText& shaped(FontFace face, std::string_view utf8) const {
    ShapedCache& cache = shaped_[index(face)];
    if (auto it = cache.recent.find(utf8); it != cache.recent.end()) return it->second;
    if (auto it = cache.older.find(utf8); it != cache.older.end()) {
      // Still in use: back among the recent ones, without copying it.
      return cache.keep(cache.older.extract(it)).second;
    }
    return cache.keep(utf8, shape(face, utf8)).second;
  }

 private:
  static std::size_t index(FontFace face) {
    return face == FontFace::Bold ? 1 : face == FontFace::Italic ? 2 : 0;
  }

  // Two generations: when the recent ones fill up they become the older ones and the oldest go,
  // so what a screen keeps drawing stays while what scrolled away is dropped. Full by count or by
  // text (a run's glyphs take ~20 bytes a character): a few screens of runs either way.
  struct ShapedCache {
    TextMap<ShapedText> recent, older;
    std::size_t recentBytes = 0;
    TextMap<ShapedText>::value_type& keep(TextMap<ShapedText>::node_type node) {
      age(node.key().size());
      return *recent.insert(std::move(node)).position;
    }
    TextMap<ShapedText>::value_type& keep(std::string_view text, ShapedText shapedText) {
      age(text.size());
      return *recent.emplace(std::string(text), std::move(shapedText)).first;
    }
    void age(std::size_t adding) {
      if (recent.size() >= kShapedTexts || recentBytes + adding > kShapedBytes) {
        older = std::move(recent);
        recent = {};
        recentBytes = 0;
      }
      recentBytes += adding;
    }
  };

  ShapedText shape(FontFace face, std::string_view utf8) const {
    QTextLayout layout(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())),
                       font(face));
    // As QPainter::drawText lays out one line: in the direction of its first strong character,
    // never wrapped.
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setNumColumns(INT_MAX);
    layout.endLayout();
    ShapedText result;
    if (!line.isValid()) return result;
    result.runs = line.glyphRuns();
    // The line puts its baseline one ascent down; the runs are kept with it at 0.
    const QPointF up(0, -line.ascent());
    for (QGlyphRun& run : result.runs) {
      QList<QPointF> positions = run.positions();
      for (QPointF& position : positions) position += up;
      run.setPositions(positions);
    }
    return result;
  }

  static constexpr std::size_t kCachedBytes = 32;
  static constexpr std::size_t kCachedTexts = 8192;
  static constexpr std::size_t kShapedTexts = 4096;
  static constexpr std::size_t kShapedBytes = 64 * 1024;

  bool installed_ = false;
  std::array<QFont, 3> faces_;
  std::array<std::unique_ptr<QFontMetricsF>, 3> metrics_;
  mutable std::array<TextMap<double>, 3> advances_;
  mutable std::array<ShapedCache, 3> shaped_;
};

class QtPainter final : public Painter {
 public:
  explicit QtPainter(QPainter& painter) : p_(painter) {}

  void clear(Rgba color) override {
    QPaintDevice* device = p_.device();
    p_.fillRect(QRectF(0, 0, device->width(), device->height()), toQColor(color));
  }

  void fillRect(double x0, double y0, double x1, double y1, Rgba color) override {
    p_.fillRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized(), toQColor(color));
  }

  void drawLine(double x0, double y0, double x1, double y1, double width, Rgba color) override {
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setPen(QPen(toQColor(color), width));
    p_.drawLine(QPointF(x0, y0), QPointF(x1, y1));
    p_.setRenderHint(QPainter::Antialiasing, false);
  }

  void drawText(const Font& font, FontFace face, double x, double y, std::string_view utf8,
                Rgba color) override {
    auto* qtFont = dynamic_cast<const QtFont*>(&font);
    if (!qtFont || utf8.empty()) return;
    setPen(color);
    if (utf8.find('\n') != std::string_view::npos) {
      // Several lines (ghost text): laid out from the top-left corner, one under the other.
      p_.setFont(qtFont->font(face));
      p_.drawText(QRectF(x, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop,
                  QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
      return;
    }
    // One line, the common case: the baseline sits one ascent below y.
    drawShaped(*qtFont, face, QPointF(x, y + qtFont->metricsOf(face).ascent()), utf8);
  }

  void drawTextInCells(const Font& font, FontFace face, double x, double y, std::string_view utf8,
                       double width, Rgba color) override {
    auto* qtFont = dynamic_cast<const QtFont*>(&font);
    if (!qtFont || utf8.empty()) return;
    const double advance = qtFont->measure(face, utf8);
    if (!(width > 0) || !(advance > width)) return drawText(font, face, x, y, utf8, color);
    setPen(color);
    p_.save();
    p_.translate(x, y + qtFont->metricsOf(face).ascent());
    p_.scale(width / advance, 1);
    drawShaped(*qtFont, face, QPointF(0, 0), utf8);
    p_.restore();
  }

 private:
  void setPen(Rgba color) {
    const QColor qColor = toQColor(color);
    // Most runs share a colour with the one before; a new pen each time would cost an allocation.
    if (p_.pen().color() != qColor || p_.pen().style() != Qt::SolidLine || p_.pen().widthF() != 0) {
      p_.setPen(qColor);
    }
  }

  // The runs at `baseline`, placed as QPainter::drawText places them: it takes the pen position
  // to 1/64 pixel (toward zero) and adds each glyph's offset to that.
  void drawShaped(const QtFont& font, FontFace face, QPointF baseline, std::string_view utf8) {
    const auto fixed = [](double v) { return std::trunc(v * 64) / 64; };
    const QPointF at(fixed(baseline.x()), fixed(baseline.y()));
    for (const QGlyphRun& run : font.shaped(face, utf8).runs) p_.drawGlyphRun(at, run);
  }

  QPainter& p_;
};

// The hidden parent of windows not yet given a place.
QWidget* parkingParent() {
  static QPointer<QWidget> host;
  if (!host) host = new QWidget();
  return host;
}

class QtSurfaceWindow final : public SurfaceWindow {
 public:
  explicit QtSurfaceWindow(SurfaceWidget* widget) : widget_(widget) {}
  ~QtSurfaceWindow() override {
    if (widget_) {
      widget_->detachSink();
      widget_->hide();
      // Later, so that a view destroyed from inside the widget's own handler is safe.
      widget_->deleteLater();
    }
  }

  void detachSink() override {
    if (widget_) widget_->detachSink();
  }
  void requestRepaint() override {
    if (widget_) widget_->update();
  }
  double dpiScale() const override { return 1; }  // Qt positions are already logical pixels

  void setParent(std::uint64_t parent) override {
    auto* parentWidget = reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(parent));
    if (!widget_ || !parentWidget) return;
    widget_->setParent(parentWidget);
    widget_->setGeometry(parentWidget->rect());
    widget_->show();
  }

  std::uint64_t nativeHandle() const override {
    return reinterpret_cast<std::uintptr_t>(widget_.data());
  }

  int runContextMenu(double x, double y, const std::vector<MenuItem>& items) override {
    if (!widget_) return 0;
    QMenu menu(widget_);
    for (const MenuItem& item : items) {
      if (item.label.empty()) {
        menu.addSeparator();
      } else {
        menu.addAction(QString::fromStdString(item.label))->setData(item.id);
      }
    }
    QPoint at = widget_->mapToGlobal(QPointF(x, y).toPoint());
    QAction* chosen = menuRunner() ? menuRunner()(menu, at) : menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
  }

 private:
  QPointer<SurfaceWidget> widget_;
};

class QtSurfacePlatform final : public SurfacePlatform {
 public:
  std::unique_ptr<SurfaceWindow> createWindow(std::uint64_t parent, int width, int height,
                                              InputSink& sink) override {
    auto* parentWidget = reinterpret_cast<QWidget*>(static_cast<std::uintptr_t>(parent));
    auto* widget = new SurfaceWidget(parentWidget ? parentWidget : parkingParent(), &sink);
    if (parentWidget) {
      widget->setGeometry(parentWidget->rect());
    } else {
      widget->resize(std::max(width, 0), std::max(height, 0));
    }
    widget->show();
    return std::make_unique<QtSurfaceWindow>(widget);
  }

  std::unique_ptr<Font> openFont(std::string_view family, double size) override {
    return std::make_unique<QtFont>(family, size);
  }

  void writeClipboard(std::string_view utf8) override {
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }

  std::optional<std::u16string> readClipboard() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    QString text = data->text();
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
  }
};

SurfaceKey toSurfaceKey(int key) {
  switch (key) {
    case Qt::Key_Backspace:
      return SurfaceKey::Backspace;
    case Qt::Key_Tab:
      return SurfaceKey::Tab;
    case Qt::Key_Backtab:
      return SurfaceKey::Backtab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return SurfaceKey::Return;
    case Qt::Key_Escape:
      return SurfaceKey::Escape;
    case Qt::Key_End:
      return SurfaceKey::End;
    case Qt::Key_Home:
      return SurfaceKey::Home;
    case Qt::Key_Left:
      return SurfaceKey::Left;
    case Qt::Key_Up:
      return SurfaceKey::Up;
    case Qt::Key_Right:
      return SurfaceKey::Right;
    case Qt::Key_Down:
      return SurfaceKey::Down;
    case Qt::Key_Delete:
      return SurfaceKey::Delete;
    case Qt::Key_PageUp:
      return SurfaceKey::PageUp;
    case Qt::Key_PageDown:
      return SurfaceKey::PageDown;
    case Qt::Key_F3:
      return SurfaceKey::F3;
    case Qt::Key_A:
      return SurfaceKey::A;
    case Qt::Key_C:
      return SurfaceKey::C;
    case Qt::Key_D:
      return SurfaceKey::D;
    case Qt::Key_F:
      return SurfaceKey::F;
    case Qt::Key_G:
      return SurfaceKey::G;
    case Qt::Key_H:
      return SurfaceKey::H;
    case Qt::Key_L:
      return SurfaceKey::L;
    case Qt::Key_V:
      return SurfaceKey::V;
    case Qt::Key_X:
      return SurfaceKey::X;
    case Qt::Key_Y:
      return SurfaceKey::Y;
    case Qt::Key_Z:
      return SurfaceKey::Z;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return SurfaceKey::BracketLeft;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return SurfaceKey::BracketRight;
    default:
      return SurfaceKey::Other;
  }
}

KeyModifiers toModifiers(Qt::KeyboardModifiers m) {
  return KeyModifiers{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                      m.testFlag(Qt::AltModifier)};
}

}  // namespace

SurfacePlatform& qt_surface_platform() {
  static QtSurfacePlatform platform;
  return platform;
}

void set_context_menu_runner(ContextMenuRunner runner) {
  menuRunner() = std::move(runner);
}

std::unique_ptr<Painter> make_qt_painter(QPainter& painter) {
  return std::make_unique<QtPainter>(painter);
}

SurfaceWidget::SurfaceWidget(QWidget* parent, InputSink* sink) : QWidget(parent), sink_(sink) {
  setObjectName(QStringLiteral("QuarnEditorView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAutoFillBackground(false);
  setCursor(Qt::IBeamCursor);
  // Focus comes only from a left press (below) or from the program.
  setFocusPolicy(Qt::TabFocus);
}

bool SurfaceWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride && sink_) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (sink_->takesKey(toSurfaceKey(key->key()), toModifiers(key->modifiers()))) {
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

bool SurfaceWidget::focusNextPrevChild(bool) {
  return false;
}  // Tab is the editor's

void SurfaceWidget::keyPressEvent(QKeyEvent* event) {
  if (!sink_) return QWidget::keyPressEvent(event);
  KeyModifiers modifiers = toModifiers(event->modifiers());
  if (sink_->keyDown(toSurfaceKey(event->key()), modifiers)) {
    event->accept();
    return;
  }
  const QString text = event->text();
  if (text.isEmpty() || modifiers.ctrl || modifiers.alt) return QWidget::keyPressEvent(event);
  QPointer<SurfaceWidget> self(this);
  for (char32_t cp : text.toUcs4()) {
    if (!self || !sink_) break;
    sink_->character(cp);
  }
  event->accept();
}

void SurfaceWidget::inputMethodEvent(QInputMethodEvent* event) {
  if (sink_) {
    for (char32_t cp : event->commitString().toUcs4()) {
      if (!sink_) break;
      sink_->character(cp);
    }
  }
  event->accept();
}

void SurfaceWidget::mousePressEvent(QMouseEvent* event) {
  if (!sink_) return;
  const QPointF pos = event->position();
  const bool third = event->button() == Qt::LeftButton && followsDoubleClick(pos);
  sinceDoubleClick_.invalidate();
  multiClickAt_.reset();
  if (third) multiClickAt_ = pos;
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    sink_->leftButtonDown(pos.x(), pos.y(), third ? 3 : 1, toModifiers(event->modifiers()));
  } else if (event->button() == Qt::RightButton) {
    sink_->rightButtonDown(pos.x(), pos.y());
  }
  event->accept();
}

// Qt reports the second press of a double click here instead of as a press.
void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  sinceDoubleClick_.invalidate();
  multiClickAt_.reset();
  if (sink_ && event->button() == Qt::LeftButton) {
    const QPointF pos = event->position();
    doubleClickAt_ = pos;
    multiClickAt_ = pos;
    sinceDoubleClick_.start();
    setFocus(Qt::MouseFocusReason);
    sink_->leftButtonDown(pos.x(), pos.y(), 2, toModifiers(event->modifiers()));
  }
  event->accept();
}

// Qt has no triple-click event: a press soon after a double click and near it makes one, by the
// platform's own double-click interval and distance.
bool SurfaceWidget::followsDoubleClick(QPointF pos) const {
  const QStyleHints* hints = QGuiApplication::styleHints();
  return sinceDoubleClick_.isValid() &&
         sinceDoubleClick_.elapsed() < hints->mouseDoubleClickInterval() &&
         (pos - doubleClickAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  // A hand's shake after a double or triple click is no drag: it would shrink the selected word
  // or line to the pointer.
  if (multiClickAt_) {
    if ((pos - *multiClickAt_).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance()) {
      event->accept();
      return;
    }
    multiClickAt_.reset();
    sinceDoubleClick_.invalidate();  // a drag ends the clicks
  }
  if (sink_ && event->buttons().testFlag(Qt::LeftButton)) sink_->leftButtonDrag(pos.x(), pos.y());
  event->accept();
}

void SurfaceWidget::wheelEvent(QWheelEvent* event) {
  int delta = event->angleDelta().y();
  int sideways = event->angleDelta().x();
  // Shift turns the wheel sideways.
  if (sideways == 0 && event->modifiers().testFlag(Qt::ShiftModifier)) std::swap(delta, sideways);
  if (sink_ && delta != 0) sink_->wheel(delta);
  if (sink_ && sideways != 0) sink_->wheelSideways(sideways);
  event->accept();
}

void SurfaceWidget::focusInEvent(QFocusEvent*) {
  if (sink_) sink_->focusChanged(true);
}

void SurfaceWidget::focusOutEvent(QFocusEvent*) {
  if (sink_) sink_->focusChanged(false);
}

void SurfaceWidget::resizeEvent(QResizeEvent*) {
  if (sink_) sink_->resized(width(), height());
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!painter.isActive()) {
    std::cerr << "Failed to create render target: the widget cannot be painted\n";
    return;
  }
  if (!sink_) {
    painter.fillRect(rect(), palette().window());
    return;
  }
  QtPainter qtPainter(painter);
  sink_->paint(qtPainter);
}

}  // namespace korvane::platform::surface
