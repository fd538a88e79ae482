// The box layout behind every stack: children grow only when they ask for room, wide side
// insets give way to the content in a narrow column, and heights are remembered per width.
#pragma once

#include <QBoxLayout>
#include <QMargins>
#include <utility>
#include <vector>

namespace korvane::platform::detail {

// A stack in which only children that ask for room grow along its axis. When none does, the
// children keep their natural sizes and the free space stays after the last one (Qt would
// otherwise spread it between them).
// Its insets are kept here rather than as the layout's margins: given less width than its
// content and insets need (a scroll view narrower than a wide header), wide left and right
// insets give up their room first, so the content keeps its own width as long as it can.
class StackLayout : public QBoxLayout {
 public:
  StackLayout(Direction direction, QWidget* parent) : QBoxLayout(direction, parent) {}
  void setInsets(const QMargins& insets);
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override { return grown(QBoxLayout::sizeHint()); }
  // Only the ordinary part of wide insets is required, so a wide header never widens its
  // column (a scroll view's content would then run past the view's right edge).
  QSize minimumSize() const override;
  QSize maximumSize() const override { return grown(QBoxLayout::maximumSize()); }

  // Qt's box layout remembers the heights for one width only, but asks for its natural width
  // and its actual width by turns: nested stacks of wrapped texts then recomputed their whole
  // subtree at every question. A few widths are remembered here until the layout changes.
  int heightForWidth(int width) const override;
  int minimumHeightForWidth(int width) const override { return heightsFor(width).minimum; }
  void invalidate() override;

 private:
  struct Heights {
    int width, height, minimum;
  };
  // Insets up to this keep their whole width at any size.
  static constexpr int kKeptInset = 24;
  QSize grown(QSize size) const;
  // The left and right insets at this outer width: whole while the content's minimum fits
  // beside them, else what they hold beyond an ordinary margin gives way, shared in their
  // proportion. Ordinary margins stay, so a list's rows keep their indent and a long row
  // narrows its own content instead.
  std::pair<int, int> horizontalInsets(int width) const;
  Heights heightsFor(int width) const;
  QMargins insets_;
  mutable bool forwarding_ = false;
  mutable std::vector<Heights> heights_;
};

}  // namespace korvane::platform::detail
