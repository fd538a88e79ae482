#include "platform/ui/painted_widgets.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

namespace korvane::platform::detail {
QColor toQColor(const UiColor& c) {
  auto channel = [](double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return QColor(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

void Painted::setSurface(const Surface& surface) {
  surface_ = surface;
  self()->update();
}

void Painted::paintSurface(QWidget* target, const QRect& rect) const {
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
  if (surface_.radius <= 0) {
    p.fillRect(rect, brush);
    return;
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  // No wider than half the shorter side, so a small widget becomes a pill, not a blob.
  double radius = std::min({surface_.radius, rect.width() / 2.0, rect.height() / 2.0});
  p.drawRoundedRect(QRectF(rect), radius, radius);
}

void SurfaceWidget::paintEvent(QPaintEvent*) {
  paintSurface(this, rect());
}

void TextWidget::setTextColor(const QColor& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  update();
}

void TextWidget::paintEvent(QPaintEvent* event) {
  paintSurface(this, rect());
  if (!textColor_) {
    QLabel::paintEvent(event);
    return;
  }
  // What the label paints for plain text, with our colour: right-to-left text keeps to the
  // trailing edge as the label would place it.
  if (text().isEmpty()) return;
  Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  int flags = int(QStyle::visualAlignment(direction, alignment())) |
              (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  QPainter p(this);
  p.setPen(*textColor_);
  p.drawText(contentsRect(), flags, text());
}

ImageWidget::ImageWidget(const QString& path) : pixmap_(path) {}

QSize ImageWidget::sizeHint() const {
  return pixmap_.isNull() ? QSize(0, 0) : pixmap_.size();
}

void ImageWidget::paintEvent(QPaintEvent*) {
  paintSurface(this, rect());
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

void ButtonWidget::paintEvent(QPaintEvent* event) {
  if (!ownLook_) {
    QPushButton::paintEvent(event);
    return;
  }
  paintSurface(this, rect());
  QPainter p(this);
  p.setPen(textColor_ ? *textColor_ : palette().color(QPalette::ButtonText));
  p.drawText(rect().marginsRemoved(padding_), Qt::AlignCenter | Qt::TextShowMnemonic, text());
  if (hasFocus()) {
    // The style decides whether focus shows (with Fusion: only when reached by keyboard).
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void ScrollWidget::paintEvent(QPaintEvent*) {
  paintSurface(viewport(), viewport()->rect());
}

}  // namespace korvane::platform::detail
