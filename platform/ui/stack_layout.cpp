/*
 * Lays out a box stack inside insets that the base QBoxLayout never sees: sizes passed up have
 * them added, rectangles and widths passed down have them taken off. Both setGeometry and
 * heightsFor split the width through horizontalInsets, so a height is measured at the same inner
 * width the children later get. Measured heights stay in heights_ until invalidate clears them.
 */
#include "platform/ui/stack_layout.h"

#include <algorithm>

namespace korvane::platform::detail {

void StackLayout::setInsets(const QMargins& insets) {
  if (insets == insets_) return;
  insets_ = insets;
  invalidate();
}

void StackLayout::setGeometry(const QRect& rect) {
  bool vertical = direction() == TopToBottom || direction() == BottomToTop;
  Qt::Orientation axis = vertical ? Qt::Vertical : Qt::Horizontal;
  QRect packed = rect;
  // With no child expanding along the axis, the rectangle shrinks to the natural size, leaving the
  // base no spare room to spread.
  if (!(expandingDirections() & axis)) {
    QSize hint = sizeHint();
    if (vertical) {
      // Wrapped texts make the natural height depend on the width given.
      int natural = hasHeightForWidth() ? heightForWidth(rect.width()) : hint.height();
      packed.setHeight(std::min(rect.height(), natural));
    } else {
      packed.setWidth(std::min(rect.width(), hint.width()));
    }
  }
  auto [left, right] = horizontalInsets(packed.width());
  QRect inner = packed.adjusted(left, insets_.top(), -right, -insets_.bottom());
  inner.setWidth(std::max(inner.width(), 0));
  inner.setHeight(std::max(inner.height(), 0));
  QBoxLayout::setGeometry(inner);
}

QSize StackLayout::minimumSize() const {
  QSize content = QBoxLayout::minimumSize();
  int sides = std::min(insets_.left(), kKeptInset) + std::min(insets_.right(), kKeptInset);
  return QSize(std::min(content.width() + sides, QLAYOUTSIZE_MAX),
               std::min(content.height() + insets_.top() + insets_.bottom(), QLAYOUTSIZE_MAX));
}

int StackLayout::heightForWidth(int width) const {
  // Set while heightsFor asks the base for its minimum. Without it, a stack with no insets would
  // ask itself about the same unremembered width without end.
  if (forwarding_) return QBoxLayout::heightForWidth(width);
  return heightsFor(width).height;
}

void StackLayout::invalidate() {
  heights_.clear();
  QBoxLayout::invalidate();
}

QSize StackLayout::grown(QSize size) const {
  auto add = [](int value, int extra) {
    // A size at Qt's maximum means unbounded and stays so.
    return value >= QLAYOUTSIZE_MAX ? value : std::min(value + extra, QLAYOUTSIZE_MAX);
  };
  return QSize(add(size.width(), insets_.left() + insets_.right()),
               add(size.height(), insets_.top() + insets_.bottom()));
}

std::pair<int, int> StackLayout::horizontalInsets(int width) const {
  int left = insets_.left(), right = insets_.right();
  int flexLeft = std::max(left - kKeptInset, 0), flexRight = std::max(right - kKeptInset, 0);
  if (flexLeft + flexRight <= 0) return {left, right};
  // Insets 100 and 60 can give up 76 and 36. At width 404 with a content minimum of 300, room is
  // 56: the left gets 38 back, the right 18, making 62 and 42.
  int room = width - QBoxLayout::minimumSize().width() - (left - flexLeft) - (right - flexRight);
  if (room >= flexLeft + flexRight) return {left, right};
  room = std::max(room, 0);
  int givenLeft =
      static_cast<int>(static_cast<long long>(room) * flexLeft / (flexLeft + flexRight));
  return {left - flexLeft + givenLeft, right - flexRight + room - givenLeft};
}

StackLayout::Heights StackLayout::heightsFor(int width) const {
  for (const Heights& h : heights_) {
    if (h.width == width) return h;
  }
  if (heights_.size() >= 4) heights_.erase(heights_.begin());
  auto [left, right] = horizontalInsets(width);
  int inner = std::max(width - left - right, 0);
  int vertical = insets_.top() + insets_.bottom();
  int height = QBoxLayout::heightForWidth(inner);
  // The base answers the minimum after asking heightForWidth again: that question goes
  // straight to the base, which still holds the answer for this width.
  forwarding_ = true;
  int minimum = QBoxLayout::minimumHeightForWidth(inner);
  forwarding_ = false;
  // A negative height means none depends on width, so it stays -1 without insets.
  Heights h{width, height < 0 ? -1 : height + vertical, minimum < 0 ? -1 : minimum + vertical};
  heights_.push_back(h);
  return h;
}

}  // namespace korvane::platform::detail
