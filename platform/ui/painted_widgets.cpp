#include "platform/ui/painted_widgets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ui/image_cache.h"

namespace korvane::platform::detail {
QColor toQColor(const UiColor& c) {
  auto channel = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return QColor(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

void Painted::setSurface(const Surface& surface) {
  surface_ = surface;
  // A container whose surface covers every one of its pixels tells Qt so: what lies beneath it
  // (its parents' fills, the window's background) is then not painted first, only to be painted
  // over. Each of those was a fill of the whole window in the first frame.
  auto opaque = [](const UiColor& c) { return toQColor(c).alpha() == 255; };
  bool covers = paintsWholeRect() && surface.radius <= 0 &&
                (surface.gradient ? opaque(surface.gradient->from) && opaque(surface.gradient->to)
                                  : surface.fill && opaque(*surface.fill));
  self()->setAttribute(Qt::WA_OpaquePaintEvent, covers);
  self()->update();
}

namespace {

// A gradient running left to right has the same pixels in every row, yet Qt works each pixel of
// every row out anew: some 13 instructions a pixel, which made a full-width header the costliest
// fill of the first frame. Here Qt fills one row and the rows are copied from it, blended over
// what lies beneath as the fill would be. Not for rounded corners, nor where the painter scales (a
// high-density screen), whose rows Qt works out differently; answers false where it did nothing.
// A part painted again now matches the rest, which Qt's fill, working from the part's left edge,
// missed by a step here and there.
bool fillRowsFromOne(QPainter& p, const QRect& rect, const QRect& painted, const QBrush& brush) {
  const QTransform device = p.deviceTransform();
  const qreal dx = device.dx(), dy = device.dy();
  if (device.type() > QTransform::TxTranslate || dx != std::floor(dx) || dy != std::floor(dy)) {
    return false;
  }
  const int left = rect.left() + static_cast<int>(dx);
  if (left < 0 || painted.isEmpty()) return false;
  // The row is Qt's own fill through the painter's transform, only moved up so that the painted
  // row lands on row 0: each pixel is worked out from the same numbers as in the whole fill.
  // Its image starts at the device's left edge for that reason.
  QImage row(left + rect.width(), 1, QImage::Format_ARGB32_Premultiplied);
  if (row.isNull()) return false;
  row.fill(Qt::transparent);
  {
    QPainter rowPainter(&row);
    rowPainter.setTransform(QTransform::fromTranslate(dx, -painted.top()));
    rowPainter.fillRect(rect, brush);
  }
  constexpr int kRows = 16;
  const int width = painted.width();
  QImage block(width, std::min(kRows, painted.height()), QImage::Format_ARGB32_Premultiplied);
  if (block.isNull()) return false;
  const uchar* source = row.constScanLine(0) + (left + painted.left() - rect.left()) * 4;
  for (int y = 0; y < block.height(); ++y) std::memcpy(block.scanLine(y), source, width * 4);
  for (int top = painted.top(); top <= painted.bottom(); top += block.height()) {
    const int rows = std::min(block.height(), painted.bottom() + 1 - top);
    p.drawImage(QPoint(painted.left(), top), block, QRect(0, 0, width, rows));
  }
  return true;
}

}  // namespace

void Painted::paintSurface(QWidget* target, const QRect& rect, const QRect& dirty) const {
  if (!surface_.fill && !surface_.gradient) return;
  QBrush brush;
  if (surface_.gradient) {
    const UiGradient& g = *surface_.gradient;
    // Direction 1 runs left to right, anything else top to bottom; stops span the whole rect.
    bool horizontal = g.direction == 1;
    QLinearGradient gradient(0, 0, horizontal ? 1 : 0, horizontal ? 0 : 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, toQColor(g.from));
    gradient.setColorAt(1, toQColor(g.to));
    brush = QBrush(gradient);
  } else {
    brush = QBrush(toQColor(*surface_.fill));
  }
  QPainter p(target);
  // No wider than half the shorter side, so a small widget becomes a pill, not a blob.
  double radius = std::min({surface_.radius, rect.width() / 2.0, rect.height() / 2.0});
  const QRect painted = rect.intersected(dirty);
  if (surface_.gradient && surface_.gradient->direction == 1 && radius <= 0 &&
      fillRowsFromOne(p, rect, painted, brush)) {
    return;
  }
  if (radius > 0) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
  }
  // Qt fills a shape taller than about 96 rows on its GUI thread pool, which the first frame would
  // start (three threads) and wait for. Band by band the fill stays on this thread, and the
  // pixels are the same. Only the bands being painted: the card of a value of megabytes is
  // millions of rows tall.
  constexpr int kBand = 64;
  for (int top = painted.top(); top <= painted.bottom(); top += kBand) {
    if (rect.height() > kBand) p.setClipRect(QRect(rect.left(), top, rect.width(), kBand));
    if (radius > 0) {
      p.drawRoundedRect(QRectF(rect), radius, radius);
    } else {
      p.fillRect(rect, brush);
    }
  }
}

void SurfaceWidget::paintEvent(QPaintEvent* event) {
  paintSurface(this, rect(), event->rect());
}

namespace {

// Lays `layout` out in lines `width` wide, broken to fit when `wrap` (otherwise one line per
// paragraph), and answers the height it takes: line heights plus the font's leading between
// lines, as labels space them.
int layOutLines(QTextLayout& layout, qreal width, bool wrap, Qt::Alignment alignment,
                Qt::LayoutDirection direction, qreal* widest = nullptr) {
  QTextOption option(alignment);
  option.setTextDirection(direction);
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  const qreal leading = std::max<qreal>(0, QFontMetricsF(layout.font()).leading());
  qreal y = 0, maxWidth = 0;
  layout.beginLayout();
  for (bool first = true;; first = false) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (!first) y += leading;
    line.setPosition(QPointF(0, y));
    y += line.height();
    maxWidth = std::max(maxWidth, line.naturalTextWidth());
  }
  layout.endLayout();
  if (widest) *widest = maxWidth;
  return static_cast<int>(std::ceil(y));
}

// A layout that keeps its shaped glyphs once laid out (by default they are dropped), to be
// drawn later without shaping the text again.
std::unique_ptr<QTextLayout> keptLayout(const QString& text, const QFont& font) {
  auto layout = std::make_unique<QTextLayout>(text, font);
  layout->setCacheEnabled(true);
  return layout;
}

// A text about this many characters wide keeps its whole width beside a long one.
constexpr int kWholeChars = 16;

Qt::LayoutDirection directionOf(const QString& text) {
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace

void TextWidget::setTextColor(const QColor& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  update();
}

QString TextBlock::layoutText() const {
  QString out = text_;
  out.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return out;
}

void TextBlock::measure(const QString& text, const QFont& font) const {
  if (measured_ && text_ == text && font_ == font) return;
  text_ = text;
  font_ = font;
  measured_ = true;
  wrapWidth_ = -1;
  wrapLayout_.reset();
  naturalLayout_ = keptLayout(layoutText(), font_);
  qreal widest = 0;
  naturalHeight_ =
      layOutLines(*naturalLayout_, 1e6, false, Qt::AlignLeft, directionOf(text_), &widest);
  naturalWidth_ = static_cast<int>(std::ceil(widest));
  QFontMetrics metrics(font_);
  lineHeight_ = metrics.height();
  minimumWidth_ = metrics.averageCharWidth() * kWholeChars;
}

int TextBlock::heightFor(int width) const {
  if (width >= naturalWidth_) return naturalHeight_;
  if (width != wrapWidth_) {
    wrapLayout_ = keptLayout(layoutText(), font_);
    wrapHeight_ =
        layOutLines(*wrapLayout_, std::max(width, 1), true, Qt::AlignLeft, directionOf(text_));
    wrapWidth_ = width;
  }
  return wrapHeight_;
}

QTextLayout* TextBlock::measuredLayoutFor(const QRect& area, Qt::Alignment align,
                                          Qt::LayoutDirection direction) const {
  // Measured left-aligned: as painted only when painting aligns left too.
  // (A visual alignment carries AlignAbsolute: it says nothing about where lines go.)
  Qt::Alignment horizontal = align & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
  if (direction != Qt::LeftToRight || horizontal != Qt::AlignLeft) return nullptr;
  if (area.width() >= naturalWidth_) return naturalLayout_.get();
  return area.width() == wrapWidth_ ? wrapLayout_.get() : nullptr;
}

void TextBlock::paint(QPainter& painter, const QRect& area, Qt::Alignment alignment) const {
  if (text_.isEmpty()) return;
  // Right-to-left text keeps to the trailing edge, as a label would place it.
  Qt::LayoutDirection direction = directionOf(text_);
  Qt::Alignment align = QStyle::visualAlignment(direction, alignment);
  QTextLayout* layout = measuredLayoutFor(area, align, direction);
  std::optional<QTextLayout> own;
  int height = 0;
  if (layout) {
    height = area.width() >= naturalWidth_ ? naturalHeight_ : wrapHeight_;
  } else {
    // With room enough, the same unbroken lines that were measured; otherwise broken as
    // heightFor broke them.
    layout = &own.emplace(layoutText(), font_);
    bool wrap = area.width() < naturalWidth_;
    height = layOutLines(*layout, std::max(area.width(), 1), wrap, align & Qt::AlignHorizontal_Mask,
                         direction);
  }
  int top = area.top();
  if (align & Qt::AlignVCenter) {
    top += (area.height() - height) / 2;
  } else if (align & Qt::AlignBottom) {
    top += area.height() - height;
  }
  layout->draw(&painter, QPointF(area.left(), top));
}

const TextBlock& TextWidget::block() const {
  block_.measure(text(), font());
  return block_;
}

void TextWidget::setSingleLine() {
  singleLine_ = true;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(false);
  setSizePolicy(policy);
  updateGeometry();
}

QSize TextWidget::sizeHint() const {
  const TextBlock& b = block();
  QMargins m = contentsMargins();
  if (singleLine_) return QSize(b.naturalSize().width(), b.lineHeight()).grownBy(m);
  return b.naturalSize().grownBy(m);
}

QSize TextWidget::minimumSizeHint() const {
  // Narrower than its text it wraps, so its column decides its width, not the text. A short
  // text (a field's key beside a long value) stays whole: a row gives up the same share of
  // every text's width, and would otherwise cut a short one down to nothing.
  const TextBlock& b = block();
  QMargins m = contentsMargins();
  if (singleLine_) return QSize(0, b.lineHeight()).grownBy(m);
  return b.minimumSize().grownBy(m);
}

int TextWidget::heightForWidth(int width) const {
  const TextBlock& b = block();
  QMargins m = contentsMargins();
  if (singleLine_) return b.lineHeight() + m.top() + m.bottom();
  return b.heightFor(width - m.left() - m.right()) + m.top() + m.bottom();
}

void TextWidget::paintEvent(QPaintEvent* event) {
  paintSurface(this, rect(), event->rect());
  QString shown = text();
  if (shown.isEmpty()) return;
  QRect area = contentsRect();
  if (singleLine_) {
    // Line breaks and line separators alike show as spaces.
    QString line = shown;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QChar::LineSeparator, QLatin1Char(' '));
    Qt::Alignment align = QStyle::visualAlignment(directionOf(shown), alignment());
    QPainter p(this);
    p.setPen(textColor_ ? *textColor_ : palette().color(foregroundRole()));
    p.drawText(area, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine,
               fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
    return;
  }
  const TextBlock& b = block();
  QPainter p(this);
  p.setPen(textColor_ ? *textColor_ : palette().color(foregroundRole()));
  b.paint(p, area, alignment());
}

ImageWidget::ImageWidget(const QString& path) : pixmap_(loadPixmap(path)) {}

QSize ImageWidget::sizeHint() const {
  return pixmap_.isNull() ? QSize(0, 0) : pixmap_.size();
}

void ImageWidget::paintEvent(QPaintEvent* event) {
  paintSurface(this, rect(), event->rect());
  if (pixmap_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), pixmap_);
}

void ButtonWidget::setLook(bool ownLook, const QMargins& padding) {
  if (ownLook == ownLook_ && padding == padding_) return;
  if (!ownLook && ownLook_ && textColor_) {
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, *textColor_);
    setPalette(pal);
  }
  ownLook_ = ownLook;
  padding_ = padding;
  updateGeometry();
  update();
}

void ButtonWidget::setTextColor(const QColor& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  if (!ownLook_) {
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
  }
  update();
}

QSize ButtonWidget::sizeHint() const {
  QSize base;
  if (ownLook_) {
    // The label's own extent; an empty label is as wide as the style would make it.
    QString label = text().isEmpty() ? QStringLiteral("XXXX") : text();
    base = fontMetrics().size(Qt::TextShowMnemonic, label);
  } else {
    base = QPushButton::sizeHint();
  }
  return base.grownBy(padding_);
}

void ButtonWidget::setFrameColors(const QColor& face, const QColor& border) {
  face_ = face;
  border_ = border;
  update();
}

void ButtonWidget::paintFramed() {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor face = *face_;
  if (isDown()) {
    face = face.darker(120);
  } else if (underMouse() && isEnabled()) {
    face = face.lighter(115);
  }
  p.setPen(QPen(*border_, 1));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  QColor label = textColor_ ? *textColor_ : palette().color(QPalette::ButtonText);
  if (!isEnabled()) label.setAlphaF(label.alphaF() * 0.5);
  p.setPen(label);
  p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void ButtonWidget::paintEvent(QPaintEvent* event) {
  if (!ownLook_ && face_ && border_) {
    paintFramed();
    return;
  }
  if (!ownLook_) {
    QPushButton::paintEvent(event);
    return;
  }
  paintSurface(this, rect(), event->rect());
  QPainter p(this);
  p.setPen(textColor_ ? *textColor_ : palette().color(QPalette::ButtonText));
  // Squeezed below its label's width (a narrow column), the label keeps its start.
  QRect area = rect().marginsRemoved(padding_);
  QString label = text();
  if (fontMetrics().horizontalAdvance(label) > area.width())
    label = fontMetrics().elidedText(label, Qt::ElideRight, area.width(), Qt::TextShowMnemonic);
  p.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, label);
  if (hasFocus()) {
    // The style decides whether focus shows (with Fusion: only when reached by keyboard).
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

namespace {

// The application's style, drawing tall scroll bars band by band, each band into an image of its
// own: Qt fills a shape taller than about 96 rows on its GUI thread pool (and waits for it), and
// each repaint of a bar as tall as its view did so for its groove and edges. An image bounds every
// fill and every clip the style sets, and each band is the bar's own drawing of those rows; laid
// on the bar only when every pixel is opaque, they come out as one drawing does. Otherwise (a
// translucent groove, a fractional pixel ratio) the bar is drawn in one go.
class BandedBarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;

 private:
  bool drawInBands(const QStyleOptionComplex* option, QPainter* painter, const QRect& dirty,
                   const QWidget* widget) const;
};

// A scroll bar repainted only when what it shows has changed. Showing a list in place of one as
// long moves the range away and back (rows are first guessed, then measured), and a bar as tall
// as its view is not cheap to paint.
class SteadyScrollBar : public QScrollBar {
 public:
  explicit SteadyScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {
    // One for every bar, kept for the life of the program (a style outlives its widgets); none
    // when the application's style cannot be made again by its name.
    static QStyle* banded = []() -> QStyle* {
      QStyle* base = QStyleFactory::create(QApplication::style()->name());
      return base ? new BandedBarStyle(base) : nullptr;
    }();
    if (banded) setStyle(banded);
  }

  // What is being painted, while it is.
  std::optional<QRect> painting() const { return painting_; }

 protected:
  // A change of range, value or steps is looked at once the events of the moment are handled,
  // still ahead of painting (posted at a higher priority than the repaint request).
  void sliderChange(SliderChange) override {
    if (checkPosted_) return;
    checkPosted_ = true;
    QCoreApplication::postEvent(this, new QEvent(checkEvent()), Qt::NormalEventPriority);
  }

  bool event(QEvent* event) override {
    if (event->type() != checkEvent()) return QScrollBar::event(event);
    checkPosted_ = false;
    if (!painted_ || *painted_ != look()) update();
    return true;
  }

  void paintEvent(QPaintEvent* event) override {
    painting_ = event->rect();
    QScrollBar::paintEvent(event);
    painting_.reset();
    // A part repainted with another look leaves the rest showing the old one.
    if ((QRegion(rect()) - event->region()).isEmpty()) {
      painted_ = look();
    } else if (painted_ && *painted_ != look()) {
      painted_.reset();
    }
  }

 private:
  // What a slider change can alter in the painting.
  struct Look {
    QRect rect;
    int minimum, maximum, position, value, singleStep, pageStep;
    bool upsideDown;
    Qt::Orientation orientation;
    bool operator==(const Look&) const = default;
  };

  Look look() const {
    QStyleOptionSlider o;
    initStyleOption(&o);
    return {o.rect,       o.minimum,  o.maximum,    o.sliderPosition, o.sliderValue,
            o.singleStep, o.pageStep, o.upsideDown, o.orientation};
  }

  static QEvent::Type checkEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  std::optional<Look> painted_;
  std::optional<QRect> painting_;
  bool checkPosted_ = false;
};

void BandedBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  const auto* bar = dynamic_cast<const SteadyScrollBar*>(widget);
  std::optional<QRect> dirty = bar ? bar->painting() : std::nullopt;
  if (control != CC_ScrollBar || !dirty || !drawInBands(option, painter, *dirty, widget)) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }
}

bool BandedBarStyle::drawInBands(const QStyleOptionComplex* option, QPainter* painter,
                                 const QRect& dirty, const QWidget* widget) const {
  // Rows of the device; Qt keeps a fill of fewer than 96 on the painting thread.
  constexpr int kBandRows = 64;
  const QRect rect = option->rect;
  const qreal ratio = painter->device()->devicePixelRatio();
  const int scale = static_cast<int>(ratio);
  if (scale != ratio || scale < 1 || !painter->transform().isIdentity() ||
      painter->opacity() != 1 ||
      painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter->hasClipping()) {
    return false;
  }
  const int band = std::max(kBandRows / scale, 1);
  const QRect painted = rect & dirty;
  if (rect.height() * scale < 96 || painted.isEmpty()) return false;
  std::vector<std::pair<int, QImage>> bands;
  for (int top = painted.top(); top <= painted.bottom(); top += band) {
    const int rows = std::min(band, painted.bottom() + 1 - top);
    QImage image(rect.width() * scale, rows * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(painter->pen());
    p.setBrush(painter->brush());
    p.setFont(painter->font());
    p.setBackground(painter->background());
    p.setBackgroundMode(painter->backgroundMode());
    p.setLayoutDirection(painter->layoutDirection());
    p.setRenderHints(painter->renderHints());
    p.translate(-rect.left(), -top);
    QProxyStyle::drawComplexControl(CC_ScrollBar, option, &p, widget);
    p.end();
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(line[x]) != 255) return false;
      }
    }
    bands.emplace_back(top, std::move(image));
  }
  for (const auto& [top, image] : bands) painter->drawImage(QPoint(rect.left(), top), image);
  return true;
}

}  // namespace

ScrollWidget::ScrollWidget() {
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
}

void ScrollWidget::paintEvent(QPaintEvent* event) {
  paintSurface(viewport(), viewport()->rect(), event->rect());
}

}  // namespace korvane::platform::detail
