/*
 * Shows a very long text by cutting it into lines of equal character count and drawing those in
 * the painted area. findLineBreaks locates the line breaks once per text; lineStarts combines them
 * with a width into line offsets and keeps the results for two widths. heightForWidth and
 * paintEvent both read these offsets, so the height given to the layout matches the lines drawn.
 */
#include "platform/ui/long_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace korvane::platform::detail {

std::shared_ptr<const LineBreaks> findLineBreaks(QStringView text) {
  auto breaks = std::make_shared<LineBreaks>();
  for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0;
       at = text.indexOf(QLatin1Char('\n'), at + 1)) {
    breaks->push_back(at);
  }
  return breaks;
}

LongTextWidget::LongTextWidget(const QString& text, std::shared_ptr<const LineBreaks> breaks)
    : TextWidget(text), breaks_(std::move(breaks)) {
  // Breaks passed in are tied to the widget's own string by address and size, and lineStarts then
  // uses them unchecked, so they must belong to this very text. Without them the first lineStarts
  // call finds them.
  if (breaks_) {
    breaksText_ = this->text().constData();
    breaksSize_ = this->text().size();
  }
}

qreal LongTextWidget::charWidth() const {
  // Values are shown in the fixed-width font, where every character is this wide (a fraction of
  // a pixel counts: a line of a hundred characters would otherwise run past the edge).
  return std::max<qreal>(QFontMetricsF(font()).horizontalAdvance(QLatin1Char('M')), 1);
}

const std::vector<qsizetype>& LongTextWidget::lineStarts(int width) const {
  const QString& shown = text();
  // The text's storage identifies it: an unchanged text keeps its shared data.
  if (shown.constData() != brokenText_ || shown.size() != brokenSize_ || font() != brokenFont_) {
    brokenText_ = shown.constData();
    brokenSize_ = shown.size();
    brokenFont_ = font();
    // Callers ask for widths of at least 1, so -1 matches no request and forces a new cutting.
    for (Breaking& b : broken_) b.width = -1;
  }
  for (const Breaking& b : broken_) {
    if (b.width == width) return b.starts;
  }
  if (shown.constData() != breaksText_ || shown.size() != breaksSize_ || !breaks_) {
    breaks_ = findLineBreaks(shown);
    breaksText_ = shown.constData();
    breaksSize_ = shown.size();
  }
  // The older result moves to the front and is overwritten, reusing its storage. A reference
  // returned earlier may then show other lines, so it must not be held across a call with another
  // width.
  std::swap(broken_[0], broken_[1]);
  broken_[0].width = width;
  std::vector<qsizetype>& starts = broken_[0].starts;
  const auto perLine = std::max<qsizetype>(static_cast<qsizetype>(width / charWidth()), 1);
  const qsizetype n = shown.size();
  const QChar* data = shown.constData();
  const LineBreaks& breaks = *breaks_;
  auto nextBreak = breaks.begin();
  starts.clear();
  qsizetype start = 0;
  // With 4 characters per line, "abcdef", a line break and "gh" start lines at 0, 4 and 7: the
  // break at 6 cuts the second line short. The end marker 9 follows. The breaks are in ascending
  // order, so nextBreak moves forward only.
  while (start < n) {
    starts.push_back(start);
    qsizetype end = std::min(start + perLine, n);
    // A line break inside the span ends the line there.
    while (nextBreak != breaks.end() && *nextBreak < start) ++nextBreak;
    if (nextBreak != breaks.end() && *nextBreak < end) {
      start = *nextBreak + 1;
      continue;
    }
    // Never between the two halves of a character outside the basic plane.
    if (end < n && end - start > 1 && data[end - 1].isHighSurrogate()) --end;
    start = end;
  }
  // An empty text gives 0 and the end marker 0, which counts as one line.
  if (starts.empty()) starts.push_back(0);
  starts.push_back(n);
  return starts;
}

QSize LongTextWidget::sizeHint() const {
  // Wider than any window: the text takes whatever width its row can give.
  QMargins m = contentsMargins();
  return QSize(static_cast<int>(charWidth() * 400), QFontMetrics(font()).lineSpacing()).grownBy(m);
}

QSize LongTextWidget::minimumSizeHint() const {
  QMargins m = contentsMargins();
  return QSize(QFontMetrics(font()).averageCharWidth() * 16, QFontMetrics(font()).lineSpacing())
      .grownBy(m);
}

int LongTextWidget::heightForWidth(int width) const {
  QMargins m = contentsMargins();
  int inner = std::max(width - m.left() - m.right(), 1);
  // One less than the entries because of the end marker. The height is worked out in 64 bits and
  // capped at the tallest widget Qt allows.
  auto lines = static_cast<long long>(lineStarts(inner).size()) - 1;
  long long height = lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
  return static_cast<int>(std::min<long long>(height, QWIDGETSIZE_MAX));
}

void LongTextWidget::paintEvent(QPaintEvent* event) {
  paintSurface(this, rect(), event->rect());
  QRect area = contentsRect();
  const std::vector<qsizetype>& starts = lineStarts(std::max(area.width(), 1));
  QFontMetrics metrics(font());
  const int spacing = std::max(metrics.lineSpacing(), 1);
  const auto lines = static_cast<qsizetype>(starts.size()) - 1;
  qsizetype first = std::max<qsizetype>((event->rect().top() - area.top()) / spacing, 0);
  qsizetype last = std::min<qsizetype>((event->rect().bottom() - area.top()) / spacing + 1, lines);
  QPainter p(this);
  p.setFont(font());
  p.setPen(textColor() ? *textColor() : palette().color(foregroundRole()));
  const QString& shown = text();
  for (qsizetype i = first; i < last; ++i) {
    qsizetype begin = starts[i], end = starts[i + 1];
    while (end > begin && shown[end - 1] == QLatin1Char('\n')) --end;
    // drawText takes the baseline, so the ascent is added to the line's top.
    int y = area.top() + static_cast<int>(i) * spacing + metrics.ascent();
    p.drawText(QPoint(area.left(), y), shown.mid(begin, end - begin));
  }
}

}  // namespace korvane::platform::detail
